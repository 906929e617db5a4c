/*
 * Checks how impulses, gusts, benders and the player's own point end up in the reactive-motion
 * constants, and how those constants bend a model's points. Registrations gather in state shared
 * across calls, R_UpdateReactiveMotion turns them into an ordered slot list, and the tests read
 * the result through R_GetReactiveMotionConstants. The last test also takes a snapshot after the
 * update and before it computes any motion. Slot 0 is the player, followed by gusts and then
 * impulses from nearest to farthest.
 */
#include "render/frontend/r_reactive_motion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bgame/bg_shared_rules.h"
#include "core/config/dvar.h"
#include "frontend_dvar_fixture.h"

namespace {

class ReactiveMotionTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    BG_RegisterDvarBlock2(0);  // the wind and reactive-motion settings are the shared rules'
    // Registrations live outside the fixture, so without this reset one test's gusts or impulses
    // could show up in the next test's slot counts.
    R_ResetReactiveMotion();
  }
  void Update(float time = 0.0f) { R_UpdateReactiveMotion(time, 0.0f, kEye); }
  static constexpr float kEye[3] = {0, 0, 100};
};

TEST_F(ReactiveMotionTest, ImpulsesFlattenTheirDirectionAndRiseByTheirRadius) {
  // The horizontal part of (3, 4, 9) has length 5, which gives (0.6, 0.8). The weak direction has
  // length 0.1, and 0.1 / 0.5 gives the strength of 0.2 expected in slot 2.
  const float origin[3] = {10, 20, 30}, dir[3] = {3, 4, 9}, weak[3] = {0.1f, 0, 0}, up[3] = {0, 0, 1};
  R_AddReactiveMotionImpulse(origin, dir, 7);
  R_AddReactiveMotionImpulse(origin, weak, 8);
  R_AddReactiveMotionImpulse(origin, up, 9);
  Update();
  const GfxReactiveConstants* c = R_GetReactiveMotionConstants();
  ASSERT_EQ(c->slotCount, 4u);
  const GfxReactiveSlot& s = c->slots[1];
  EXPECT_FLOAT_EQ(s.dir[0], 0.6f);
  EXPECT_FLOAT_EQ(s.dir[1], 0.8f);
  EXPECT_EQ(s.dir[2], 0.0f);
  EXPECT_EQ(s.strength, 1.0f) << "full effect at 0.5";
  EXPECT_EQ(s.radius, 40.0f);
  EXPECT_EQ(s.origin[2], 70.0f) << "raised by the radius and the extra height";
  EXPECT_FLOAT_EQ(c->slots[2].strength, 0.2f);
  EXPECT_EQ(c->slots[3].dir[0], 0.0f) << "a straight-up direction has no horizontal part";
  EXPECT_EQ(c->slots[3].dir[1], 0.0f);
  // Slot 0 is the player's point: the eye lowered by 55 and raised by 40.
  EXPECT_EQ(c->slots[0].origin[2], 85.0f);
  EXPECT_EQ(c->slots[0].radius, 40.0f);
  // Impulses last one frame.
  Update();
  EXPECT_EQ(R_GetReactiveMotionConstants()->slotCount, 1u);
}

TEST_F(ReactiveMotionTest, BeyondTheLimitsRegistrationsAreIgnoredAndSlotsTakeTheNearestImpulses) {
  GfxReactiveGust gust = {};
  gust.duration = 10;
  gust.strengthA = gust.strengthB = 1;
  for (int i = 0; i < 4; i++) R_AddReactiveMotionGust(&gust);
  for (int i = 0; i < 31; i++) {
    // Impulses are added farthest first, from x = 3000 down to x = 0, so the expected near-to-far
    // order can't come from insertion order.
    const float origin[3] = {100.0f * (30 - i), 0, 0}, dir[3] = {1, 0, 0};
    R_AddReactiveMotionImpulse(origin, dir, static_cast<uint32_t>(i));
  }
  Update(1.0f);
  const GfxReactiveConstants* c = R_GetReactiveMotionConstants();
  ASSERT_EQ(c->slotCount, 15u) << "the player, three gusts and eleven impulses";
  // The 31st impulse (the nearest) was ignored: the nearest kept lies at x = 100.
  EXPECT_EQ(c->slots[4].origin[0], 100.0f);
  EXPECT_EQ(c->slots[14].origin[0], 1100.0f);
}

