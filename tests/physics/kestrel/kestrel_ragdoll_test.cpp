#include "kestrel_ragdoll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kestrel_test.h"

namespace {

constexpr float kAngularSlop = 0.03490659f;

class KestrelRagdollTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    wqWorldSettings s = Kestrel_Settings();
    s.gravity = wqVec(0, 0, -386.09f);
    s.stackCapacity = 1 << 20;
    world = wqWorld_Create(s);
    // A floor: the top of a sphere so large that it is flat within a tenth of an inch of z = 0
    // over the ragdoll's reach.
    wqBodyHandle floor = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_STATIC));
    wqFixtureDef f = Kestrel_SphereDef(wqVec(0, 0, -10000), 10000);
    f.friction = 0.5f;
    f.addToMoveBuffer = 1;
    wqFixture_Create(floor, f);
  }
  // B's joint frame relative to A's.
  static wqQuat Relative(const KestrelRagdoll& r, const KestrelRagdollJoint& j) {
    wqQuat a = wqQuat_Mul(wqBody_GetRotation(r.bodies[j.parent]), j.frame);
    wqQuat b = wqQuat_Mul(wqBody_GetRotation(r.bodies[j.child]), j.frame);
    return wqQuat_Mul(wqQuat_Conjugate(a), b);
  }
  // How far the joints' angles are past their limits (radians), the worst of all joints.
  static float LimitExcess(const KestrelRagdoll& r) {
    float worst = 0;
    for (int i = 0; i < KESTREL_RAGDOLL_JOINTS; i++) {
      const KestrelRagdollJoint& j = kKestrelRagdollJoints[i];
      wqQuat rel = Relative(r, j);
      if (rel.w < 0) rel = wqQuat_Negate(rel);
      float excess = 0;
      if (j.type == WQ_JOINT_REVOLUTE) {
        float angle = 2 * std::atan2(rel.z, rel.w);
        excess = std::fmax(j.lower - angle, angle - j.upper);
        // Off the hinge axis: the turn about x and y.
        excess = std::fmax(excess, 2 * std::asin(std::sqrt(rel.x * rel.x + rel.y * rel.y)));
      } else if (j.type == WQ_JOINT_SHOULDER) {
        float swing = std::acos(std::fmin(1.0f, wqQuat_Rotate(rel, wqVec(0, 0, 1)).z));
        excess = swing - j.cone;
      }
      worst = std::fmax(worst, excess);
    }
    return worst;
  }
  uint16_t world;
};

TEST_F(KestrelRagdollTest, ADroppedRagdollLandsWholeWithinItsLimitsAndComesToRest) {
  const float s = 0.70710678f;
  struct Case {
    const char* name;
    wqTransform placement;
  } cases[] = {
      {"upright", {{0, 0, 0, 1}, wqVec(0, 0, 10)}},
      {"lying on its back", {{s, 0, 0, s}, wqVec(0, 30, 20)}},
      {"head first", {{1, 0, 0, 0}, wqVec(0, 0, 90)}},
      {"tumbling", {Kestrel_AxisAngle(wqVec(0.48f, 0.6f, 0.64f), 2.0f), wqVec(0, 0, 80)}},
  };
  // With continuous collision a limb that reaches the floor first takes its whole ragdoll back
  // to that moment, so the joints hold as well as without it.
  for (int continuous = 0; continuous < 2; continuous++) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (continuous ? ", continuous" : ""));
      wqWorld_SetContinuousPhysics(world, uint8_t(continuous));
      KestrelRagdoll r = Kestrel_AddRagdoll(world, c.placement);
      for (const wqJointHandle& j : r.joints) ASSERT_NE(j.index, WQ_INVALID_INDEX);
      // As the game does with its ragdolls.
      wqBody_ConditionJointMasses(r.bodies[0], 1.0f, 2.0f);
      float worstGap = 0, worstOver = 0, travel = 0;
      wqVector before[KESTREL_RAGDOLL_BODIES];
      for (int i = 0; i < 200; i++) {
        if (i == 180) {
          for (int b = 0; b < KESTREL_RAGDOLL_BODIES; b++) before[b] = wqBody_GetPosition(r.bodies[b]);
        }
        Kestrel_Step(world);
        worstGap = std::fmax(worstGap, KestrelRagdoll_MaxAnchorGap(r));
        worstOver = std::fmax(worstOver, LimitExcess(r));
      }
      for (int b = 0; b < KESTREL_RAGDOLL_BODIES; b++) {
        travel = std::fmax(travel, wqVec_Length3(wqBody_GetPosition(r.bodies[b]) - before[b]));
        EXPECT_GT(wqBody_GetPosition(r.bodies[b]).z, 0.0f) << "above the floor";
      }
      // The impact pulls joints apart by an inch or two; the position steps close them again.
      EXPECT_LT(worstGap, 3.0f);
      EXPECT_LT(KestrelRagdoll_MaxAnchorGap(r), 0.25f);
      // An impact may push a limb a step's turn past its limit, never through it.
      EXPECT_LT(worstOver, 0.8f);
      EXPECT_LT(LimitExcess(r), kAngularSlop + 0.03f) << "back within the slop";
      // At rest, give or take the solver's jitter: less than an inch in the last second.
      EXPECT_LT(travel, 1.0f);
      for (const wqBodyHandle& b : r.bodies) wqBody_Destroy(b);
      EXPECT_EQ(wqWorld_Get(world)->joints.count, 0) << "the joints go with their bodies";
    }
  }
}

TEST_F(KestrelRagdollTest, MassConditioningSeesTheJointArms) {
  KestrelRagdoll r = Kestrel_AddRagdoll(world, {wqQuat_Identity(), wqVec(0, 0, 10)});
  float before = 0, inertia[KESTREL_RAGDOLL_BODIES], scale[KESTREL_RAGDOLL_BODIES];
  for (int i = 0; i < KESTREL_RAGDOLL_BODIES; i++) {
    wqBodyHandle b = r.bodies[i];
    before += wqBody_GetMass(b);
    wqMat33 m = wqBody_GetInertia(b);
    float largest = std::fmax(m.ex.x, std::fmax(m.ey.y, m.ez.z));
    float gyr2 = largest / wqBody_GetMass(b);
    // The longest arm from the centre to a joint anchor of the body.
    float arm = 0;
    for (const KestrelRagdollJoint& j : kKestrelRagdollJoints) {
      if (j.child != i && j.parent != i) continue;
      wqVector p = wqVec(j.pivot[0], j.pivot[1], j.pivot[2]);
      arm = std::fmax(arm, wqVec_Length3(p - KestrelRagdoll_Centre(i)));
    }
    inertia[i] = m.ez.z;
    scale[i] = arm * arm > gyr2 ? arm * arm / gyr2 : 1.0f;
  }
  // No mass cap (a ratio above any pair of the ragdoll): only inertias change.
  wqBody_ConditionJointMasses(r.bodies[0], 1.0f, 100.0f);
  float after = 0;
  for (int i = 0; i < KESTREL_RAGDOLL_BODIES; i++) {
    after += wqBody_GetMass(r.bodies[i]);
    EXPECT_NEAR(wqBody_GetInertia(r.bodies[i]).ez.z, inertia[i] * scale[i], 1e-3f * inertia[i] * scale[i])
        << kKestrelRagdollParts[i].name;
  }
  EXPECT_NEAR(after, before, 1e-3f * before);
  EXPECT_GT(scale[4], 2.0f) << "an arm hangs from its far end";
}

}  // namespace
