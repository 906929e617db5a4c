/*
 * Checks the spherical joint by hanging one body on a static ground. Ball builds the joint, and
 * two tests then step the world and read the body back, while the last drives KestrelJointSolve by
 * hand to see a single position pass.
 */
#include <gtest/gtest.h>

#include "kestrel_test.h"

namespace {

class WqSphericalJointTest : public KestrelJointTest {
 protected:
  wqJointHandle Ball(wqBodyHandle a, wqBodyHandle b, float friction, wqVector anchorA = wqVec(0, 0, 0),
                     wqVector anchorB = wqVec(0, 0, 0)) {
    wqJointDef d = Kestrel_JointDef(WQ_JOINT_SPHERICAL, a, b);
    d.spherical = {anchorA, anchorB, friction};
    return wqJoint_Create(world, d);
  }
};

TEST_F(WqSphericalJointTest, FrictionSlowsTheTurnByAtMostItsTorque) {
  // Friction 4 takes off 4 * 0.05 / 0.4 = 0.5 rad/s in the step, leaving 2.5. The huge value could
  // take off far more, yet must stop at 0 and not reverse the spin.
  struct Case {
    float friction;
    float spin;  // about z after one step from 3 rad/s; inertia 0.4
  } cases[] = {
      {0, 3},
      {-1, 3},
      {4, 3 - 4 * 0.05f / 0.4f},
      // Strong enough to hold the turn like a weld.
      {1e6f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.friction);
    wqBodyHandle ground = Static(wqVec(0, 0, 0)), b = Body(wqVec(0, 0, 0));
    wqJointHandle j = Ball(ground, b, c.friction);
    wqBody_SetAngularVelocity(b, wqVec(0, 0, 3));
    Kestrel_Step(world);
    EXPECT_VEC3_NEAR(wqBody_GetAngularVelocity(b), 0, 0, c.spin, 1e-4f);
    const wqSphericalJoint& r = Kind(&wqWorld::sphericalJoints, j);
    if (c.friction <= 0) {
      EXPECT_VEC3_NEAR(r.frictionImpulse, 0, 0, 0, 0);
    }
    EXPECT_VEC3_NEAR(wqBody_GetPosition(b), 0, 0, 0, 1e-5f) << "the anchors stay together";
    wqBody_Destroy(b);
    wqBody_Destroy(ground);
  }
}

TEST_F(WqSphericalJointTest, TheBallSwingsFreelyAroundTheAnchor) {
  wqWorld_SetGravity(world, wqVec(0, 0, -386.09f));
  wqBodyHandle ground = Static(wqVec(0, 0, 0));
  // A rod of length 10 hanging sideways from its end.
  wqBodyHandle b = Body(wqVec(5, 0, 0), 1, wqQuat_Identity(), 8.3f);
  // Local anchor -5 on a centre at 5 puts both anchors at the origin, so the joint starts without
  // error.
  wqJointHandle j = Ball(ground, b, 0, wqVec(0, 0, 0), wqVec(-5, 0, 0));
  wqBody_SetLinearVelocity(b, wqVec(0, 20, 0));
  float lowest = 0;
  for (int i = 0; i < 30; i++) {
    Kestrel_Step(world);
    EXPECT_NEAR(wqVec_Length3(wqJoint_GetAnchorB(j) - wqJoint_GetAnchorA(j)), 0, 0.02f) << "step " << i;
    lowest = std::fmin(lowest, wqBody_GetPosition(b).z);
  }
  // The centre circles at radius 5, so -5 is the lowest it can reach.
  EXPECT_LT(lowest, -4.0f);
}

TEST_F(WqSphericalJointTest, AnchorsStartingApartArePulledTogetherAtOnce) {
  wqBodyHandle ground = Static(wqVec(0, 0, 0)), b = Body(wqVec(3, -1, 2));
  wqJointHandle j = Ball(ground, b, 0);
  // Init comes before Position. Both anchors sit at the body centres, so one pass must move b from
  // (3, -1, 2) onto the origin.
  KestrelJointSolve s(j);
  s.Init();
  s.Position();
  EXPECT_VEC3_NEAR(s.positions[1].c, 0, 0, 0, 1e-5f);
}

}  // namespace