TEST_F(ReactiveMotionTest, GustsLastTheirDurationAndBendersKeepTheNearest) {
  GfxReactiveGust gust = {};
  // The start is in milliseconds while the duration and the update time are in seconds: at time
  // 2.0 the gust is (2 - 1) / 2 = 0.5 of the way through.
  gust.startMs = 1000;
  gust.duration = 2;
  gust.strengthA = 2;
  gust.strengthB = 3;
  gust.falloffExponent = 2;
  gust.cosFrequency = 1;
  gust.cosAmplitude = 4;
  R_AddReactiveMotionGust(&gust);
  Update(2.0f);  // x = 0.5
  ASSERT_EQ(R_GetReactiveMotionConstants()->slotCount, 2u);
  // The first term is (1 - x)^2 times the sum-free product 2 * 3, the second is cos(x) * (1 - x) *
  // 4. At x = 0.5 that is 1.5 + 1.755, about 3.255, and both terms reach 0 at x = 1.
  EXPECT_NEAR(R_GetReactiveMotionConstants()->slots[1].radius, 0.25f * 6 + std::cos(0.5f) * 0.5f * 4, 1e-5f);
  Update(3.0f);  // x = 1: still there, worth nothing
  ASSERT_EQ(R_GetReactiveMotionConstants()->slotCount, 2u);
  EXPECT_NEAR(R_GetReactiveMotionConstants()->slots[1].radius, 0.0f, 1e-6f);
  Update(3.002f);
  EXPECT_EQ(R_GetReactiveMotionConstants()->slotCount, 1u);

  for (int kept : {1, 4}) {
    Dvar_SetInt(Dvar_FindByHash(0xA0CC0529), kept);
    // Benders also arrive farthest first, y = 300 down to 50. The second pass expects 50, 100,
    // 150, 200 without repeats, so benders from the first pass must not outlive its update.
    for (int i = 0; i < 6; i++) {
      const float origin[3] = {0, 50.0f * (6 - i), 85};
      R_AddReactiveMotionBender(origin);
    }
    Update();
    const GfxReactiveConstants* c = R_GetReactiveMotionConstants();
    ASSERT_EQ(c->benderCount, static_cast<uint32_t>(kept));
    for (int i = 0; i < kept; i++) EXPECT_EQ(c->benders[i].origin[1], 50.0f * (i + 1)) << kept;
    EXPECT_EQ(c->benders[0].radius, 800.0f);
    EXPECT_EQ(c->benders[0].strength[3], 5.0f);
  }
}

// With the waves' amplitude at 0 a model out of every slot's reach sways with the wind alone;
// one beside the player is pushed away from it.
TEST_F(ReactiveMotionTest, ModelsFollowTheWindUnlessASlotPushesThem) {
  Dvar_SetFloat(Dvar_FindByHash(0x2E97733E), 0.0f);  // wave amplitude B
  Dvar_SetFloat(Dvar_FindByHash(0xD103D9FA), 2.0f);  // wind strength
  Update();
  R_SnapshotReactiveMotion();
  const float points[2][4] = {{0, 0, 0, 0}, {0, 0, 8, 0}};
  const GfxReactiveModel model = {{1, 1, 1, 1}, {1, 1, 1, 0}, points, 2};
  const float d = 1.0f / std::sqrt(3.0f);
  // The first nine floats are an identity rotation and the last three the model's position, here
  // 5000 units away on x.
  float far[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5000, 0, 0};
  float out[2][4];
  R_ComputeReactiveMotion(&model, far, 1.0f, 2, out);
  for (const auto& v : out) {
    EXPECT_NEAR(v[0], 2 * d, 1e-5f);
    EXPECT_NEAR(v[2], 2 * d, 1e-5f);
    EXPECT_NEAR(v[3], 4.0f, 1e-5f);
  }
  // 10 units east of the player's point (0, 0, 85), within its radius of 40.
  float near[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 85};
  R_ComputeReactiveMotion(&model, near, 1.0f, 1, out);
  // The push fades with squared distance: (1600 - 100) / 1600 = 0.9375, squared to t = 0.879. The
  // result blends a push of 50 by t with the wind by 1 - t, so x comes to about 43.95 + 0.14.
  const float push = (1600.0f - 100.0f) / 1600.0f, t = push * push;
  EXPECT_NEAR(out[0][0], t * 50.0f + (1 - t) * 2 * d, 1e-3f);
  EXPECT_NEAR(out[0][1], (1 - t) * 2 * d, 1e-3f);
  EXPECT_NEAR(out[0][3], (1 - t) * 4.0f, 1e-3f);
}

}  // namespace
