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
// Not built yet: the name of an animation of a set ("no anims" for a set without animations,
// "error" beyond the count).
const char* XAnim_GetAnimName(const XAnim* anims, uint32_t index);
// Not built yet: whether animation index of a set loops, and its root motion (rotation
// quaternion and translation) at a fraction 0..0.999 of its length.
bool XAnim_IsLooped(const XAnim* anims, uint32_t index);
void XAnim_GetNodeDelta(const XAnim* anims, uint32_t index, float* outRotation,
                        float* outTranslation, float fraction);
