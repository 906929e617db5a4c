/*
 * Steps animation trees through server and client updates and checks the times, notifies and node
 * lifetimes that result. A test builds a set, makes an object on it, gives nodes a goal weight and
 * then updates. On the server the weights go first and the tree is stepped after them; the client
 * tests make one call per frame. Server notifies gather in the list behind TestNotifies and client
 * notetracks in a queue of fixed size, and both keep their entries until they are cleared or
 * reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "anim_test_support.h"

namespace {

using XAnimUpdateTest = AnimTest;

// One server frame as the game runs it: the weights, then steps until no notify is left.
int ServerFrame(DObj* obj, float dt) {
  // The weights move once per frame, while the tree may be stepped several times with the same dt:
  // a repeated call goes on from the last stop and does not spend dt twice.
  DObj_UpdateServerWeights(obj, dt);
  // Starts at 1 because the call that returns 0 does work too, and the loop body does not count
  // it. A frame without a stop gives 1, a frame with one stop gives 2.
  int steps = 1;
  while (DObj_UpdateServerTree(obj, dt, true)) steps++;
  return steps;
}

TEST_F(XAnimUpdateTest, ANonLoopedAnimationStopsJustShortOfItsEndOnce) {
  XAnim* once = TestBuildAnim({"once", 1.0f, false});
  XAnimSet* set = FlatSet({once});
  DObj* obj = ServerObj(set);
  // The string makes the leaf report on the server and comes back as the event, with the
  // notetrack's name or "end" as the param. The number after it is the id that client notetracks
  // carry.
  XAnim_SetGoalWeight(obj, 1, 1.0f, 0.0f, 1.0f, TestString("done"), 0, false);
  // The frame that reaches the end stops just past it (one "end") and then completes the frame
  // standing at the end (another); each later frame reports it once more.
  const float expected[] = {0.6f, 0.9999999f, 1.0f, 1.0f};
  // Running totals, since the list is not cleared between frames. Frame two would land on 1.2 but
  // is held just below 1 and reports nothing.
  const size_t ends[] = {0, 0, 2, 3};
  const int steps[] = {1, 1, 2, 1};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(ServerFrame(obj, 0.6f), steps[i]) << i;
    EXPECT_FLOAT_EQ(XAnim_GetTime(obj->tree, 1), expected[i]) << i;
    EXPECT_EQ(TestNotifies().size(), ends[i]) << i;
  }
  EXPECT_EQ(TestNotifies()[0].entnum, 5);
  EXPECT_EQ(TestNotifies()[0].event, "done");
  EXPECT_EQ(TestNotifies()[0].param, "end");
  EXPECT_TRUE(XAnim_HasFinishedCycle(obj->tree, 1));
}

TEST_F(XAnimUpdateTest, OneUpdateAcrossTheWrapReportsWhatItPassed) {
  struct Case {
    const char* what;
    std::vector<TestNotetrack> notes;
    std::vector<std::string> params;
  };
  // "end" is expected just for the animation that has no notetracks. With notetracks the wrap
  // itself goes unreported, and a note after it (0.05) follows one before it (0.95).
  const Case cases[] = {
      {"no notetracks", {}, {"end"}},
      {"a notetrack before the end", {{"late", 0.95f}}, {"late"}},
      {"both sides of the wrap", {{"early", 0.05f}, {"late", 0.95f}}, {"late", "early"}},
  };
  int entnum = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestNotifies().clear();
    XAnim* loop = TestBuildAnim({"loop", 1.0f, true, c.notes});
    XAnimSet* set = FlatSet({loop});
    DObj* obj = ServerObj(set, entnum++);
    XAnim_SetGoalWeight(obj, 1, 1.0f, 0.0f, 1.0f, TestString("n"), 0, false);
    XAnim_SetTime(obj->tree, 1, 0.9f);
    DObj_UpdateServerWeights(obj, 0.2f);
    // Called directly so that the 0.2 s pass in one go; DObj_UpdateServerTree would stop just past
    // the first notify. 0.9 + 0.2 = 1.1 wraps to 0.1 and counts one cycle.
    XAnim_UpdateTime(obj, obj->tree->root, 0.2f, true);
    EXPECT_NEAR(XAnim_GetTime(obj->tree, 1), 0.1f, 1e-5f);
    EXPECT_EQ(Node(obj, 1).cycleCount, 1);
    EXPECT_EQ(NotifyParams(), c.params);
  }
}

TEST_F(XAnimUpdateTest, TheServerStopsJustPastEachNotify) {
  XAnim* walk = TestBuildAnim({"walk", 1.0f, false, {{"left", 0.2f}, {"right", 0.4f}}});
  XAnimSet* set = FlatSet({walk});
  DObj* obj = ServerObj(set);
  XAnim_SetGoalWeight(obj, 1, 1.0f, 0.0f, 1.0f, TestString("step"), 0, false);
  XAnim_SetTime(obj->tree, 1, 0.1f);
  DObj_UpdateServerWeights(obj, 0.4f);
  std::vector<int> results;
  std::vector<size_t> seen;
  std::vector<float> times;
  // Three calls are expected. The cap of four makes an update that never returns 0 fail the
  // comparisons below instead of hanging the test.
  for (int i = 0; i < 4; i++) {
    // The 0.4 s are spread over the calls: 0.1 to 0.201, on to 0.401, and the remaining 0.099 to
    // 0.5, where the result is 0.
    results.push_back(DObj_UpdateServerTree(obj, 0.4f, true));
    seen.push_back(TestNotifies().size());
    times.push_back(XAnim_GetTime(obj->tree, 1));
    if (!results.back()) break;
  }
  EXPECT_EQ(results, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(seen, (std::vector<size_t>{1, 2, 2}));
  EXPECT_EQ(NotifyParams(), (std::vector<std::string>{"left", "right"}));
  // Each stop lies just past its notetrack: 0.001 s later at one cycle per second.
  EXPECT_NEAR(times[0], 0.201f, 1e-5f);
  EXPECT_NEAR(times[1], 0.401f, 1e-5f);
  EXPECT_FLOAT_EQ(times[2], 0.5f);
}

TEST_F(XAnimUpdateTest, ClientNotetracksAreQueuedInOrderOfTheStep) {
  XAnim* a = TestBuildAnim({"a", 1.0f, false, {{"late", 0.3f}}});
  XAnim* b = TestBuildAnim({"b", 1.0f, false, {{"early", 0.1f}, {"mid", 0.2f}}});
  XAnimSet* set = FlatSet({a, b});
  DObj* obj = ClientObj(set);
  XAnim_SetGoalWeight(obj, 1, 1.0f, 0.0f, 1.0f, 0, 11, false);
  XAnim_SetGoalWeight(obj, 2, 1.0f, 0.0f, 1.0f, 0, 12, false);
  DObj_UpdateClientTree(obj, 0.4f, true, 0);
  int count = 0;
  const XAnimNotetrackQueueEntry* queue = XAnim_GetNotetrackQueue(&count);
  ASSERT_EQ(count, 3);
  const char* names[] = {"early", "mid", "late"};
  // A fraction is the part of the step gone by when the note is passed: 0.1 / 0.4 = 0.25 for
  // "early". The queue is sorted by it across leaves, so "late" of leaf 1 comes after both notes
  // of leaf 2.
  const float fractions[] = {0.25f, 0.5f, 0.75f};
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(queue[i].name, names[i]);
    EXPECT_FLOAT_EQ(queue[i].fraction, fractions[i]);
    EXPECT_EQ(queue[i].entnum, 8);
  }
  EXPECT_EQ(queue[0].clientNotifyId, 12);
  EXPECT_EQ(queue[2].clientNotifyId, 11);

  // Off the main thread nothing is queued.
  XAnim_ResetNotetrackQueue();
  // Puts leaf 1 back so that the next step passes 0.3 again; leaf 2 has no note left to pass, so
  // without this an empty queue would prove nothing.
  XAnim_SetTime(obj->tree, 1, 0.0f);
  std::thread worker([&] { DObj_UpdateClientTree(obj, 0.4f, true, 0); });
  worker.join();
  XAnim_GetNotetrackQueue(&count);
  EXPECT_EQ(count, 0);
  EXPECT_NEAR(XAnim_GetTime(obj->tree, 1), 0.4f, 1e-6f);
}

TEST_F(XAnimUpdateTest, AFullQueueDropsFurtherNotetracks) {
  std::vector<TestNotetrack> notes;
  static std::vector<std::string> names;
  // All names are in place before a c_str() is taken, because a growing vector moves its strings
  // and would leave earlier pointers dangling.
  for (int i = 0; i < 129; i++) names.push_back("n" + std::to_string(i));
  // The notes lie from 0.001 to 0.129, so a single step of 0.5 passes all of them.
  for (int i = 0; i < 129; i++) notes.push_back({names[i].c_str(), 0.001f * (i + 1)});
  XAnim* a = TestBuildAnim({"many", 1.0f, false, notes});
  XAnimSet* set = FlatSet({a});
  DObj* obj = ClientObj(set);
  XAnim_SetGoalWeight(obj, 1, 1.0f, 0.0f, 1.0f, 0, 1, false);
  DObj_UpdateClientTree(obj, 0.5f, true, 0);
  int count = 0;
  const XAnimNotetrackQueueEntry* queue = XAnim_GetNotetrackQueue(&count);
  ASSERT_EQ(count, XANIM_NOTETRACK_QUEUE_SIZE);
  // The notes passed first keep their places; a late one does not push out an early one.
  EXPECT_STREQ(queue[127].name, "n127");
}

TEST_F(XAnimUpdateTest, FadedNodesArePrunedBottomUp) {
  XAnim* a = TestBuildAnim({"a"});
  XAnimSet* set = NewSet(4);
  // The last three arguments are first child, child count and flags: 0 has children 1 and 2, and 1
  // has the single child 3.
  XAnim_SetNodeChildren(set, 0, 0, 1, 2, 0);
  XAnim_SetNodeChildren(set, 1, 0, 3, 1, 0);
  XAnim_SetLeafAsset(set, 2, a);
  XAnim_SetLeafAsset(set, 3, a);
  DObj* obj = ClientObj(set);
  XAnimTree* tree = obj->tree;
  // Gives the inner node 1 a goal along with leaf 3, so both own an info that can be pruned later.
  XAnim_SetGoalWeightAndParents(obj, 3, 1.0f, 0.0f, 1.0f, 0, 0, false);
  XAnim_SetGoalWeight(obj, 2, 1.0f, 0.0f, 1.0f, 0, 0, false);
  DObj_UpdateClientTree(obj, 0.1f, false, 0);

  // The inner node has faded out, but its leaf still has a goal: both stay.
  XAnim_SetGoalWeight(obj, 1, 0.0f, 0.0f, 1.0f, 0, 0, false);
  DObj_UpdateClientTree(obj, 0.1f, false, 0);
  EXPECT_NE(XAnim_GetInfoForAnim(tree, 1), 0);
  EXPECT_NE(XAnim_GetInfoForAnim(tree, 3), 0);
  // Below the silent node the leaf follows the top-level time.
  EXPECT_FLOAT_EQ(XAnim_GetTime(tree, 3), 0.0f);

  // Once the leaf has no goal either, the leaf goes and then its parent.
  const int before = XAnim_GetFreeInfoCount();
  XAnim_ClearGoalWeight(tree, 3, 0.0f);
  DObj_UpdateClientTree(obj, 0.1f, false, 0);
  EXPECT_EQ(XAnim_GetInfoForAnim(tree, 1), 0);
  EXPECT_EQ(XAnim_GetInfoForAnim(tree, 3), 0);
  EXPECT_NE(XAnim_GetInfoForAnim(tree, 2), 0);
  // The two infos of nodes 3 and 1 are back in the free pool, while node 2 keeps its own.
  EXPECT_EQ(XAnim_GetFreeInfoCount(), before + 2);
}

TEST_F(XAnimUpdateTest, FadingBackInFollowsTheGroupOrStartsOver) {
  XAnim* walk = TestBuildAnim({"walk", 1.0f, true});
  XAnim* limp = TestBuildAnim({"limp", 1.0f, true});
  XAnim* wave = TestBuildAnim({"wave", 1.0f, true});
  // 0 -> 1 (sync group: 3 walk, 4 limp), 2 wave
  XAnimSet* set = NewSet(5);
  XAnim_SetNodeChildren(set, 0, 0, 1, 2, 0);
  XAnim_SetNodeChildren(set, 1, 0, 3, 2, XANIM_SYNC_LOOPING);
  XAnim_SetLeafAsset(set, 2, wave);
  XAnim_SetLeafAsset(set, 3, walk);
  XAnim_SetLeafAsset(set, 4, limp);
  XAnim_SetupSyncNodes(set);
  DObj* obj = ClientObj(set);
  XAnimTree* tree = obj->tree;
  XAnim_SetGoalWeightAndParents(obj, 3, 1.0f, 0.0f, 1.0f, 0, 0, false);
  XAnim_SetGoalWeight(obj, 4, 1.0f, 0.0f, 1.0f, 0, 0, false);
  XAnim_SetGoalWeight(obj, 2, 1.0f, 0.0f, 1.0f, 0, 0, false);
  DObj_UpdateClientTree(obj, 0.3f, false, 0);

  XAnim_ClearGoalWeight(tree, 4, 0.0f);
  XAnim_ClearGoalWeight(tree, 2, 0.0f);
  // Both faded leaves lose their infos here and with them their times, while walk goes on from 0.3
  // to 0.4.
  DObj_UpdateClientTree(obj, 0.1f, false, 0);
  EXPECT_EQ(XAnim_GetInfoForAnim(tree, 4), 0);
  EXPECT_EQ(XAnim_GetInfoForAnim(tree, 2), 0);

  XAnim_SetGoalWeight(obj, 4, 1.0f, 0.0f, 1.0f, 0, 0, false);
  XAnim_SetGoalWeight(obj, 2, 1.0f, 0.0f, 1.0f, 0, 0, false);
  DObj_UpdateClientTree(obj, 0.1f, false, 0);
  // Limp takes over the group's 0.4 and moves with it to 0.5. Wave has no group to follow, so it
  // starts at 0 and reaches 0.1.
  EXPECT_NEAR(XAnim_GetTime(tree, 3), 0.5f, 1e-6f);
  EXPECT_NEAR(XAnim_GetTime(tree, 4), 0.5f, 1e-6f);
  EXPECT_NEAR(XAnim_GetTime(tree, 2), 0.1f, 1e-6f);
}

TEST_F(XAnimUpdateTest, ANotifyingLeafNeverMovesBackwards) {
  XAnim* loop = TestBuildAnim({"loop", 1.0f, true});
  XAnimSet* set = FlatSet({loop});
  DObj* obj = ServerObj(set);
  XAnim_SetGoalWeight(obj, 1, 1.0f, 0.0f, -1.0f, TestString("n"), 0, false);
  XAnim_SetTime(obj->tree, 1, 0.5f);
  DObj_UpdateServerWeights(obj, 0.1f);
  // The rate of -1 asks for 0.4, but a leaf with a notify name stays at 0.5 and the step counts as
  // complete.
  EXPECT_EQ(DObj_UpdateServerTree(obj, 0.1f, true), 0);
  EXPECT_FLOAT_EQ(XAnim_GetTime(obj->tree, 1), 0.5f);
  // Without a notify the rate runs it backwards.
  XAnim_SetGoalWeight(obj, 1, 1.0f, 0.0f, -1.0f, 0, 0, false);
  DObj_UpdateServerWeights(obj, 0.1f);
  DObj_UpdateServerTree(obj, 0.1f, false);
  EXPECT_NEAR(XAnim_GetTime(obj->tree, 1), 0.4f, 1e-6f);
}

TEST_F(XAnimUpdateTest, FrozenTimeAndTheSyncFrequency) {
  XAnim* walk = TestBuildAnim({"walk", 1.0f, true});
  XAnim* run = TestBuildAnim({"run", 0.25f, true});
  XAnimSet* set = NewSet(4);
  XAnim_SetNodeChildren(set, 0, 0, 1, 1, 0);
  XAnim_SetNodeChildren(set, 1, 0, 2, 2, XANIM_SYNC_LOOPING);
  XAnim_SetLeafAsset(set, 2, walk);
  XAnim_SetLeafAsset(set, 3, run);
  XAnim_SetupSyncNodes(set);
  DObj* obj = ClientObj(set);
  XAnimTree* tree = obj->tree;
  XAnim_SetGoalWeightAndParents(obj, 2, 0.75f, 0.0f, 1.0f, 0, 0, false);
  // Run lasts 0.25 s, so its own frequency is 4 cycles per second; its rate of 2 doubles that.
  XAnim_SetGoalWeight(obj, 3, 0.25f, 0.0f, 2.0f, 0, 0, false);
  // (1 x 0.75 x 1 + 4 x 0.25 x 2) / (0.75 + 0.25)
  EXPECT_FLOAT_EQ(XAnim_GetSyncFrequency(tree, XAnim_GetInfoForAnim(tree, 1)), 2.75f);
  obj->flags |= DOBJ_FLAG_TIME_FROZEN;
  // The frozen update still records its dt in updateTime, but the leaves do not move.
  DObj_UpdateClientTree(obj, 0.1f, false, 0);
  EXPECT_FLOAT_EQ(XAnim_GetTime(tree, 2), 0.0f);
  EXPECT_FLOAT_EQ(obj->updateTime, 0.1f);
  obj->flags &= static_cast<uint8_t>(~DOBJ_FLAG_TIME_FROZEN);
  DObj_UpdateClientTree(obj, 0.1f, false, 0);
  // 0.1 s x 2.75 = 0.275 for both leaves: in a sync group neither runs at its own speed, which
  // would be 0.1 for walk and 0.8 for run.
  EXPECT_FLOAT_EQ(XAnim_GetTime(tree, 2), 0.275f);
  EXPECT_FLOAT_EQ(XAnim_GetTime(tree, 3), 0.275f);
}

}  // namespace
