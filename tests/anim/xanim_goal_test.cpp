#include <gtest/gtest.h>

#include "anim_test_support.h"

namespace {

using XAnimGoalTest = AnimTest;

TEST_F(XAnimGoalTest, WeightClampAndBlendTimes) {
  XAnim* a = TestBuildAnim({"a"});
  XAnimSet* set = FlatSet({a, a});
  DObj* obj = ClientObj(set);
  XAnimTree* tree = obj->tree;

  // Below 0.001 a weight is 0, unless a notify still has to be delivered.
  XAnim_SetGoalWeight(obj, 1, 0.0005f, 0.2f, 1.0f, 0, 0, false);
  EXPECT_EQ(XAnim_GetInfoForAnim(tree, 1), 0);
  XAnim_SetGoalWeight(obj, 1, 0.0005f, 0.2f, 1.0f, TestString("n"), 0, false);
  EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(tree, 1), 0.001f);
  XAnim_SetGoalWeight(obj, 2, 0.0005f, 0.2f, 1.0f, 0, 9, false);
  EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(tree, 2), 0.001f);
  XAnim_ClearTree(tree);

  // From nothing to 1 over 2 s: a start just above 0 and the whole time.
  XAnim_SetGoalWeight(obj, 1, 1.0f, 2.0f, 1.0f, 0, 0, false);
  EXPECT_FLOAT_EQ(XAnim_GetWeight(tree, 1), 0.001f);
  EXPECT_FLOAT_EQ(XAnim_GetGoalTime(tree, 1), 2.0f);

  struct Case {
    const char* what;
    float weight, goal, goalTime;  // the node before
    float newGoal, newTime;
    float expectTime;
  };
  const Case cases[] = {
      // The whole time: 0.75 x 2 = 1.5 is less.
      {"from 0.25 to 1", 0.25f, 0.25f, 0.0f, 1.0f, 2.0f, 2.0f},
      // Between the weight and the old goal: the shorter remaining blend stays.
      {"lowered from 1 to 0.8", 0.5f, 1.0f, 0.3f, 0.8f, 0.5f, 0.3f},
      // At least the share of the time that the distance left is: 0.375 x 2 = 0.75.
      {"lowered with a long time", 0.5f, 1.0f, 0.3f, 0.8f, 2.0f, 0.75f},
      {"reversed to 0", 0.5f, 1.0f, 0.3f, 0.0f, 0.7f, 0.7f},
      {"a time of 0", 0.5f, 1.0f, 0.3f, 0.6f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XAnimInfo& node = Node(obj, 1);
    node.weight = c.weight;
    node.goalWeight = c.goal;
    node.goalTime = c.goalTime;
    XAnim_SetGoalWeight(obj, 1, c.newGoal, c.newTime, 1.0f, 0, 0, false);
    EXPECT_FLOAT_EQ(node.goalTime, c.expectTime);
    EXPECT_FLOAT_EQ(node.goalWeight, c.newGoal);
    EXPECT_FLOAT_EQ(node.weight, c.newTime == 0.0f ? c.newGoal : c.weight);
  }

  // The root always plays at full weight.
  XAnim_SetGoalWeight(obj, 0, 0.3f, 1.0f, 4.0f, 0, 0, false);
  EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(tree, 0), 1.0f);
  EXPECT_FLOAT_EQ(XAnim_GetRate(tree, 0), 1.0f);
  EXPECT_FLOAT_EQ(XAnim_GetGoalTime(tree, 0), 0.0f);
}

