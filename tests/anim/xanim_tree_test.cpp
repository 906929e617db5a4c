/*
 * Checks how animation sets are built and validated, how instances grow state nodes from the
 * shared pool, and how that state is dumped. A set describes the hierarchy by index, through inner
 * nodes with a run of children and leaves with an animation. An instance bound to a set gets its
 * nodes on demand, parents included, and the tests then follow the firstChild and next links or
 * look nodes up by animation index. The pool is shared by the trees, so tests that compare free
 * counts clear or free what they made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>
#include <string>

#include "anim/xanim_local.h"
#include "anim_test_support.h"
#include "core/memory/immutable_pool.h"
#include "script/scr_variable.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"
#include "support/expect_error.h"

namespace {

using XAnimSetTest = AnimTest;
using XAnimPoolDeathTest = AnimTest;
using XAnimNodeTest = AnimTest;

TEST_F(XAnimSetTest, TreeFileErrors) {
  XAnim* looped = TestRegisterAnim({"run", 1.0f, true});
  XAnim* once = TestRegisterAnim({"jump", 1.0f, false});
  TestRegisterAnim({"void", 1.0f, false});  // the default every missing animation copies

  struct Case {
    const char* what;
    // Receives the set, the looped animation and the non-looped one, in that order.
    void (*build)(XAnimSet*, XAnim*, XAnim*);
    const char* text;
  };
  // The text is split after \x1f because a hex escape takes in every hex digit that follows:
  // "\x1fDo" would swallow the D, and the other messages begin with a, C or d.
  const Case cases[] = {
      {"additive under additive",
       [](XAnimSet* s, XAnim* a, XAnim*) {
         // The fourth argument is the index of the first child and the fifth the number of
         // children. This case fails while the tree is being built, without the sync pass.
         XAnim_SetNodeChildren(s, 0, 0, 1, 1, XANIM_ADDITIVE);
         XAnim_SetLeafAsset(s, 2, a);
         XAnim_SetNodeChildren(s, 1, 0, 2, 1, XANIM_ADDITIVE);
       },
       "\x1f" "Do not nest additives"},
      {"both sync kinds",
       [](XAnimSet* s, XAnim* a, XAnim*) {
         XAnim_SetNodeChildren(s, 0, 0, 1, 1, 0);
         // Node 1 carries both flags itself, so its leaf plays no part in the conflict.
         XAnim_SetNodeChildren(s, 1, 0, 2, 1, XANIM_SYNC_LOOPING | XANIM_SYNC_NONLOOPING);
         XAnim_SetLeafAsset(s, 2, a);
         XAnim_SetupSyncNodes(s);
       },
       "\x1f" "animation cannot be sync looping and sync nonlooping"},
      {"a non-looping leaf in a looping group",
       [](XAnimSet* s, XAnim*, XAnim* b) {
         XAnim_SetNodeChildren(s, 0, 0, 1, 1, XANIM_SYNC_LOOPING);
         // Node 1 has no flag of its own. The conflict appears only if the looping kind is passed
         // down through it to the leaf.
         XAnim_SetNodeChildren(s, 1, 0, 2, 1, 0);
         XAnim_SetLeafAsset(s, 2, b);
         XAnim_SetupSyncNodes(s);
       },
       "\x1f" "animation 'jump' cannot be sync looping and nonlooping"},
      {"a looping leaf in a non-looping group",
       [](XAnimSet* s, XAnim* a, XAnim*) {
         XAnim_SetNodeChildren(s, 0, 0, 1, 1, XANIM_SYNC_NONLOOPING);
         XAnim_SetLeafAsset(s, 1, a);
         XAnim_SetupSyncNodes(s);
       },
       "\x1f" "animation 'run' cannot be sync nonlooping and looping"},
      {"an animation no zone has",
       [](XAnimSet* s, XAnim*, XAnim*) {
         // The group is non-looping to match the default animation, so a kind mismatch cannot
         // raise its own error in place of the missing asset.
         XAnim_SetNodeChildren(s, 0, 0, 1, 1, XANIM_SYNC_NONLOOPING);
         XAnim_SetLeafAnim(s, 1, "lost");
         XAnim_SetupSyncNodes(s);
       },
       "\x1f" "Cannot find 'xanim/lost'."},
      {"a sync group inside a sync group",
       [](XAnimSet* s, XAnim* a, XAnim*) {
         XAnim_SetNodeChildren(s, 0, 0, 1, 1, XANIM_SYNC_LOOPING);
         XAnim_SetNodeChildren(s, 1, 0, 2, 1, XANIM_SYNC_LOOPING);
         XAnim_SetLeafAsset(s, 2, a);
         XAnim_SetupSyncNodes(s);
       },
       "\x1f" "duplicate specification of animation sync, 1 nodes above '1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new set per case, because the error leaves the previous one half built.
    XAnimSet* set = NewSet(3);
    Q7_EXPECT_COM_ERROR(c.build(set, looped, once), ERR_DROP, c.text);
  }

  // A sync group marks every inner node below its root.
  XAnimSet* set = NewSet(4);
  XAnim_SetNodeChildren(set, 0, 0, 1, 1, XANIM_SYNC_LOOPING);
  XAnim_SetNodeChildren(set, 1, 0, 2, 2, 0);
  XAnim_SetLeafAsset(set, 2, looped);
  XAnim_SetLeafAnim(set, 3, "run");
  XAnim_SetupSyncNodes(set);
  // The node that declares the group also gets the root flag. Node 1 was given no flags and takes
  // over the looping one.
  EXPECT_EQ(set->entries[0].u.inner.flags, XANIM_SYNC_LOOPING | XANIM_SYNC_ROOT);
  EXPECT_EQ(set->entries[1].u.inner.flags, XANIM_SYNC_LOOPING);
  // A leaf set by name ends up with the same asset as one set by pointer.
  EXPECT_EQ(set->entries[3].u.asset, looped);
}

TEST_F(XAnimSetTest, NamesLengthsAndNotetracks) {
  XAnim* walk = TestBuildAnim({"walk", 2.0f, true, {{"left", 0.25f}, {"right", 0.75f}, {"left", 0.9f}}});
  XAnimSet* set = FlatSet({walk});
  XAnimSet* none = NewSet(1);
  // Forces the empty-set answer, which comes before the index is considered.
  none->size = 0;
  EXPECT_STREQ(XAnim_GetAnimName(none, 0), "no anims");
  // The set has two entries, the root and one leaf, so index 3 is out of range.
  EXPECT_STREQ(XAnim_GetAnimName(set, 3), "error");
  // An inner node has no animation and is named by its index. As a leaf name, below, it is empty.
  EXPECT_STREQ(XAnim_GetAnimName(set, 0), "0");
  EXPECT_STREQ(XAnim_GetAnimName(set, 1), "walk");
  EXPECT_STREQ(XAnim_GetLeafName(set, 0), "");
  EXPECT_TRUE(XAnim_IsLooped(set, 1));
  EXPECT_FLOAT_EQ(XAnim_GetLength(set, 1), 2.0f);
  EXPECT_EQ(XAnim_GetLengthMsec(set, 1), 2000);
  // "left" occurs at 0.25 and 0.9, and the earlier one is returned.
  EXPECT_FLOAT_EQ(XAnim_GetNotetrackTime(set, 1, TestString("left")), 0.25f);
  // The lookup by text ignores case.
  EXPECT_FLOAT_EQ(XAnim_GetNotetrackTimeByName(set, 1, "RIGHT"), 0.75f);
  // -1 means not found, which no real notetrack time can be.
  EXPECT_FLOAT_EQ(XAnim_GetNotetrackTime(set, 1, TestString("middle")), -1.0f);
  EXPECT_TRUE(XAnim_HasNotetrack(set, 1, TestString("right")));
  EXPECT_FALSE(XAnim_HasNotetrack(set, 0, TestString("right")));
}

TEST_F(XAnimPoolDeathTest, The5120thNodeIsFatal) {
  // A root and 5119 leaves: the pool's sentinel leaves 5119 usable nodes.
  XAnim* leaf = TestBuildAnim({"leaf"});
  // With the root this set needs one node more than the pool can give.
  XAnimSet* set = FlatSet(std::vector<XAnim*>(XANIM_INFO_COUNT - 1, leaf));
  DObj* obj = ClientObj(set);
  // The block runs in a child process, so the nodes it takes are not missing from the pool here.
  // Its loop makes 5118 leaves and the root, 5119 nodes, and the "0 free" line proves the pool was
  // exactly full before the last request failed.
  EXPECT_EXIT(
      {
        for (int i = 1; i < XANIM_INFO_COUNT - 1; i++) XAnim_EnsureInfo(obj, i);
        std::fprintf(stderr, "%d free\n", XAnim_GetFreeInfoCount());
        XAnim_EnsureInfo(obj, XANIM_INFO_COUNT - 1);
      },
      ::testing::ExitedWithCode(255), "0 free\n(.|\n)*exceeded maximum number of anim info");
  // Freeing gives every node back.
  for (int i = 1; i < 100; i++) XAnim_EnsureInfo(obj, i);
  XAnim_ClearTreeState(obj);
  EXPECT_EQ(XAnim_GetFreeInfoCount(), XANIM_INFO_COUNT - 1);
}

TEST_F(XAnimNodeTest, NodesKeepSetOrderAndFindTheNewestCopy) {
  XAnim* a = TestBuildAnim({"a"});
  XAnimSet* set = NewSet(5);
  XAnim_SetNodeChildren(set, 0, 0, 1, 2, 0);
  XAnim_SetNodeChildren(set, 1, 0, 3, 2, 0);
  XAnim_SetLeafAsset(set, 2, a);
  XAnim_SetLeafAsset(set, 3, a);
  XAnim_SetLeafAsset(set, 4, a);
  DObj* obj = ClientObj(set);
  // Creating leaf 4 first also creates nodes 1 and 0 above it. The later leaves join that same
  // branch.
  const int leaf4 = XAnim_EnsureInfo(obj, 4);
  const int leaf2 = XAnim_EnsureInfo(obj, 2);
  const int leaf3 = XAnim_EnsureInfo(obj, 3);
  const int inner = XAnim_GetInfoForAnim(obj->tree, 1);
  // Siblings sorted by index whatever the creation order.
  EXPECT_EQ(XAnim_GetInfoPtr(inner)->firstChild, leaf3);
  EXPECT_EQ(XAnim_GetInfoPtr(leaf3)->next, leaf4);
  EXPECT_EQ(XAnim_GetInfoPtr(inner)->next, leaf2);
  EXPECT_EQ(XAnim_GetInfoPtr(obj->tree->root)->weight, 1.0f);

  // A copy goes in front of the old node; lookups find it, never the older one.
  const int copy = XAnim_CreateInfo(obj, 3, false);
  EXPECT_EQ(XAnim_GetInfoPtr(inner)->firstChild, copy);
  EXPECT_EQ(XAnim_GetInfoForAnim(obj->tree, 3), copy);
  // With true the new node goes behind the old one. The children of node 1 are now copy, leaf3,
  // after, leaf4, and a lookup still stops at the first match.
  const int after = XAnim_CreateInfo(obj, 3, true);
  EXPECT_EQ(XAnim_GetInfoPtr(leaf3)->next, after);
  EXPECT_EQ(XAnim_GetInfoForAnim(obj->tree, 3), copy);

  // Freeing an inner node frees its subtree.
  const int before = XAnim_GetFreeInfoCount();
  XAnim_FreeInfo(obj->tree, inner);
  // The inner node itself and its four children: the two copies, leaf 3 and leaf 4.
  EXPECT_EQ(XAnim_GetFreeInfoCount(), before + 5);
  EXPECT_EQ(XAnim_GetInfoForAnim(obj->tree, 4), 0);
  EXPECT_EQ(XAnim_GetInfoPtr(obj->tree->root)->firstChild, leaf2);
}

TEST_F(XAnimNodeTest, BoneMapsFollowTheInstanceModels) {
  XAnim* anim = TestBuildAnim({"a", 1.0f, false, {}, {"j_spine", "j_tail", "tag_origin"}, {"smile", "frown"}});
  XAnim* plain = TestBuildAnim({"p", 1.0f, false, {}, {"tag_origin"}});
  XAnimSet* set = FlatSet({anim, plain});
  XModel* body = TestBuildModel({"body", {"tag_origin", "j_spine"}, 0.0f, {"blink"}});
  XModel* face = TestBuildModel({"face", {"j_spine", "j_jaw"}, 0.0f, {"frown"}});
  // The instance numbers its bones across the models: tag_origin 0, j_spine 1, then j_spine 2 and
  // j_jaw 3 from the face. Its blend shapes are blink 0 and frown 1.
  DObjModelEntry entries[2] = {};
  entries[0].model = body;
  entries[1].model = face;
  DObj obj = {};
  DObj_Create(entries, 2, NewTree(set), &obj, 0);
  const XAnimInfo& node = *XAnim_GetInfoPtr(XAnim_EnsureInfo(&obj, 1));
  const auto* map = static_cast<const XAnimBoneMap*>(ImmutablePool_GetData(node.boneMap));
  ASSERT_EQ(map->count, 3);
  // The first bone of a name wins; a bone the instance lacks is 253.
  EXPECT_EQ(map->bone[0], 1);
  EXPECT_EQ(map->bone[1], 253);
  EXPECT_EQ(map->bone[2], 0);
  // One bit per instance bone that the animation drives, bone 0 at the top: bones 0 and 1 give
  // 0xC0000000.
  EXPECT_EQ(map->bones[0], 0xC0000000u);
  ASSERT_NE(node.blendShapeMap, 0);
  const auto* shapes = static_cast<const XAnimBlendShapeMap*>(ImmutablePool_GetData(node.blendShapeMap));
  ASSERT_EQ(shapes->count, 2);
  EXPECT_EQ(shapes->weight[0], 2);  // no "smile": the instance's weight count
  EXPECT_EQ(shapes->weight[1], 1);
  // An animation without blend shapes gets no map, and handle 0 says so.
  EXPECT_EQ(XAnim_GetInfoPtr(XAnim_EnsureInfo(&obj, 2))->blendShapeMap, 0);
  // The object lives on the stack, so its nodes and then its own data are released by hand.
  XAnim_ClearTree(obj.tree);
  DObj_Free(&obj);
}

TEST_F(XAnimNodeTest, CloneCopiesStateAndSharesMaps) {
  XAnim* a = TestBuildAnim({"a", 1.0f, false, {}, {"tag_origin"}});
  XAnimSet* set = FlatSet({a, a});
  DObj* obj = ClientObj(set);
  XAnim_SetGoalWeight(obj, 2, 0.5f, 0.0f, 2.0f, TestString("done"), 3, false);
  XAnim_SetTime(obj->tree, 2, 0.25f);
  // The copy needs a tree on the same set, since nodes refer to their animation by index in it.
  XAnimTree* copy = NewTree(set);
  XAnim_CloneTree(obj->tree, copy);
  const XAnimInfo& from = Node(obj, 2);
  const XAnimInfo& to = *XAnim_GetInfoPtr(XAnim_GetInfoForAnim(copy, 2));
  EXPECT_NE(&from, &to);
  // Equal handles: the map is shared, not rebuilt for the copy.
  EXPECT_EQ(to.boneMap, from.boneMap);
  EXPECT_FLOAT_EQ(to.weight, 0.5f);
  EXPECT_FLOAT_EQ(to.rate, 2.0f);
  EXPECT_FLOAT_EQ(to.time, 0.25f);
  EXPECT_EQ(to.notifyName, from.notifyName);
  EXPECT_EQ(to.clientNotifyId, 3);
  // Clearing the source leaves the copy whole.
  XAnim_ClearTree(obj->tree);
  EXPECT_NE(ImmutablePool_GetData(to.boneMap), nullptr);
  EXPECT_STREQ(SL_ConvertToString(to.notifyName), "done");
}

TEST_F(XAnimNodeTest, SimpleTrees) {
  TestRegisterAnim({"idle", 2.0f, true});
  TestRegisterAnim({"fire", 1.0f, false});
  // Leaf 1 is the first name and leaf 2 the second.
  XAnimTree* two = XAnim_CreateSimpleTree2("idle", "fire");
  EXPECT_TRUE(XAnim_IsSimpleTree2(two));
  EXPECT_FALSE(XAnim_IsSimpleTree1(two));
  EXPECT_STREQ(XAnim_GetSimpleAnimName2(two), "fire");
  XAnimTree* one = XAnim_CreateSimpleTree1("fire");
  EXPECT_TRUE(XAnim_IsSimpleTree1(one));
  EXPECT_FALSE(XAnim_IsSimpleTree1(nullptr));

  DObj* obj = ClientObj(nullptr);
  DObj_SetTree(obj, two);
  // Gives the first leaf full weight and a time of 0.5, so the cross-fade starts from a playing
  // animation and has to overwrite that time.
  XAnim_SetGoalWeight(obj, 1, 1.0f, 0.0f, 1.0f, 0, 0, false);
  XAnim_SetTime(two, 1, 0.5f);
  DObj_UpdateClientTree(obj, 0.1f, false, 0);
  // 2.5 s into a looped 2 s animation is half a second in; 3 s past a 1 s one is its end.
  XAnim_CrossFadeSimpleTree2(obj, 2.5f, 1.0f, 3.0f, 1.0f, 0.5f, 0);
  // Times are fractions of the length: 0.5 s of 2 s is 0.25.
  EXPECT_FLOAT_EQ(XAnim_GetTime(two, 1), 0.25f);
  EXPECT_FLOAT_EQ(XAnim_GetTime(two, 2), 1.0f);
  // The first leaf fades out and the second in, over the 0.5 s passed as blend time.
  EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(two, 1), 0.0f);
  EXPECT_FLOAT_EQ(XAnim_GetGoalTime(two, 1), 0.5f);
  EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(two, 2), 1.0f);

  DObj_SetTree(obj, one);
  // Starting an animation must clear this flag.
  obj->flags |= DOBJ_FLAG_TIME_FROZEN;
  XAnim_PlaySimpleTree1(obj, 0.5f, 1.0f, 0, 0);
  EXPECT_FLOAT_EQ(XAnim_GetTime(one, 1), 0.5f);
  EXPECT_FALSE(obj->flags & DOBJ_FLAG_TIME_FROZEN);
  // The object lets go of its tree before the trees are freed, and the free count is taken after
  // that, so it measures just the two calls below.
  DObj_SetTree(obj, nullptr);
  const int free = XAnim_GetFreeInfoCount();
  XAnim_FreeSimpleTree2(two);
  XAnim_FreeSimpleTree1(one);
  // A root and two leaves from one tree, a root and one leaf from the other.
  EXPECT_EQ(XAnim_GetFreeInfoCount(), free + 5);
}

}  // namespace

namespace {

using XAnimDumpTest = AnimTest;

// Reads a float field of a dumped entry. A missing field gives -1, which is how the test sees that
// an inner node has no weight.
float DumpFloat(uint32_t entry, const char* key) {
  const uint32_t field = Scr_FindVariable(entry, SL_FindString(key));
  return field ? Scr_GetChildValue(entry, field).floatValue : -1.0f;
}

TEST_F(XAnimDumpTest, WeightsAreSharesOfTheirSiblings) {
  XAnim* a = TestBuildAnim({"a", 2.0f, true});
  XAnim* b = TestBuildAnim({"b"});
  XAnim* talk = TestBuildAnim({"scripted_talking_1"});
  // 0 -> 1 (3 a, 4 b), 2 talk
  XAnimSet* set = NewSet(5);
  XAnim_SetNodeChildren(set, 0, 0, 1, 2, 0);
  XAnim_SetNodeChildren(set, 1, 0, 3, 2, 0);
  XAnim_SetLeafAsset(set, 2, talk);
  XAnim_SetLeafAsset(set, 3, a);
  XAnim_SetLeafAsset(set, 4, b);
  DObj* obj = ClientObj(set);
  // Also weights the parent, node 1. The two calls that follow set their own leaf alone.
  XAnim_SetGoalWeightAndParents(obj, 3, 0.25f, 0.0f, 1.0f, 0, 0, false);
  XAnim_SetGoalWeight(obj, 4, 0.75f, 0.0f, 1.0f, 0, 0, false);
  XAnim_SetGoalWeight(obj, 2, 0.5f, 0.0f, 1.0f, 0, 0, false);
  XAnimInfo& leaf = Node(obj, 3);
  // Set directly to stand for an update that passed the loop point, so the plain difference would
  // be negative.
  leaf.oldTime = 0.9f;
  leaf.time = 0.1f;

  Scr_ResetObjectsForTest();
  std::memset(&g_scrVm, 0, sizeof(g_scrVm));
  Scr_InitVmState();
  // The dump adds to the array on top of the script stack, so the VM has to be reset and the array
  // made before the call.
  Scr_MakeArray();
  XAnim_DumpTreeInfo(nullptr, obj->tree, obj->tree->root, 0, 1.0f, false, false);
  const uint32_t array = g_scrVm.top->u.pointerValue;
  // One entry per node, depth first: 0, 1, 3, 4, 2. So entry 2 is "a", entry 3 is "b" and entry 4
  // is the talking leaf.
  ASSERT_EQ(Scr_GetArraySize(array), 5u);
  auto entry = [&](int i) { return Scr_GetChildValue(array, Scr_FindArrayVariable(array, i)).pointerValue; };
  // Inner nodes carry only their animation.
  EXPECT_EQ(DumpFloat(entry(1), "weight"), -1.0f);
  // Its share is 0.25 / (0.25 + 0.75); adding the talking leaf's 0.5 to the sum would not give it.
  EXPECT_FLOAT_EQ(DumpFloat(entry(2), "weight"), 0.25f);
  EXPECT_FLOAT_EQ(DumpFloat(entry(3), "weight"), 0.75f);
  // The talking leaf counts as a whole and is left out of its siblings' sum.
  EXPECT_FLOAT_EQ(DumpFloat(entry(4), "weight"), 1.0f);
  // Across the wrap: (0.1 - 0.9 + 1) cycles of a 2 s animation.
  EXPECT_FLOAT_EQ(DumpFloat(entry(2), "realTimeDelta"), 0.4f);
  EXPECT_FLOAT_EQ(DumpFloat(entry(2), "currentAnimTime"), 0.1f);
  // Marks the array as the one value to clear, so the stack does not keep it after the test.
  g_scrVm.outCount = 1;
  Scr_ClearOutParams();
}

// The listing is the tree depth first, children in set order, each line indented by its depth.
TEST_F(XAnimDumpTest, TheListingHasALinePerNodeIndentedByDepth) {
  // 0 -> 1 (3 "a", 4 "b"), 2 "c"
  XAnimSet* set = NewSet(5);
  XAnim_SetNodeChildren(set, 0, 0, 1, 2, 0);
  XAnim_SetNodeChildren(set, 1, 0, 3, 2, 0);
  XAnim_SetLeafAsset(set, 2, TestBuildAnim({"c"}));
  XAnim_SetLeafAsset(set, 3, TestBuildAnim({"a"}));
  XAnim_SetLeafAsset(set, 4, TestBuildAnim({"b"}));
  DObj* obj = ClientObj(set);
  XAnim_SetGoalWeightAndParents(obj, 3, 0.25f, 0.0f, 1.0f, 0, 0, false);
  XAnim_SetGoalWeight(obj, 4, 0.75f, 0.0f, 1.0f, 0, 0, false);
  XAnim_SetGoalWeight(obj, 2, 0.5f, 0.0f, 1.0f, 0, 0, false);
  std::vector<std::string> lines;
  // The callback captures nothing and gets the vector back through the untyped pointer.
  XAnim_ListTree(
      obj->tree, [](const char* text, void* out) { static_cast<std::vector<std::string>*>(out)->push_back(text); },
      &lines);
  // Only the start of each line is fixed. "c" is the last child of the root, so it comes after the
  // whole branch of node 1.
  const char* const starts[] = {"0: ", "  1: ", "    a: goal weight 0.25", "    b: goal weight 0.75",
                                "  c: goal weight 0.50"};
  ASSERT_EQ(lines.size(), std::size(starts));
  // rfind from position 0 can match only at the start, so this is a prefix test and the
  // indentation counts.
  for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(lines[i].rfind(starts[i], 0), 0u) << lines[i];
  lines.clear();
  // Root 0 means no nodes, although the set still describes five.
  XAnimTree empty{set, 0};
  XAnim_ListTree(&empty, [](const char*, void* out) { static_cast<std::vector<std::string>*>(out)->push_back(""); },
                 &lines);
  EXPECT_TRUE(lines.empty()) << "a tree with no state lists nothing";
}

}  // namespace
