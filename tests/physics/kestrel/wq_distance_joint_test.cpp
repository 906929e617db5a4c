/*
 * Exercises the distance and mouse joints, partly through whole world steps and partly through a
 * solver run on a single joint. The stepping tests create bodies and a joint, call Kestrel_Step
 * and read the bodies back. The others build a KestrelJointSolve, call Init first, and read its
 * own arrays, where index 0 is the joint's first body and 1 its second. An impulse stored in the
 * joint must be seeded before Init, because Init applies it as the warm start.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kestrel_test.h"

namespace {

class WqDistanceJointTest : public KestrelJointTest {
 protected:
  // Anchors are offsets in each body's own frame; the zero defaults put the rod's ends on the body
  // origins.
  wqJointHandle Rod(wqBodyHandle a, wqBodyHandle b, float length, wqVector anchorA = wqVec(0, 0, 0),
                    wqVector anchorB = wqVec(0, 0, 0)) {
    wqJointDef d = Kestrel_JointDef(WQ_JOINT_DISTANCE, a, b);
    d.distance = {anchorA, anchorB, length};
    return wqJoint_Create(world, d);
  }
};

TEST_F(WqDistanceJointTest, ARodPullsWhenStretchedAndPushesWhenCompressed) {
  struct Case {
    const char* name;
    float separation, length;
  } cases[] = {{"stretched", 5, 3}, {"compressed", 2, 3}, {"at length", 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wqBodyHandle a = Body(wqVec(0, 0, 0)), b = Body(wqVec(c.separation, 0, 0));
    Rod(a, b, c.length);
    Kestrel_Step(world);
    // Equal masses meet the length halfway; the position pass changes no velocity.
    float move = 0.5f * (c.separation - c.length);
    // For 5 against 3 the move is 1, giving positions 1 and 4; for 2 against 3 it is -0.5, giving
    // -0.5 and 2.5.
    EXPECT_VEC3_NEAR(wqBody_GetPosition(a), move, 0, 0, 1e-5f);
    EXPECT_VEC3_NEAR(wqBody_GetPosition(b), c.separation - move, 0, 0, 1e-5f);
    EXPECT_VEC3_NEAR(wqBody_GetLinearVelocity(b), 0, 0, 0, 1e-5f);
    wqBody_Destroy(a);
    wqBody_Destroy(b);
  }
}

TEST_F(WqDistanceJointTest, APendulumKeepsItsLength) {
  wqWorld_SetGravity(world, wqVec(0, 0, -386.09f));
  wqBodyHandle pivot = Static(wqVec(0, 0, 0));
  // The rod reaches from the pivot to an anchor 10 along the bob's x: off its centre of mass.
  wqBodyHandle bob = Body(wqVec(-30, 0, 0), 1, wqQuat_Identity(), 40);
  // Anchor B starts at x = -30 + 10 = -20, exactly one rod length from the pivot, so the run
  // begins with no length error.
  wqJointHandle j = Rod(pivot, bob, 20, wqVec(0, 0, 0), wqVec(10, 0, 0));
  float lowest = 0;
  for (int i = 0; i < 40; i++) {
    Kestrel_Step(world);
    float d = wqVec_Length3(wqJoint_GetAnchorB(j) - wqJoint_GetAnchorA(j));
    EXPECT_NEAR(d, 20, 0.05f) << "step " << i;
    lowest = std::fmin(lowest, wqBody_GetPosition(bob).z);
  }
  EXPECT_LT(lowest, -20) << "it swings";
}

TEST_F(WqDistanceJointTest, CoincidentAnchorsMakeTheRowInertEvenForTheWarmStart) {
  wqBodyHandle a = Body(wqVec(1, 0, 0)), b = Body(wqVec(1, 0, 0));
  wqJointHandle j = Rod(a, b, 5);
  wqDistanceJoint& r = Kind(&wqWorld::distanceJoints, j);
  // Init would apply this leftover impulse along u; a zero u must turn it into nothing.
  r.impulse = wqVec_Splat(3);
  KestrelJointSolve s(j);
  s.Init();
  EXPECT_VEC3_NEAR(r.u, 0, 0, 0, 0);
  EXPECT_EQ(r.mass.x, 0.0f);
  s.Velocity();
  s.Position();
  EXPECT_VEC3_NEAR(s.velocities[0].v, 0, 0, 0, 0);
  EXPECT_VEC3_NEAR(s.velocities[1].v, 0, 0, 0, 0);
  // No length is forced on a point.
  EXPECT_VEC3_NEAR(s.positions[1].c, 1, 0, 0, 0);
}

TEST_F(WqDistanceJointTest, TwoStaticBodiesGetNoMass) {
  wqBodyHandle a = Static(wqVec(0, 0, 0)), b = Static(wqVec(4, 0, 0));
  wqJointHandle j = Rod(a, b, 2);
  KestrelJointSolve s(j);
  s.Init();
  // Neither body can move, so there is no effective mass to solve with, and the length error of 4
  // - 2 = 2 has to remain.
  EXPECT_EQ(Kind(&wqWorld::distanceJoints, j).mass.x, 0.0f);
  s.Velocity();
  s.Position();
  EXPECT_VEC3_NEAR(s.positions[0].c, 0, 0, 0, 0);
  EXPECT_VEC3_NEAR(s.positions[1].c, 4, 0, 0, 0);
}

TEST_F(WqDistanceJointTest, TheWarmStartFollowsTheStepRatioOrIsDropped) {
  struct Case {
    float ratio;
    uint8_t warm;
    float impulse;  // accumulated after initialisation; B of mass 2 gains impulse / 2
  } cases[] = {{1, 1, 4}, {0.5f, 1, 2}, {0.5f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ratio << " " << int(c.warm));
    wqBodyHandle a = Static(wqVec(0, 0, 0)), b = Body(wqVec(3, 0, 0), 2);
    wqJointHandle j = Rod(a, b, 3);
    // The stored 4 scales with the step ratio: at 0.5 it becomes 2 and gives B velocity 2 / 2 = 1,
    // along +x because B lies on that side of A. With warm starting off it is cleared.
    Kind(&wqWorld::distanceJoints, j).impulse = wqVec_Splat(4);
    KestrelJointSolve s(j, 0.05f, c.ratio, c.warm);
    s.Init();
    EXPECT_NEAR(Kind(&wqWorld::distanceJoints, j).impulse.x, c.impulse, 1e-6f);
    EXPECT_VEC3_NEAR(s.velocities[1].v, 0.5f * c.impulse, 0, 0, 1e-5f);
    wqBody_Destroy(a);
    wqBody_Destroy(b);
  }
}

class WqMouseJointTest : public KestrelJointTest {
 protected:
  wqJointHandle Mouse(wqBodyHandle b, wqVector target, float maxForce, float hz, float damping) {
    // A static body fills the joint's first slot, so only b can move.
    ground = Static(wqVec(0, 0, 0));
    wqJointDef d = Kestrel_JointDef(WQ_JOINT_MOUSE, ground, b);
    d.mouse = {target, wqVec(0, 0, 0), maxForce, hz, damping};
    return wqJoint_Create(world, d);
  }
  wqBodyHandle ground;
};

TEST_F(WqMouseJointTest, ASoftMousePullsTheBodyToTheTarget) {
  wqBodyHandle b = Body(wqVec(0, 0, 0), 2);
  wqJointHandle j = Mouse(b, wqVec(10, 5, 0), 1e6f, 3, 0.7f);
  for (int i = 0; i < 60; i++) Kestrel_Step(world);
  EXPECT_VEC3_NEAR(wqBody_GetPosition(b), 10, 5, 0, 0.05f);
  EXPECT_VEC3_NEAR(wqJoint_GetAnchorB(j), 10, 5, 0, 0.05f);
}

TEST_F(WqMouseJointTest, ZeroFrequencyIsRigidWithoutPositionFeedback) {
  wqBodyHandle b = Body(wqVec(0, 0, 0));
  wqBody_SetLinearVelocity(b, wqVec(10, 0, 0));
  wqJointHandle j = Mouse(b, wqVec(50, 0, 0), 1e6f, 0, 0.7f);
  Kestrel_Step(world);
  const wqMouseJoint& m = Kind(&wqWorld::mouseJoints, j);
  EXPECT_EQ(m.gamma, 0.0f);
  EXPECT_VEC3_NEAR(m.bias, 0, 0, 0, 0);
  // Held still where it is, not pulled to the target.
  EXPECT_VEC3_NEAR(wqBody_GetLinearVelocity(b), 0, 0, 0, 1e-4f);
  EXPECT_VEC3_NEAR(wqBody_GetPosition(b), 0, 0, 0, 1e-4f);
}

TEST_F(WqMouseJointTest, WithoutForceOnlyTheSpinDampingActs) {
  wqBodyHandle b = Body(wqVec(0, 0, 0));
  wqBody_SetLinearVelocity(b, wqVec(3, 0, 0));
  wqBody_SetAngularVelocity(b, wqVec(0, 0, 1));
  // A force limit of 0 clamps the impulse to 0, so the linear velocity stays 3, while one step
  // still lowers the spin from 1 to 0.98.
  wqJointHandle j = Mouse(b, wqVec(50, 0, 0), 0, 5, 0.7f);
  Kestrel_Step(world);
  EXPECT_VEC3_NEAR(Kind(&wqWorld::mouseJoints, j).impulse, 0, 0, 0, 0);
  EXPECT_VEC3_NEAR(wqBody_GetLinearVelocity(b), 3, 0, 0, 1e-5f);
  EXPECT_VEC3_NEAR(wqBody_GetAngularVelocity(b), 0, 0, 0.98f, 1e-6f);
}

TEST_F(WqMouseJointTest, LastStepsImpulseReturnsUnscaledEvenWithoutWarmStarting) {
  wqBodyHandle b = Body(wqVec(0, 0, 0), 2);
  wqJointHandle j = Mouse(b, wqVec(0, 0, 0), 1e6f, 5, 0.7f);
  // Both flags must give 4 / 2 = 2: unlike in the distance joint, neither the 0.5 ratio nor the
  // warm flag touches the impulse. It is seeded anew for each round.
  for (uint8_t warm : {0, 1}) {
    Kind(&wqWorld::mouseJoints, j).impulse = wqVec(4, 0, 0);
    KestrelJointSolve s(j, 0.025f, 0.5f, warm);
    s.Init();
    SCOPED_TRACE(int(warm));
    EXPECT_VEC3_NEAR(s.velocities[1].v, 2, 0, 0, 1e-6f);
    // The mouse has no position step.
    s.positions[1].c = wqVec(1, 2, 3);
    s.Position();
    EXPECT_VEC3_NEAR(s.positions[1].c, 1, 2, 3, 0);
  }
}

}  // namespace
