/*
 * Steps small worlds in which one sliding joint connects two bodies, and checks which motion is
 * left, how limits and motors act, and which impulses the joint record keeps. The fixture's fields
 * are the joint settings: a test assigns them first, then Slider copies them into a definition, so
 * a later assignment does not reach a joint already made. The tests step the world and read body
 * state, except for one that drives KestrelJointSolve directly to see a single position iteration.
 * Expected distances rest on a step of 0.05 s.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kestrel_test.h"

namespace {

constexpr float kSlop = 0.049212597f;
// Frame z onto world x: the slide axis of every joint below is x.
const wqQuat kAlongX = Kestrel_AxisAngle(wqVec(0, 1, 0), 1.5707963f);

class WqPlaneJointTest : public KestrelJointTest {
 protected:
  wqJointHandle Slider(wqBodyHandle a, wqBodyHandle b, wqVector anchorA = wqVec(0, 0, 0),
                       wqVector anchorB = wqVec(0, 0, 0)) {
    wqJointDef d = Kestrel_JointDef(WQ_JOINT_PLANE, a, b);
    // With the same local frame on both bodies, the translation is simply anchor B's x minus
    // anchor A's, which is why the tests below can read it straight from b's position.
    d.plane.localFrameA = d.plane.localFrameB = kAlongX;
    d.plane.localAnchorA = anchorA;
    d.plane.localAnchorB = anchorB;
    d.plane.lowerTranslation = lower;
    d.plane.upperTranslation = upper;
    d.plane.enableLimit = limit;
    d.plane.motorMode = motorMode;
    d.plane.maxMotorForce = maxForce;
    return wqJoint_Create(world, d);
  }
  wqPlaneJoint& Record(wqJointHandle j) { return Kind(&wqWorld::planeJoints, j); }
  // With limit at 0 and the motor off the slide is free. A test has to set limit as well, since
  // lower and upper have no effect alone: both are 0 in the first test and the body still slides.
  float lower = 0, upper = 0, maxForce = 0;
  uint8_t limit = 0;
  int32_t motorMode = WQ_MOTOR_OFF;
};

TEST_F(WqPlaneJointTest, OnlyTheSlideAlongTheAxisIsLeft) {
  wqBodyHandle ground = Static(wqVec(0, 0, 0));
  wqBodyHandle b = Body(wqVec(0, 0, 0));
  Slider(ground, b);
  wqBody_SetLinearVelocity(b, wqVec(3, 4, 5));
  // Turning about the slide axis is locked like any other turn.
  wqBody_SetAngularVelocity(b, wqVec(1, 2, 3));
  for (int i = 0; i < 4; i++) Kestrel_Step(world);
  EXPECT_VEC3_NEAR(wqBody_GetLinearVelocity(b), 3, 0, 0, 1e-3f);
  EXPECT_VEC3_NEAR(wqBody_GetAngularVelocity(b), 0, 0, 0, 1e-3f);
  // Four steps of 0.05 s at the untouched speed of 3 give x = 0.6.
  EXPECT_NEAR(wqBody_GetPosition(b).x, 4 * 0.05f * 3, 0.05f);
  EXPECT_NEAR(wqBody_GetPosition(b).y, 0, 0.01f);
  EXPECT_NEAR(wqBody_GetPosition(b).z, 0, 0.01f);
}

TEST_F(WqPlaneJointTest, ARigidlySpinningPairDoesNotSlide) {
  // Anchors off both centres, meeting at (0, 2, 0); the pair spins about its centre of mass as
  // one body, so nothing slides against the braking motor.
  motorMode = WQ_MOTOR_DRIVE;
  maxForce = 1e6f;
  wqBodyHandle a = Body(wqVec(0, 0, 0)), b = Body(wqVec(0, 5, 0));
  wqJointHandle j = Slider(a, b, wqVec(0, 2, 0), wqVec(0, -3, 0));
  float omega = 1.0f;
  wqBody_SetAngularVelocity(a, wqVec(0, 0, omega));
  wqBody_SetAngularVelocity(b, wqVec(0, 0, omega));
  // The centre of mass is at y = 2.5, so a spin of omega about it moves a at +2.5 and b at -2.5
  // along x. At the shared anchor a gives 2.5 - 2 = 0.5 and b gives -2.5 + 3 = 0.5, so the
  // relative speed is zero. A joint that left out the anchor arms would see a slide here and brake
  // it.
  wqBody_SetLinearVelocity(a, wqVec(2.5f * omega, 0, 0));
  wqBody_SetLinearVelocity(b, wqVec(-2.5f * omega, 0, 0));
  for (int i = 0; i < 20; i++) {
    Kestrel_Step(world);
    wqVector d = wqJoint_GetAnchorB(j) - wqJoint_GetAnchorA(j);
    EXPECT_NEAR(wqVec_Length3(d), 0, 0.02f) << "step " << i;
  }
  EXPECT_NEAR(wqBody_GetAngularVelocity(b).z, omega, 0.05f);
}

TEST_F(WqPlaneJointTest, LimitsAllowTheSlopAndCorrectAFifthOfTheRest) {
  lower = -1;
  upper = 2;
  limit = 1;
  // Only the excess past the slop is corrected, a fifth of it per iteration, and it is capped at
  // 0.25. From -1.2 the excess is 0.2 - 0.0492 = 0.1508, so b moves 0.0302 to about -1.1698; from
  // -3.0 the cap gives 0.05 and so -2.95. Exactly at 2.0 the limit is already active, but there is
  // nothing to correct.
  struct Case {
    float t;       // the starting translation
    int32_t state;  // after initialisation
    float after;   // after one position iteration
  } cases[] = {
      {-0.99f, WQ_LIMIT_INACTIVE, -0.99f},
      {-1.2f, WQ_LIMIT_LOWER, -1.2f + 0.2f * (0.2f - kSlop)},
      {-3.0f, WQ_LIMIT_LOWER, -3.0f + 0.2f * 0.25f},
      {2.1f, WQ_LIMIT_UPPER, 2.1f - 0.2f * (0.1f - kSlop)},
      {2.0f, WQ_LIMIT_UPPER, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    wqBodyHandle ground = Static(wqVec(0, 0, 0));
    wqBodyHandle b = Body(wqVec(c.t, 0, 0));
    wqJointHandle j = Slider(ground, b);
    KestrelJointSolve s(j);
    // Init picks limitState from the starting translation, so the state is checked before Position
    // moves the body.
    s.Init();
    EXPECT_EQ(Record(j).limitState, c.state);
    s.Position();
    EXPECT_NEAR(s.positions[1].c.x, c.after, 1e-5f);
    wqBody_Destroy(b);
    wqBody_Destroy(ground);
  }
}

TEST_F(WqPlaneJointTest, ALimitStopsTheSlide) {
  lower = -1;
  upper = 2;
  limit = 1;
  wqBodyHandle ground = Static(wqVec(0, 0, 0));
  wqBodyHandle b = Body(wqVec(0, 0, 0));
  Slider(ground, b);
  // At this speed the body covers 1 per step and meets the limit at 2 after about two steps; the
  // remaining ones show that it stays there.
  wqBody_SetLinearVelocity(b, wqVec(20, 0, 0));
  for (int i = 0; i < 20; i++) {
    Kestrel_Step(world);
    EXPECT_LT(wqBody_GetPosition(b).x, 2 + 0.25f) << "step " << i;
  }
  // It stops at the limit, or within the slop past it.
  EXPECT_GE(wqBody_GetPosition(b).x, 2 - 1e-4f);
  EXPECT_LE(wqBody_GetPosition(b).x, 2 + kSlop + 1e-4f);
  EXPECT_NEAR(wqBody_GetLinearVelocity(b).x, 0, 1e-3f);
}

TEST_F(WqPlaneJointTest, LimitsCloserThanTwiceTheSlopLockTheSlideBetweenThem) {
  limit = 1;
  // The motor is skipped while the limits lock, even when it servos elsewhere.
  motorMode = WQ_MOTOR_SERVO;
  maxForce = 1e6f;
  struct Case {
    // Both gaps, 0.04 and 0.09, are under twice the slop (about 0.0984), so the slide is held at
    // the middle: 0, and (0.5 + 0.59) / 2 = 0.545. Both starts lie outside the limits.
    float lower, upper, start, held;
  } cases[] = {{-0.02f, 0.02f, 0.8f, 0}, {0.5f, 0.59f, -0.3f, 0.545f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    lower = c.lower;
    upper = c.upper;
    wqBodyHandle ground = Static(wqVec(0, 0, 0));
    wqBodyHandle b = Body(wqVec(c.start, 0, 0));
    wqBody_SetSleepingAllowed(b, 0);
    wqJointHandle j = Slider(ground, b);
    // A target of 3 with this much force would drag b away from the middle if the motor row ran.
    wqJoint_SetTargetTranslation(j, 3, 0);
    wqBody_SetLinearVelocity(b, wqVec(-5, 0, 0));
    Kestrel_Step(world);
    EXPECT_EQ(Record(j).limitState, WQ_LIMIT_EQUAL);
    EXPECT_EQ(Record(j).motorImpulse, 0.0f);
    EXPECT_NEAR(wqBody_GetLinearVelocity(b).x, 0, 1e-4f) << "the limit row holds both ways";
    // Each position iteration moves at most 0.2 x 0.25 towards the middle.
    float first = std::fabs(wqBody_GetPosition(b).x - c.start);
    EXPECT_LE(first, 2 * 0.2f * 0.25f + 1e-5f);
    // Far out, b gains at most 0.1 per step; within 0.25 of the middle two iterations leave 0.8 x
    // 0.8 = 0.64 of the error, so 60 steps are ample for 1e-3.
    for (int i = 0; i < 60; i++) Kestrel_Step(world);
    EXPECT_NEAR(wqBody_GetPosition(b).x, c.held, 1e-3f);
    wqBody_Destroy(b);
    wqBody_Destroy(ground);
  }
}

TEST_F(WqPlaneJointTest, TheServoReachesItsTargetAndAMotorWithoutForceLetsGo) {
  motorMode = WQ_MOTOR_SERVO;
  struct Case {
    // Without force the servo cannot change the speed, so b coasts 40 x 0.05 x 2 = 4 and passes
    // the target at 3.
    float maxForce;
    float x;  // after 40 steps, starting at rest at 0 with a push of 2 in/s
  } cases[] = {{1e6f, 3}, {0, 40 * 0.05f * 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxForce);
    maxForce = c.maxForce;
    wqBodyHandle ground = Static(wqVec(0, 0, 0));
    wqBodyHandle b = Body(wqVec(0, 0, 0));
    wqBody_SetSleepingAllowed(b, 0);
    wqJointHandle j = Slider(ground, b);
    wqJoint_SetTargetTranslation(j, 3, 0);
    wqBody_SetLinearVelocity(b, wqVec(2, 0, 0));
    for (int i = 0; i < 40; i++) Kestrel_Step(world);
    EXPECT_NEAR(wqBody_GetPosition(b).x, c.x, 0.01f);
    wqBody_Destroy(b);
    wqBody_Destroy(ground);
  }
}

TEST_F(WqPlaneJointTest, ASwitchedOffMotorLeavesNoImpulseBehind) {
  wqWorld_SetGravity(world, wqVec(-100, 0, 0));
  motorMode = WQ_MOTOR_DRIVE;
  maxForce = 1e6f;
  wqBodyHandle ground = Static(wqVec(0, 0, 0));
  wqBodyHandle b = Body(wqVec(0, 0, 0), 2);
  wqBody_SetSleepingAllowed(b, 0);
  wqJointHandle j = Slider(ground, b);
  for (int i = 0; i < 3; i++) Kestrel_Step(world);
  EXPECT_NEAR(wqBody_GetLinearVelocity(b).x, 0, 1e-4f) << "the brake holds against gravity";
  // Gravity adds 100 x 0.05 = 5 of speed per step to a mass of 2, so the brake needs an impulse of
  // 10 to cancel it.
  EXPECT_NEAR(Record(j).motorImpulse, 2 * 100 * 0.05f, 1e-3f);
  wqJoint_SetMotorMode(j, WQ_MOTOR_OFF, 0);
  Kestrel_Step(world);
  EXPECT_EQ(Record(j).motorImpulse, 0.0f);
  // A leftover impulse of 10 applied to the mass of 2 would add +5 and cancel this first step of
  // falling.
  EXPECT_NEAR(wqBody_GetLinearVelocity(b).x, -100 * 0.05f, 1e-3f) << "it falls freely at once";
}

TEST_F(WqPlaneJointTest, ANewJointInAFreedSlotStartsWithoutImpulses) {
  wqWorld_SetGravity(world, wqVec(0, 0, -100));
  limit = 1;
  // Equal limits lock the slide and gravity pulls across it, so the first joint gathers both limit
  // and perpendicular impulses.
  lower = upper = 0;
  motorMode = WQ_MOTOR_DRIVE;
  maxForce = 10;
  wqBodyHandle ground = Static(wqVec(0, 0, 0));
  wqBodyHandle b = Body(wqVec(0, 0, 0));
  wqJointHandle j = Slider(ground, b);
  wqBody_SetLinearVelocity(b, wqVec(5, 0, 0));
  wqBody_SetAngularVelocity(b, wqVec(0, 0, 5));
  Kestrel_Step(world);
  // The zeros checked on the second joint would prove nothing if the first had never stored an
  // impulse.
  ASSERT_NE(Record(j).perpImpulse[0], 0.0f);
  ASSERT_NE(Record(j).motorImpulse + Record(j).limitImpulse, 0.0f);
  // Taken before the destroy, while the record still belongs to j; the later assertion confirms
  // that k really landed in the same slot.
  int32_t slot = w->joints.records[j.index].kindIndex;
  wqJoint_Destroy(j);
  limit = 0;
  wqJointHandle k = Slider(ground, b);
  ASSERT_EQ(w->joints.records[k.index].kindIndex, slot);
  const wqPlaneJoint& r = Record(k);
  EXPECT_EQ(r.perpImpulse[0], 0.0f);
  EXPECT_EQ(r.perpImpulse[1], 0.0f);
  EXPECT_VEC3_NEAR(r.angularImpulse, 0, 0, 0, 0);
  EXPECT_EQ(r.motorImpulse, 0.0f);
  EXPECT_EQ(r.limitImpulse, 0.0f);
  EXPECT_EQ(r.limitState, WQ_LIMIT_OFF);
  EXPECT_EQ(r.targetTranslation, 0.0f);
}

}  // namespace
