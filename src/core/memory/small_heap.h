#pragma once
// Best-fit heaps with block headers and coalescing inside a memory range their owner provides.
// An arena carries at most two heaps, one growing up from its start and one growing down from
// its end, sharing the free space between them. No lock: each heap is used by its owner's
// thread or under its owner's lock.

#include <cstdint>

struct SmallHeap;

struct SmallHeapArena {
  uint8_t* start;
  uint8_t* end;
  SmallHeap* up;
  SmallHeap* down;  // null when none
};

// Directly before every payload. Payload sizes are multiples of 4, so headers are only
// 4-byte aligned.
struct __attribute__((packed, aligned(4))) SmallHeapBlock {
  union {
    SmallHeap* owner;         // allocated
    SmallHeapBlock* nextFree;  // freed
  };
  uint64_t size;  // payload bytes, without the alignment gap of an allocated block
  uint32_t tag;
  uint32_t gap;  // bytes between the header and the user pointer
};
static_assert(sizeof(SmallHeapBlock) == 24, "the header sits 24 bytes before the payload");

constexpr uint32_t SMALL_HEAP_TAG_ALLOCATED = 0xcf801fe1u;
constexpr uint32_t SMALL_HEAP_TAG_FREED = 0xde671cc3u;
constexpr int SMALL_HEAP_UP = 1;
constexpr int SMALL_HEAP_DOWN = -1;

struct SmallHeap {
  SmallHeapArena* arena;  // null when detached
  int32_t direction;
  uint8_t* edge;  // where the heap meets the arena's free space
  SmallHeapBlock* freeList;  // sorted by address
  uint32_t blockCount;
  uint32_t freeBlockCount;
  uint64_t usedBytes;  // headers included
  uint64_t freeBytes;  // headers included
  uint64_t peakUsedBytes;
  // Least ever seen of this heap's free bytes plus the arena's space between the heaps.
  uint64_t leastAvailableBytes;
};

// The range's ends are moved inwards to multiples of 4.
void SmallHeap_InitArena(SmallHeapArena* arena, void* base, uint64_t size);
void SmallHeap_Attach(SmallHeap* heap, SmallHeapArena* arena, int direction);
// The heap's blocks are abandoned.
void SmallHeap_Detach(SmallHeap* heap);

// Null when the arena has no room, and for an alignment that is not a power of two (0 and 1
// ask for none); flag is carried for the arena and not used.
void* SmallHeap_Alloc(SmallHeap* heap, uint64_t size, uint32_t alignment, int flag);
// The block returns to the heap that owns it; the heap argument is not consulted.
void SmallHeap_Free(SmallHeap* heap, void* p);
SmallHeap* SmallHeap_FreeBlock(void* p);
void* SmallHeap_Realloc(SmallHeap* heap, void* p, uint64_t size, uint32_t alignment, int flag);

void SmallHeap_ReleaseBlock(SmallHeap* heap, SmallHeapBlock* block);
void SmallHeap_UpdateStats(SmallHeap* heap);
