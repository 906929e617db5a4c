#pragma once
// The per-world small-block allocator: shape objects, manifold blocks and island records come
// from size-class free lists carved out of 3840-byte chunks; nothing goes back to the hooks
// before the allocator is destroyed.

#include <cstdint>

constexpr int WQ_BLOCK_CLASS_COUNT = 15;
constexpr int WQ_BLOCK_MAX_SIZE = 1280;
constexpr int WQ_BLOCK_CHUNK_BYTES = 3840;
constexpr int WQ_BLOCK_CHUNK_GROWTH = 128;

struct wqBlockChunk {
  void* memory;
  int32_t blockSize;
  int32_t blockCount;
};

struct wqBlockAllocator {
  wqBlockChunk* chunks;
  int32_t chunkCount;
  int32_t chunkCapacity;
  // A free block's first 8 bytes point to the next free block of its class.
  void* freeLists[WQ_BLOCK_CLASS_COUNT];
};

extern const int32_t WQ_BLOCK_CLASS_SIZES[WQ_BLOCK_CLASS_COUNT];

void wqBlockAllocator_Init(wqBlockAllocator* allocator);
void wqBlockAllocator_Destroy(wqBlockAllocator* allocator);
// Sizes above 1280 go to the allocation hook; without allowLarge they are refused by callers'
// contract, and the library still sends them to the hook rather than past its size map.
void* wqBlockAllocator_Alloc(wqBlockAllocator* allocator, int32_t size, bool allowLarge);
// size must be the one the block was allocated with.
void wqBlockAllocator_Free(wqBlockAllocator* allocator, void* pointer, int32_t size,
                           bool allowLarge);
// The class index (0..14) of a request of 1..1280 bytes.
int wqBlockAllocator_ClassOf(int32_t size);
