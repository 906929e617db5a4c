#pragma once
// Animations and animation trees.

struct XAnim;
struct XAnimTree;

using XAnimAllocFunc = void* (*)(int size);
using XAnimFreeFunc = void (*)(void* block, int size);

// Not built yet: a tree over the animations with its memory from the allocator (none yet).
XAnimTree* XAnim_CreateTree(XAnim* animations, XAnimAllocFunc alloc);
// Not built yet: gives the tree's memory back through the deallocator.
void XAnim_FreeTree(XAnimTree* tree, XAnimFreeFunc free);
