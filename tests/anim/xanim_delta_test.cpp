#include <gtest/gtest.h>

#include <cmath>

#include "anim/xanim.h"
#include "anim/xanim_types.h"
#include "anim_test_support.h"

namespace {

using XAnimDeltaTest = AnimTest;

constexpr float kPi = 3.14159265f;

// A yaw key pair as the test assets store it: sin and cos of the half angle, x 32767, rounded.
struct YawKey {
  float z, w;
};
YawKey KeyOf(float degrees) {
  const float h = degrees * kPi / 360.0f;
  return {std::round(std::sin(h) * 32767.0f), std::round(std::cos(h) * 32767.0f)};
}
// The key at fraction f of a track from yaw 0 to the given one (keys interpolate linearly).
YawKey KeyAt(float degrees, float f) {
  const YawKey end = KeyOf(degrees);
  return {end.z * f, 32767.0f + (end.w - 32767.0f) * f};
}
float AngleOf(const YawKey& k) { return 2.0f * std::atan2(k.z, k.w); }
float LengthOf(const YawKey& k) { return std::sqrt(k.z * k.z + k.w * k.w); }

class Delta : public XAnimDeltaTest {
 protected:
  // Root 0 over the leaves; every leaf weighted as given and playing from t0 to t1.
  DObj* Play(const std::vector<XAnim*>& leaves, const std::vector<float>& weights, float t0, float t1) {
    DObj* obj = ServerObj(FlatSet(leaves));
    for (size_t i = 0; i < leaves.size(); i++) {
      const int anim = static_cast<int>(i) + 1;
      XAnim_SetGoalWeight(obj, anim, 1.0f, 0.0f, 1.0f, 0, 0, false);
      XAnimInfo& n = Node(obj, anim);
      n.weight = n.goalWeight = weights[i];
      n.oldTime = t0;
      n.time = t1;
    }
    XAnimInfo& root = Node(obj, 0);
    root.weight = root.goalWeight = 1.0f;
    return obj;
  }
};

TEST_F(Delta, AStraightTurningWalkMovesInTheRootsFrameAtTheNewTime) {
  XAnim* walk = TestBuildAnim({"walk", 1.0f, false, {}, {}, {}, {100.0f, 0.0f, 0.0f, 90.0f}});
  DObj* obj = Play({walk}, {1.0f}, 0.2f, 0.4f);
  const YawKey k0 = KeyAt(90.0f, 0.2f), k1 = KeyAt(90.0f, 0.4f);
  const float turn = AngleOf(k1) - AngleOf(k0);
  const float scale = LengthOf(k0) * LengthOf(k1) / (32767.0f * 32767.0f);
  const float a1 = AngleOf(k1);
  float rot[2], trans[3];
  XAnim_CalcDelta2D(obj, 0, rot, trans, false);
  EXPECT_NEAR(rot[0], std::sin(turn / 2.0f) * scale, 1e-5f);
  EXPECT_NEAR(rot[1], std::cos(turn / 2.0f) * scale, 1e-5f);
  // 20 forward between the two times, turned back by the yaw at 0.4.
  EXPECT_NEAR(trans[0], 20.0f * std::cos(a1), 1e-3f);
  EXPECT_NEAR(trans[1], -20.0f * std::sin(a1), 1e-3f);
  EXPECT_NEAR(trans[2], 0.0f, 1e-5f);
  // The full-rotation query sees the same yaw as (0, 0, z, w).
  float quat[4];
  XAnim_CalcDelta(obj, 0, quat, trans, false);
  EXPECT_EQ(quat[0], 0.0f);
  EXPECT_EQ(quat[1], 0.0f);
  EXPECT_NEAR(quat[2], rot[0], 1e-6f);
  EXPECT_NEAR(quat[3], rot[1], 1e-6f);
  EXPECT_NEAR(trans[0], 20.0f * std::cos(a1), 1e-3f);
}

TEST_F(Delta, ALoopWrapAddsOneWholeCycle) {
  XAnim* loop = TestBuildAnim({"loop", 1.0f, true, {}, {}, {}, {100.0f, 0.0f, -30.0f}});
  DObj* obj = Play({loop}, {1.0f}, 0.9f, 0.1f);
  float rot[2], trans[3];
  XAnim_CalcDelta2D(obj, 0, rot, trans, false);
  // 10 to the end, a whole cycle of 100 back at the start, 10 more.
  EXPECT_NEAR(trans[0], 20.0f, 1e-3f);
  EXPECT_NEAR(trans[2], -6.0f, 1e-3f);
  EXPECT_EQ(rot[0], 0.0f);
  EXPECT_EQ(rot[1], 1.0f);
  // Not looped: no cycle, it just moves back.
  loop->flags &= ~XANIM_FLAG_LOOPED;
  XAnim_CalcDelta2D(obj, 0, rot, trans, false);
  EXPECT_NEAR(trans[0], -80.0f, 1e-3f);
}

TEST_F(Delta, TwoLeavesGiveTheirWeightedMean) {
  XAnim* ahead = TestBuildAnim({"ahead", 1.0f, false, {}, {}, {}, {100.0f, 0.0f, 0.0f}});
  XAnim* aside = TestBuildAnim({"aside", 1.0f, false, {}, {}, {}, {0.0f, 100.0f, 0.0f}});
  DObj* obj = Play({ahead, aside}, {0.25f, 0.75f}, 0.0f, 0.5f);
  Node(obj, 1).goalWeight = 0.75f;
  Node(obj, 2).goalWeight = 0.25f;
  struct Case {
    bool goal;
    float x, y;
  } cases[] = {{false, 12.5f, 37.5f}, {true, 37.5f, 12.5f}};
  for (const Case& c : cases) {
    float quat[4], trans[3];
    XAnim_CalcDelta(obj, 0, quat, trans, c.goal);
    EXPECT_NEAR(trans[0], c.x, 1e-3f) << c.goal;
    EXPECT_NEAR(trans[1], c.y, 1e-3f) << c.goal;
    // A weighted sum of two identities, not normalised.
    EXPECT_NEAR(quat[3], 1.0f, 1e-6f) << c.goal;
  }
  // Where both stand now (goal weights): halfway along each.
  float quat[4], trans[3];
  XAnim_CalcAbsDelta(obj, 0, quat, trans);
  EXPECT_NEAR(trans[0], 37.5f, 1e-3f);
  EXPECT_NEAR(trans[1], 12.5f, 1e-3f);
  // With both current weights 0: the identity and no motion.
  Node(obj, 1).weight = Node(obj, 2).weight = 0.0f;
  XAnim_CalcDelta(obj, 0, quat, trans, false);
  const float identity[4] = {0, 0, 0, 1};
  for (int i = 0; i < 4; i++) EXPECT_EQ(quat[i], identity[i]);
  for (int i = 0; i < 3; i++) EXPECT_EQ(trans[i], 0.0f);
}

TEST_F(Delta, WithoutARotationFlagOrStateThereIsNoMotion) {
  XAnim* flat = TestBuildAnim({"flat", 1.0f, false, {}, {}, {}, {100.0f, 0.0f, 0.0f}});
  flat->flags &= ~(XANIM_FLAG_DELTA_2D | XANIM_FLAG_DELTA_3D);
  DObj* obj = Play({flat}, {1.0f}, 0.0f, 0.5f);
  float rot[2], quat[4], trans[3];
  XAnim_CalcDelta2D(obj, 0, rot, trans, false);
  EXPECT_EQ(rot[0], 0.0f);
  EXPECT_EQ(rot[1], 1.0f);
  EXPECT_EQ(trans[0], 0.0f);
  XAnim_GetNodeDelta(obj->tree->anims, 1, quat, trans, 0.5f);
  EXPECT_EQ(quat[3], 1.0f);
  EXPECT_EQ(trans[0], 0.0f);
  // A tree without state.
  XAnim_ClearTree(obj->tree);
  XAnim_CalcDelta(obj, 0, quat, trans, false);
  EXPECT_EQ(quat[3], 1.0f);
  EXPECT_EQ(trans[0], 0.0f);
}

TEST_F(Delta, AYawResultWithAZeroComponentIsReportedAsNoTurn) {
  // Half a turn between the two ends: (1, 0) relative, reported as (0, 1).
  XAnim* spin = TestBuildAnim({"spin", 1.0f, false, {}, {}, {}, {0.0f, 0.0f, 0.0f, 180.0f}});
  const XAnimSet* set = FlatSet({spin});
  float rot[2], trans[3];
  XAnim_GetLeafDeltaBetween2D(set, 1, rot, trans, 0.0f, 1.0f);
  EXPECT_EQ(rot[0], 0.0f);
  EXPECT_EQ(rot[1], 1.0f);
  // A quarter of it is a real turn.
  XAnim_GetLeafDeltaBetween2D(set, 1, rot, trans, 0.0f, 0.5f);
  EXPECT_GT(rot[0], 0.1f);
  EXPECT_GT(rot[1], 0.1f);
}

TEST_F(Delta, OneLeafFromItsStartAndBetweenTwoTimes) {
  XAnim* turn = TestBuildAnim({"turn", 1.0f, false, {}, {}, {}, {100.0f, 0.0f, 10.0f, 90.0f}, true});
  const XAnimSet* set = FlatSet({turn});
  float quat[4], trans[3];
  // An inner node: the identity.
  XAnim_GetNodeDelta(set, 0, quat, trans, 0.5f);
  EXPECT_EQ(quat[3], 1.0f);
  EXPECT_EQ(trans[0], 0.0f);
  XAnim_GetNodeDelta(set, 1, quat, trans, 0.5f);
  const YawKey half = KeyAt(90.0f, 0.5f);
  EXPECT_NEAR(quat[2], half.z / 32767.0f, 1e-6f);
  EXPECT_NEAR(quat[3], half.w / 32767.0f, 1e-6f);
  EXPECT_NEAR(trans[0], 50.0f, 1e-4f);
  EXPECT_NEAR(trans[2], 5.0f, 1e-4f);
  // From 0.5 to 1: 50 forward and 5 up, expressed in the frame at 0.5.
  XAnim_GetLeafDeltaBetween(set, 1, quat, trans, 0.5f, 1.0f);
  const float a0 = AngleOf(half);
  EXPECT_NEAR(trans[0], 50.0f * std::cos(a0), 1e-3f);
  EXPECT_NEAR(trans[1], -50.0f * std::sin(a0), 1e-3f);
  EXPECT_NEAR(trans[2], 5.0f, 1e-4f);
}

}  // namespace

