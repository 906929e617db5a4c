#pragma once
// Animations and animation trees.

#include <cstdint>

struct XAnim;
struct XAnimTree;

using XAnimAllocFunc = void* (*)(int size);
using XAnimFreeFunc = void (*)(void* block, int size);

// Not built yet: a tree over the animations with its memory from the allocator (none yet).
XAnimTree* XAnim_CreateTree(XAnim* animations, XAnimAllocFunc alloc);
// Not built yet: gives the tree's memory back through the deallocator.
void XAnim_FreeTree(XAnimTree* tree, XAnimFreeFunc free);
// Not built yet: the animation set a tree plays.
const XAnim* XAnim_GetAnims(const XAnimTree* tree);
// The name of an animation of a set ("no anims" for a set without animations, "error" beyond
// the count).
const char* XAnim_GetAnimName(const XAnim* anims, uint32_t index);

// Building an animation set of nodeCount nodes, its memory (nodeCount x 16 + 8 bytes) from the
// allocator: a node's children and flags, a leaf's animation, then the finish.
XAnim* XAnim_CreateAnims(const char* name, int nodeCount, XAnimAllocFunc alloc);
void XAnim_SetNodeChildren(XAnim* anims, uint32_t node, uint32_t name, uint32_t firstChild, uint32_t childCount,
                           uint32_t flags, int unused);
void XAnim_SetLeafAnim(XAnim* anims, uint32_t node, uint32_t name, int unused);
void XAnim_FinishAnimSet(XAnim* anims);