TEST_F(XAnimGoalTest, ParentsSwitchOnAndSiblingsFadeOut) {
  XAnim* a = TestBuildAnim({"a"});
  // 0 -> 1 (inner) -> 2, 3, 4 (leaves)
  XAnimSet* set = NewSet(5);
  XAnim_SetNodeChildren(set, 0, 0, 1, 1, 0);
  XAnim_SetNodeChildren(set, 1, 0, 2, 3, 0);
  for (int i = 2; i <= 4; i++) XAnim_SetLeafAsset(set, i, a);
  DObj* obj = ClientObj(set);
  XAnimTree* tree = obj->tree;

  XAnim_SetGoalWeightAndParents(obj, 2, 1.0f, 0.4f, 1.0f, 0, 0, false);
  EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(tree, 1), 1.0f);
  EXPECT_FLOAT_EQ(XAnim_GetWeight(tree, 1), 0.001f);
  EXPECT_FLOAT_EQ(XAnim_GetGoalTime(tree, 1), 0.4f);

  const float weights[] = {0.2f, 0.5f, 0.3f};
  for (int i = 0; i < 3; i++) {
    XAnim_SetGoalWeight(obj, 2 + i, weights[i], 0.0f, 1.0f, 0, 0, false);
  }
  // Knob on 0.5: the furthest any weight must travel is 0.5 (to 1, or a sibling to 0).
  EXPECT_EQ(XAnim_SetGoalWeightKnobAll(obj, 3, 1, 1.0f, 1.0f, 1.0f, 0, false), 0);
  EXPECT_FLOAT_EQ(XAnim_GetGoalTime(tree, 2), 0.5f);
  EXPECT_FLOAT_EQ(XAnim_GetGoalTime(tree, 4), 0.5f);
  EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(tree, 2), 0.0f);
  EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(tree, 3), 1.0f);
  // Without meeting the stop animation the walk reaches the root.
  EXPECT_EQ(XAnim_SetGoalWeightKnobAll(obj, 3, 4, 1.0f, 1.0f, 1.0f, 0, false), 1);

  // The most weighted leaf stands for a group; clearing reaches the whole subtree.
  EXPECT_EQ(XAnim_GetMostWeightedLeaf(tree, XAnim_GetInfoForAnim(tree, 1)), 3);
  XAnim_ClearGoalWeight(tree, 1, 0.0f);
  EXPECT_FLOAT_EQ(XAnim_GetWeight(tree, 3), 0.0f);
  EXPECT_EQ(XAnim_GetMostWeightedLeaf(tree, XAnim_GetInfoForAnim(tree, 1)), 0);
}

TEST_F(XAnimGoalTest, RestartCrossFadesAFreshCopy) {
  XAnim* a = TestBuildAnim({"a", 1.0f, true});
  XAnimSet* set = FlatSet({a});
  DObj* obj = ClientObj(set);
  XAnimTree* tree = obj->tree;
  XAnim_SetGoalWeight(obj, 1, 1.0f, 0.0f, 1.0f, 0, 0, false);
  DObj_UpdateClientTree(obj, 0.3f, false, 0);
  const int old = XAnim_GetInfoForAnim(tree, 1);

  XAnim_SetGoalWeight(obj, 1, 1.0f, 0.2f, 1.0f, 0, 0, true);
  const int fresh = XAnim_GetInfoForAnim(tree, 1);
  ASSERT_NE(fresh, old);
  EXPECT_EQ(XAnim_GetInfoPtr(fresh)->next, old);
  EXPECT_FLOAT_EQ(XAnim_GetInfoPtr(fresh)->time, 0.0f);
  // The copy starts at weight 0, which the goal rule lifts just above it.
  EXPECT_FLOAT_EQ(XAnim_GetInfoPtr(fresh)->weight, 0.001f);
  EXPECT_FLOAT_EQ(XAnim_GetInfoPtr(fresh)->goalWeight, 1.0f);
  EXPECT_FLOAT_EQ(XAnim_GetInfoPtr(old)->goalWeight, 0.0f);
  EXPECT_FLOAT_EQ(XAnim_GetInfoPtr(old)->goalTime, 0.2f);
  EXPECT_FLOAT_EQ(XAnim_GetInfoPtr(old)->time, 0.3f);

  // After the fade the old copy is gone.
  for (int i = 0; i < 3; i++) DObj_UpdateClientTree(obj, 0.1f, false, 0);
  EXPECT_EQ(XAnim_GetInfoPtr(XAnim_GetInfoForAnim(tree, 0))->firstChild, fresh);
  EXPECT_EQ(XAnim_GetInfoPtr(fresh)->next, 0);

  // Restart without a blend: in place.
  XAnim_SetGoalWeight(obj, 1, 1.0f, 0.0f, 1.0f, 0, 0, true);
  EXPECT_EQ(XAnim_GetInfoForAnim(tree, 1), fresh);
  EXPECT_FLOAT_EQ(XAnim_GetInfoPtr(fresh)->time, 0.0f);

  // An animation that wrapped in this update has just started again: no restart.
  XAnim_SetTime(tree, 1, 0.9f);
  DObj_UpdateClientTree(obj, 0.2f, false, 0);
  ASSERT_EQ(XAnim_GetInfoPtr(fresh)->cycleCount, 1);
  XAnim_SetGoalWeight(obj, 1, 1.0f, 0.2f, 1.0f, 0, 0, true);
  EXPECT_EQ(XAnim_GetInfoForAnim(tree, 1), fresh);
  EXPECT_EQ(XAnim_GetInfoPtr(fresh)->next, 0);
  EXPECT_NEAR(XAnim_GetInfoPtr(fresh)->time, 0.1f, 1e-6f);
}

