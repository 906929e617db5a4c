/*
 * Saves the animation state of one instance to a memory file and loads it into another, checking
 * both the bytes of the record and the rebuilt tree. The fixture owns the buffer and the file:
 * Write fills one segment, and BeginRead reopens what the last Write left, so a read needs a Write
 * before it. A successful read is closed by EndRead, while ExpectReadError cleans up after one
 * that raises an error. SetState and ExpectState are a pair that fills and compares the same
 * fields.
 */
#include "anim/xanim_save.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/xanim_local.h"
#include "anim_test_support.h"
#include "core/memory/mem_file.h"
#include "script/scr_stringlist.h"
#include "support/expect_error.h"

namespace {

class XAnimSaveTest : public AnimTest {
 protected:
  // Backing store of file_, 64 KB. Braces around the number would ask for a list of elements
  // rather than a size, hence the copy form.
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(1 << 16);
  MemFile file_ = {};

  template <typename Fn>
  void Write(Fn write) {
    // Restarts the file at the front of the buffer, so a new Write discards the previous record.
    // The callback's data goes into segment 1, and switching to segment -1 ends it.
    MemFile_InitForWriting(&file_, buffer_.size(), buffer_.data(), true, false);
    MemFile_StartSegment(&file_, 1, MEMFILE_CODING_RAW);
    write(&file_);
    MemFile_StartSegment(&file_, -1, 0);
  }
  void BeginRead() {
    // The length to read is the size the last Write left in file_.
    MemFile_InitForReading(&file_, file_.size, buffer_.data(), false);
    MemFile_BeginSegmentRead(&file_, 1);
  }
  void EndRead() { MemFile_BeginSegmentRead(&file_, -1); }
  // Reads with an error expected; the memory file is given up.
  template <typename Fn>
  void ExpectReadError(Fn read, const char* text) {
    BeginRead();
    Q7_EXPECT_COM_ERROR(read(&file_), ERR_DROP, text);
    // The error jumps out before EndRead could run, so the compression lock and the script strings
    // held for the memory file are given up here.
    Com_ReleaseCompressionLockForError();
    SL_ReleaseUser(MEMFILE_SCRIPT_STRING_USER);
  }

