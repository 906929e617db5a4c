/*
 * Checks how one world step turns forces, gravity, damping and speed limits into velocities and
 * positions, and when bodies fall asleep. Most tests put bodies into the fixture's world, set a
 * velocity or force, step, and compare the result with values worked out from kDt. The last test
 * calls the gyroscopic correction directly and needs no world.
 */
#include "physics/kestrel/wq_island.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "kestrel_test.h"

namespace {

constexpr float kG = 386.09f;
// The expected values assume that Kestrel_Step advances the world by this much when no step length
// is passed.
constexpr float kDt = 0.05f;

class WqIslandSolveTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
  }
  // A free body with a sphere's mass properties and no fixture.
  wqBodyHandle FreeBody(float mass, wqVector position = wqVec(0, 0, 0)) {
    wqBodyHandle b = wqBody_Create(world, Kestrel_BodyDef(position));
    // A solid sphere of radius 1 has inertia 2/5 of its mass on every axis: mass 2 gives 0.8.
    // Being equal on all axes, it adds no gyroscopic effect to the spins set in these tests.
    float i = 0.4f * mass;
    wqBody_SetMassData(b, mass, wqVec(0, 0, 0), {wqVec(i, 0, 0), wqVec(0, i, 0), wqVec(0, 0, i)});
    return b;
  }
  // Steps until the body sleeps; -1 when it has not after the limit.
  int StepsToSleep(wqBodyHandle b, int limit = 60) {
    for (int i = 1; i <= limit; i++) {
      Kestrel_Step(world);
      if (wqBody_IsAsleep(b)) return i;
    }
    return -1;
  }
  // Steps of dt whose float sum first reaches half a second.
  static int HalfSecondSteps() {
    float t = 0.0f;
    int n = 0;
    // 0.05 has no exact float value, so the sum after ten steps need not be exactly 0.5. Counting
    // with the same repeated addition avoids fixing a number that rounding could put one step off.
    while (t < 0.5f) {
      t += kDt;
      n++;
    }
    return n;
  }
  uint16_t world;
  wqWorld* w;
};

TEST_F(WqIslandSolveTest, TheFirstFallIsDtSquaredTimesGravity) {
  wqWorld_SetGravity(world, wqVec(0, 0, -kG));
  wqBodyHandle b = FreeBody(2.0f);
  Kestrel_Step(world);
  // The velocity is updated before the position, so even the first step moves the body: 0.05 x
  // 386.09 = 19.30 of speed, times 0.05 again is 0.965 of fall.
  EXPECT_NEAR(wqBody_GetPosition(b).z, -kDt * kDt * kG, 1e-5f);
  EXPECT_NEAR(wqBody_GetLinearVelocity(b).z, -kDt * kG, 1e-4f);
  // Gravity scale multiplies it; a body without mass does not accelerate.
  wqBody_SetGravityScale(b, 0.5f);
  Kestrel_Step(world);
  // The first step added a whole dt x g and the second, at scale 0.5, half of one.
  EXPECT_NEAR(wqBody_GetLinearVelocity(b).z, -1.5f * kDt * kG, 1e-4f);
}

TEST_F(WqIslandSolveTest, ForcesLastUntilCleared) {
  for (uint8_t clear : {0, 1}) {
    SCOPED_TRACE(int(clear));
    wqBodyHandle b = FreeBody(2.0f);
    // Applied at the centre of mass, the force gives no torque and only the linear velocity
    // changes.
    wqBody_ApplyForce(b, wqVec(40, 0, 0), wqBody_GetWorldCenter(b), 0);
    for (int i = 0; i < 3; i++) wqWorld_Step(world, kDt, 8, 2, clear);
    // 40 / 2 x 0.05 = 1 per step of the force.
    EXPECT_NEAR(wqBody_GetLinearVelocity(b).x, clear ? 1.0f : 3.0f, 1e-5f);
    wqBody_Destroy(b);
  }
}

