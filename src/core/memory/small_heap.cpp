/*
 * Serves aligned blocks from an arena in which up to two heaps grow towards each other. An
 * allocation first searches the heap's free list for the best fit and only then moves the heap's
 * edge into the space between the heaps. A release puts the block back into the list in address
 * order, merges it with touching neighbours and, if the result reaches the edge, moves the edge
 * back. The arena has to be initialised and the heap attached before anything can be allocated.
 */
#include "core/memory/small_heap.h"

#include <cstring>
#include <initializer_list>

#include "core/platform/com_error.h"

constexpr uint64_t SMALL_HEAP_HEADER = sizeof(SmallHeapBlock);

static uintptr_t SmallHeap_Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Alignments are powers of two (SmallHeap_Alloc refuses others).
static uint64_t SmallHeap_Misalign(uintptr_t address, uint32_t alignment) {
  return alignment <= 1 ? 0 : address & (alignment - 1);
}

// For address 0x1018 and alignment 16 the misalignment is 8, so the gap is 8 and the result
// 0x1020.
static uint64_t SmallHeap_AlignGap(uintptr_t address, uint32_t alignment) {
  const uint64_t misalign = SmallHeap_Misalign(address, alignment);
  return misalign ? alignment - misalign : 0;
}

static uint8_t* SmallHeap_BlockEnd(SmallHeapBlock* block) {
  return reinterpret_cast<uint8_t*>(block) + SMALL_HEAP_HEADER + block->size;
}

// A side without a heap counts as free up to the arena's own end.
static uint64_t SmallHeap_ArenaSpace(const SmallHeapArena* arena) {
  const uint8_t* low = arena->up ? arena->up->edge : arena->start;
  const uint8_t* high = arena->down ? arena->down->edge : arena->end;
  return static_cast<uint64_t>(high - low);
}

// Block headers are 4-aligned: so are both ends (inwards), or a downward heap's headers and
// every header after an odd-sized first block would not be.
void SmallHeap_InitArena(SmallHeapArena* arena, void* base, uint64_t size) {
  const uintptr_t start = (SmallHeap_Addr(base) + 3) & ~uintptr_t{3};
  const uintptr_t end = (SmallHeap_Addr(base) + size) & ~uintptr_t{3};
  arena->start = static_cast<uint8_t*>(base) + (start - SmallHeap_Addr(base));
  // A range too small to hold an aligned piece gives an empty arena: base address 1 with size 2
  // rounds to start 4 and end 0.
  arena->end = end > start ? arena->start + (end - start) : arena->start;
  arena->up = nullptr;
  arena->down = nullptr;
}

void SmallHeap_Attach(SmallHeap* heap, SmallHeapArena* arena, int direction) {
  std::memset(heap, 0, sizeof(*heap));
  heap->arena = arena;
  heap->direction = direction;
  // Measured before the heap is linked in, because its edge is still null and the space would be
  // computed from it.
  heap->leastAvailableBytes = SmallHeap_ArenaSpace(arena);
  if (direction == SMALL_HEAP_UP) {
    arena->up = heap;
    heap->edge = arena->start;
  } else {
    arena->down = heap;
    heap->edge = arena->end;
  }
}

void SmallHeap_Detach(SmallHeap* heap) {
  SmallHeapArena* arena = heap->arena;
  if (arena) {
    if (arena->up == heap) {
      arena->up = nullptr;
    }
    if (arena->down == heap) {
      arena->down = nullptr;
    }
  }
  // With the arena pointer cleared, later allocations from this heap return null and
  // SmallHeap_ReleaseBlock does nothing.
  std::memset(heap, 0, sizeof(*heap));
}

void SmallHeap_UpdateStats(SmallHeap* heap) {
  SmallHeapArena* arena = heap->arena;
  if (arena) {
    const uint64_t space = SmallHeap_ArenaSpace(arena);
    // Both heaps are updated, since space taken by one is no longer available to the other.
    for (SmallHeap* h : {arena->up, arena->down}) {
      if (h && h->freeBytes + space < h->leastAvailableBytes) {
        h->leastAvailableBytes = h->freeBytes + space;
      }
    }
  }
  // The peak is sampled only here, so a change to usedBytes has to be followed by this call to be
  // seen.
  if (heap->usedBytes > heap->peakUsedBytes) {
    heap->peakUsedBytes = heap->usedBytes;
  }
}

