/*
 * Follows a skeleton from bone requests to final matrices, and checks the small maths helpers
 * under it. The usual path is to build an instance, attach a matrix buffer under a stamp, fill a
 * bit set of wanted bones, let controllers claim some of them, then calculate and read the
 * matrices. The buffer has to be attached before the calculation, and without one a controller
 * leaves only its bits. Calculated and controlled bits stay in the instance between calls, until a
 * new stamp or a reset clears them.
 */
#include "anim/dobj_skel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/dobj_query.h"
#include "anim/xanim_pose.h"
#include "skel_test_support.h"

namespace {

// The weight is 2 divided by the squared length of the rotation, so a length of 2 gives 2 / 4 =
// 0.5 and the quaternion need not be normalised. A squared length of 1e-7 would make that quotient
// huge; there w becomes 1 and the weight 2, as for the identity.
TEST(DObjSkelMathTest, TransWeightFromTheRotationLength) {
  struct Case {
    DObjAnimMat in;
    float w, transWeight;
  };
  const float tiny = std::sqrt(1e-7f);
  const Case cases[] = {
      {{{tiny, 0, 0, 0}, {}, 0}, 1.0f, 2.0f},
      {{{0, 0, 0, 1}, {}, 0}, 1.0f, 2.0f},
      {{{0, 0, 0, 2}, {}, 0}, 2.0f, 0.5f},
  };
  for (const Case& c : cases) {
    DObjAnimMat m = c.in;
    DObj_SetTransWeight(&m);
    EXPECT_EQ(m.quat[3], c.w);
    EXPECT_FLOAT_EQ(m.transWeight, c.transWeight);
  }
}

TEST(DObjSkelMathTest, AnglesToQuatTurnsAboutTheExpectedAxes) {
  struct Case {
    float angles[3];
    float axis[3];
  };
  // Pitch turns about y, yaw about z, roll about x.
  const Case cases[] = {{{90, 0, 0}, {0, 1, 0}}, {{0, 90, 0}, {0, 0, 1}}, {{0, 0, 90}, {1, 0, 0}}};
  for (const Case& c : cases) {
    float q[4];
    DObj_AnglesToQuat(c.angles, q);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], 0.70710678f * c.axis[i], 1e-6f);
    EXPECT_NEAR(q[3], 0.70710678f, 1e-6f);
  }
}

TEST(DObjSkelMathTest, DriverProgramsRunAndRefuseWhatWouldBreakThem) {
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
  };
  struct Case {
    const char* name;
    std::vector<uint32_t> program;
    bool ok;
    float result;
  };
  // Operands stand inline after their opcode: 1 loads a variable, 2 pushes a constant, 3 stores to
  // a variable and 0 ends the program. The first case runs sin(1.5708) = 1, 1 x 2 = 2, 2 + 1 = 3,
  // stores 3 in v2 and loads it back, so a lost store would show as 0.
  const Case cases[] = {
      // sin(v1) x 2 + 1 with v1 = pi / 2; the result also stored into v2.
      {"arithmetic", {1, 1, 10, 2, bits(2.0f), 7, 2, bits(1.0f), 5, 3, 2, 1, 2, 0}, true, 3.0f},
      {"fraction, abs, negate", {2, bits(-2.25f), 16, 17, 4, 0}, true, -0.25f},
      {"asin of 1", {2, bits(1.0f), 11, 0}, true, 1.5707964f},
      {"division by 0", {2, bits(1.0f), 2, bits(0.0f), 8, 0}, false, 0},
      {"asin of more than 1", {2, bits(1.5f), 11, 0}, false, 0},
      {"opcode above 17", {2, bits(1.0f), 18, 0}, false, 0},
      {"stack underflow", {5, 0}, false, 0},
      {"variable out of range", {1, 9, 0}, false, 0},
      {"operand missing", {2}, false, 0},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, because a program can write to its variables.
    float vars[3] = {0.0f, 1.5707964f, 0.0f};
    float result = -1.0f;
    EXPECT_EQ(XAnim_EvalDriverExpression(c.program.data(), static_cast<int>(c.program.size()), vars, 3, &result), c.ok)
        << c.name;
    if (c.ok) {
      EXPECT_NEAR(result, c.result, 1e-5f) << c.name;
    }
  }
  // The stack holds at most its limit.
  std::vector<uint32_t> deep;
  // The <= makes one push more than the limit allows.
  for (int i = 0; i <= XANIM_DRIVER_STACK; ++i) deep.insert(deep.end(), {2, bits(1.0f)});
  float vars[1] = {}, result;
  EXPECT_FALSE(XAnim_EvalDriverExpression(deep.data(), static_cast<int>(deep.size()), vars, 1, &result));
}

