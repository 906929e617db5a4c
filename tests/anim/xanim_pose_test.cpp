/*
 * Builds small animation trees over a chain model, gives their nodes fixed weights and compares
 * the computed bone matrices with values worked out by hand. Most tests set weights with SetNode,
 * then call Pose, which attaches a cleared buffer and runs XAnim_CalcPose for the object's bones.
 * The tests without a tree attach the buffer themselves, because they need to place or read data
 * in it directly.
 */
#include "anim/xanim_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "skel_test_support.h"

namespace {

constexpr float kSin45 = 0.70710678f;

class PoseTest : public AnimTest {
 protected:
  // The goal call comes first because a node that was never given a weight has no state to write
  // to. The direct writes then fix the exact weight and time.
  void SetNode(DObj* obj, int anim, float weight, float time = 0.0f) {
    XAnim_SetGoalWeight(obj, anim, weight, 0.0f, 1.0f, 0, 0, false);
    XAnimInfo& n = Node(obj, anim);
    n.weight = weight;
    n.time = time;
  }

  // A new stamp for each call makes the pose be computed afresh. The result points into buffer_,
  // which the next call refills, so read it before posing again.
  const DObjAnimMat* Pose(DObj* obj) {
    buffer_.Attach(obj, ++stamp_);
    uint32_t all[8];
    AllBones(all, obj->numBones);
    XAnim_CalcPose(obj, all, ws_.get());
    return buffer_.mats.data();
  }

  // Bone 0 of a one-bone chain, turned and moved by constants.
  XAnim* ConstAnim(const Quat4& q, float x) {
    // The track is bound by name: "p0" is bone 0 of a model built with prefix "p". Other bones get
    // no keys from it.
    return KeepEncoded(EncodeAnim({0, {{EncRot::kConst, {}, {q}}}, {{EncTrans::kConst, 0, {}, {Vec3{x, 0, 0}}}}}), {"p0"});
  }

  // Blend nodes nested depth deep below the root, each the second child of its parent: every
  // one opens a layer. The deepest holds the moving leaf.
  XAnimSet* NestedSet(int depth, XAnim* still, XAnim* moving) {
    // The root plus two children for each of depth + 1 blend nodes: depth 5 gives 13 nodes, with
    // the moving leaf at 12.
    XAnimSet* set = NewSet(2 * depth + 3);
    int node = 0, next = 1;
    for (int level = 0; level < depth; ++level) {
      XAnim_SetNodeChildren(set, node, 0, next, 2, 0);
      XAnim_SetLeafAsset(set, next, still);
      node = next + 1;
      next += 2;
    }
    XAnim_SetNodeChildren(set, node, 0, next, 2, 0);
    XAnim_SetLeafAsset(set, next, still);
    XAnim_SetLeafAsset(set, next + 1, moving);
    return set;
  }