// Moves the heap's edge into the arena's free space by n bytes; null when that would pass the
// other heap's edge or the arena's far end. Returns the lowest address of the bytes taken.
static uint8_t* SmallHeap_ArenaTake(SmallHeap* heap, uint64_t n) {
  SmallHeapArena* arena = heap->arena;
  if (heap->direction == SMALL_HEAP_UP) {
    const uint8_t* limit = arena->down ? arena->down->edge : arena->end;
    // Compares byte counts instead of forming the new edge first, so a large n cannot overflow the
    // pointer.
    if (n > static_cast<uint64_t>(limit - heap->edge)) {
      return nullptr;
    }
    uint8_t* taken = heap->edge;
    heap->edge += n;
    return taken;
  }
  const uint8_t* limit = arena->up ? arena->up->edge : arena->start;
  if (n > static_cast<uint64_t>(heap->edge - limit)) {
    return nullptr;
  }
  heap->edge -= n;
  return heap->edge;
}

static SmallHeapBlock* SmallHeap_FindBestFit(SmallHeap* heap, uint64_t size4, uint32_t alignment,
                                             SmallHeapBlock** prevOut) {
  SmallHeapBlock* best = nullptr;
  SmallHeapBlock* bestPrev = nullptr;
  SmallHeapBlock* prev = nullptr;
  for (SmallHeapBlock* b = heap->freeList; b; prev = b, b = b->nextFree) {
    const uint64_t gap = SmallHeap_AlignGap(SmallHeap_Addr(b) + SMALL_HEAP_HEADER, alignment);
    // The size has to cover the gap this block would need at its own address. Among equal sizes
    // the strict comparison keeps the lowest address.
    if (b->size >= gap + size4 && (!best || b->size < best->size)) {
      best = b;
      bestPrev = prev;
      if (b->size == size4) {
        break;  // nothing smaller can fit
      }
    }
  }
  *prevOut = bestPrev;
  return best;
}

static SmallHeapBlock* SmallHeap_TakeFree(SmallHeap* heap, SmallHeapBlock* block,
                                          SmallHeapBlock* prev, uint64_t size4,
                                          uint32_t alignment) {
  if (prev) {
    prev->nextFree = block->nextFree;
  } else {
    heap->freeList = block->nextFree;
  }
  // owner shares its storage with nextFree, so the block has to be unlinked before this write.
  block->owner = heap;
  // The whole block is counted as used first; if it is split, releasing the rest moves that part
  // back to free.
  heap->freeBytes -= block->size + SMALL_HEAP_HEADER;
  heap->usedBytes += block->size + SMALL_HEAP_HEADER;
  heap->freeBlockCount--;
  heap->blockCount++;
  const uint64_t gap = SmallHeap_AlignGap(SmallHeap_Addr(block) + SMALL_HEAP_HEADER, alignment);
  block->gap = static_cast<uint32_t>(gap);
  // Splits only when more than a header is left over. A free block of 200 asked for 100 with a gap
  // of 8 puts the new header at offset 132 and leaves it 68 bytes. A smaller remainder stays in
  // the block as extra payload.
  if (block->size > SMALL_HEAP_HEADER + size4 + gap) {
    // The rest becomes a block of its own, freed at once so that it merges with neighbours.
    auto* rest = reinterpret_cast<SmallHeapBlock*>(reinterpret_cast<uint8_t*>(block) +
                                                   SMALL_HEAP_HEADER + gap + size4);
    rest->owner = heap;
    rest->size = block->size - SMALL_HEAP_HEADER - size4 - gap;
    rest->tag = SMALL_HEAP_TAG_ALLOCATED;
    rest->gap = 0;
    // SmallHeap_ReleaseBlock takes one off blockCount, so the rest has to be counted as allocated
    // first.
    heap->blockCount++;
    block->size = size4;
    SmallHeap_ReleaseBlock(heap, rest);
  } else {
    // size excludes the gap while the block is allocated; the release adds it back.
    block->size -= gap;
  }
  return block;
}

