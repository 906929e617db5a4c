// Hinge swings: the slot table's limit, one integration step against numbers worked by hand,
// bounces at the limits, and when a swing counts as resting.

#include <gtest/gtest.h>

#include <cmath>

#include "cgame/cg_test_process.h"
#include "cgame/dynent/cg_hinge.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"

namespace {

class HingeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgFreshPhysics();
    Phys_CreateClientWorlds();  // gravity (0, 0, -800)
    Hinge_ClearAll();
    desc = {{0, 0, 0}, {1, 0, 0}, 0, -180, 180, 1, 0};
    preset.mass = 0;
    preset.restitution = 0.5f;
  }
  void TearDown() override {
    Hinge_ClearAll();
    Phys_DestroyClientWorlds();
  }
  HingeSwing* Start(float angle, const float* point = kArm) { return Hinge_Start(&desc, &preset, point, angle); }
  static constexpr float kArm[3] = {0, 10, 0};
  HingeDesc desc;
  PhysPreset preset{};
};

TEST_F(HingeTest, SixtyFourSlotsThenNoneAndAStoppedSlotIsTakenFirst) {
  HingeSwing* slots[HINGE_SLOT_LIMIT];
  for (HingeSwing*& s : slots) ASSERT_NE(s = Start(0), nullptr);
  EXPECT_EQ(Start(0), nullptr);
  Hinge_Stop(slots[17]);
  EXPECT_EQ(Start(0), slots[17]);
  Hinge_ClearAll();
  EXPECT_EQ(Start(0), slots[0]);
}

TEST_F(HingeTest, TheStartAngleSetsTheRotationAndTheWorldPoint) {
  desc.pivot[2] = 100;
  HingeSwing* h = Start(90);
  float p[3];
  Hinge_GetWorldPoint(h, p);
  // (0, 10, 0) turned 90 degrees about +x, plus the pivot.
  EXPECT_NEAR(p[0], 0, 1e-4f);
  EXPECT_NEAR(p[1], 0, 1e-4f);
  EXPECT_NEAR(p[2], 110, 1e-4f);
  EXPECT_FALSE(Hinge_IsResting(h));
}

// One 0.1 s step without gravity: (values worked by hand from the integration rule).
TEST_F(HingeTest, OneStepIntegratesImpulseAndDamping) {
  struct Case {
    float inertia, damping, omega, pushZ;
    float omegaAfter, angleAfter;
  } cases[] = {
      // torque 10 x 100 = 1000 about +x; alpha = 1000 / 2 rad/s^2 = 28647.9 deg/s^2.
      {2, 0, 0, 100, 2864.789f, 143.2394f},
      // damping torque -100 x 2 x 1 x 0.1 = -20; alpha = -1145.916 deg/s^2.
      {1, 2, 100, 0, -14.59155f, 4.270422f},
  };
  for (const Case& c : cases) {
    Hinge_ClearAll();
    desc.inertia = c.inertia;
    desc.damping = c.damping;
    HingeSwing* h = Start(0);
    h->angularVelocity = c.omega;
    const float force[3] = {0, 0, c.pushZ};
    Hinge_ApplyImpulse(h, kArm, force);
    Hinge_RunFrame(0.1f);
    EXPECT_NEAR(h->angularVelocity, c.omegaAfter, 1e-2f);
    EXPECT_NEAR(h->angle, c.angleAfter, 1e-3f);
    EXPECT_EQ(h->torque, 0.0f);  // the impulse is spent
    float p[3];
    Hinge_GetWorldPoint(h, p);
    const float rad = c.angleAfter * 3.14159265f / 180.0f;
    EXPECT_NEAR(p[1], 10 * std::cos(rad), 1e-3f);
    EXPECT_NEAR(p[2], 10 * std::sin(rad), 1e-3f);
  }
}

TEST_F(HingeTest, AFrameTimeOfZeroOrLessChangesNothing) {
  preset.mass = 1;
  HingeSwing* h = Start(30);
  const float push[3] = {0, 0, 50};
  Hinge_ApplyImpulse(h, kArm, push);
  const HingeSwing before = *h;
  for (const float dt : {0.0f, -0.016f}) {
    Hinge_RunFrame(dt);
    EXPECT_EQ(h->angle, before.angle);
    EXPECT_EQ(h->angularVelocity, before.angularVelocity);
    EXPECT_EQ(h->torque, before.torque);
    EXPECT_EQ(h->restTimer, before.restTimer);
  }
}

// Released at its lower limit with gravity pulling it further: it is held there and bounces
// back with the restitution, then settles and rests.
TEST_F(HingeTest, AReleaseAtTheLimitBouncesWithTheRestitutionThenRests) {
  desc.minAngle = -45;
  desc.maxAngle = 45;
  preset.mass = 0.001f;
  preset.restitution = 0.8f;
  HingeSwing* h = Start(-45);
  Hinge_RunFrame(0.01f);
  // Arm (0, 7.071, -7.071) under 0.8 units of downward force: torque -5.657, alpha -324.1 deg/s^2.
  EXPECT_EQ(h->angle, -45.0f);
  EXPECT_NEAR(h->angularVelocity, 3.2413f * 0.8f, 1e-3f);
  for (int i = 0; i < 300 && !Hinge_IsResting(h); i++) Hinge_RunFrame(0.01f);
  EXPECT_TRUE(Hinge_IsResting(h));
  EXPECT_NEAR(h->angle, -45.0f, 0.5f);
}

TEST_F(HingeTest, ASwingSlowerThanTenDegreesPerSecondForTheRestTimeRests) {
  // A light arm: gravity still accelerates it, but stays under 10 deg/s for the first second.
  preset.mass = 0.00001f;
  HingeSwing* slow = Start(0);
  HingeSwing* fast = Start(0, kArm);
  fast->angularVelocity = 20;
  for (int i = 0; i < 8; i++) Hinge_RunFrame(0.1f);
  EXPECT_FALSE(Hinge_IsResting(slow));
  Hinge_RunFrame(0.1f);
  Hinge_RunFrame(0.1f);
  EXPECT_NE(slow->angularVelocity, 0.0f);
  EXPECT_LT(std::fabs(slow->angularVelocity), 10.0f);
  EXPECT_TRUE(Hinge_IsResting(slow));
  EXPECT_FALSE(Hinge_IsResting(fast));
  EXPECT_EQ(fast->restTimer, HINGE_REST_TIME);
}

}  // namespace
