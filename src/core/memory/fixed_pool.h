#pragma once
// Fixed pools: equal-sized items handed out from a caller's block through a free list. A free
// item holds the next free item's address in its first 8 bytes. Owned by one user: no lock.

#include <cstdint>

struct FixedPool {
  void* firstBlock;
  void* freeHead;
  uint32_t itemSize;
  uint32_t totalBytes;
  uint32_t itemsInUse;
};

// Resets the pool to this one block of count items linked in address order; itemSize is at
// least 8, as a free item holds a pointer.
void FixedPool_AddBlock(FixedPool* pool, void* block, uint32_t itemSize, uint32_t count);
// Null when the pool is exhausted.
void* FixedPool_Alloc(FixedPool* pool);
void FixedPool_Free(void* item, FixedPool* pool);