  // Several fields are derived from the arguments: time 0.5 and weight 0.75 give oldTime 0.25 and
  // a current weight of 0.1875. Negative values check that signs survive. The notify name is left
  // alone and has to be set separately.
  static void SetState(XAnimInfo* node, float time, float weight, float rate) {
    node->time = time;
    node->oldTime = time / 2;
    node->cycleCount = 3;
    node->oldCycleCount = -2;
    node->goalTime = 0.25f;
    node->goalWeight = weight;
    node->weight = weight / 4;
    node->rate = rate;
    node->notetrackCursor = -1;
    node->notetrackAnim = 2;
    node->clientNotifyId = 9;
  }
  // Exact compares are right here: the same divisions are done on both sides, and a saved float
  // must come back bit for bit.
  static void ExpectState(const XAnimInfo& node, float time, float weight, float rate) {
    EXPECT_EQ(node.time, time);
    EXPECT_EQ(node.oldTime, time / 2);
    EXPECT_EQ(node.cycleCount, 3);
    EXPECT_EQ(node.oldCycleCount, -2);
    EXPECT_EQ(node.goalTime, 0.25f);
    EXPECT_EQ(node.goalWeight, weight);
    EXPECT_EQ(node.weight, weight / 4);
    EXPECT_EQ(node.rate, rate);
    EXPECT_EQ(node.notetrackCursor, -1);
    EXPECT_EQ(node.notetrackAnim, 2);
    EXPECT_EQ(node.clientNotifyId, 9);
  }
  // Low byte first, whatever the byte order of the host.
  static uint16_t ReadU16(MemFile* file) {
    uint8_t b[2];
    MemFile_ReadData(file, 2, b);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  // The nodes of a tree in record order: depth first, siblings in order.
  static void Collect(int index, std::vector<const XAnimInfo*>* out) {
    const XAnimInfo* node = XAnim_GetInfoPtr(index);
    out->push_back(node);
    // Children are linked by pool index, and index 0 ends the list.
    for (int c = node->firstChild; c; c = XAnim_GetInfoPtr(c)->next) Collect(c, out);
  }
};

TEST_F(XAnimSaveTest, RootAndTwoLeavesRoundTrip) {
  XAnim* a = TestBuildAnim({"a", 1.0f, true, {}, {"tag_origin"}});
  XAnimSet* set = FlatSet({a, a});
  DObj* from = ClientObj(set, 7);
  // EnsureInfo on a leaf also creates the root, so the record has three nodes although only two
  // are asked for.
  SetState(XAnim_GetInfoPtr(XAnim_EnsureInfo(from, 1)), 0.5f, 0.75f, 1.5f);
  XAnimInfo* second = XAnim_GetInfoPtr(XAnim_EnsureInfo(from, 2));
  SetState(second, 0.125f, 0.5f, -2.0f);
  XAnim_SetNotify(second, TestString("done"));
  Write([&](MemFile* f) { XAnim_SaveTreeState(from, f); });

  // The record by hand: root, first child, second child, then the terminator.
  BeginRead();
  const uint16_t expected[3] = {0, 1, 2};
  for (uint16_t index : expected) {
    EXPECT_EQ(ReadU16(&file_), index);
    // Three more 16-bit values follow the index. They are stepped over, not checked.
    for (int i = 0; i < 3; i++) ReadU16(&file_);
    const char* name = MemFile_ReadCString(&file_);
    // A node without a notify reads back as a null name, not as an empty string.
    if (index == 2)
      EXPECT_STREQ(name, "done");
    else
      EXPECT_EQ(name, nullptr);
    uint8_t state[XANIM_SAVE_STATE_BYTES];
    MemFile_ReadData(&file_, sizeof(state), state);
    if (index == 1) {
      float time;
      // The time is the first field of the state bytes. It is copied out because the byte array
      // need not be aligned for a float.
      std::memcpy(&time, state, 4);
      EXPECT_EQ(time, 0.5f);
    }
  }
  EXPECT_EQ(ReadU16(&file_), XANIM_SAVE_END);
  EndRead();

  DObj* to = ClientObj(set, 8);
  BeginRead();
  XAnim_LoadTreeState(to, &file_);
  EndRead();
  std::vector<const XAnimInfo*> nodes;
  ASSERT_NE(to->tree->root, 0);
  Collect(to->tree->root, &nodes);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[1]->animIndex, 1);
  ExpectState(*nodes[1], 0.5f, 0.75f, 1.5f);
  EXPECT_EQ(nodes[1]->notifyName, 0u);
  EXPECT_NE(nodes[1]->boneMap, 0);  // a leaf gets its maps for the instance
  EXPECT_EQ(nodes[2]->animIndex, 2);
  ExpectState(*nodes[2], 0.125f, 0.5f, -2.0f);
  EXPECT_STREQ(SL_ConvertToString(nodes[2]->notifyName), "done");
}

TEST_F(XAnimSaveTest, RestartedCopiesComeBackInOrderBesideExistingNodes) {
  XAnim* a = TestBuildAnim({"a", 1.0f, true, {}, {"tag_origin"}});
  XAnimSet* set = FlatSet({a, a});
  DObj* from = ClientObj(set, 7);
  SetState(XAnim_GetInfoPtr(XAnim_EnsureInfo(from, 1)), 0.1f, 1.0f, 1.0f);
  // A second node for the same leaf, placed after the first, as a restarted animation leaves it.
  SetState(XAnim_CreateInfoPtr(from, 1, true), 0.2f, 1.0f, 1.0f);
  Write([&](MemFile* f) { XAnim_SaveTreeState(from, f); });

  DObj* to = ClientObj(set, 8);
  // The target already plays the leaf. Loading must add to this tree, neither replacing its root
  // nor reusing the node at 0.9.
  XAnimInfo* kept = XAnim_GetInfoPtr(XAnim_EnsureInfo(to, 1));
  kept->time = 0.9f;
  const int keptRoot = to->tree->root;
  BeginRead();
  XAnim_LoadTreeState(to, &file_);
  EndRead();
  EXPECT_EQ(to->tree->root, keptRoot);
  std::vector<const XAnimInfo*> nodes;
  Collect(to->tree->root, &nodes);
  // The root, the kept node and the two loaded ones, which follow it in saved order.
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[1], kept);
  EXPECT_EQ(nodes[1]->time, 0.9f);
  EXPECT_EQ(nodes[2]->time, 0.1f);
  EXPECT_EQ(nodes[3]->time, 0.2f);
  for (int i = 1; i < 4; i++) EXPECT_EQ(nodes[i]->animIndex, 1);

