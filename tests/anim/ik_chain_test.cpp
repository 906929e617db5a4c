/*
 * Checks the inverse kinematics that bend an arm until the wrist meets a target bone. Arm builds
 * the model, Pose an animation that places the target, Play an instance with given leaf weights,
 * and Solve its skeleton; the bending happens inside DObj_CalcSkel, with no call of its own. The
 * chain definition is global state, set up before each test and cleared after it. Other cases ask
 * for the blend strength or the elbow rotation directly, without a skeleton.
 */
#include "anim/ik_chain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "skel_test_support.h"

namespace {

const char* const kArm[] = {"tag_origin", "j_shoulder_le", "j_elbow_le", "j_wrist_le", "j_finger_le", "tag_ik_target"};

// Shoulder (10, 0, 0), elbow and wrist 10 further along x each, a finger after the wrist, and
// the target bone under the root, moved by the animation to the target given.
class IKChainTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    // These names must be known before the chain is set up, because the setup looks ids up and
    // keeps 0 for a name it does not find. The out names are not added here, so their ids start as
    // 0.
    for (const char* n : {"ik_in_start_left_hand", "ik_in_end_left_hand"}) TestString(n);
    IK_InitLeftHandChain();
  }
  void TearDown() override {
    IK_ClearChain();
    AnimTest::TearDown();
  }

  XModel* Arm(bool withTarget = true) {
    XModel* m = BuildChainModel({"arm", "arm", withTarget ? 6 : 5, {0, 0, 1, 2, 3, 0}});
    // The position in kArm is the bone number. The chain finds its bones by name, so the generated
    // names have to be replaced.
    for (int b = 0; b < m->numBones; b++) m->boneNames[b] = TestString(kArm[b]);
    return m;
  }

  // Every bone keeps its bind pose except the target, which moves by (target - (10, 0, 0)).
  XAnim* Pose(const Vec3& target, uint8_t ikFlags = 1) {
    std::vector<EncRotTrack> rot(6, EncRotTrack{EncRot::kNone, {}, {}});
    std::vector<EncTransTrack> trans;
    for (int b = 0; b < 5; b++) trans.push_back({EncTrans::kZero, b, {}, {}});
    // The animated translation is added to the bind offset (10, 0, 0), so that is taken off first:
    // a target of (10, 15, 0) needs a track of (0, 15, 0).
    trans.push_back({EncTrans::kConst, 5, {}, {Vec3{target[0] - 10.0f, target[1], target[2]}}});
    XAnim* a = KeepEncoded(EncodeAnim({0, rot, trans}), {kArm, kArm + 6});
    a->ikFlags = ikFlags;
    return a;
  }

  DObj* Play(const std::vector<XAnim*>& leaves, const std::vector<float>& weights, XModel* model) {
    DObj* obj = ServerObj(FlatSet(leaves), 5, model);
    // Leaf i has tree index i + 1, after the root at 0. The weights are written straight into the
    // nodes, so the pose does not wait for an update step.
    for (size_t i = 0; i < leaves.size(); i++) {
      XAnim_SetGoalWeight(obj, static_cast<int>(i) + 1, 1.0f, 0.0f, 1.0f, 0, 0, false);
      Node(obj, static_cast<int>(i) + 1).weight = weights[i];
    }
    Node(obj, 0).weight = 1.0f;
    return obj;
  }

  // The matrices live in buffer_, so read the result before the next Solve attaches the buffer
  // again.
  const DObjAnimMat* Solve(DObj* obj) {
    buffer_.Attach(obj, 1);
    uint32_t bones[8] = {};
    AllBones(bones, obj->numBones);
    DObj_CalcSkel(obj, bones);
    return DObj_GetSkelMatrices(obj);
  }

  static float Distance(const float* a, const float* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
  }
  // The interior angle at the elbow, in degrees.
  static float ElbowAngle(const DObjAnimMat* m) {
    float a[3], b[3];
    for (int i = 0; i < 3; i++) {
      a[i] = m[1].trans[i] - m[2].trans[i];
      b[i] = m[3].trans[i] - m[2].trans[i];
    }
    const float d = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (Distance(m[1].trans, m[2].trans) * Distance(m[3].trans, m[2].trans));
    return std::acos(d) * 180.0f / 3.14159265f;
  }

  SkelBuffer buffer_;
};