TEST_F(WqIslandSolveTest, DampingIsClampedToStopOrKeep) {
  // The factor is 1 - dt x damping held within 0 and 1: damping 100 gives -4, which becomes 0; -5
  // gives 1.25, which becomes 1; 2 gives 0.9 and passes unchanged.
  struct Case {
    float damping, factor;
  } cases[] = {{100.0f, 0.0f}, {-5.0f, 1.0f}, {2.0f, 0.9f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damping);
    wqBodyDef def = Kestrel_BodyDef(wqVec(0, 0, 0));
    def.linearDamping = c.damping;
    def.angularDamping = c.damping;
    wqBodyHandle b = wqBody_Create(world, def);
    wqBody_SetLinearVelocity(b, wqVec(10, 0, 0));
    wqBody_SetAngularVelocity(b, wqVec(0, 0, 2));
    Kestrel_Step(world);
    EXPECT_NEAR(wqBody_GetLinearVelocity(b).x, 10 * c.factor, 1e-5f);
    EXPECT_NEAR(wqBody_GetAngularVelocity(b).z, 2 * c.factor, 1e-5f);
    wqBody_Destroy(b);
  }
}

TEST_F(WqIslandSolveTest, SpeedsAreClampedToTheBodysLimits) {
  wqBodyHandle b = FreeBody(1.0f);
  wqBody_SetAngularVelocity(b, wqVec(0, 0, 100));
  wqBody_SetLinearVelocity(b, wqVec(0, 6000, 0));
  Kestrel_Step(world);
  // FreeBody sets no limits itself, so these are the ones the body has from its creation.
  EXPECT_NEAR(wqBody_GetAngularVelocity(b).z, 47.12389f, 1e-4f);
  EXPECT_NEAR(wqBody_GetLinearVelocity(b).y, 4724.4097f, 1e-2f);
  // The turn of the step is taken at the clamped speed.
  EXPECT_NEAR(wqBody_GetPosition(b).y, 4724.4097f * kDt, 1e-3f);
  // With a higher limit the same spin passes unchanged, which shows that the limit alone cut it
  // before.
  wqBody_SetMaxAngularSpeed(b, 200.0f);
  wqBody_SetAngularVelocity(b, wqVec(0, 0, 100));
  Kestrel_Step(world);
  EXPECT_NEAR(wqBody_GetAngularVelocity(b).z, 100.0f, 1e-4f);
}

TEST_F(WqIslandSolveTest, ANonFiniteVelocityIsDroppedBeforeIntegration) {
  wqBodyHandle b = FreeBody(1.0f, wqVec(1, 2, 3));
  wqBody_SetLinearVelocity(b, wqVec(FLT_MAX, 0, 0));
  // Velocity and force are both finite, but with mass 1 the step adds 0.05 x FLT_MAX to FLT_MAX,
  // and the sum overflows to infinity.
  wqBody_ApplyForce(b, wqVec(FLT_MAX, 0, 0), wqBody_GetWorldCenter(b), 0);
  Kestrel_Step(world);
  // The tolerance is 0: the position must not move at all, and the velocity is set to zero rather
  // than cut to the speed limit.
  EXPECT_VEC3_NEAR(wqBody_GetPosition(b), 1, 2, 3, 0.0f);
  EXPECT_VEC3_NEAR(wqBody_GetLinearVelocity(b), 0, 0, 0, 0.0f);
}