  XModel* model_ = BuildChainModel({"posed", "p", 3});
  SkelBuffer buffer_;
  uint32_t stamp_ = 0;
  std::unique_ptr<XAnimWorkspace> ws_ = std::make_unique<XAnimWorkspace>();
};

TEST_F(PoseTest, ALoneChildTakesItsParentsWeight) {
  DObj* obj = ServerObj(FlatSet({ConstAnim(YawQuat(60), 4.0f)}), 5, model_);
  SetNode(obj, 1, 0.3f);
  const DObjAnimMat* m = Pose(obj);
  EXPECT_NEAR(m[0].quat[2], YawQuat(60)[2], 1e-4f);
  EXPECT_NEAR(m[0].quat[3], YawQuat(60)[3], 1e-4f);
  EXPECT_NEAR(m[0].trans[0], 4.0f, 1e-5f);
  EXPECT_EQ(m[0].transWeight, 1.0f);
}

// Weights 1 and 3 become shares 0.25 and 0.75, so x is 0.25 * 4 + 0.75 * 8 = 7. Only the weights
// are normalised: the blended quaternion, about (0.53, 0.78) in z and w, keeps a length of about
// 0.94.
TEST_F(PoseTest, TwoChildrenBlendAsTheNormalisedAverage) {
  DObj* obj = ServerObj(FlatSet({ConstAnim(YawQuat(0), 4.0f), ConstAnim(YawQuat(90), 8.0f)}), 5, model_);
  SetNode(obj, 1, 1.0f);
  SetNode(obj, 2, 3.0f);
  const DObjAnimMat* m = Pose(obj);
  EXPECT_NEAR(m[0].quat[2], 0.75f * kSin45, 1e-4f);
  EXPECT_NEAR(m[0].quat[3], 0.25f + 0.75f * kSin45, 1e-4f);
  EXPECT_NEAR(m[0].trans[0], 7.0f, 1e-4f);
}

// Both signs describe the same rotation, yet a plain sum of equal shares would cancel to zero. The
// result has the first child's sign.
TEST_F(PoseTest, QAndMinusQBlendToQ) {
  const Quat4 q = YawQuat(50);
  DObj* obj = ServerObj(FlatSet({ConstAnim(q, 0.0f), ConstAnim({-q[0], -q[1], -q[2], -q[3]}, 0.0f)}), 5, model_);
  SetNode(obj, 1, 0.5f);
  SetNode(obj, 2, 0.5f);
  const DObjAnimMat* m = Pose(obj);
  EXPECT_NEAR(m[0].quat[2], q[2], 1e-4f);
  EXPECT_NEAR(m[0].quat[3], q[3], 1e-4f);
}

// The additive rotation is blended from the identity: at 0.5, w is halfway from 1 to 0.707, about
// 0.854, and z is half of 0.707.
TEST_F(PoseTest, AnAdditiveNodeTurnsTheBaseByItsWeight) {
  XAnimSet* set = NewSet(4);
  XAnim_SetNodeChildren(set, 0, 0, 1, 2, 0);
  XAnim_SetLeafAsset(set, 1, KeepEncoded(EncodeAnim({0, {{EncRot::kNone, {}, {}}}, {}}), {"p0"}));
  XAnim_SetNodeChildren(set, 2, 0, 3, 1, XANIM_ADDITIVE);
  XAnim_SetLeafAsset(set, 3, KeepEncoded(EncodeAnim({0, {{EncRot::kConst, {}, {YawQuat(90)}}}, {}}), {"p0"}));
  DObj* obj = ServerObj(set, 5, model_);
  SetNode(obj, 1, 1.0f);
  SetNode(obj, 2, 0.5f);
  SetNode(obj, 3, 1.0f);
  const DObjAnimMat* m = Pose(obj);
  EXPECT_NEAR(m[0].quat[0], 0.0f, 1e-6f);
  EXPECT_NEAR(m[0].quat[2], 0.5f * kSin45, 1e-4f);
  EXPECT_NEAR(m[0].quat[3], 1.0f + (kSin45 - 1.0f) * 0.5f, 1e-4f);
}

TEST_F(PoseTest, AFirstWeightedAdditiveChildContributesNothing) {
  XAnimSet* set = NewSet(4);
  XAnim_SetNodeChildren(set, 0, 0, 1, 2, 0);
  XAnim_SetNodeChildren(set, 1, 0, 3, 1, XANIM_ADDITIVE);
  XAnim_SetLeafAsset(set, 2, ConstAnim(YawQuat(30), 2.0f));
  XAnim_SetLeafAsset(set, 3, ConstAnim(YawQuat(90), 5.0f));
  DObj* obj = ServerObj(set, 5, model_);
  SetNode(obj, 1, 1.0f);
  SetNode(obj, 3, 1.0f);
  SetNode(obj, 2, 1.0f);
  const DObjAnimMat* m = Pose(obj);
  // No leaf ran, so bone 0 takes the bind pose.
  EXPECT_EQ(m[0].quat[2], 0.0f);
  EXPECT_EQ(m[0].quat[3], 1.0f);
  EXPECT_EQ(m[0].trans[0], 0.0f);
}

// Each of the depth + 1 blend nodes halves the moving leaf's share. At depth 5 x is about 100 / 64
// = 1.56; at depth 6 it would still be about 0.78, so an exact 0 shows that the leaf was dropped.
TEST_F(PoseTest, ABlendThatNeedsASixthLayerIsDropped) {
  XModel* wide = BuildChainModel({"wide", "p", DOBJ_MAX_BONES});
  XAnim* still = ConstAnim(YawQuat(0), 0.0f);
  XAnim* moving = ConstAnim(YawQuat(0), 100.0f);
  for (int depth : {5, 6}) {
    SCOPED_TRACE(depth);
    XAnimSet* set = NestedSet(depth, still, moving);
    DObj* obj = ServerObj(set, 10 + depth, wide);
    for (int anim = 1; anim < 2 * depth + 3; ++anim) SetNode(obj, anim, 1.0f);
    const DObjAnimMat* m = Pose(obj);
    if (depth == 5) {
      EXPECT_GT(m[0].trans[0], 1.0f);
    } else {
      EXPECT_EQ(m[0].trans[0], 0.0f);
    }
  }
}

TEST_F(PoseTest, WithoutATreeOrForControlledBones) {
  DObj* obj = ServerObj(nullptr, 5, model_);
  buffer_.Attach(obj, 1);
  DObjAnimMat* m = buffer_.mats.data();
  // A marker in a bone that is not requested: it must survive the call.
  m[2].trans[0] = 99.0f;
  uint32_t bones[8] = {};
  DObj_SetBone(bones, 0);
  DObj_SetBone(bones, 1);
  XAnim_CalcPose(obj, bones, ws_.get());
  EXPECT_EQ(m[0].quat[3], 1.0f);
  EXPECT_NEAR(m[1].quat[3], 1.0f, 1e-6f);
  EXPECT_EQ(m[2].trans[0], 99.0f);
  // Already controlled: not touched again.
  m[1].quat[3] = 5.0f;
  // No new Attach in between, so the bones still count as done under the same stamp.
  XAnim_CalcPose(obj, bones, ws_.get());
  EXPECT_EQ(m[1].quat[3], 5.0f);
}

TEST_F(PoseTest, BlendShapeInBetweens) {
  struct Case {
    std::vector<XModelBlendShapeInBetween> list;
    float weight;
    float target0, target1;
  };
  // The last number of an entry is the weight at which its target is full. Weight 0.75 lies midway
  // between 0.5 and 1, so both targets get 0.5; 0.25 is half of the way to the first; 1.5 stays at
  // the last.
  const Case cases[] = {
      {{{0, 0, 1.0f}}, 0.5f, 0.5f, 0.0f},
      {{{0, 0, 0.5f}, {0, 1, 1.0f}}, 0.75f, 0.5f, 0.5f},
      {{{0, 0, 0.5f}, {0, 1, 1.0f}}, 1.5f, 0.0f, 1.0f},
      {{{0, 0, 0.5f}, {0, 1, 1.0f}}, 0.25f, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    XModel* model = BuildChainModel({"shapes", "s", 1});
    model->numBlendShapeWeights = 1;
    model->numBlendShapeTargets = 2;
    model->numBlendShapeInBetweens = static_cast<uint16_t>(c.list.size());
    // The model only points at the case's list, so the list must outlive the object's use.
    model->blendShapeInBetweens = const_cast<XModelBlendShapeInBetween*>(c.list.data());
    DObj* obj = ServerObj(nullptr, 6, model);
    buffer_.Attach(obj, 1);
    const float weights[1] = {c.weight};
    XAnim_ApplyBlendShapeWeights(obj, weights);
    // The target weights are floats stored directly behind the bone matrices in the same buffer.
    const float* targets = reinterpret_cast<const float*>(buffer_.mats.data() + obj->numBones);
    EXPECT_FLOAT_EQ(targets[0], c.target0) << c.weight;
    EXPECT_FLOAT_EQ(targets[1], c.target1) << c.weight;
    // The next case uses number 6 again, so the object is freed here and its entry leaves the
    // fixture's list too.
    Com_ServerDObjFree(6);
    serverEnts_.pop_back();
  }
}

TEST(XAnimRSqrtTest, IsCloseToTheReciprocalSquareRoot) {
  // Multiplying by the root makes the error relative, so one tolerance of 0.2% fits results from
  // 1000 down to 0.001.
  for (float x : {1e-6f, 0.25f, 1.0f, 2.0f, 1e6f}) EXPECT_NEAR(XAnim_RSqrt(x) * std::sqrt(x), 1.0f, 2e-3f) << x;
}

}  // namespace
