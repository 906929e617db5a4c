/*
 * Checks the placement arithmetic and the choice of an element's spawn origin, offset and frame.
 * The placements are a rotation quaternion followed by an origin, and the expected values come
 * from transforming points by hand or by a second route through the same functions. The identity,
 * yawed and pitched placements have distinct origins, so a result built from the wrong one shows.
 */
#include "fx/fx_motion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fx/fx_effect_def.h"

namespace {

constexpr float kS = 0.70710677f;  // sin and cos of 45 degrees
const FxFrame kIdentity = {{0, 0, 0, 1}, {0, 0, 0}};
const FxFrame kYaw90 = {{0, 0, kS, kS}, {5, -2, 1}};      // forward +y
// The quaternion holds the sine and cosine of half the angle, 22.5 degrees.
const FxFrame kPitched = {{0, 0.38268343f, 0, 0.9238795f}, {-3, 4, 8}};  // 45 degrees about y

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void ExpectNear3(const float* a, const float* b, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-4f) << what << " " << k;
}

// Composing a with b must equal applying a first and b second. The yawed and pitched pair is tried
// in both orders because the order matters. For scale, the yawed placement turns (1.5, -2, 0.25)
// to (2, 1.5, 0.25) and moves it to (7, -0.5, 1.25).
TEST(FxMotionTest, PlacementsComposeAndInvert) {
  const FxFrame* cases[][2] = {{&kIdentity, &kYaw90}, {&kYaw90, &kPitched}, {&kPitched, &kYaw90}};
  const float point[3] = {1.5f, -2.0f, 0.25f};
  for (const auto& c : cases) {
    FxFrame ab;
    FX_ComposePlacements(c[0], c[1], &ab);
    float viaA[3], viaBoth[3], direct[3];
    FX_TransformPoint(c[0], point, viaA);
    FX_TransformPoint(c[1], viaA, viaBoth);
    FX_TransformPoint(&ab, point, direct);
    ExpectNear3(direct, viaBoth, "a then b");
    FxFrame inv, back;
    FX_InvertPlacement(c[0], &inv);
    FX_ComposePlacements(c[0], &inv, &back);
    float same[3];
    FX_TransformPoint(&back, point, same);
    ExpectNear3(same, point, "p then its inverse");
  }
}

TEST(FxMotionTest, InverseTransformUndoesTransform) {
  FxElemFrame frame;
  EffectElemDef def{};
  FxEffect effect{};
  effect.spawn = kPitched;
  def.flags = FX_ELEM_FRAME_SPAWN;
  // In spawn mode the frame comes from the effect's spawn placement, so the yawed placement passed
  // here must not show in the result.
  FX_GetElemSpawnFrame(&def, &effect, &kYaw90, 0, &frame, nullptr);
  const float local[3] = {3, 1, -2};
  float world[3], back[3];
  FX_TransformPoint(&kPitched, local, world);
  FX_InverseTransformPoint(&frame, world, back);
  ExpectNear3(back, local, "local");
}

// The range is zero, so the seed has no influence. Along world axes the offset adds to x, 5 + 10 =
// 15; along the placement's axes its forward is world +y, so y becomes -2 + 10 = 8.
TEST(FxMotionTest, SpawnOriginOffsetsAlongWorldOrPlacementAxes) {
  EffectElemDef def{};
  def.spawnOrigin[0][0] = 10;  // x base, no range
  float out[3];
  FX_GetElemSpawnOrigin(&kYaw90, &def, 3, out);
  const float world[3] = {15, -2, 1};
  ExpectNear3(out, world, "world axes");
  def.flags = FX_ELEM_OFFSET_IN_AXES;
  FX_GetElemSpawnOrigin(&kYaw90, &def, 3, out);
  const float turned[3] = {5, 8, 1};
  ExpectNear3(out, turned, "placement axes");
}

