// The lighting of view-space models: a light turned into the view, and the block the view's
// settings grade from it, built once a renderer frame.

#include "cgame/cg_view_lighting.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cg_test_process.h"
#include "core/config/dvar.h"
#include "render/frontend/r_light.h"

namespace {

TEST(CgLightSetViewLight, LightsTurnIntoTheViewAndFadeWithDistance) {
  const float origin[3] = {0, 0, 0};
  const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float yawed[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};  // the view turned 90 degrees left
  GfxLight none{}, sun{}, omni{}, spot{}, edge{};
  sun.type = 1;
  sun.color[0] = 2.0f;
  sun.dir[0] = 3.0f;  // not yet of unit length
  omni.type = 3;
  omni.color[1] = 1.0f;
  omni.origin[0] = 50.0f;
  omni.radius = 100.0f;
  omni.dir[2] = 1.0f;
  spot = omni;
  spot.type = 2;
  spot.dir[0] = 1.0f;  // pointing back at the light: the view is on its axis
  spot.dir[2] = 0.0f;
  spot.cosOuter = 0.5f;
  spot.cosInner = 0.9f;
  edge = spot;
  edge.cosInner = edge.cosOuter = 1.0f;  // a zero range: the view on the axis is not beyond it
  const struct {
    const char* what;
    const GfxLight* light;
    const float (*axis)[3];
    float colour[3], direction[3];
  } cases[] = {
      {"no light", &none, identity, {0, 0, 0}, {0, 1, 0}},
      {"directional", &sun, identity, {0, 0, 2}, {0, 0, 1}},
      {"directional, turned view", &sun, yawed, {0, 0, 2}, {-1, 0, 0}},
      {"omni at half its radius", &omni, identity, {0.5f, 0, 0}, {0, 1, 0}},
      {"spot on its axis", &spot, identity, {0.5f, 0, 0}, {0, 0, 1}},
      {"spot with a zero range", &edge, identity, {0.5f, 0, 0}, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    float colour[3], direction[3], halfway[3];
    CG_LightSetViewLight(colour, direction, halfway, origin, c.axis, c.light);
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(colour[i], c.colour[i], 1e-5f) << c.what << " " << i;
      EXPECT_NEAR(direction[i], c.direction[i], 1e-5f) << c.what << " " << i;
    }
    const float h[3] = {direction[0] + 1.0f, direction[1], direction[2]};
    const float l = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    if (l > 0.1f) {
      EXPECT_NEAR(halfway[0], h[0] / l, 1e-5f) << c.what;
    } else {
      EXPECT_EQ(halfway[2], 1.0f) << c.what << ": a light straight behind gives a halfway vector up";
    }
  }
}

class CgViewLightingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    CG_RegisterViewLightingDvars();
    CG_ResetSceneViewCapture();
  }
  static const float* Block() { return CG_GetViewLightingState()->block; }
};

TEST_F(CgViewLightingTest, WithoutAGridSampleTheAmbientIsAHalf) {
  const float origin[3] = {10, 20, 30};
  const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  CG_CaptureSceneView(0, origin, axis);
  CG_UpdateViewLighting();
  EXPECT_FLOAT_EQ(Block()[0], 4.0f) << "the first value is the view light scale";
  // Group 1: ambient 0.5 x 1 x 1; the scalar 33 after the third triple.
  EXPECT_FLOAT_EQ(Block()[7], 0.5f);
  EXPECT_FLOAT_EQ(Block()[7 + 9], 33.0f);
  // Group 2: 0.5 x colour scale x 1.978 + colour bias + 0.909.
  EXPECT_NEAR(Block()[20], 0.5f * 1.978f + 0.058f + 0.909f, 1e-5f);
  EXPECT_NEAR(Block()[21], 0.5f * 0.95f * 1.978f + 0.909f, 1e-5f);
  EXPECT_FLOAT_EQ(Block()[20 + 9], 100.0f);
  // The light channel of group 2 without a light: its bias alone, the second light's likewise.
  EXPECT_NEAR(Block()[20 + 3], 0.0f, 1e-6f);
  EXPECT_NEAR(Block()[20 + 6], -0.039f, 1e-6f);
}

TEST_F(CgViewLightingTest, TwoUpdatesInOneRendererFrameBuildTheBlockOnce) {
  CG_UpdateViewLighting();
  ASSERT_FLOAT_EQ(Block()[0], 4.0f);
  Dvar_SetFloatByHash(0xDBAC218D, "cg_viewLightScale", 7.0f);
  CG_UpdateViewLighting();
  EXPECT_FLOAT_EQ(Block()[0], 4.0f) << "the frame already has its block";
  CG_ResetSceneViewCapture();
  CG_UpdateViewLighting();
  EXPECT_FLOAT_EQ(Block()[0], 7.0f) << "a restarted renderer builds it again";
  Dvar_SetFloatByHash(0xDBAC218D, "cg_viewLightScale", 4.0f);
}

}  // namespace
