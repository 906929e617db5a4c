// Joints of game bodies: the worlds' capacities, anchors in both bodies' frames, the static body
// for body A of 0, limits, drive targets and the gravity-torque measures.
#include <cmath>

#include "phys_game_test.h"
#include "physics/kestrel/wq_joint.h"
#include "physics/phys_joint.h"

namespace {

// Makes joints between small bodies through the game's calls and checks them through those calls
// or directly in the library's joint records. The choice of world matters, because each world has
// its own room for every kind of joint. The calls take body B first and body A second, and an
// empty handle for A stands for the world's static body. Tests create the client worlds before any
// body, and the base fixture destroys them with everything in them.
class PhysJointTest : public PhysGameTest {
 protected:
  // The shape is centred on the body's origin, so the distances in the torque checks can be read
  // straight from the positions.
  wqBodyHandle Ball(int world, float x, float z, float mass) {
    const PhysPreset preset = Preset(mass);
    const wqBodyHandle body = At(world, x, 0, z, &preset);
    Phys_ObjAddCapsule(world, body, 2, 2.0f, 0.0f, kOrigin, false);
    return body;
  }
  // The create calls report failure with an all-zero handle. That differs from the library's own
  // lookups, which answer with WQ_INVALID_INDEX.
  static bool IsNull(wqJointHandle h) { return h.index == 0 && h.generation == 0 && h.world == 0; }
  // Goes from the handle to the general joint record and from there, by kindIndex, to the record
  // of its kind. The kind is not checked, so the handle must be a revolute joint's; a stale one
  // gives null. The pointer is good only while the joint exists.
  static wqRevoluteJoint* Revolute(wqJointHandle h) {
    wqWorld* w = nullptr;
    const wqJoint* j = wqWorld_FindRecord(h, &wqWorld::joints, &w);
    return j ? &w->revoluteJoints.records[j->kindIndex] : nullptr;
  }
};

TEST_F(PhysJointTest, KindsWithoutRoomInTheWorldMakeNoJoint) {
  Phys_CreateClientWorlds();
  const float anchor[3] = {0, 0, 10};
  const wqBodyHandle b0 = Ball(0, 0, 0, 1);
  EXPECT_TRUE(IsNull(Phys_JointCreateSpherical(0, b0, {}, anchor)));
  const float axis[3] = {0, 0, 1};
  const wqBodyHandle b1 = Ball(1, 0, 0, 1);
  EXPECT_FALSE(IsNull(Phys_JointCreateRevolute(1, b1, {}, anchor, axis, 0, 0, 0, 1)));
  EXPECT_TRUE(IsNull(Phys_JointCreatePlane(1, b1, {}, anchor, axis, 0, 0, 1)));
  // The model-instance worlds hold 16 of each kind.
  const int world = PHYS_WORLD_FIRST_MODEL;
  // Each joint gets a ball of its own, and the seventeenth is refused with a null handle.
  for (int i = 0; i < 16; i++) {
    ASSERT_FALSE(IsNull(Phys_JointCreateSpherical(world, Ball(world, float(i) * 10, 0, 1), {}, anchor))) << i;
  }
  EXPECT_TRUE(IsNull(Phys_JointCreateSpherical(world, Ball(world, 200, 0, 1), {}, anchor)));
  // Body B of 0 has nothing to join.
  EXPECT_TRUE(IsNull(Phys_JointCreateRevolute(1, {}, b1, anchor, axis, 0, 0, 0, 1)));
}

TEST_F(PhysJointTest, ASphericalJointWithoutBodyAHoldsToTheStaticBody) {
  Phys_CreateClientWorlds();
  const int world = PHYS_WORLD_FIRST_MODEL;
  const wqBodyHandle body = Ball(world, 5, 20, 2);
  const float anchor[3] = {5, 0, 23};
  const wqJointHandle joint = Phys_JointCreateSpherical(world, body, {}, anchor);
  ASSERT_FALSE(IsNull(joint));
  EXPECT_TRUE(wqHandle_Equal(wqJoint_GetBodyA(joint), Phys_GetWorldStaticBody(world)));
  EXPECT_TRUE(wqHandle_Equal(wqJoint_GetBodyB(joint), body));
  // Both local anchors come from the same world point, so a new joint starts with no gap.
  EXPECT_NEAR(Phys_JointGetSeparationSq(world, joint), 0.0f, 1e-6f);
  // |-800 x 2 x 3|: body B's mass and its centre's distance from the anchor.
  EXPECT_NEAR(Phys_GetAnchorGravityTorque(world, body, {}, anchor), 4800.0f, 0.5f);
  EXPECT_NEAR(Phys_JointGetGravityTorque(world, joint), 4800.0f, 0.5f);
  Phys_JointDestroy(world, joint);
  EXPECT_EQ(wqJoint_GetBodyA(joint).index, WQ_INVALID_INDEX);
  // The handle is stale by now; a second destroy must simply return.
  Phys_JointDestroy(world, joint);
}

TEST_F(PhysJointTest, TheGravityTorqueFallsBackToBodyA) {
  Phys_CreateClientWorlds();
  const int world = PHYS_WORLD_FIRST_MODEL;
  const wqBodyHandle a = Ball(world, 0, 0, 3);
  const wqBodyHandle b = Ball(world, 0, 10, 1);
  // The anchor at body B's centre: B gives 0, A at distance 10 gives 800 x 3 x 10.
  const float anchor[3] = {0, 0, 10};
  // Body b goes in first, as B, so the 24000 shows that the result came from a's mass of 3 and not
  // from b's mass of 1.
  EXPECT_NEAR(Phys_GetAnchorGravityTorque(world, b, a, anchor), 24000.0f, 1.0f);
}

TEST_F(PhysJointTest, RevoluteLimitsAndTargets) {
  Phys_CreateClientWorlds();
  const wqBodyHandle a = Ball(1, 0, 0, 1);
  const wqBodyHandle b = Ball(1, 0, 10, 1);
  const float anchor[3] = {0, 0, 5};
  const float axis[3] = {1, 0, 0};
  // A lower limit above the upper one means no limits, as with 1 and 0. Equal limits still count
  // and hold the joint at one angle.
  const struct {
    float lower, upper;
    bool limited;
  } cases[] = {{1.0f, 0.0f, false}, {-0.5f, 0.5f, true}, {0.25f, 0.25f, true}};
  for (const auto& c : cases) {
    const wqJointHandle joint = Phys_JointCreateRevolute(1, b, a, anchor, axis, 0, 3.0f, c.lower, c.upper);
    const wqRevoluteJoint* r = Revolute(joint);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->limitState != WQ_LIMIT_OFF, c.limited) << c.lower << " " << c.upper;
    EXPECT_EQ(r->maxMotorTorque, 3.0f);
    // The joint axis is each frame's z: x in both (unturned) bodies.
    const wqVector z = wqQuat_Rotate(r->localFrameA, wqVec(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(z.x, 1.0f, 1e-5f);
    // The anchor at height 5 seen from body b at height 10: 5 - 10 = -5.
    EXPECT_NEAR(r->localAnchorB.z, -5.0f, 1e-5f);
    Phys_JointDestroy(1, joint);
  }
  const wqJointHandle joint = Phys_JointCreateRevolute(1, b, a, anchor, axis, 0, 3.0f, 0, 1);
  // A sleeping body is not simulated, so a new target would have no effect on it; setting the
  // target has to wake it.
  Phys_ObjSetAsleep(1, b, true);
  Phys_JointSetTargetValue(1, joint, 0.75f);
  EXPECT_EQ(Revolute(joint)->targetAngle, 0.75f);
  EXPECT_EQ(Revolute(joint)->motorMode, WQ_MOTOR_SERVO);
  EXPECT_FALSE(Phys_ObjIsAsleep(1, b));
  Phys_JointSetStrength(1, joint, 9.0f);
  EXPECT_EQ(Revolute(joint)->maxMotorTorque, 9.0f);
  // Calls on the null joint do nothing.
  Phys_JointSetStrength(1, {}, 9.0f);
  EXPECT_EQ(Phys_JointGetSeparationSq(1, {}), 0.0f);
}

TEST_F(PhysJointTest, ShoulderFramesAndDrives) {
  Phys_CreateClientWorlds();
  const wqBodyHandle a = Ball(PHYS_WORLD_RAGDOLL, 0, 0, 1);
  const wqBodyHandle b = Ball(PHYS_WORLD_RAGDOLL, 0, 10, 1);
  const float anchor[3] = {0, 0, 5};
  // The rows are right-handed unit axes with the first pointing up, along the line from a to b.
  // Both bodies get the same frame, so the joint starts without swing or twist.
  const Mat33 up = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  const wqJointHandle joint = Phys_JointCreateShoulder(PHYS_WORLD_RAGDOLL, b, a, anchor, up, up, 4.0f, 0.5f, -1, 1);
  ASSERT_FALSE(IsNull(joint));
  wqWorld* w = nullptr;
  const wqJoint* j = wqWorld_FindRecord(joint, &wqWorld::joints, &w);
  // A reference into the world's storage, so the checks below see what the later calls change
  // without another lookup.
  const wqShoulderJoint& s = w->shoulderJoints.records[j->kindIndex];
  EXPECT_EQ(s.twistLimitState != WQ_LIMIT_OFF, true);
  EXPECT_EQ(s.maxMotorTorque, 4.0f);
  EXPECT_NEAR(s.coneAngle, 0.5f, 1e-6f);
  const float target[3] = {0, 1, 0};
  // For a shoulder, the target position is taken as an angular velocity, and the motor drives
  // towards it.
  Phys_JointSetTargetPosition(PHYS_WORLD_RAGDOLL, joint, target);
  EXPECT_EQ(s.motorMode, WQ_MOTOR_DRIVE);
  EXPECT_EQ(s.targetAngularVelocity.y, 1.0f);
  // A quarter turn about z: the quaternion holds the sine and cosine of half the angle, 45
  // degrees, both sqrt(0.5).
  const float q[4] = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
  Phys_JointSetTargetRotation(PHYS_WORLD_RAGDOLL, joint, q);
  // The last target set decides the mode, so the rotation replaces the drive from before.
  EXPECT_EQ(s.motorMode, WQ_MOTOR_SERVO);
  EXPECT_NEAR(s.targetOrientation.z, std::sqrt(0.5f), 1e-6f);
}

}  // namespace