  // Nothing is left outside the tree.
  XAnim_ClearTree(from->tree);
  XAnim_ClearTree(to->tree);
  // One pool entry is the sentinel, so a full free list is one short of the pool size.
  EXPECT_EQ(XAnim_GetFreeInfoCount(), XANIM_INFO_COUNT - 1);
}

TEST_F(XAnimSaveTest, TreesWithoutStateOrWithoutATree) {
  XAnim* a = TestBuildAnim({"a"});
  XAnimSet* set = FlatSet({a});
  DObj* empty = ClientObj(set, 7);
  // No set means no tree. Saving this instance writes nothing, so the single terminator checked
  // below comes from the empty tree.
  DObj* none = ClientObj(nullptr, 8);
  Write([&](MemFile* f) {
    XAnim_SaveTreeState(none, f);
    XAnim_SaveTreeState(empty, f);
  });
  BeginRead();
  EXPECT_EQ(ReadU16(&file_), XANIM_SAVE_END);
  EndRead();
  BeginRead();
  XAnim_LoadTreeState(none, &file_);  // reads nothing
  // Finds the terminator still unread, because the load before it consumed nothing.
  XAnim_LoadTreeState(empty, &file_);
  EndRead();
  EXPECT_EQ(empty->tree->root, 0);
}

TEST_F(XAnimSaveTest, BadRecordsAreRefused) {
  XAnim* a = TestBuildAnim({"a"});
  XAnimSet* set = FlatSet({a, a});
  DObj* obj = ClientObj(set, 7);
  // The last zero is the name; the four values before it are the index and the three that follow
  // it.
  uint16_t past[] = {3, 0, 0, 0, 0};  // index 3 of a set of three, then a null name
  Write([&](MemFile* f) { MemFile_WriteData(f, sizeof(past), past); });
  ExpectReadError([&](MemFile* f) { XAnim_LoadTreeState(obj, f); }, "outside its tree");

  // A failed load may leave nodes behind, so the tree is emptied before the next bad record.
  XAnim_ClearTree(obj->tree);
  uint16_t cut[] = {0, 0, 0, 0, 0};  // a root whose state bytes are missing
  // The header is complete, but the segment ends where the state bytes should start.
  Write([&](MemFile* f) { MemFile_WriteData(f, sizeof(cut), cut); });
  ExpectReadError([&](MemFile* f) { XAnim_LoadTreeState(obj, f); }, "Trying to read corrupted file");

  XAnim_ClearTree(obj->tree);
  Write([](MemFile*) {});  // no terminator
  ExpectReadError([&](MemFile* f) { XAnim_LoadTreeState(obj, f); }, "Trying to read corrupted file");
}

TEST_F(XAnimSaveTest, SingleAnimationTreeRebuildsFromItsName) {
  TestRegisterAnim({"idle", 2.0f, true});
  XAnimTree* tree = XAnim_CreateSimpleTree1("idle");
  DObj* from = ClientObj(nullptr, 7);
  DObj_SetTree(from, tree);
  Write([&](MemFile* f) { DObj_SaveSingleAnimTree(from, f); });

  DObj* to = ClientObj(nullptr, 8);
  BeginRead();
  // The target starts without a tree. The loader makes one from the saved name, so the test has
  // two trees to free.
  DObj_LoadSingleAnimTree(to, &file_);
  EndRead();
  ASSERT_TRUE(XAnim_IsSimpleTree1(to->tree));
  EXPECT_STREQ(XAnim_GetSimpleAnimName1(to->tree), "idle");
  XAnimTree* rebuilt = to->tree;
  // Both instances let go of their trees first, so neither points at a freed one.
  DObj_SetTree(from, nullptr);
  DObj_SetTree(to, nullptr);
  XAnim_FreeSimpleTree1(tree);
  XAnim_FreeSimpleTree1(rebuilt);

  // An instance without a single-animation tree has nothing to write.
  DObj* plain = ClientObj(FlatSet({TestBuildAnim({"a"}), TestBuildAnim({"b"})}), 9);
  Q7_EXPECT_COM_ERROR(Write([&](MemFile* f) { DObj_SaveSingleAnimTree(plain, f); }), ERR_DROP,
                      "plays no single animation");
  // The error left Write before its segment was closed, so the lock is still held.
  Com_ReleaseCompressionLockForError();
}

}  // namespace
