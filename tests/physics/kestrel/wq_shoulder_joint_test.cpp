#include <gtest/gtest.h>

#include <cmath>

#include "kestrel_test.h"

namespace {

constexpr float kAngularSlop = 0.03490659f;
constexpr float kDegree = 0.017453293f;

class WqShoulderJointTest : public KestrelJointTest {
 protected:
  // A shoulder from a static ground to b, both anchored at b's centre, cone about world z.
  wqJointHandle Shoulder(wqBodyHandle a, wqBodyHandle b) {
    wqJointDef d = Kestrel_JointDef(WQ_JOINT_SHOULDER, a, b);
    d.shoulder.lowerTwist = lower;
    d.shoulder.upperTwist = upper;
    d.shoulder.coneAngle = cone;
    d.shoulder.maxMotorTorque = maxTorque;
    d.shoulder.motorMode = motorMode;
    d.shoulder.enableTwistLimit = limit;
    return wqJoint_Create(world, d);
  }
  wqShoulderJoint& Record(wqJointHandle j) { return Kind(&wqWorld::shoulderJoints, j); }
  // The angle between a rotation's z axis and world z.
  static float Swing(const wqQuat& q) {
    return std::acos(std::fmin(1.0f, wqQuat_Rotate(q, wqVec(0, 0, 1)).z));
  }
  // The turn about z of a rotation made of a swing about x after a twist about z.
  static float Twist(const wqQuat& q) { return 2 * std::atan2(q.z, q.w); }
  static wqQuat SwingTwist(float swing, float twist) {
    return wqQuat_Mul(Kestrel_AxisAngle(wqVec(1, 0, 0), swing), Kestrel_AxisAngle(wqVec(0, 0, 1), twist));
  }
  float lower = 0, upper = 0, cone = 1, maxTorque = 0;
  uint8_t limit = 0;
  int32_t motorMode = WQ_MOTOR_OFF;
};

TEST_F(WqShoulderJointTest, TheConeIsKeptBetweenTenAndAHundredSeventyDegrees) {
  struct Case {
    float given, kept;
  } cases[] = {{0, 10 * kDegree}, {180 * kDegree, 170 * kDegree}, {1.0f, 1.0f}, {-1.0f, 10 * kDegree}};
  wqBodyHandle ground = Static(wqVec(0, 0, 0)), b = Body(wqVec(0, 0, 0));
  for (const Case& c : cases) {
    cone = c.given;
    EXPECT_NEAR(Record(Shoulder(ground, b)).coneAngle, c.kept, 1e-6f) << c.given;
  }
}

TEST_F(WqShoulderJointTest, TheSwingStaysInTheCone) {
  cone = 0.5f;
  wqBodyHandle ground = Static(wqVec(0, 0, 0)), b = Body(wqVec(0, 0, 0));
  wqBody_SetSleepingAllowed(b, 0);
  wqJointHandle j = Shoulder(ground, b);
  wqBody_SetAngularVelocity(b, wqVec(5, 0, 0));
  for (int i = 0; i < 20; i++) {
    Kestrel_Step(world);
    EXPECT_LT(Swing(wqBody_GetRotation(b)), 0.5f + kAngularSlop + 0.01f) << "step " << i;
  }
  EXPECT_EQ(Record(j).coneState, WQ_LIMIT_UPPER);
  EXPECT_NEAR(wqBody_GetAngularVelocity(b).x, 0, 1e-3f);
  EXPECT_VEC3_NEAR(wqBody_GetPosition(b), 0, 0, 0, 1e-4f);
}

TEST_F(WqShoulderJointTest, PositionStepsCorrectAFifthOfTheOvershootPastTheSlop) {
  cone = 0.5f;
  lower = -0.3f;
  upper = 0.3f;
  limit = 1;
  struct Case {
    float swing, twist;
    float swingAfter, twistAfter;  // after one position iteration
  } cases[] = {
      {0.9f, 0, 0.9f - 0.2f * (0.9f - 0.5f - kAngularSlop), 0},
      {0.2f, 0.5f, 0.2f, 0.5f - 0.2f * (0.5f - 0.3f - kAngularSlop)},
      {0.2f, 1.5f, 0.2f, 1.5f - 0.2f * 0.5235988f},
      {0.4f, 0.1f, 0.4f, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.swing << " " << c.twist);
    wqBodyHandle ground = Static(wqVec(0, 0, 0));
    wqBodyHandle b = Body(wqVec(0, 0, 0), 1, SwingTwist(c.swing, c.twist));
    wqJointHandle j = Shoulder(ground, b);
    KestrelJointSolve s(j);
    s.Init();
    s.Position();
    // The joint's angles come from the fast arc tangent: 0.2 x its error.
    EXPECT_NEAR(Swing(s.positions[1].q), c.swingAfter, 2e-3f);
    wqQuat q = s.positions[1].q;
    // Twist of the result: the turn about z that remains once the swing is taken out.
    wqVector z = wqQuat_Rotate(q, wqVec(0, 0, 1));
    wqQuat swing = wqQuat_FromTo(wqVec(0, 0, 1), z);
    EXPECT_NEAR(Twist(wqQuat_Mul(wqQuat_Conjugate(swing), q)), c.twistAfter, 2e-3f);
    wqBody_Destroy(b);
    wqBody_Destroy(ground);
  }
}

TEST_F(WqShoulderJointTest, TheTwistLimitStopsASpinAndEqualLimitsLockBetweenThem) {
  limit = 1;
  struct Case {
    float lower, upper;
    float spin;       // about z, rad/s
    float low, high;  // the twist stays within these
    float held;       // and ends here, within the slop past it for a limit that is not locked
  } cases[] = {
      // One step of travel may pass before the limit is seen.
      {-0.5f, 0.5f, 5, -0.1f, 0.5f + 0.25f + kAngularSlop, 0.5f},
      {-0.01f, 0.01f, 5, -0.3f, 0.3f, 0},
      {0.4f, 0.45f, -2, -0.3f, 0.6f, 0.425f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    lower = c.lower;
    upper = c.upper;
    wqBodyHandle ground = Static(wqVec(0, 0, 0)), b = Body(wqVec(0, 0, 0));
    wqBody_SetSleepingAllowed(b, 0);
    Shoulder(ground, b);
    wqBody_SetAngularVelocity(b, wqVec(0, 0, c.spin));
    for (int i = 0; i < 60; i++) {
      Kestrel_Step(world);
      float t = Twist(wqBody_GetRotation(b));
      EXPECT_GT(t, c.low) << "step " << i;
      EXPECT_LT(t, c.high) << "step " << i;
    }
    EXPECT_NEAR(wqBody_GetAngularVelocity(b).z, 0, 1e-3f);
    float t = Twist(wqBody_GetRotation(b));
    EXPECT_GE(t, c.held - 1e-3f);
    EXPECT_LE(t, c.held + (c.upper - c.lower < 4 * kDegree ? 1e-3f : kAngularSlop + 1e-3f));
    wqBody_Destroy(b);
    wqBody_Destroy(ground);
  }
}

TEST_F(WqShoulderJointTest, BeyondAHundredSeventyDegreesOfSwingTheTwistIsLeftAlone) {
  cone = 3.0f;  // kept at 170 degrees
  lower = -0.2f;
  upper = 0.2f;
  limit = 1;
  wqBodyHandle ground = Static(wqVec(0, 0, 0));
  wqBodyHandle b = Body(wqVec(0, 0, 0), 1, SwingTwist(0.5f, 0.6f));
  wqJointHandle j = Shoulder(ground, b);
  KestrelJointSolve s(j);
  s.Init();
  ASSERT_EQ(Record(j).twistLimitState, WQ_LIMIT_UPPER);
  wqVector axis = Record(j).twistAxis;
  float mass = Record(j).twistMass;
  ASSERT_GT(mass, 0.0f);

  // Swung to 175 degrees the velocity row keeps the last axis and mass...
  s.positions[1].q = SwingTwist(175 * kDegree, 0.6f);
  s.Init();
  EXPECT_EQ(Record(j).twistLimitState, WQ_LIMIT_UPPER);
  EXPECT_VEC3_NEAR(Record(j).twistAxis, axis.x, axis.y, axis.z, 0);
  EXPECT_EQ(Record(j).twistMass, mass);
  // ...and the position step turns the body exactly as it would without a twist limit.
  s.Position();
  wqQuat limited = s.positions[1].q;
  Record(j).twistLimitState = WQ_LIMIT_OFF;
  s.positions[1].q = SwingTwist(175 * kDegree, 0.6f);
  s.Position();
  const wqQuat& unlimited = s.positions[1].q;
  EXPECT_QUAT_NEAR(limited, unlimited.x, unlimited.y, unlimited.z, unlimited.w, 0);
}

TEST_F(WqShoulderJointTest, TheServoTurnsTheShortWayToItsTarget) {
  motorMode = WQ_MOTOR_SERVO;
  maxTorque = 1e6f;
  wqBodyHandle ground = Static(wqVec(0, 0, 0));
  // A turn of 0.2 about z, given with w < 0: its dot product with the identity target is negative.
  wqQuat q = Kestrel_AxisAngle(wqVec(0, 0, 1), 0.2f);
  wqBodyHandle b = Body(wqVec(0, 0, 0), 1, wqQuat_Negate(q));
  wqBody_SetSleepingAllowed(b, 0);
  wqJointHandle j = Shoulder(ground, b);
  KestrelJointSolve s(j);
  s.Init();
  // Back by the 0.2, a fifth per step: 2 sin(0.1) x 0.2 / 0.05.
  EXPECT_VEC3_NEAR(Record(j).motorBias, 0, 0, -8 * std::sin(0.1f), 1e-5f);
  for (int i = 0; i < 40; i++) Kestrel_Step(world);
  EXPECT_NEAR(Swing(wqBody_GetRotation(b)), 0, 1e-3f);
  EXPECT_NEAR(std::fabs(wqBody_GetRotation(b).w), 1, 1e-5f);
}

TEST_F(WqShoulderJointTest, TheServoAddsTheStoredAngularVelocityUnrotated) {
  maxTorque = 1e6f;
  // Body A turned a quarter about x: its z is world -y.
  wqQuat turned = Kestrel_AxisAngle(wqVec(1, 0, 0), 1.5707963f);
  wqBodyHandle a = Body(wqVec(0, 0, 0), 1, turned);
  wqBodyHandle b = Body(wqVec(0, 0, 0), 1, turned);
  wqJointHandle j = Shoulder(a, b);
  wqJoint_SetMotorMode(j, WQ_MOTOR_DRIVE, 0);
  wqJoint_SetTargetAngularVelocity(j, wqVec(0, 0, 1), 0);
  KestrelJointSolve drive(j);
  drive.Init();
  EXPECT_VEC3_NEAR(Record(j).motorBias, 0, -1, 0, 1e-6f) << "driving turns the velocity into A's frame";
  wqJoint_SetMotorMode(j, WQ_MOTOR_SERVO, 0);
  KestrelJointSolve servo(j);
  servo.Init();
  EXPECT_VEC3_NEAR(Record(j).motorBias, 0, 0, 1, 1e-6f) << "on target: only the stored velocity, as stored";
}

TEST_F(WqShoulderJointTest, MotorsDriveWithinTheirTorque) {
  motorMode = WQ_MOTOR_DRIVE;
  struct Case {
    float maxTorque;
    float spin;  // about z after one step from rest; inertia 0.4
  } cases[] = {{1e6f, 3}, {4, 4 * 0.05f / 0.4f}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxTorque);
    maxTorque = c.maxTorque;
    wqBodyHandle ground = Static(wqVec(0, 0, 0)), b = Body(wqVec(0, 0, 0));
    wqJointHandle j = Shoulder(ground, b);
    wqJoint_SetTargetAngularVelocity(j, wqVec(0, 0, 3), 0);
    Kestrel_Step(world);
    EXPECT_VEC3_NEAR(wqBody_GetAngularVelocity(b), 0, 0, c.spin, 1e-4f);
    wqBody_Destroy(b);
    wqBody_Destroy(ground);
  }
}

TEST_F(WqShoulderJointTest, AMotorWithoutTorqueLeavesNoImpulseBehind) {
  motorMode = WQ_MOTOR_DRIVE;
  maxTorque = 1e6f;
  wqBodyHandle ground = Static(wqVec(0, 0, 0)), b = Body(wqVec(0, 0, 0));
  wqBody_SetSleepingAllowed(b, 0);
  wqJointHandle j = Shoulder(ground, b);
  wqBody_ApplyTorque(b, wqVec(0, 0, 8), 0);
  wqWorld_Step(world, 0.05f, 8, 2, 0);
  EXPECT_NEAR(Record(j).motorImpulse.z, -8 * 0.05f, 1e-4f) << "the brake held the torque";
  wqJoint_SetMaxMotorTorque(j, 0, 0);
  wqWorld_Step(world, 0.05f, 8, 2, 1);
  EXPECT_VEC3_NEAR(Record(j).motorImpulse, 0, 0, 0, 0);
  EXPECT_NEAR(wqBody_GetAngularVelocity(b).z, 8 / 0.4f * 0.05f, 1e-3f) << "it turns freely at once";
}

}  // namespace
