/*
 * Checks how a scene entry's box is computed from the hit boxes of the bones its model shows, and
 * how the entry's skinningState settles what a caller gets. The fixture ties one model, its
 * object, a pose buffer and one entry together; a test picks bones with ShowBones, calls
 * R_UpdateSkinnedBounds and reads the box and state back from the entry. The state outlives the
 * call, so a later call on the same entry meets the earlier result. The last test feeds
 * R_MergeBoneBox directly, without an entry.
 */
#include "render/draw/r_skinned_bounds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "anim/skel_test_support.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene_ents.h"

namespace {

// A client instance (server ones stay locked) of a chain of three bones at x = 0, 10, 20 (bind
// pose), each with a box; the first level draws the bones named by the test.
class SkinnedBoundsTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    model_ = BuildChainModel({"bounded", "b", 3});
    model_->hitBoxes = boxes_;
    obj_ = ClientObj(nullptr, 5, model_);
    buffer_.Attach(obj_, 1);
    // The origins are kept outside the fixture, so they are zeroed here for a test to start
    // unmoved whatever the one before it set.
    const float zero[3] = {0, 0, 0};
    R_SetSkinningOrigins(zero, zero);
    entry_.dobj = obj_;
    // The entity number sits above the low eight bits: 5 << 8 is 0x500, and R_UpdateSkinnedBounds
    // hands back 5.
    entry_.entityWord = 5u << 8;
  }

  // Replaces the whole 256-bit set, so bones from an earlier call do not linger. An empty list
  // also sets numsurfs to 0, leaving the level nothing to draw.
  void ShowBones(std::initializer_list<int> bones) {
    uint32_t set[8] = {};
    for (int b : bones) DObj_SetBone(set, b);
    std::memcpy(model_->lods[0].surfsData, set, sizeof(set));
    model_->lods[0].numsurfs = bones.size() ? 1 : 0;
  }

  // Each box is a centre relative to its bone, half sizes, and the sum of the half sizes' squares:
  // 2, 1, 1 gives 6.
  XModelHitBox boxes_[3] = {{{1, 2, 3}, {1, 1, 1}, 3}, {{0, 0, 0}, {2, 1, 1}, 6}, {{0, 1, 0}, {1, 3, 1}, 11}};
  XModel* model_ = nullptr;
  DObj* obj_ = nullptr;
  SkelBuffer buffer_;
  GfxSceneDObj entry_ = {};
};

TEST_F(SkinnedBoundsTest, OneVisibleBoneGivesExactlyItsBox) {
  ShowBones({1});
  int entityNum = -2;
  DObj* dobj = nullptr;
  const DObjAnimMat* poses = R_UpdateSkinnedBounds(&entry_, &entityNum, &dobj, false);
  ASSERT_NE(poses, nullptr);
  EXPECT_EQ(poses, DObj_GetSkelMatrices(obj_));
  EXPECT_EQ(entityNum, 5);
  EXPECT_EQ(dobj, obj_);
  EXPECT_EQ(entry_.skinningState, R_BOUNDS_DONE);
  const float centre[3] = {10, 0, 0}, half[3] = {2, 1, 1};
  for (int k = 0; k < 3; k++) {
    EXPECT_FLOAT_EQ(entry_.boxCentre[k], centre[k]);
    EXPECT_FLOAT_EQ(entry_.boxHalfSize[k], half[k]);
  }
}

TEST_F(SkinnedBoundsTest, VisibleBonesMergeIntoOneBoxMovedByTheSceneOrigin) {
  ShowBones({0, 1, 2});
  const float offset[3] = {100, 0, -50};
  R_SetSkinningOrigins(offset, offset);
  int entityNum;
  DObj* dobj;
  ASSERT_NE(R_UpdateSkinnedBounds(&entry_, &entityNum, &dobj, true), nullptr);
  // Boxes at x 100..102, 108..112 and 119..121; y -2..4 and z -46 from the outer bones.
  const float mins[3] = {100, -2, -51}, maxs[3] = {121, 4, -46};
  // Edges are compared because they follow directly from the boxes: x from 100 to 121 is stored as
  // centre 110.5 and half size 10.5.
  for (int k = 0; k < 3; k++) {
    EXPECT_FLOAT_EQ(entry_.boxCentre[k] - entry_.boxHalfSize[k], mins[k]);
    EXPECT_FLOAT_EQ(entry_.boxCentre[k] + entry_.boxHalfSize[k], maxs[k]);
  }
}

TEST_F(SkinnedBoundsTest, NothingVisibleFailsOnceForEveryLaterCaller) {
  ShowBones({});
  int entityNum;
  DObj* dobj = nullptr;
  EXPECT_EQ(R_UpdateSkinnedBounds(&entry_, &entityNum, &dobj, true), nullptr);
  EXPECT_EQ(entry_.skinningState, R_BOUNDS_FAILED);
  // Showing bones now changes nothing: the entry is not computed again this frame.
  ShowBones({1});
  EXPECT_EQ(R_UpdateSkinnedBounds(&entry_, &entityNum, &dobj, true), nullptr);
  EXPECT_EQ(entityNum, -1);
  EXPECT_EQ(entry_.skinningState, R_BOUNDS_FAILED);
}

TEST_F(SkinnedBoundsTest, WhileAnotherThreadComputesAWaiterGetsItsResultAndTheJobGoesOn) {
  ShowBones({1});
  // Setting the state by hand makes the contended case repeatable without a second thread doing
  // the work.
  entry_.skinningState = R_BOUNDS_COMPUTING;  // another thread took the entry
  int entityNum = 0;
  DObj* dobj = nullptr;
  EXPECT_EQ(R_UpdateSkinnedBounds(&entry_, &entityNum, &dobj, false), nullptr);
  EXPECT_EQ(entityNum, -1);
  GfxSceneDObj* record = &entry_;
  R_BoundEntJob(&record);  // the job does not block either
  EXPECT_EQ(entry_.skinningState, R_BOUNDS_COMPUTING);

  std::atomic<const DObjAnimMat*> waited{nullptr};
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    int e;
    DObj* d;
    waited = R_UpdateSkinnedBounds(&entry_, &e, &d, true);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load());
  // The waiter reads this word at the same time, so the store goes through atomic_ref; a plain
  // write would be a data race.
  std::atomic_ref<uint32_t>(entry_.skinningState).store(R_BOUNDS_DONE);
  waiter.join();
  EXPECT_EQ(waited.load(), DObj_GetSkelMatrices(obj_));
}

TEST(SkinnedBoundsMergeTest, TheEmptyStartTakesTheFirstBoxUnchanged) {
  float centre[3] = {0, 0, 0};
  float half[3] = {R_BOUNDS_EMPTY_HALF, R_BOUNDS_EMPTY_HALF, R_BOUNDS_EMPTY_HALF};
  // The box lies far from 0 on x to show that the start's centre does not count. A zero-sized
  // start at 0 would stretch the result from -3004 to 0, a half size of 1502 instead of 4.
  const float c[3] = {-3000, 12.5f, 7}, h[3] = {4, 0.5f, 9};
  R_MergeBoneBox(centre, half, c, h);
  for (int k = 0; k < 3; k++) {
    EXPECT_FLOAT_EQ(centre[k], c[k]);
    EXPECT_FLOAT_EQ(half[k], h[k]);
  }
  // A box inside the accumulated one leaves it as it is.
  const float inner[3] = {-3000, 12.5f, 7}, innerHalf[3] = {1, 0.25f, 2};
  R_MergeBoneBox(centre, half, inner, innerHalf);
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(half[k], h[k]);
}

}  // namespace