// Only the placement's rotation enters an offset, not its origin, so lengths can be measured from
// zero. With no ranges set the seed changes the direction but not the radius. Without a shape flag
// the vector passed in is left as it was.
TEST(FxMotionTest, SphereAndCylinderOffsetsKeepTheirRadius) {
  for (uint32_t seed : {0u, 77u, 9000u}) {
    EffectElemDef def{};
    def.spawnRadius[0] = 5;
    def.spawnHeight[0] = 3;
    def.flags = FX_ELEM_SHAPE_SPHERE;
    float o[3] = {0, 0, 0};
    FX_AddElemSpawnOffset(&kYaw90, &def, seed, o);
    EXPECT_NEAR(std::sqrt(Dot(o, o)), 5.0f, 1e-4f) << seed;
    def.flags = FX_ELEM_SHAPE_CYLINDER;
    float c[3] = {0, 0, 0};
    FX_AddElemSpawnOffset(&kYaw90, &def, seed, c);
    const float forward[3] = {0, 1, 0};
    EXPECT_NEAR(Dot(c, forward), 3.0f, 1e-4f) << "height along the first axis";
    // The cylinder's axis is world +y here, so the radius lies in x and z.
    const float radial[3] = {c[0], 0, c[2]};
    EXPECT_NEAR(std::sqrt(Dot(radial, radial)), 5.0f, 1e-4f) << seed;
    def.flags = 0;
    float none[3] = {1, 2, 3};
    FX_AddElemSpawnOffset(&kYaw90, &def, seed, none);
    EXPECT_EQ(none[2], 3.0f);
  }
}

// Each mode takes its origin from another source: none, the effect's spawn placement, the
// placement passed in, or the view. All four origins differ.
TEST(FxMotionTest, SpawnFrameFollowsTheFrameMode) {
  FxEffect effect{};
  effect.spawn = kPitched;
  FxView view{};
  view.origin[0] = 7;
  view.axis[0][1] = view.axis[1][0] = view.axis[2][2] = 1;
  EffectElemDef def{};
  FxElemFrame frame;
  struct Case {
    uint32_t mode;
    const float* origin;
  } cases[] = {{FX_ELEM_FRAME_WORLD, kIdentity.origin}, {FX_ELEM_FRAME_SPAWN, kPitched.origin},
               {FX_ELEM_FRAME_EFFECT, kYaw90.origin}, {FX_ELEM_FRAME_VIEW, view.origin}};
  for (const Case& c : cases) {
    def.flags = c.mode;
    FX_GetElemSpawnFrame(&def, &effect, &kYaw90, 0, &frame, &view);
    ExpectNear3(frame.origin, c.origin, "origin");
  }
  // An effect on an entity's own placement lives in that placement.
  effect.flags = FX_EFFECT_BOLTED_TO_ENTITY;
  def.flags = FX_ELEM_FRAME_SPAWN;
  FX_GetElemSpawnFrame(&def, &effect, &kYaw90, 0, &frame, &view);
  ExpectNear3(frame.origin, kYaw90.origin, "entity placement");
}

TEST(FxMotionTest, OffsetDirectionFramesPointAlongTheOffset) {
  FxEffect effect{};
  effect.spawn = kIdentity;
  EffectElemDef def{};
  def.flags = FX_ELEM_FRAME_OFFSET_DIR | FX_ELEM_SHAPE_SPHERE;
  def.spawnRadius[0] = 4;
  for (uint32_t seed : {1u, 500u}) {
    FxElemFrame frame;
    FX_GetElemSpawnFrame(&def, &effect, &kYaw90, seed, &frame, nullptr);
    // The length is 4 only because the offset is laid from the effect's spawn at the origin; the
    // yawed placement would have added its own origin.
    EXPECT_NEAR(std::sqrt(Dot(frame.origin, frame.origin)), 4.0f, 1e-4f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(frame.axis[0][k], frame.origin[k] / 4.0f, 1e-4f);
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(Dot(frame.axis[a], frame.axis[a]), 1.0f, 1e-4f);
      // The other two axes are built around the offset direction, and all three must stay at right
      // angles and of unit length.
      for (int b = a + 1; b < 3; ++b) EXPECT_NEAR(Dot(frame.axis[a], frame.axis[b]), 0.0f, 1e-4f);
    }
  }
  // A zero offset has no direction to normalize, so the frame needs a fixed forward.
  def.flags = FX_ELEM_FRAME_OFFSET_DIR;  // no shape: no offset, forward +x
  FxElemFrame frame;
  FX_GetElemSpawnFrame(&def, &effect, &kYaw90, 1, &frame, nullptr);
  EXPECT_EQ(frame.axis[0][0], 1.0f);
}

}  // namespace