TEST_F(WqIslandSolveTest, ABodySleepsAfterHalfASecondBelowBothTolerances) {
  // The cases bracket each tolerance from both sides, one kind of velocity at a time: the linear
  // one lies between 1.968 and 1.97, the angular one between 0.0872 and 0.0873.
  struct Case {
    wqVector v, w;
    bool sleeps;
  } cases[] = {
      {wqVec(1.968f, 0, 0), wqVec(0, 0, 0), true},
      {wqVec(0, 1.97f, 0), wqVec(0, 0, 0), false},
      {wqVec(0, 0, 0), wqVec(0, 0.0872f, 0), true},
      {wqVec(0, 0, 0), wqVec(0.0873f, 0, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v.x + c.v.y + c.w.x + c.w.y);
    wqBodyHandle b = FreeBody(1.0f);
    wqBody_SetLinearVelocity(b, c.v);
    wqBody_SetAngularVelocity(b, c.w);
    // A body that may not sleep has to stay awake for the whole limit of 60 steps, which is three
    // seconds.
    EXPECT_EQ(StepsToSleep(b), c.sleeps ? HalfSecondSteps() : -1);
    if (c.sleeps) {
      // The body still had its small starting velocity, so exact zeros show that falling asleep
      // clears it.
      EXPECT_VEC3_NEAR(wqBody_GetLinearVelocity(b), 0, 0, 0, 0.0f);
      EXPECT_VEC3_NEAR(wqBody_GetAngularVelocity(b), 0, 0, 0, 0.0f);
    }
    wqBody_Destroy(b);
  }
}

TEST_F(WqIslandSolveTest, AnIslandSleepsOnlyWhenEveryBodyMay) {
  KestrelBall a = Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  // Two balls of radius 1 with centres 1.99 apart overlap by 0.01, and that contact puts them into
  // one island.
  KestrelBall b = Kestrel_AddBall(world, wqVec(1.99f, 0, 0), 1);
  wqBody_SetSleepingAllowed(b.body, 0);
  EXPECT_EQ(StepsToSleep(a.body, 30), -1);
  wqBody_SetSleepingAllowed(b.body, 1);
  // The full half second is needed from here on: the steps during which b could not sleep do not
  // count.
  EXPECT_EQ(StepsToSleep(a.body), HalfSecondSteps());
  EXPECT_TRUE(wqBody_IsAsleep(b.body));
  // With sleeping off for the world nothing sleeps.
  wqWorld_SetAllowSleeping(world, 0);
  // Both balls fell asleep just before, so a has to be woken or the first step would already
  // report it asleep.
  wqBody_SetAsleep(a.body, 0);
  EXPECT_EQ(StepsToSleep(a.body, 30), -1);
}

TEST_F(WqIslandSolveTest, KinematicBodiesMoveByTheirVelocityAndStaticOnesNever) {
  wqWorld_SetGravity(world, wqVec(0, 0, -kG));
  wqBodyHandle k = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_KINEMATIC));
  wqBodyHandle s = wqBody_Create(world, Kestrel_BodyDef(wqVec(5, 0, 0), WQ_BODY_STATIC));
  wqBody_SetLinearVelocity(k, wqVec(2, 0, 0));
  wqBody_SetAngularVelocity(k, wqVec(0, 0, 1));
  Kestrel_Step(world);
  // 2 x 0.05 = 0.1 along x, and z stays 0 because gravity does not act on a kinematic body.
  EXPECT_VEC3_NEAR(wqBody_GetPosition(k), 0.1f, 0, 0, 1e-6f);
  EXPECT_VEC3_NEAR(wqBody_GetLinearVelocity(k), 2, 0, 0, 0.0f);
  // A turn of 0.05 rad about z: (0, 0, sin 0.025, cos 0.025) to first order.
  EXPECT_NEAR(wqBody_GetRotation(k).z, 0.025f, 1e-4f);
  EXPECT_VEC3_NEAR(wqBody_GetPosition(s), 5, 0, 0, 0.0f);
}

TEST(WqGyroscopicTest, AStepFollowsEulersEquationsToFirstOrder) {
  // I dw/dt = -w x I w in body coordinates: for I = diag(1, 2, 3) and w = (1, 1, 1) that is
  // dw/dt = -(1, -1, 1/3).
  wqMat33 inertia = {wqVec(1, 0, 0), wqVec(0, 2, 0), wqVec(0, 0, 3)};
  // The step is short so that the error of the first-order solution, around dt squared = 1e-6,
  // stays below the tolerance of 1e-5.
  float dt = 1e-3f;
  wqVector w = wqGyroscopicCorrection(wqQuat_Identity(), inertia, wqVec(1, 1, 1), dt);
  EXPECT_VEC3_NEAR(w, 1 - dt, 1 + dt, 1 - dt / 3, 1e-5f);
  // In another orientation the same motion, turned.
  float h = std::sqrt(0.5f);
  wqQuat q = {0, 0, h, h};  // a quarter turn about z
  // The velocity goes in and comes out in world coordinates, while the inertia stays in body
  // coordinates; hence only the velocity is turned by q.
  wqVector turned = wqGyroscopicCorrection(q, inertia, wqQuat_Rotate(q, wqVec(1, 1, 1)), dt);
  wqVector expect = wqQuat_Rotate(q, wqVec(1 - dt, 1 + dt, 1 - dt / 3));
  EXPECT_VEC3_NEAR(turned, expect.x, expect.y, expect.z, 1e-5f);
  // An isotropic body keeps its spin.
  wqMat33 round = {wqVec(2, 0, 0), wqVec(0, 2, 0), wqVec(0, 0, 2)};
  EXPECT_VEC3_NEAR(wqGyroscopicCorrection(q, round, wqVec(3, -4, 5), 0.05f), 3, -4, 5, 1e-5f);
}

}  // namespace