static SmallHeapBlock* SmallHeap_TakeFromArena(SmallHeap* heap, uint64_t size4,
                                               uint32_t alignment) {
  uint8_t* const oldEdge = heap->edge;
  uint8_t* start = SmallHeap_ArenaTake(heap, size4 + SMALL_HEAP_HEADER);
  if (!start) {
    return nullptr;
  }
  uint64_t gap = 0;
  uint64_t extra = 0;
  if (heap->direction == SMALL_HEAP_UP) {
    gap = SmallHeap_AlignGap(SmallHeap_Addr(start) + SMALL_HEAP_HEADER, alignment);
    // The second take continues where the first ended, so header, gap and payload stay contiguous.
    if (gap && !SmallHeap_ArenaTake(heap, gap)) {
      // Undoes the first take, so a failed request leaves the heap as it was.
      heap->edge = oldEdge;
      return nullptr;
    }
  } else {
    // Below the block instead of after its header: the block starts lower and grows.
    extra = SmallHeap_Misalign(SmallHeap_Addr(start) + SMALL_HEAP_HEADER, alignment);
    if (extra) {
      start = SmallHeap_ArenaTake(heap, extra);
      if (!start) {
        heap->edge = oldEdge;
        return nullptr;
      }
    }
  }
  auto* block = reinterpret_cast<SmallHeapBlock*>(start);
  block->owner = heap;
  block->size = size4 + extra;
  block->gap = static_cast<uint32_t>(gap);
  heap->blockCount++;
  // In both directions this equals the distance the edge moved.
  heap->usedBytes += block->size + SMALL_HEAP_HEADER + gap;
  return block;
}

void* SmallHeap_Alloc(SmallHeap* heap, uint64_t size, uint32_t alignment, int flag) {
  (void)flag;
  SmallHeapBlock* block = nullptr;
  // Another alignment would leave the next header off its 4-byte grid; it is refused. A
  // request larger than the arena cannot fit; checking first keeps the sums from wrapping.
  const bool powerOfTwo = (alignment & (alignment - 1)) == 0;
  if (heap->arena && powerOfTwo &&
      size <= static_cast<uint64_t>(heap->arena->end - heap->arena->start) &&
      alignment <= static_cast<uint64_t>(heap->arena->end - heap->arena->start)) {
    // A request for 5 bytes takes 8, which keeps the next header on a multiple of 4.
    const uint64_t size4 = (size + 3) & ~uint64_t{3};
    SmallHeapBlock* prev = nullptr;
    block = SmallHeap_FindBestFit(heap, size4, alignment, &prev);
    if (block) {
      block = SmallHeap_TakeFree(heap, block, prev, size4, alignment);
    } else {
      block = SmallHeap_TakeFromArena(heap, size4, alignment);
    }
  }
  SmallHeap_UpdateStats(heap);
  if (!block) {
    return nullptr;
  }
  uint8_t* user = reinterpret_cast<uint8_t*>(block) + SMALL_HEAP_HEADER + block->gap;
  // Also just before the user pointer, so the header can be found from it.
  std::memcpy(user - sizeof(uint32_t), &block->gap, sizeof(uint32_t));
  block->tag = SMALL_HEAP_TAG_ALLOCATED;
  return user;
}

