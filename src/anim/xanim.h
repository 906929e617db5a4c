#pragma once
// Animations and animation trees.

#include <cstdint>

// The stored animation record (xanim_types.h); until sets are built, a set travels as one too.
struct XAnim;
struct XAnimTree;

using XAnimAllocFunc = void* (*)(int size);
using XAnimFreeFunc = void (*)(void* block, int size);

// Bytes a set of size nodes takes from its allocator.
constexpr int XAnimSetBytes(int size) { return size * 16 + 8; }

// Not built yet: a tree over the animations with its memory from the allocator (none yet).
XAnimTree* XAnim_CreateTree(XAnim* animations, XAnimAllocFunc alloc);
// Not built yet: gives the tree's memory back through the deallocator.
void XAnim_FreeTree(XAnimTree* tree, XAnimFreeFunc free);
// Not built yet: the animation set a tree plays.
const XAnim* XAnim_GetAnims(const XAnimTree* tree);
// The name of an animation of a set ("no anims" for a set without animations, "error" beyond
// the count, the index for an inner node).
const char* XAnim_GetAnimName(const XAnim* anims, uint32_t index);
// Not built yet: whether animation index of a set loops.
bool XAnim_IsLooped(const XAnim* anims, uint32_t index);

// A set of size nodes in memory from the allocator; null when the allocator gives none.
XAnim* XAnim_CreateAnims(const char* name, int size, XAnimAllocFunc alloc);
// Node index gets the children firstChild .. firstChild + numChildren - 1.
void XAnim_SetNodeChildren(XAnim* anims, int index, const char* name, int firstChild,
                           int numChildren, uint32_t flags);
// Node index becomes a leaf playing the animation of that name.
void XAnim_SetLeafAnim(XAnim* anims, int index, const char* animName);
// Not built yet: completes a built set.
void XAnim_FinishAnimSet(XAnim* anims);
int XAnim_GetSize(const XAnim* anims);
// "" for an inner node.
const char* XAnim_GetLeafName(const XAnim* anims, int index);
// Not built yet: every leaf plays the stand-in motion (below), 0 for an inner node.
int XAnim_GetLengthMsec(const XAnim* anims, int index);
// Not built yet: the time fraction of the first notetrack of that name, -1 when absent.
float XAnim_GetNotetrackTimeByName(const XAnim* anims, int index, const char* name);
// Not built yet: the root motion of a leaf from its start to the time fraction (0..0.999);
// identity for an inner node.
void XAnim_GetNodeDelta(const XAnim* anims, int index, float* rotation, float* translation,
                        float time);

// Until animation assets load, every leaf moves its root in a straight line from the origin
// to the translation over its length, without notetracks: 500 ms and (16, 0, -18) unless a
// motion is set for its animation name. Tests set motions; null clears them all.
struct XAnimStandInNote {
  const char* name;
  float time;
};
struct XAnimStandInMotion {
  int lengthMsec;
  float translation[3];
  XAnimStandInNote notes[4];
  int noteCount;
};
constexpr int XANIM_STAND_IN_MOTIONS = 16;
void XAnim_SetStandInMotion(const char* animName, const XAnimStandInMotion* motion);
// The motion a leaf plays until animation assets load; null for an inner node.
const XAnimStandInMotion* XAnim_GetStandInMotion(const XAnim* anims, int index);
