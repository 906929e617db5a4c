/*
 * Sets up a view from a scene with known origin, axes and field of view, then tests spheres
 * against its planes and compares the copied values. All tests go through MakeView, which varies
 * just the far distance and the first flag.
 */
#include "fx/fx_view.h"

#include <gtest/gtest.h>

#include "render/frontend/r_scene.h"

namespace {

// A view at (1, 2, 3) looking down +x, 45 degrees to each side and tan 0.5 up and down.
FxView MakeView(float farDistance, int flagA = 0) {
  // Static, so values last between calls; the fields set below are written again each time.
  static GfxSceneDef scene{};
  scene.viewOrigin[0] = 1;
  scene.viewOrigin[1] = 2;
  scene.viewOrigin[2] = 3;
  const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) scene.viewAxis[r][c] = axis[r][c];
  scene.tanHalfFovX = 1.0f;
  scene.tanHalfFovY = 0.5f;
  scene.viewExtra = 7.0f;
  FxView view{};
  FX_SetupView(&scene, farDistance, flagA, 0, &view);
  return view;
}

TEST(FxViewTest, SetupCullsSpheresOutsideTheFrustum) {
  struct Case {
    // Positions are relative to the view. Ten units ahead the side edge is at 10 and the upper one
    // at 5. A sphere of radius 1 at left 12 is 2 / sqrt(2), about 1.41, beyond the side plane and
    // so outside.
    float forward, left, up;
    bool outside;
  } cases[] = {
      {10, 0, 0, false}, {-10, 0, 0, true},  {10, 9, 0, false}, {10, 12, 0, true},
      {10, -12, 0, true}, {10, 0, 4, false}, {10, 0, 7, true},  {10, 0, -7, true},
  };
  const FxView view = MakeView(0.0f);
  for (const Case& c : cases) {
    const float centre[3] = {1 + c.forward, 2 + c.left, 3 + c.up};
    EXPECT_EQ(FX_SphereOutsideView(&view, view.planeCount, centre, 1.0f), c.outside)
        << c.forward << " " << c.left << " " << c.up;
  }
}

TEST(FxViewTest, FarDistanceAddsASixthPlane) {
  const float near[3] = {51, 2, 3};
  const float far[3] = {151, 2, 3};
  const FxView open = MakeView(0.0f);
  // A far distance of 0 means no far plane, so five planes remain and a sphere 150 units ahead is
  // still in view.
  EXPECT_EQ(open.planeCount, 5u);
  EXPECT_FALSE(FX_SphereOutsideView(&open, open.planeCount, far, 1.0f));
  const FxView closed = MakeView(100.0f);
  EXPECT_EQ(closed.planeCount, 6u);
  EXPECT_FALSE(FX_SphereOutsideView(&closed, closed.planeCount, near, 1.0f));
  EXPECT_TRUE(FX_SphereOutsideView(&closed, closed.planeCount, far, 1.0f));
}

TEST(FxViewTest, SetupKeepsTheSceneValuesAndFlags) {
  const FxView view = MakeView(0.0f, 3);
  EXPECT_EQ(view.valid, 1u);
  // The 3 passed in is stored as 1: the flag keeps whether it was set, not its value.
  EXPECT_EQ(view.flags[0], 1);
  EXPECT_EQ(view.flags[1], 0);
  EXPECT_EQ(view.origin[1], 2.0f);
  EXPECT_EQ(view.tanHalfFov[1], 0.5f);
  EXPECT_EQ(view.extra, 7.0f);
  EXPECT_EQ(view.axis[2][2], 1.0f);
  // The client game's bones are placed relative to the view's origin: marks on animated models
  // take it as the offset back to the world.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(view.offset[k], view.origin[k]) << k;
}

}  // namespace
