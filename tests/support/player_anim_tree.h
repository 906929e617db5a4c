#pragma once
// A player animation tree laid out for the table: root, the fixed nodes, then one leaf per name
// the collecting pass gathered (node 1 + PANIM_FIXED_NODE_COUNT + record). The fixed nodes are
// leaves of their own name's animation, or of the first collected one when asset gives none.

#include <cstring>
#include <functional>

#include "anim/xanim.h"
#include "bgame/anim/bg_player_anim.h"

constexpr int kTestPlayerTreeFirstLeaf = 1 + PANIM_FIXED_NODE_COUNT;

// The handles the tree gives the records: counted up in collecting order.
inline int& TestPlayerAnimRegistered() {
  static int count = 0;
  return count;
}
inline void TestRegisterPlayerAnim(const char*, uint64_t* handle) {
  *handle = static_cast<uint64_t>(kTestPlayerTreeFirstLeaf + TestPlayerAnimRegistered()++);
}

inline XAnimSet* TestBuildPlayerTree(const PlayerAnimNameRecord* names, int count, XAnimAllocFunc alloc,
                                     const std::function<XAnim*(const char*)>& asset) {
  const char* const* fixed = BG_PlayerAnimTreeNodeNames();
  XAnimSet* set = XAnim_CreateAnims("multiplayer", kTestPlayerTreeFirstLeaf + count, alloc);
  XAnim_SetNodeChildren(set, 0, 0, 1, kTestPlayerTreeFirstLeaf - 1 + count, 0);
  for (int i = 0; i < PANIM_FIXED_NODE_COUNT; i++) {
    XAnim* a = asset(fixed[i]);
    XAnim_SetLeafAsset(set, 1 + i, a ? a : asset(names[0].name));
  }
  for (int i = 0; i < count; i++) XAnim_SetLeafAsset(set, kTestPlayerTreeFirstLeaf + i, asset(names[i].name));
  return set;
}

// The bundled tree lists the animations its scripts play first and the aim and lean sets' last
// ("pa_aim_", "pa_lean_"), so that the played ones stay below the toggle bit: handles given in
// that order for a tree of `count` collected names.
inline int& TestBundledPlayedNodes() {
  static int n = 0;
  return n;
}
inline int& TestBundledSetNodes() {
  static int n = 0;
  return n;
}
inline void TestStartBundledPlayerTree(int count) {
  TestBundledPlayedNodes() = 0;
  TestBundledSetNodes() = kTestPlayerTreeFirstLeaf + count - 1;
}
inline void TestRegisterBundledPlayerAnim(const char* name, uint64_t* handle) {
  const bool set = std::strncmp(name, "pa_aim_", 7) == 0 || std::strncmp(name, "pa_lean_", 8) == 0;
  *handle = static_cast<uint64_t>(set ? TestBundledSetNodes()-- : kTestPlayerTreeFirstLeaf + TestBundledPlayedNodes()++);
}

// Root, the fixed nodes (leaves of `fixed`), then one leaf per collected name at the node its
// handle names.
inline XAnimSet* TestBuildPlayerTreeByHandles(const PlayerAnimNameRecord* names, int count, XAnimAllocFunc alloc,
                                              XAnim* fixed, const std::function<XAnim*(const char*)>& asset) {
  XAnimSet* set = XAnim_CreateAnims("multiplayer", kTestPlayerTreeFirstLeaf + count, alloc);
  XAnim_SetNodeChildren(set, 0, 0, 1, kTestPlayerTreeFirstLeaf - 1 + count, 0);
  for (int i = 1; i < kTestPlayerTreeFirstLeaf; i++) XAnim_SetLeafAsset(set, i, fixed);
  for (int i = 0; i < count; i++) XAnim_SetLeafAsset(set, static_cast<int>(names[i].handle), asset(names[i].name));
  return set;
}