class SkelTest : public AnimTest {
 protected:
  // There is no animation tree, so the bones keep the bind pose: each lies 10 along x from its
  // parent, which puts bone 2 at 20.
  DObj* Chain(int bones, int entnum = 5) { return ServerObj(nullptr, entnum, BuildChainModel({"chain", "c", bones})); }
  SkelBuffer buffer_;
};

TEST_F(SkelTest, TheBindPoseChainsOffsetsAndRepeatedRequestsCostOnlySetTests) {
  DObj* obj = Chain(3);
  buffer_.Attach(obj, 1);
  uint32_t two[8] = {};
  AllBones(two, 2);
  DObj_CalcSkel(obj, two);
  DObjAnimMat* m = DObj_GetSkelMatrices(obj);
  EXPECT_FLOAT_EQ(m[1].trans[0], 10.0f);
  EXPECT_FALSE(DObj_IsBoneCalculated(obj, 2));
  // Nothing is evaluated again for bones already final; one new bone composes alone, from its
  // parent's final matrix.
  m[1].trans[0] = 500.0f;
  // The planted 500 survives only if this request skips bone 1; composing it again would write 10.
  DObj_CalcSkel(obj, two);
  EXPECT_EQ(m[1].trans[0], 500.0f);
  uint32_t three[8] = {};
  AllBones(three, 3);
  DObj_CalcSkel(obj, three);
  EXPECT_FLOAT_EQ(m[2].trans[0], 510.0f);
  EXPECT_EQ(m[1].trans[0], 500.0f);
  // A new stamp clears the state; the same stamp with a buffer keeps it.
  EXPECT_TRUE(DObj_IsSkeletonCurrent(obj, 1));
  // This query changes state: a stamp other than 1 drops the calculated bits and the matrices, so
  // the check with stamp 1 has to come first.
  EXPECT_FALSE(DObj_IsSkeletonCurrent(obj, 2));
  EXPECT_FALSE(DObj_IsBoneCalculated(obj, 1));
  EXPECT_EQ(DObj_GetSkelMatrices(obj), nullptr);
}

// The rotation of v by a quaternion written out with a rotation matrix of its own.
void Rotate(const float* axis, float degrees, const float* v, float* out) {
  // Rodrigues' formula, which needs an axis of unit length. It shares no code with the quaternion
  // helpers, so an error in them cannot cancel out in the comparison.
  const float a = degrees * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
  const float d = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
  const float cross[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2], axis[0] * v[1] - axis[1] * v[0]};
  for (int i = 0; i < 3; ++i) out[i] = v[i] * c + cross[i] * s + axis[i] * d * (1.0f - c);
}

