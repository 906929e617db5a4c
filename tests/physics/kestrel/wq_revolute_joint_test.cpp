#include <gtest/gtest.h>

#include <cmath>

#include "kestrel_test.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kAngularSlop = 0.03490659f;
constexpr float kMaxCorrection = 0.5235988f;

class WqRevoluteJointTest : public KestrelJointTest {
 protected:
  // A hinge about world z from a static ground to body b, anchored at b's centre unless given.
  wqJointHandle Hinge(wqBodyHandle a, wqBodyHandle b, wqVector anchorA = wqVec(0, 0, 0),
                      wqVector anchorB = wqVec(0, 0, 0)) {
    wqJointDef d = Kestrel_JointDef(WQ_JOINT_REVOLUTE, a, b);
    d.revolute.localAnchorA = anchorA;
    d.revolute.localAnchorB = anchorB;
    d.revolute.lowerAngle = lower;
    d.revolute.upperAngle = upper;
    d.revolute.enableLimit = limit;
    d.revolute.motorMode = motorMode;
    d.revolute.maxMotorTorque = maxTorque;
    return wqJoint_Create(world, d);
  }
  wqRevoluteJoint& Record(wqJointHandle j) { return Kind(&wqWorld::revoluteJoints, j); }
  // The true angle about z of a rotation that turns about z only.
  static float AngleZ(const wqQuat& q) { return 2 * std::atan2(q.z, q.w); }
  float lower = 0, upper = 0, maxTorque = 0;
  uint8_t limit = 0;
  int32_t motorMode = WQ_MOTOR_OFF;
};

TEST_F(WqRevoluteJointTest, TheHingeTurnsOnlyAboutItsAxisAroundTheAnchor) {
  wqBodyHandle ground = Static(wqVec(0, 0, 0));
  // A rod of length 10 and mass 1 (m l^2 / 12 about its centre), hinged at one end.
  wqBodyHandle b = Body(wqVec(5, 0, 0), 1, wqQuat_Identity(), 8.3f);
  wqJointHandle j = Hinge(ground, b, wqVec(0, 0, 0), wqVec(-5, 0, 0));
  // Turning at 3 rad/s about the pivot, plus spin about x and y and a push along z, all of which
  // the hinge takes away.
  wqBody_SetAngularVelocity(b, wqVec(1, 2, 3));
  wqBody_SetLinearVelocity(b, wqVec(0, 15, 7));
  for (int i = 0; i < 10; i++) {
    Kestrel_Step(world);
    EXPECT_NEAR(wqVec_Length3(wqJoint_GetAnchorB(j) - wqJoint_GetAnchorA(j)), 0, 0.01f) << "step " << i;
  }
  wqVector wb = wqBody_GetAngularVelocity(b);
  EXPECT_NEAR(wb.x, 0, 1e-3f);
  EXPECT_NEAR(wb.y, 0, 1e-3f);
  EXPECT_GT(wb.z, 2.5f);
  EXPECT_NEAR(wqBody_GetPosition(b).z, 0, 0.01f);
  EXPECT_NEAR(wqVec_Length3(wqBody_GetPosition(b)), 5, 0.01f);
}

TEST_F(WqRevoluteJointTest, FramesTurnedOffTheAxisArePulledIntoLine) {
  for (wqVector axis : {wqVec(1, 0, 0), wqVec(0, 1, 0), wqVec(0.6f, 0.8f, 0)}) {
    SCOPED_TRACE(axis.x);
    wqBodyHandle ground = Static(wqVec(0, 0, 0));
    wqBodyHandle b = Body(wqVec(0, 0, 0), 1, Kestrel_AxisAngle(axis, 0.4f));
    wqBody_SetSleepingAllowed(b, 0);
    Hinge(ground, b);
    for (int i = 0; i < 20; i++) Kestrel_Step(world);
    wqVector z = wqQuat_Rotate(wqBody_GetRotation(b), wqVec(0, 0, 1));
    EXPECT_NEAR(z.z, 1, 1e-4f);
    wqBody_Destroy(b);
    wqBody_Destroy(ground);
  }
}

