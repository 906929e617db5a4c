#pragma once
// The memory manager the UI's script VM lives in: a few reserved blocks, taken only when they
// are handed to it, carved by size-segregated free lists with boundary tags.

#include <cstddef>
#include <cstdint>

constexpr int LUI_HEAP_MAX_BLOCKS = 4;
constexpr int LUI_HEAP_BIN_COUNT = 96;
constexpr size_t LUI_HEAP_ALIGN = 16;

struct LUIHeapChunk;

// Asked for a further block when nothing fits: its address and size, or null.
using LUIHeapBlockFunc = void* (*)(size_t* size);
// Told that a request could not be met even after asking for blocks.
using LUIHeapOutOfMemoryFunc = void (*)(size_t size);

struct LUIHeap {
  LUIHeapChunk* bins[LUI_HEAP_BIN_COUNT];
  uint64_t binMask[2];
  size_t bytesFree;
  size_t bytesTotal;
  int blockCount;
  LUIHeapBlockFunc takeBlock;
  LUIHeapOutOfMemoryFunc outOfMemory;
};

void LUI_HeapInit(LUIHeap* heap, LUIHeapBlockFunc takeBlock, LUIHeapOutOfMemoryFunc outOfMemory);
// Adds a block (false when the heap holds LUI_HEAP_MAX_BLOCKS or the block is too small).
bool LUI_HeapAddBlock(LUIHeap* heap, void* memory, size_t size);
void* LUI_HeapAlloc(LUIHeap* heap, size_t size);
void LUI_HeapFree(LUIHeap* heap, void* pointer);
// Shrinking never fails or moves; growing may move, null (old block kept) when nothing fits.
void* LUI_HeapRealloc(LUIHeap* heap, void* pointer, size_t size);
size_t LUI_HeapBytesFree(const LUIHeap* heap);
// The allocator the VM is created with: the heap is its user data.
void* LUI_HeapLuaAlloc(void* heap, void* pointer, size_t oldSize, size_t newSize);