TEST_F(SkelTest, ARootRelativeControllerTurnsAboutTheRootsAxes) {
  DObj* obj = Chain(3);
  buffer_.Attach(obj, 1);
  uint32_t bones[8] = {};
  AllBones(bones, 3);
  const float yaw90[3] = {0, 90, 0}, roll90[3] = {0, 0, 90}, pitch90[3] = {90, 0, 0};
  const float zero[3] = {0, 0, 0};
  DObj_SetControlTransform(obj, bones, 0, zero, yaw90);
  DObj_SetControlTransform(obj, bones, 1, zero, roll90);
  // Relative to the root, unlike the two calls above. Bone 1 has turned its own y axis onto z (the
  // roll takes y to z, the yaw leaves z alone), so a pitch in the parent's frame would turn about
  // z instead of -x and fail the checks below.
  DObj_SetControlRotation(obj, bones, 2, pitch90);
  DObj_CalcSkel(obj, bones);
  const DObjAnimMat* m = DObj_GetSkelMatrices(obj);
  // Bone 1 is the root's turn after its own roll; bone 2 adds a pitch about the root's y axis,
  // which the yaw has turned onto -x.
  const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, minusX[3] = {-1, 0, 0};
  // Rotations are linear, so agreement on the three unit vectors covers every other vector.
  for (const float* v : {x, y, z}) {
    float rolled[3], bone1[3], bone2[3], got1[3], got2[3];
    Rotate(x, 90, v, rolled);
    Rotate(z, 90, rolled, bone1);
    Rotate(minusX, 90, bone1, bone2);
    DObj_RotateVector(&m[1], v, got1);
    DObj_RotateVector(&m[2], v, got2);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(got1[i], bone1[i], 1e-5f);
      EXPECT_NEAR(got2[i], bone2[i], 1e-5f);
    }
  }
  // Bone 2 sits at the bind offset from bone 1, turned by bone 1.
  float offset[3];
  const float ten[3] = {10, 0, 0};
  DObj_RotateVector(&m[1], ten, offset);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[2].trans[i] - m[1].trans[i], offset[i], 1e-4f);
}

TEST_F(SkelTest, ControllersOnlyTakeRequestedUnclaimedBones) {
  DObj* obj = Chain(3);
  uint32_t bones[8] = {};
  DObj_SetBone(bones, 1);
  const float yaw[3] = {0, 45, 0};
  // Without a buffer only the bits are marked.
  DObj_SetControlRotation(obj, bones, 1, yaw);
  EXPECT_TRUE(DObj_TestBone(obj->skel.rootRelativeBones, 1));
  DObj_SetControlRotation(obj, bones, 2, yaw);
  EXPECT_FALSE(DObj_TestBone(obj->skel.controlledBones, 2));
  DObj_SetControlRotation(obj, bones, 254, yaw);
  EXPECT_FALSE(DObj_ClaimBone(obj, bones, 1));
  EXPECT_TRUE(DObj_MarkBoneCalculated(obj, bones, 2));   // not requested: nothing to do
  EXPECT_FALSE(DObj_MarkBoneCalculated(obj, bones, 1));  // already controlled
  // The reset gives up the controller's claim, so the call that has just failed now succeeds.
  DObj_ResetBone(obj, 1);
  EXPECT_TRUE(DObj_MarkBoneCalculated(obj, bones, 1));
  EXPECT_TRUE(DObj_IsBoneCalculated(obj, 1));
}

TEST_F(SkelTest, TheLastBoneOfAFullInstanceIsNeverAnimated) {
  XAnim* anim = KeepEncoded(EncodeAnim({0, {}, {{EncTrans::kConst, 0, {}, {Vec3{5, 0, 0}}}, {EncTrans::kConst, 1, {}, {Vec3{7, 0, 0}}}}}),
                            {"f252", "f253"});
  DObj* obj = ServerObj(FlatSet({anim}), 5, BuildChainModel({"full", "f", DOBJ_MAX_BONES}));
  XAnim_SetGoalWeight(obj, 1, 1.0f, 0.0f, 1.0f, 0, 0, false);
  Node(obj, 1).weight = 1.0f;
  buffer_.Attach(obj, 1);
  uint32_t bones[8] = {};
  AllBones(bones, DOBJ_MAX_BONES);
  auto ws = std::make_unique<XAnimWorkspace>();
  XAnim_CalcPose(obj, bones, ws.get());
  const DObjAnimMat* m = DObj_GetSkelMatrices(obj);
  // XAnim_CalcPose leaves the animation's local values, before bind offsets and parents are added,
  // so bone 252 reads 5 and not a sum along the chain. Bone 253 has a track of 7 but stays at the
  // identity.
  EXPECT_EQ(m[252].trans[0], 5.0f);
  EXPECT_EQ(m[253].trans[0], 0.0f);
  EXPECT_NEAR(m[253].quat[3], 1.0f, 1e-6f);
}