TEST_F(WqRevoluteJointTest, LimitsLetTheSlopPassAndCorrectAFifthOfTheRestUpToThirtyDegrees) {
  lower = -0.5f;
  upper = 0.5f;
  limit = 1;
  struct Case {
    float angle;
    int32_t state;
    float after;  // one position iteration later
  } cases[] = {
      {-0.49f, WQ_LIMIT_INACTIVE, -0.49f},
      {0.7f, WQ_LIMIT_UPPER, 0.7f - 0.2f * (0.7f - 0.5f - kAngularSlop)},
      {1.5f, WQ_LIMIT_UPPER, 1.5f - 0.2f * kMaxCorrection},
      {-0.8f, WQ_LIMIT_LOWER, -0.8f + 0.2f * (0.8f - 0.5f - kAngularSlop)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    wqBodyHandle ground = Static(wqVec(0, 0, 0));
    wqBodyHandle b = Body(wqVec(0, 0, 0), 1, Kestrel_AxisAngle(wqVec(0, 0, 1), c.angle));
    wqJointHandle j = Hinge(ground, b);
    KestrelJointSolve s(j);
    s.Init();
    EXPECT_EQ(Record(j).limitState, c.state);
    s.Velocity();
    EXPECT_EQ(Record(j).limitImpulse, 0.0f) << "a body at rest needs no limit impulse";
    s.Position();
    // The joint measures angles with the fast arc tangent: 0.2 x its 0.005 error.
    EXPECT_NEAR(AngleZ(s.positions[1].q), c.after, 2e-3f);
    wqBody_Destroy(b);
    wqBody_Destroy(ground);
  }
}

TEST_F(WqRevoluteJointTest, LimitsCloserThanFourDegreesLockTheAngleBetweenThem) {
  limit = 1;
  motorMode = WQ_MOTOR_SERVO;  // skipped while the angle is locked
  maxTorque = 1e6f;
  struct Case {
    float lower, upper, start, held;
  } cases[] = {{-0.03f, 0.03f, 1.5f, 0}, {0.3f, 0.36f, -0.2f, 0.33f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    lower = c.lower;
    upper = c.upper;
    wqBodyHandle ground = Static(wqVec(0, 0, 0));
    wqBodyHandle b = Body(wqVec(0, 0, 0), 1, Kestrel_AxisAngle(wqVec(0, 0, 1), c.start));
    wqBody_SetSleepingAllowed(b, 0);
    wqBody_SetAngularVelocity(b, wqVec(0, 0, 4));
    wqJointHandle j = Hinge(ground, b);
    Kestrel_Step(world);
    EXPECT_EQ(Record(j).limitState, WQ_LIMIT_EQUAL);
    EXPECT_EQ(Record(j).motorImpulse, 0.0f);
    EXPECT_NEAR(wqBody_GetAngularVelocity(b).z, 0, 1e-4f) << "the limit row holds both ways";
    // Two position iterations, each at most 0.2 x 30 degrees.
    EXPECT_LE(std::fabs(AngleZ(wqBody_GetRotation(b)) - c.start), 2 * 0.2f * kMaxCorrection + 1e-3f);
    for (int i = 0; i < 60; i++) Kestrel_Step(world);
    EXPECT_NEAR(AngleZ(wqBody_GetRotation(b)), c.held, 1e-3f);
    wqBody_Destroy(b);
    wqBody_Destroy(ground);
  }
}

TEST_F(WqRevoluteJointTest, TheAngleWrapsAtAHalfTurn) {
  // Just past a half turn the angle reads just above -pi: the limit tests flip sides.
  lower = -3.0f;
  upper = 3.0f;
  limit = 1;
  struct Case {
    float angle;
    int32_t state;
  } cases[] = {{kPi - 0.05f, WQ_LIMIT_UPPER}, {kPi + 0.05f, WQ_LIMIT_LOWER}, {-kPi - 0.05f, WQ_LIMIT_UPPER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    wqBodyHandle ground = Static(wqVec(0, 0, 0));
    wqBodyHandle b = Body(wqVec(0, 0, 0), 1, Kestrel_AxisAngle(wqVec(0, 0, 1), c.angle));
    wqJointHandle j = Hinge(ground, b);
    KestrelJointSolve s(j);
    s.Init();
    EXPECT_EQ(Record(j).limitState, c.state);
    wqBody_Destroy(b);
    wqBody_Destroy(ground);
  }
}

TEST_F(WqRevoluteJointTest, MotorsBrakeServoOrLetGo) {
  struct Case {
    const char* name;
    int32_t mode;
    float maxTorque;
    float spin;   // after one step, from 2 rad/s
    float angle;  // after 30 steps, from 1 rad
  } cases[] = {
      {"off", WQ_MOTOR_OFF, 1e6f, 2, 1 + 30 * 0.05f * 2},
      {"brake without torque", WQ_MOTOR_DRIVE, 0, 2, 1 + 30 * 0.05f * 2},
      {"brake", WQ_MOTOR_DRIVE, 1e6f, 0, 1},
      // The servo aims at angle 0, a fifth of the way per step.
      {"servo", WQ_MOTOR_SERVO, 1e6f, -0.2f * 20 * 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    motorMode = c.mode;
    maxTorque = c.maxTorque;
    wqBodyHandle ground = Static(wqVec(0, 0, 0));
    wqBodyHandle b = Body(wqVec(0, 0, 0), 1, Kestrel_AxisAngle(wqVec(0, 0, 1), 1));
    wqBody_SetSleepingAllowed(b, 0);
    wqBody_SetAngularVelocity(b, wqVec(0, 0, 2));
    Hinge(ground, b);
    Kestrel_Step(world);
    // The servo sees the angle through the fast arc tangent: 4 / s x its 0.01 error.
    EXPECT_NEAR(wqBody_GetAngularVelocity(b).z, c.spin, 0.05f);
    for (int i = 1; i < 30; i++) Kestrel_Step(world);
    float angle = std::remainder(c.angle, 2 * kPi);
    EXPECT_NEAR(std::remainder(AngleZ(wqBody_GetRotation(b)) - angle, 2 * kPi), 0, 0.01f);
    wqBody_Destroy(b);
    wqBody_Destroy(ground);
  }
}

TEST_F(WqRevoluteJointTest, ASwitchedOffMotorDropsItsImpulse) {
  motorMode = WQ_MOTOR_DRIVE;
  maxTorque = 1e6f;
  wqBodyHandle ground = Static(wqVec(0, 0, 0));
  wqBodyHandle b = Body(wqVec(0, 0, 0));
  wqBody_SetSleepingAllowed(b, 0);
  wqJointHandle j = Hinge(ground, b);
  wqBody_ApplyTorque(b, wqVec(0, 0, 8), 0);
  wqWorld_Step(world, 0.05f, 8, 2, 0);
  EXPECT_NEAR(Record(j).motorImpulse, -8 * 0.05f, 1e-4f);
  wqJoint_SetMotorMode(j, WQ_MOTOR_OFF, 0);
  wqWorld_Step(world, 0.05f, 8, 2, 1);
  EXPECT_EQ(Record(j).motorImpulse, 0.0f);
  // The torque of this step turns the body freely: 8 / 0.4 x 0.05.
  EXPECT_NEAR(wqBody_GetAngularVelocity(b).z, 1, 1e-3f);
}

}  // namespace
