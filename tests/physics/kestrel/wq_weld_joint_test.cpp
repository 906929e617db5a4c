/*
 * Checks the weld joint in two ways: by stepping a whole world and looking at where the bodies end
 * up, and by running single solver phases through KestrelJointSolve to see what a phase leaves in
 * the joint. A frequency of 0 makes the weld rigid and a positive one makes it a spring,
 * separately for turning and for position. A solve needs Init before Position, and the joint's
 * second body is its entry 1.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kestrel_test.h"

namespace {

class WqWeldJointTest : public KestrelJointTest {
 protected:
  wqJointHandle Weld(wqBodyHandle a, wqBodyHandle b, wqVector anchorA, wqVector anchorB, float angularHz = 0,
                     float linearHz = 0) {
    wqJointDef d = Kestrel_JointDef(WQ_JOINT_WELD, a, b);
    d.weld.localAnchorA = anchorA;
    d.weld.localAnchorB = anchorB;
    d.weld.angularFrequencyHz = angularHz;
    d.weld.linearFrequencyHz = linearHz;
    d.weld.angularDampingRatio = d.weld.linearDampingRatio = 0.7f;
    return wqJoint_Create(world, d);
  }
  // Valid for turns about z only. atan2 yields half the angle, so the result runs from -2 pi to 2
  // pi, and 200 degrees comes back as 200, not -160.
  static float AngleZ(const wqQuat& q) { return 2 * std::atan2(q.z, q.w); }
};

TEST_F(WqWeldJointTest, ARigidWeldHoldsABodyUnderGravity) {
  wqWorld_SetGravity(world, wqVec(0, 0, -386.09f));
  wqBodyHandle ground = Static(wqVec(0, 0, 0));
  // Held out sideways by one end: gravity turns it about the weld unless the weld holds.
  wqBodyHandle b = Body(wqVec(5, 0, 0), 1, wqQuat_Identity(), 8.3f);
  Weld(ground, b, wqVec(0, 0, 0), wqVec(-5, 0, 0));
  for (int i = 0; i < 20; i++) Kestrel_Step(world);
  EXPECT_VEC3_NEAR(wqBody_GetPosition(b), 5, 0, 0, 0.05f);
  // w is the cosine of half the angle, so 1e-4 permits a turn of about 0.028 rad.
  EXPECT_NEAR(wqBody_GetRotation(b).w, 1, 1e-4f);
}

TEST_F(WqWeldJointTest, TwoWeldedBodiesFallAsOne) {
  wqWorld_SetGravity(world, wqVec(0, 0, -386.09f));
  // A light body held out to the side of a heavy one: unwelded, only gravity acts on both.
  wqBodyHandle heavy = Body(wqVec(0, 0, 0), 10), light = Body(wqVec(4, 0, 1), 1);
  wqBody_SetAngularVelocity(heavy, wqVec(0, 0, 1));
  // Both anchors name the world point (2,0,0.5), so the weld starts without a position error.
  Weld(heavy, light, wqVec(2, 0, 0.5f), wqVec(-2, 0, -0.5f));
  for (int i = 0; i < 30; i++) Kestrel_Step(world);
  const wqVector offset = wqQuat_Rotate(wqQuat_Conjugate(wqBody_GetRotation(heavy)),
                                        wqBody_GetPosition(light) - wqBody_GetPosition(heavy));
  EXPECT_VEC3_NEAR(offset, 4, 0, 1, 0.02f) << "the light body keeps its place in the heavy one's frame";
  const wqQuat rel = wqQuat_Mul(wqQuat_Conjugate(wqBody_GetRotation(heavy)), wqBody_GetRotation(light));
  // A quaternion and its negative are the same rotation, so the sign of w is ignored.
  EXPECT_NEAR(std::fabs(rel.w), 1, 1e-4f);
}

TEST_F(WqWeldJointTest, ASoftTurnSpringsBackWhileThePointHolds) {
  wqBodyHandle ground = Static(wqVec(0, 0, 0)), b = Body(wqVec(0, 0, 0));
  wqBody_SetSleepingAllowed(b, 0);
  wqJointHandle j = Weld(ground, b, wqVec(0, 0, 0), wqVec(0, 0, 0), 2, 0);
  wqBody_SetAngularVelocity(b, wqVec(0, 0, 3));
  float widest = 0;
  for (int i = 0; i < 60; i++) {
    Kestrel_Step(world);
    widest = std::fmax(widest, std::fabs(AngleZ(wqBody_GetRotation(b))));
    EXPECT_NEAR(wqVec_Length3(wqJoint_GetAnchorB(j) - wqJoint_GetAnchorA(j)), 0, 1e-4f);
  }
  // A 2 Hz spring with damping 0.7 from 3 rad/s peaks near 0.1 (less with the implicit step).
  EXPECT_GT(widest, 0.05f) << "the turn is soft";
  EXPECT_LT(widest, 0.5f);
  EXPECT_NEAR(AngleZ(wqBody_GetRotation(b)), 0, 0.01f) << "and pulled back";
}

TEST_F(WqWeldJointTest, AWeldTurnedPastAHalfTurnIsCorrectedTheShortWay) {
  // 200 degrees about z is 160 degrees short of a full turn.
  wqBodyHandle ground = Static(wqVec(0, 0, 0));
  wqBodyHandle b = Body(wqVec(0, 0, 0), 1, Kestrel_AxisAngle(wqVec(0, 0, 1), 200 * 0.017453293f));
  wqJointHandle j = Weld(ground, b, wqVec(0, 0, 0), wqVec(0, 0, 0));
  KestrelJointSolve s(j);
  s.Init();
  s.Position();
  float angle = AngleZ(s.positions[1].q);
  // 200 degrees becomes -160. A correction the short way raises this towards 0, while one the long
  // way, say to 190, would come out as -170 and fail the lower bound.
  if (angle > 3.14159265f) angle -= 2 * 3.14159265f;
  EXPECT_GT(angle, -160 * 0.017453293f);
  EXPECT_LT(angle, 0.0f);
}

TEST_F(WqWeldJointTest, NoImpulseSurvivesWithoutWarmStarting) {
  wqWorld_SetGravity(world, wqVec(0, 0, -386.09f));
  wqBodyHandle ground = Static(wqVec(0, 0, 0));
  wqBodyHandle b = Body(wqVec(5, 0, 0), 1, wqQuat_Identity(), 8.3f);
  wqJointHandle j = Weld(ground, b, wqVec(0, 0, 0), wqVec(-5, 0, 0), 3, 3);
  Kestrel_Step(world);
  const wqWeldJoint& r = Kind(&wqWorld::weldJoints, j);
  // Without impulses left over from a real step, the zeros checked after Init would prove nothing.
  ASSERT_GT(wqVec_LengthSq3(r.angularImpulse), 0.0f);
  ASSERT_GT(wqVec_LengthSq3(r.linearImpulse), 0.0f);
  KestrelJointSolve s(j, 0.05f, 1, 0);
  s.Init();
  EXPECT_VEC3_NEAR(r.angularImpulse, 0, 0, 0, 0);
  EXPECT_VEC3_NEAR(r.linearImpulse, 0, 0, 0, 0);
  wqVector v = wqBody_GetLinearVelocity(b);
  EXPECT_VEC3_NEAR(s.velocities[1].v, v.x, v.y, v.z, 0) << "nothing was applied";
}

TEST_F(WqWeldJointTest, AnAxisWithoutMassGetsNoSoftness) {
  // Two static bodies have zero inverse mass, so there is nothing to invert for an effective mass.
  // The anchors lie 1 apart, yet the bias must be 0 along with the softness, where a plain
  // division would give infinity or NaN.
  wqBodyHandle a = Static(wqVec(0, 0, 0)), b = Static(wqVec(1, 0, 0));
  wqJointHandle j = Weld(a, b, wqVec(0, 0, 0), wqVec(0, 0, 0), 2, 2);
  KestrelJointSolve s(j);
  s.Init();
  const wqWeldJoint& r = Kind(&wqWorld::weldJoints, j);
  EXPECT_VEC3_NEAR(r.angularSoftness, 0, 0, 0, 0);
  EXPECT_VEC3_NEAR(r.linearSoftness, 0, 0, 0, 0);
  EXPECT_VEC3_NEAR(r.linearBias, 0, 0, 0, 0);
}

}  // namespace