TEST_F(SkelTest, BaseSkeletonsAndAncestors) {
  DObj* obj = ServerObj(nullptr, 5, BuildChainModel({"branch", "b", 5, {0, 0, 1, 0, 3}}));
  uint32_t set[8];
  // The set is passed in uninitialised, so the function has to write all eight words. The result
  // includes the bone itself.
  DObj_GetBoneAncestors(obj, 2, set);
  uint32_t expect[8] = {};
  for (int b : {0, 1, 2}) DObj_SetBone(expect, b);
  EXPECT_EQ(std::memcmp(set, expect, sizeof(set)), 0);
  buffer_.Attach(obj, 3);
  uint32_t leaf[8] = {};
  DObj_SetBone(leaf, 4);
  // Extends the set in place: bone 4 brings in its parent 3 and the root 0, while the branch with
  // bones 1 and 2 stays out.
  DObj_GetHierarchyBits(obj, leaf);
  DObj_CalcBaseSkel(obj, leaf);
  const DObjAnimMat* m = DObj_GetSkelMatrices(obj);
  EXPECT_FLOAT_EQ(m[4].trans[0], 20.0f);
  EXPECT_FALSE(DObj_IsBoneCalculated(obj, 2));
  float q[4], t[4];
  DObj_GetBaseBoneMatrix(obj, 4, q, t);
  EXPECT_FLOAT_EQ(t[0], 20.0f);
}

TEST_F(SkelTest, ThePreviousSkeletonHasABoundedAgeAndTheSameBones) {
  DObj* obj = Chain(3);
  buffer_.Attach(obj, 10);
  DObj_SavePrevSkel(obj);
  // The saved stamp is 10 and the greatest age 2: 12 - 10 = 2 passes, 13 - 10 = 3 does not.
  EXPECT_NE(DObj_GetPrevSkel(obj, 12, 2), nullptr);
  EXPECT_EQ(DObj_GetPrevSkel(obj, 13, 2), nullptr);
  // Stamp 11 is young enough, so the refusal below comes from the bone count alone, 2 against 3.
  Com_GetPrevSkel(obj)->numBones = 2;
  EXPECT_EQ(DObj_GetPrevSkel(obj, 11, 2), nullptr);
}

// The cache byte is both hint and result. An index that does not fit the name is looked up again,
// but 255 is a remembered miss and is not checked: the last call fails although c2 exists. A
// caller must change the byte before the name can be found again.
TEST_F(SkelTest, BoneIndexCache) {
  DObj* obj = Chain(4);
  const uint32_t c2 = TestString("c2");
  uint8_t cache = 2;
  EXPECT_TRUE(DObj_GetBoneIndex(obj, c2, &cache));
  cache = 1;  // stale: refreshed
  EXPECT_TRUE(DObj_GetBoneIndex(obj, c2, &cache));
  EXPECT_EQ(cache, 2);
  cache = 0;
  EXPECT_FALSE(DObj_GetBoneIndex(obj, TestString("nowhere"), &cache));
  EXPECT_EQ(cache, 255);
  EXPECT_FALSE(DObj_GetBoneIndex(obj, c2, &cache));  // a cached miss answers at once
}

}  // namespace

