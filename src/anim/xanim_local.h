#pragma once
// The state-node pool and helpers shared by the animation-tree modules.

#include "anim/xanim.h"
#include "anim/xanim_types.h"

extern XAnimInfo g_xanimInfo[XANIM_INFO_COUNT];

inline XAnimInfo& XAnim_Node(int index) { return g_xanimInfo[index]; }
inline bool XAnim_NodeIsLeaf(const XAnimInfo& node) { return node.boneMap != 0; }
inline const XAnimEntry& XAnim_Entry(const XAnimSet* anims, int index) { return anims->entries[index]; }
inline bool XAnim_EntryIsLeaf(const XAnimEntry& entry) { return entry.numChildren == 0; }
// A leaf's asset; none for an inner node and for a leaf never given one.
inline const XAnim* XAnim_EntryAsset(const XAnimEntry& entry) {
  return XAnim_EntryIsLeaf(entry) ? entry.u.asset : nullptr;
}
// An inner node's flags, 0 for a leaf.
inline uint8_t XAnim_NodeFlags(const XAnimInfo& node) { return XAnim_NodeIsLeaf(node) ? 0 : node.entry.inner.flags; }
inline float XAnim_AssetFrequency(const XAnim* asset) { return asset ? asset->frequency : 0.0f; }

// Timing fields, weights and rate 0, no notify, cursor -1.
void XAnim_ZeroNodeState(XAnimInfo* node);
void XAnim_ReleaseNotify(XAnimInfo* node);
void XAnim_SetNotify(XAnimInfo* node, uint32_t notifyName);
// The notetracks that stand for a node (a leaf's own, a sync group's notetrackAnim leaf's).
const XAnimNotetrack* XAnim_NodeNotetracks(const XAnimSet* anims, const XAnimInfo& node, int* count);
int XAnim_FirstNotetrackAtOrAfter(const XAnimNotetrack* notes, int count, float time);
// A level-1 error for an animation index outside the tree's set.
void XAnim_CheckAnimIndex(const XAnimSet* anims, int anim);