void SmallHeap_ReleaseBlock(SmallHeap* heap, SmallHeapBlock* block) {
  // The heap was detached and its blocks abandoned, so there is no list to return this one to.
  if (!heap->arena) {
    return;
  }
  // Folding the gap in makes the free block cover everything after its header, as the neighbour
  // tests need.
  block->size += block->gap;
  block->gap = 0;
  heap->usedBytes -= block->size + SMALL_HEAP_HEADER;
  heap->freeBytes += block->size + SMALL_HEAP_HEADER;
  heap->blockCount--;
  heap->freeBlockCount++;

  SmallHeapBlock* prev = nullptr;
  SmallHeapBlock* next = heap->freeList;
  // A linear walk keeps the list in address order; merging depends on list neighbours being the
  // nearest free blocks in memory.
  while (next && next < block) {
    prev = next;
    next = next->nextFree;
  }
  block->nextFree = next;
  if (prev) {
    prev->nextFree = block;
  } else {
    heap->freeList = block;
  }
  SmallHeapBlock* merged = block;
  // The following block is absorbed first, so a block that closes the space between two free ones
  // ends up in a single block. With sizes 40, 16 and 100 the middle one grows to 140 and the first
  // then to 204. freeBytes stays the same because it already counts the headers.
  if (next && SmallHeap_BlockEnd(block) == reinterpret_cast<uint8_t*>(next)) {
    block->size += SMALL_HEAP_HEADER + next->size;
    block->nextFree = next->nextFree;
    heap->freeBlockCount--;
  }
  if (prev && SmallHeap_BlockEnd(prev) == reinterpret_cast<uint8_t*>(block)) {
    prev->size += SMALL_HEAP_HEADER + block->size;
    prev->nextFree = block->nextFree;
    heap->freeBlockCount--;
    merged = prev;
  }

  // A free block touching the edge goes back to the arena.
  bool giveBack = false;
  if (heap->direction == SMALL_HEAP_UP) {
    // In an upward heap the block at the edge is the last in the list, in a downward heap the
    // first.
    giveBack = !merged->nextFree && SmallHeap_BlockEnd(merged) == heap->edge;
  } else {
    giveBack = heap->freeList == merged && reinterpret_cast<uint8_t*>(merged) == heap->edge;
  }
  if (giveBack) {
    SmallHeapBlock* before = nullptr;
    // The list is singly linked and merged may be the former prev, so its predecessor has to be
    // searched for again.
    for (SmallHeapBlock* b = heap->freeList; b != merged; b = b->nextFree) {
      before = b;
    }
    if (before) {
      before->nextFree = merged->nextFree;
    } else {
      heap->freeList = merged->nextFree;
    }
    heap->freeBytes -= merged->size + SMALL_HEAP_HEADER;
    heap->freeBlockCount--;
    heap->edge = heap->direction == SMALL_HEAP_UP ? reinterpret_cast<uint8_t*>(merged)
                                                  : SmallHeap_BlockEnd(merged);
  }
  // Written into the released block's own header even when that now lies inside a larger block or
  // the arena, so a second free is recognised until those bytes are reused.
  block->tag = SMALL_HEAP_TAG_FREED;
}

// The header of a user pointer; a pointer that is not a live block is an error, not a
// corruption of the free lists.
static SmallHeapBlock* SmallHeap_HeaderOf(void* p) {
  uint8_t* user = static_cast<uint8_t*>(p);
  uint32_t gap;
  // With no gap these four bytes are the header's own gap field; otherwise they are the last four
  // bytes of the gap.
  std::memcpy(&gap, user - sizeof(uint32_t), sizeof(gap));
  auto* block = reinterpret_cast<SmallHeapBlock*>(user - gap - SMALL_HEAP_HEADER);
  if (block->tag == SMALL_HEAP_TAG_FREED) {
    Com_Error(ERR_FATAL, "SmallHeap_Free: block %p freed twice", p);
  }
  if (block->tag != SMALL_HEAP_TAG_ALLOCATED || block->gap != gap || !block->owner) {
    Com_Error(ERR_FATAL, "SmallHeap_Free: %p is not a small-heap block", p);
  }
  return block;
}

SmallHeap* SmallHeap_FreeBlock(void* p) {
  if (!p) {
    return nullptr;
  }
  SmallHeapBlock* block = SmallHeap_HeaderOf(p);
  // Read before the release, which overwrites owner with the free-list link.
  SmallHeap* owner = block->owner;
  SmallHeap_ReleaseBlock(owner, block);
  SmallHeap_UpdateStats(owner);
  return owner;
}

void SmallHeap_Free(SmallHeap* heap, void* p) {
  (void)heap;
  SmallHeap_FreeBlock(p);
}

void* SmallHeap_Realloc(SmallHeap* heap, void* p, uint64_t size, uint32_t alignment, int flag) {
  if (!p) {
    return SmallHeap_Alloc(heap, size, alignment, flag);
  }
  SmallHeapBlock* old = SmallHeap_HeaderOf(p);
  // The stored size is the rounded one: a block asked for with 5 bytes holds 8, so asking for 8
  // keeps it and asking for 5 moves it.
  if (old->size == size) {
    SmallHeap_UpdateStats(heap);
    return p;
  }
  // The old block stays live until the copy is done, so both need room at once, and on failure the
  // caller still owns the old one.
  void* fresh = SmallHeap_Alloc(heap, size, alignment, flag);
  if (!fresh) {
    return nullptr;
  }
  std::memcpy(fresh, p, old->size < size ? old->size : size);
  SmallHeap_FreeBlock(p);
  return fresh;
}