namespace {

TEST_F(SkelTest, LocalTranslationsAreScaledUnlessTheBoneIsUnscaled) {
  for (bool unscaled : {false, true}) {
    SCOPED_TRACE(unscaled);
    XModel* model = BuildChainModel({"scaled", "s", 2});
    model->translationScale = 2.0f;
    if (unscaled) DObj_SetBone(model->unscaledBones, 1);
    DObj* obj = ServerObj(nullptr, unscaled ? 6 : 5, model);
    SkelBuffer buffer;
    buffer.Attach(obj, 1);
    uint32_t bones[8] = {};
    AllBones(bones, 2);
    const float origin[3] = {1, 0, 0};
    // Null angles add no rotation, so only the origin differs between the passes: 10 + 1 x 2 = 12
    // when scaled, 10 + 1 = 11 when not.
    DObj_SetControlTransform(obj, bones, 1, origin, nullptr);
    DObj_CalcSkel(obj, bones);
    // The bind offset (10) is never scaled; the local translation is, by 2.
    EXPECT_FLOAT_EQ(DObj_GetSkelMatrices(obj)[1].trans[0], unscaled ? 11.0f : 12.0f);
  }
}

TEST_F(SkelTest, ADuplicateBoneTakesItsSourceEvenWhenNotRequested) {
  XModel* body = BuildChainModel({"body", "d", 3});
  XModel* gun = BuildChainModel({"gun", "g", 2});
  // Static because the model is given a pointer to these names, not a copy.
  static uint32_t gunNames[2];
  gunNames[0] = TestString("g0");
  gunNames[1] = TestString("d2");  // the body's last bone
  gun->boneNames = gunNames;
  DObjModelEntry entries[2] = {};
  entries[0].model = body;
  entries[1].model = gun;  // not attached: its bones merge by name
  DObj* obj = Com_ServerDObjCreate(entries, 2, nullptr, 8);
  serverEnts_.push_back(8);
  const DObjDuplicates* dup = DObj_GetDuplicates(obj);
  // The gun's bones follow the body's three, so its d2 is bone 3 + 1 = 4 and the source is bone 2.
  ASSERT_TRUE(dup && DObj_TestBone(dup->bones, 4));
  buffer_.Attach(obj, 1);
  uint32_t bones[8] = {};
  AllBones(bones, 3);
  DObj_CalcSkel(obj, bones);
  const DObjAnimMat* m = DObj_GetSkelMatrices(obj);
  EXPECT_FLOAT_EQ(m[2].trans[0], 20.0f);
  EXPECT_EQ(std::memcmp(&m[4], &m[2], sizeof(DObjAnimMat)), 0);
  EXPECT_EQ(DObj_GetParentBone(obj, 3), DOBJ_NO_BONE);
  // Its ancestors run through its source.
  uint32_t chain[8];
  DObj_GetBoneAncestors(obj, 4, chain);
  EXPECT_TRUE(DObj_TestBone(chain, 2) && DObj_TestBone(chain, 1));
}

TEST(DObjSkelMathTest, LerpAndTranslationHelpers) {
  const float h = 0.70710678f;
  const DObjAnimMat a = {{0, 0, 0, 1}, {0, 0, 0}, 2.0f}, b = {{0, 0, h, h}, {10, 0, 0}, 4.0f};
  DObjAnimMat out;
  // Averaging the components alone would give z = 0.7071 / 2 = 0.354; the expected sin 22.5 =
  // 0.383 needs a result of unit length.
  DObj_LerpBoneMatrix(&a, &b, 0.5f, &out);
  EXPECT_NEAR(out.quat[2], std::sin(3.14159265f / 8), 1e-5f);  // half of the 90 degree turn
  EXPECT_FLOAT_EQ(out.trans[0], 5.0f);
  EXPECT_FLOAT_EQ(out.transWeight, 3.0f);
  const float v[3] = {1, 2, 3};
  DObj_SetMatTranslation(&out, v);
  EXPECT_EQ(out.trans[2], 3.0f);
  EXPECT_EQ(out.transWeight, 0.0f);
}

}  // namespace

namespace {

TEST_F(SkelTest, AComposedRotationOfAlmostNoLengthBecomesTheIdentityWeight) {
  DObj* obj = Chain(2);
  buffer_.Attach(obj, 1);
  uint32_t bones[8] = {};
  AllBones(bones, 2);
  const float zero[3] = {0, 0, 0};
  DObj_SetControlTransform(obj, bones, 1, zero, nullptr);
  DObjAnimMat* m = DObj_GetSkelMatrices(obj);
  // These writes must come after the control call, which fills bone 1, and before the calculation.
  // They leave a squared length of 1e-7, so the near-zero rule is met while composing a bone.
  m[1].quat[0] = std::sqrt(1e-7f);
  m[1].quat[3] = 0.0f;
  DObj_CalcSkel(obj, bones);
  EXPECT_EQ(m[1].quat[3], 1.0f);
  EXPECT_EQ(m[1].transWeight, 2.0f);
  EXPECT_FLOAT_EQ(m[1].trans[0], 10.0f);
}

}  // namespace