TEST_F(XAnimGoalTest, RestartInASyncGroupRestartsTheGroup) {
  XAnim* walk = TestBuildAnim({"walk", 1.0f, true});
  XAnim* run = TestBuildAnim({"run", 0.5f, true});
  XAnimSet* set = NewSet(4);
  XAnim_SetNodeChildren(set, 0, 0, 1, 1, 0);
  XAnim_SetNodeChildren(set, 1, 0, 2, 2, XANIM_SYNC_LOOPING);
  XAnim_SetLeafAsset(set, 2, walk);
  XAnim_SetLeafAsset(set, 3, run);
  XAnim_SetupSyncNodes(set);
  DObj* obj = ClientObj(set);
  XAnimTree* tree = obj->tree;
  XAnim_SetGoalWeightAndParents(obj, 2, 1.0f, 0.0f, 1.0f, 0, 0, false);
  XAnim_SetGoalWeight(obj, 3, 1.0f, 0.0f, 1.0f, 0, 0, false);
  DObj_UpdateClientTree(obj, 0.2f, false, 0);
  const int group = XAnim_GetInfoForAnim(tree, 1);
  ASSERT_GT(XAnim_GetTime(tree, 3), 0.0f);

  XAnim_SetGoalWeight(obj, 3, 1.0f, 0.25f, 1.0f, 0, 0, true);
  const int freshGroup = XAnim_GetInfoForAnim(tree, 1);
  EXPECT_NE(freshGroup, group);
  EXPECT_EQ(XAnim_GetInfoPtr(freshGroup)->next, group);
  EXPECT_FLOAT_EQ(XAnim_GetInfoPtr(group)->goalWeight, 0.0f);
  // Both leaves start again inside the fresh group.
  EXPECT_EQ(XAnim_GetInfoPtr(XAnim_GetInfoForAnim(tree, 3))->parent, freshGroup);
  EXPECT_FLOAT_EQ(XAnim_GetTime(tree, 2), 0.0f);
  EXPECT_FLOAT_EQ(XAnim_GetTime(tree, 3), 0.0f);
}

TEST_F(XAnimGoalTest, MissingNodesAreIgnored) {
  XAnim* a = TestBuildAnim({"a"});
  XAnimSet* set = FlatSet({a});
  DObj* obj = ClientObj(set);
  XAnimTree* tree = obj->tree;
  XAnim_SetRate(tree, 1, 2.0f);
  XAnim_SetTime(tree, 1, 0.5f);
  XAnim_ClearGoalWeight(tree, 1, 0.1f);
  EXPECT_EQ(tree->root, 0);
  EXPECT_FLOAT_EQ(XAnim_GetRate(tree, 1), 0.0f);
  EXPECT_FLOAT_EQ(XAnim_GetInfoWeight(0), 0.0f);
  EXPECT_TRUE(XAnim_HasFinishedCycle(tree, 1));
}

}  // namespace