TEST_F(IKChainTest, TheChainIsTheLeftHand) {
  const IKChainDef* c = IK_GetChain();
  EXPECT_STREQ(c->name, "left_hand");
  // 2.7925267 radians is 160 degrees, the angle at which the elbow stops opening when the target
  // is too far away.
  EXPECT_FLOAT_EQ(c->minCos[3], std::cos(2.7925267f));
  EXPECT_EQ(c->maxCos[0], 1.0f);
  EXPECT_EQ(c->shoulder, TestString("j_shoulder_le"));
  EXPECT_EQ(c->target, TestString("tag_ik_target"));
  EXPECT_EQ(c->orientHand, 1u);
  EXPECT_EQ(c->inStart, SL_FindString("ik_in_start_left_hand"));
  // Two failed lookups would both be 0 and pass the comparison above; this rules that out.
  EXPECT_NE(c->inStart, 0u);
  // No script knows the out notetracks: their ids are 0.
  EXPECT_EQ(c->outStart, 0u);
  IK_ClearChain();
  EXPECT_EQ(IK_GetChain()->name, nullptr);
}

// A notetrack name no script knew when the chain was set up is found once a script knows it;
// without a chain the names stay none.
TEST_F(IKChainTest, TheNotetrackNamesAreLookedUpAgainOnceAScriptKnowsThem) {
  for (const bool chain : {true, false}) {
    if (!chain) IK_ClearChain();
    ASSERT_EQ(IK_GetChain()->outEnd, 0u);
    const uint32_t id = TestString("ik_out_end_left_hand");
    IK_InitNotetrackNames();
    EXPECT_EQ(IK_GetChain()->outEnd, chain ? id : 0u) << chain;
    EXPECT_EQ(IK_GetChain()->inStart, chain ? SL_FindString("ik_in_start_left_hand") : 0u) << chain;
    SL_RemoveRefToString(id);
  }
}

TEST_F(IKChainTest, TheWristReachesTheTargetOrTheArmOpensToItsLimit) {
  struct Case {
    Vec3 target;
    bool reaches;
  } cases[] = {{{10, 15, 0}, true}, {{10, 0, 12}, true}, {{10, 50, 0}, false}};
  // Seen from the shoulder the targets are 15, 12 and 50 away, and two links of 10 can span 20 at
  // the very most.
  for (const Case& c : cases) {
    DObj* obj = Play({Pose(c.target)}, {1.0f}, Arm());
    const DObjAnimMat* m = Solve(obj);
    const float target[3] = {c.target[0], c.target[1], c.target[2]};
    // The links keep their lengths.
    EXPECT_NEAR(Distance(m[1].trans, m[2].trans), 10.0f, 1e-3f);
    EXPECT_NEAR(Distance(m[2].trans, m[3].trans), 10.0f, 1e-3f);
    if (c.reaches) {
      EXPECT_NEAR(Distance(m[3].trans, target), 0.0f, 1e-3f) << c.target[1];
    } else {
      EXPECT_NEAR(ElbowAngle(m), 160.0f, 1e-2f);
      // The wrist lies on the line from the shoulder to the target.
      const float reach = std::sqrt(200.0f - 200.0f * std::cos(160.0f * 3.14159265f / 180.0f));
      // By the law of cosines, two sides of 10 with 160 degrees between them reach 19.70, so the
      // wrist stops at (10, 19.70, 0).
      EXPECT_NEAR(m[3].trans[0], 10.0f, 1e-3f);
      EXPECT_NEAR(m[3].trans[1], reach, 1e-3f);
    }
    // The hand takes the target's orientation (both identity) and the finger follows the wrist.
    EXPECT_NEAR(m[4].trans[0] - m[3].trans[0], 10.0f, 1e-3f);
    EXPECT_NEAR(m[4].trans[1] - m[3].trans[1], 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(m[3].quat[3]), 1.0f, 1e-4f);
    // The top bit of the first word is bone 0, so 0x70000000 means bones 1, 2 and 3: shoulder,
    // elbow and wrist.
    EXPECT_TRUE(DObj_AreBonesControlled(obj, std::vector<uint32_t>{0x70000000u, 0, 0, 0, 0, 0, 0, 0}.data()));
  }
}

TEST_F(IKChainTest, NothingMovesWithoutTheTargetBoneOrTheFlag) {
  struct Case {
    bool withTarget;
    uint8_t flags;
  } cases[] = {{false, 1}, {true, 0}};
  for (const Case& c : cases) {
    DObj* obj = Play({Pose({10, 15, 0}, c.flags)}, {1.0f}, Arm(c.withTarget));
    const DObjAnimMat* m = Solve(obj);
    EXPECT_NEAR(m[3].trans[0], 30.0f, 1e-4f) << c.withTarget;
    EXPECT_NEAR(m[3].trans[1], 0.0f, 1e-4f) << c.withTarget;
  }
}

