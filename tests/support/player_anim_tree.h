#pragma once
// A player animation tree laid out for the table: root, the fixed nodes, then one leaf per name
// the collecting pass gathered (node 1 + PANIM_FIXED_NODE_COUNT + record). The fixed nodes are
// leaves of their own name's animation, or of the first collected one when asset gives none.

#include <functional>

#include "anim/player/bg_player_anim.h"
#include "anim/xanim.h"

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
