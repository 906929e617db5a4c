/*
 * Checks what applying a bone controller record does to a server object's skeleton. A player
 * record turns spine bones and places the root; a root yaw record acts only once matrices exist
 * and nothing has claimed the root. Each test builds a chain model, fills the angles and reads
 * back the claimed-bone bits and the matrices.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "anim/dobj_skel.h"
#include "anim/skel_test_support.h"
#include "bgame/anim/bg_body_yaw.h"

namespace {

class BgBoneControllers : public AnimTest {
 protected:
  DObj* Chain(int bones) { return ServerObj(nullptr, 5, BuildChainModel({"chain", "c", bones})); }
  SkelBuffer buffer_;
};

TEST_F(BgBoneControllers, PlayerControllersTurnTheSpineAndPlaceTheRoot) {
  DObj* obj = Chain(5);
  buffer_.Attach(obj, 1);
  uint32_t bones[8];
  AllBones(bones, 5);
  float angles[BG_CONTROLLER_VALUE_COUNT] = {};
  // A controller owns three consecutive floats, so slot * 3 + 1 is its middle value.
  angles[BG_CTRL_BACK_MID * 3 + 1] = 90.0f;  // yaw of bone 3
  angles[BG_CTRL_ROOT_OFFSET * 3 + 1] = -5.0f;
  // The third entry names no bone and bone 7 lies beyond the chain's bones 0 to 4, so two usable
  // entries sit beside two unusable ones.
  const BoneControllerRecord record = {angles, {1, 3, BG_CONTROLLER_NO_BONE, 7}, BG_CONTROLLER_PLAYER};
  BG_ApplyBoneControllers(&record, obj, bones);
  for (int bone : {0, 1, 3}) EXPECT_TRUE(DObj_TestBone(obj->skel.controlledBones, bone)) << bone;
  for (int bone : {2, 4}) EXPECT_FALSE(DObj_TestBone(obj->skel.controlledBones, bone)) << bone;
  const DObjAnimMat* m = DObj_GetSkelMatrices(obj);
  const Quat4 yaw = YawQuat(90.0f);
  EXPECT_NEAR(m[3].quat[2], yaw[2], 1e-6f);
  EXPECT_NEAR(m[3].quat[3], yaw[3], 1e-6f);
  EXPECT_EQ(m[0].trans[1], -5.0f);
}

TEST_F(BgBoneControllers, YawControllerOnlyWithMatricesAndAFreeRoot) {
  DObj* obj = Chain(3);
  uint32_t bones[8];
  AllBones(bones, 3);
  float angles[BG_CONTROLLER_VALUE_COUNT] = {};
  // 60 degrees has a half angle of 30, so quat[1] becomes 0.5.
  angles[BG_CTRL_ROOT_ANGLES * 3] = 60.0f;
  const BoneControllerRecord record = {angles, {1, 2, BG_CONTROLLER_NO_BONE, BG_CONTROLLER_NO_BONE},
                                       BG_CONTROLLER_ROOT_YAW};
  BG_ApplyBoneControllers(&record, obj, bones);  // no matrices: the root stays free
  EXPECT_FALSE(DObj_TestBone(obj->skel.controlledBones, 0));

  buffer_.Attach(obj, 1);
  DObjAnimMat* m = DObj_GetSkelMatrices(obj);
  // A nonzero start lets the later zero prove that the controller wrote the translation.
  m[0].trans[0] = 4.0f;
  BG_ApplyBoneControllers(&record, obj, bones);
  EXPECT_FLOAT_EQ(m[0].quat[1], 0.5f);  // sin 30
  EXPECT_FLOAT_EQ(m[0].quat[3], std::sqrt(3.0f) / 2.0f);
  EXPECT_EQ(m[0].quat[0], 0.0f);
  EXPECT_EQ(m[0].trans[0], 0.0f);
  EXPECT_FALSE(DObj_TestBone(obj->skel.controlledBones, 1));

  // Claimed already: nothing changes. Other types do nothing.
  m[0].quat[1] = 0.25f;
  // A second application would write 0.5 again, so a surviving 0.25 shows the root was skipped.
  BG_ApplyBoneControllers(&record, obj, bones);
  EXPECT_EQ(m[0].quat[1], 0.25f);
  const BoneControllerRecord other = {angles, {1, 2, 2, 2}, 3};
  BG_ApplyBoneControllers(&other, obj, bones);
  EXPECT_FALSE(DObj_TestBone(obj->skel.controlledBones, 1));
}

}  // namespace