TEST_F(IKChainTest, StrengthIsTheRelevanceWeightedMeanOfTheLeaves) {
  // The first leaf lacks the flag and counts as strength 0, so the mean is (0.25 x 0 + 0.75 x 1) /
  // 1 = 0.75. IK_FindChainBones has to run first, as it fills in the bone numbers the weighing
  // uses.
  DObj* obj = Play({Pose({10, 15, 0}, 0), Pose({10, 15, 0}, 1)}, {0.25f, 0.75f}, Arm());
  IKChainState s = {};
  s.chain = IK_GetChain();
  ASSERT_TRUE(IK_FindChainBones(obj, &s));
  EXPECT_EQ(s.shoulder, 1u);
  EXPECT_EQ(s.target, 5u);
  const IKTreeWeight w = IK_GetTreeWeight(obj, &s, obj->tree->root);
  EXPECT_FLOAT_EQ(w.strength, 0.75f);
  EXPECT_FLOAT_EQ(w.relevance, 1.0f);
}

TEST_F(IKChainTest, TheInNotetracksFadeTheStrengthIn) {
  XAnim* a = Pose({10, 15, 0});
  static XAnimNotetrack notes[2];
  notes[0] = {TestString("ik_in_start_left_hand"), 0.2f};
  notes[1] = {TestString("ik_in_end_left_hand"), 0.4f};
  a->notetracks = notes;
  a->notetrackCount = 2;
  DObj* obj = Play({a}, {1.0f}, Arm());
  IKChainState s = {};
  s.chain = IK_GetChain();
  IK_FindChainBones(obj, &s);
  const int leaf = XAnim_GetInfoForAnim(obj->tree, 1);
  const struct {
    float time, strength;
  } cases[] = {{0.1f, 0.0f}, {0.2f, 0.0f}, {0.3f, 0.5f}, {0.4f, 1.0f}, {0.9f, 1.0f}};
  // Strength rises linearly between the two marks: at 0.3 it is (0.3 - 0.2) / (0.4 - 0.2) = 0.5.
  // It is 0 before the first and stays 1 after the second.
  for (const auto& c : cases) {
    XAnim_GetInfoPtr(leaf)->time = c.time;
    EXPECT_NEAR(IK_GetLeafWeight(obj, &s, leaf).strength, c.strength, 1e-5f) << c.time;
  }
}

TEST_F(IKChainTest, OnlyTheFirst32ChildrenOfANodeAreWeighed) {
  // 32 leaves that drive no arm bone, then one that does.
  std::vector<XAnim*> leaves;
  std::vector<float> weights(33, 1.0f);
  for (int i = 0; i < 32; i++) leaves.push_back(TestBuildAnim({"other", 1.0f}));
  leaves.push_back(Pose({10, 15, 0}));
  DObj* obj = Play(leaves, weights, Arm());
  IKChainState s = {};
  s.chain = IK_GetChain();
  IK_FindChainBones(obj, &s);
  // The posed leaf is child 33 and is passed over, and the 32 before it animate no arm bone, so
  // relevance is 0 as well as strength.
  const IKTreeWeight w = IK_GetTreeWeight(obj, &s, obj->tree->root);
  EXPECT_EQ(w.strength, 0.0f);
  EXPECT_EQ(w.relevance, 0.0f);
}

TEST_F(IKChainTest, AStraightArmBendsAboutAnAxisAcrossTheForearm) {
  const float ps[3] = {0, 0, 0}, pe[3] = {10, 0, 0}, pw[3] = {20, 0, 0}, pt[3] = {0, 15, 0};
  float qe[4];
  IK_ElbowRotation(IK_GetChain(), ps, pe, pw, pt, qe);
  // Axis (0, -1, -1) / sqrt 2 for a forearm along x; the bend from 180 to the wanted angle.
  const float wanted = std::acos((100.0f - 225.0f + 100.0f) / 200.0f);
  const float h = (wanted - 3.14159265f) / 2.0f;
  EXPECT_NEAR(qe[0], 0.0f, 1e-6f);
  EXPECT_NEAR(qe[1], -std::sin(h) / std::sqrt(2.0f), 1e-5f);
  EXPECT_NEAR(qe[2], -std::sin(h) / std::sqrt(2.0f), 1e-5f);
  EXPECT_NEAR(qe[3], std::cos(h), 1e-5f);
}

}  // namespace
