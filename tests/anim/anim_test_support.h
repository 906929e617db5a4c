/*
 * Gives each animation test a fresh engine state and builds its sets, trees and instances in code.
 * SetUp starts the asset database before the instance and animation systems, then routes notifies
 * into a shared list. The builder helpers record what they make in the fixture's vectors, and
 * TearDown walks those vectors to release everything. A test that frees an instance itself may
 * therefore need to take its entity number out of the list.
 */
#pragma once
// A clean instance registry, state-node pool and asset database for each animation test, and
// sets built in code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_types.h"
#include "anim/xmodel.h"
#include "core/platform/sys_thread.h"
#include "support/anim_test_assets.h"

struct TestNotify {
  int entnum;
  std::string event;
  std::string param;
};

// A function-local static in an inline function is one list for the whole program, so the handler
// and the tests see the same notifies whichever source file they are in.
inline std::vector<TestNotify>& TestNotifies() {
  static std::vector<TestNotify> notifies;
  return notifies;
}

inline void TestRecordNotify(int entnum, uint32_t event, uint32_t param) {
  TestNotifies().push_back({entnum, SL_ConvertToString(event), SL_ConvertToString(param)});
}

class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag is static because the main thread is set up once per process, while SetUp runs
    // before each test.
    static bool mainThread = false;
    if (!mainThread) {
      mainThread = true;
      Sys_InitMainThread();
    }
    db_.Start();
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    XAnim_SetNotifyHandler(TestRecordNotify);
    XAnim_ResetNotetrackQueue();
    TestNotifies().clear();
  }

  void TearDown() override {
    // Trees are cleared while their sets and instances still exist. The memory goes after the
    // instances, which point to the trees.
    for (XAnimTree* tree : trees_) XAnim_ClearTree(tree);
    for (int e : serverEnts_) Com_ServerDObjFree(e);
    for (int e : clientEnts_) Com_ClientDObjFree(e);
    for (XAnimSet* set : sets_) std::free(set);
    for (XAnimTree* tree : trees_) std::free(tree);
    XAnim_SetNotifyHandler(nullptr);
    db_.Stop();
  }

  // Zeroed memory from calloc, which is why TearDown releases sets and trees with std::free.
  static void* Alloc(int size) { return std::calloc(1, static_cast<size_t>(size)); }

  // A set of size entries; the caller fills it.
  XAnimSet* NewSet(int size) {
    XAnimSet* set = XAnim_CreateAnims("test", size, Alloc);
    sets_.push_back(set);
    return set;
  }

  // Root 0 with one leaf per asset (indices 1..n).
  XAnimSet* FlatSet(const std::vector<XAnim*>& leaves) {
    // One entry more than the leaves, for the root: three assets give four entries, with the
    // root's children starting at 1 and numbering 3.
    XAnimSet* set = NewSet(static_cast<int>(leaves.size()) + 1);
    XAnim_SetNodeChildren(set, 0, 0, 1, static_cast<int>(leaves.size()), 0);
    for (size_t i = 0; i < leaves.size(); i++) XAnim_SetLeafAsset(set, static_cast<int>(i) + 1, leaves[i]);
    return set;
  }

  XAnimTree* NewTree(XAnimSet* set) {
    XAnimTree* tree = XAnim_CreateTree(set, Alloc);
    trees_.push_back(tree);
    return tree;
  }

  // A server instance (notifies go to scripts) of one model, with a tree over the set.
  DObj* ServerObj(XAnimSet* set, int entnum = 5, XModel* model = nullptr) {
    if (!model) model = TestBuildModel({"body", {"tag_origin", "j_spine"}});
    DObjModelEntry entry = {};
    entry.model = model;
    serverEnts_.push_back(entnum);
    return Com_ServerDObjCreate(&entry, 1, set ? NewTree(set) : nullptr, entnum);
  }

  DObj* ClientObj(XAnimSet* set, int entnum = 7, XModel* model = nullptr) {
    if (!model) model = TestBuildModel({"body", {"tag_origin", "j_spine"}});
    DObjModelEntry entry = {};
    entry.model = model;
    clientEnts_.push_back(entnum);
    return Com_ClientDObjCreate(&entry, 1, set ? NewTree(set) : nullptr, entnum);
  }

  // Goes through obj->tree, so it is meant for instances that were created with a set.
  static XAnimInfo& Node(const DObj* obj, int anim) {
    return *XAnim_GetInfoPtr(XAnim_GetInfoForAnim(obj->tree, anim));
  }

  static std::vector<std::string> NotifyParams() {
    std::vector<std::string> out;
    for (const TestNotify& n : TestNotifies()) out.push_back(n.param);
    return out;
  }

  TestAssetDatabase db_;
  std::vector<XAnimSet*> sets_;
  std::vector<XAnimTree*> trees_;
  std::vector<int> serverEnts_;
  std::vector<int> clientEnts_;
};