namespace {

// The agents' root-motion queries: the whole tree's step with its rotation made a unit
// quaternion (the raw blend is scaled by the key lengths), yaw only for flag 0.
TEST_F(Delta, RootMotionIsTheTreesStepWithAUnitRotation) {
  XAnim* walk = TestBuildAnim({"walk", 1.0f, false, {}, {}, {}, {100.0f, 0.0f, 0.0f, 90.0f}});
  DObj* obj = Play({walk}, {1.0f}, 0.2f, 0.4f);
  float raw[4], rawTrans[3];
  XAnim_CalcDelta(obj, 0, raw, rawTrans, false);
  const float rawLen = std::sqrt(raw[0] * raw[0] + raw[1] * raw[1] + raw[2] * raw[2] + raw[3] * raw[3]);
  ASSERT_LT(rawLen, 1.0f) << "the fixture's keys are not unit";
  for (int flag : {0, 1}) {
    float trans[3], quat[4];
    XAnim_GetRootMotion(obj, flag, trans, quat);
    EXPECT_NEAR(quat[0] * quat[0] + quat[1] * quat[1] + quat[2] * quat[2] + quat[3] * quat[3], 1.0f, 1e-6f) << flag;
    EXPECT_NEAR(quat[2], raw[2] / rawLen, 1e-5f) << flag;
    EXPECT_NEAR(quat[3], raw[3] / rawLen, 1e-5f) << flag;
    for (int i = 0; i < 3; i++) EXPECT_NEAR(trans[i], rawTrans[i], 1e-4f) << flag;
  }
  // Where the root stands now: 40 forward at fraction 0.4, turned by its yaw there.
  float trans[3], quat[4];
  XAnim_GetRootTransform(obj, trans, quat);
  EXPECT_NEAR(std::sqrt(trans[0] * trans[0] + trans[1] * trans[1]), 40.0f, 1e-2f);
  EXPECT_NEAR(quat[0] * quat[0] + quat[1] * quat[1] + quat[2] * quat[2] + quat[3] * quat[3], 1.0f, 1e-6f);
}

TEST_F(Delta, RootMotionWithoutAnAnimationIsNoStep) {
  XAnim* still = TestBuildAnim({"still", 1.0f, false, {}, {}, {}, {}});
  DObj* obj = Play({still}, {1.0f}, 0.0f, 0.0f);
  for (int flag : {0, 1}) {
    float trans[3] = {9.0f, 9.0f, 9.0f}, quat[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    XAnim_GetRootMotion(obj, flag, trans, quat);
    EXPECT_EQ(trans[0], 0.0f);
    EXPECT_EQ(quat[3], 1.0f) << flag;
    EXPECT_EQ(quat[0] + quat[1] + quat[2], 0.0f) << flag;
  }
}

}  // namespace
