/*
 * Carves a few large blocks into 16-byte-aligned chunks and joins free neighbours again as chunks
 * are given back. After LUI_HeapInit, an allocation takes a fitting chunk from the size bins,
 * asking the callback for a block when none fits, and returns the unneeded tail to the bins. Each
 * change between used and free must also be written into the following chunk's header, which is
 * how a later release finds what it can merge with. Nothing here locks, so calls on one heap must
 * not overlap.
 */
#include "ui/lui/lui_heap.h"

#include <cstring>

// A chunk: the size of the chunk before it (valid only while that one is free), its own size
// with two flag bits, then the payload. Free chunks keep their list links in the payload.
struct LUIHeapChunk {
  size_t prevSize;
  size_t sizeFlags;
  LUIHeapChunk* next;
  LUIHeapChunk* prev;
};

namespace {

constexpr size_t LUI_CHUNK_USED = 1;
constexpr size_t LUI_CHUNK_PREV_USED = 2;
// Sizes are multiples of 16, which leaves the low four bits free for flags.
constexpr size_t LUI_CHUNK_FLAGS = 15;
constexpr size_t LUI_CHUNK_HEADER = 16;
// A chunk must hold the 16-byte header and both links once it is freed, hence 32 at least.
constexpr size_t LUI_CHUNK_MIN = sizeof(LUIHeapChunk);
constexpr size_t LUI_SMALL_BINS = 32;  // 16-byte steps up to 512
static_assert(LUI_CHUNK_MIN == 32);

size_t ChunkSize(const LUIHeapChunk* c) { return c->sizeFlags & ~LUI_CHUNK_FLAGS; }
LUIHeapChunk* NextChunk(LUIHeapChunk* c) {
  return reinterpret_cast<LUIHeapChunk*>(reinterpret_cast<uint8_t*>(c) + ChunkSize(c));
}
// Callable only while c's PREV_USED bit is clear, since prevSize is not kept up for a used
// neighbour.
LUIHeapChunk* PrevChunk(LUIHeapChunk* c) {
  return reinterpret_cast<LUIHeapChunk*>(reinterpret_cast<uint8_t*>(c) - c->prevSize);
}
void* Payload(LUIHeapChunk* c) { return reinterpret_cast<uint8_t*>(c) + LUI_CHUNK_HEADER; }
LUIHeapChunk* ChunkOf(void* p) {
  return reinterpret_cast<LUIHeapChunk*>(static_cast<uint8_t*>(p) - LUI_CHUNK_HEADER);
}

// Below 512 each 16-byte step has its own bin: 48 gives 3. Above, each power of two is split in
// four: 640 has log 9 and sub 1, so bin 33. The last bin takes everything too large for the
// others.
int BinOf(size_t size) {
  if (size < LUI_SMALL_BINS * 16) return static_cast<int>(size / 16);
  const int log = 63 - __builtin_clzll(size);  // >= 9
  const int sub = static_cast<int>((size >> (log - 2)) & 3);
  const int bin = static_cast<int>(LUI_SMALL_BINS) + (log - 9) * 4 + sub;
  return bin < LUI_HEAP_BIN_COUNT ? bin : LUI_HEAP_BIN_COUNT - 1;
}

void Link(LUIHeap* heap, LUIHeapChunk* c) {
  const int bin = BinOf(ChunkSize(c));
  c->prev = nullptr;
  c->next = heap->bins[bin];
  if (c->next) c->next->prev = c;
  heap->bins[bin] = c;
  heap->binMask[bin >> 6] |= 1ull << (bin & 63);
  heap->bytesFree += ChunkSize(c);
}

// The bin is worked out from the chunk's size, so this must run before that size is changed.
void Unlink(LUIHeap* heap, LUIHeapChunk* c) {
  const int bin = BinOf(ChunkSize(c));
  if (c->prev) {
    c->prev->next = c->next;
  } else {
    heap->bins[bin] = c->next;
    if (!c->next) heap->binMask[bin >> 6] &= ~(1ull << (bin & 63));
  }
  if (c->next) c->next->prev = c->prev;
  heap->bytesFree -= ChunkSize(c);
}

// Marks c free (its neighbours learn it) and files it, merged with free neighbours.
void Release(LUIHeap* heap, LUIHeapChunk* c) {
  size_t size = ChunkSize(c);
  size_t flags = c->sizeFlags & LUI_CHUNK_PREV_USED;
  LUIHeapChunk* next = NextChunk(c);
  if (!(next->sizeFlags & LUI_CHUNK_USED)) {
    Unlink(heap, next);
    size += ChunkSize(next);
  }
  if (!(flags & LUI_CHUNK_PREV_USED)) {
    LUIHeapChunk* prev = PrevChunk(c);
    Unlink(heap, prev);
    size += ChunkSize(prev);
    flags = prev->sizeFlags & LUI_CHUNK_PREV_USED;
    c = prev;
  }
  c->sizeFlags = size | flags;
  // Found again because merging may have moved the end: 64 bytes between free chunks of 32 and 48
  // become one chunk of 144.
  next = NextChunk(c);
  next->prevSize = size;
  next->sizeFlags &= ~LUI_CHUNK_PREV_USED;
  Link(heap, c);
}

// Cuts c (used) down to size and releases the rest when it can stand alone.
void Trim(LUIHeap* heap, LUIHeapChunk* c, size_t size) {
  const size_t have = ChunkSize(c);
  // A tail under 32 bytes stays with c: cutting 80 to 64 would leave 16, so nothing is cut. Size
  // must not exceed have, or the unsigned difference wraps.
  if (have - size < LUI_CHUNK_MIN) return;
  c->sizeFlags = size | (c->sizeFlags & LUI_CHUNK_FLAGS);
  LUIHeapChunk* rest = NextChunk(c);
  // The tail is dressed as a used chunk behind a used one, so Release may merge it forwards but
  // not back into c.
  rest->sizeFlags = (have - size) | LUI_CHUNK_USED | LUI_CHUNK_PREV_USED;
  NextChunk(rest)->sizeFlags |= LUI_CHUNK_PREV_USED;
  Release(heap, rest);
}

// 100 bytes need 116 with the header, rounded to 128; 0 bytes still get a 32-byte chunk.
size_t ChunkNeed(size_t size) {
  const size_t need = (size + LUI_CHUNK_HEADER + LUI_HEAP_ALIGN - 1) & ~(LUI_HEAP_ALIGN - 1);
  return need < LUI_CHUNK_MIN ? LUI_CHUNK_MIN : need;
}

LUIHeapChunk* FindFree(LUIHeap* heap, size_t need) {
  int bin = BinOf(need);
  // Chunks in this bin can be smaller than need, so each is measured; in a higher bin any chunk
  // fits and the head will do.
  for (LUIHeapChunk* c = heap->bins[bin]; c; c = c->next) {
    if (ChunkSize(c) >= need) return c;
  }
  for (bin++; bin < LUI_HEAP_BIN_COUNT; bin++) {
    const uint64_t word = heap->binMask[bin >> 6] >> (bin & 63);
    if (!word) {
      bin = (bin | 63);
      continue;
    }
    bin += __builtin_ctzll(word);
    if (bin < LUI_HEAP_BIN_COUNT) return heap->bins[bin];
  }
  return nullptr;
}

}  // namespace

void LUI_HeapInit(LUIHeap* heap, LUIHeapBlockFunc takeBlock, LUIHeapOutOfMemoryFunc outOfMemory) {
  memset(heap, 0, sizeof(*heap));
  heap->takeBlock = takeBlock;
  heap->outOfMemory = outOfMemory;
}

bool LUI_HeapAddBlock(LUIHeap* heap, void* memory, size_t size) {
  uint8_t* start = reinterpret_cast<uint8_t*>(
      (reinterpret_cast<uintptr_t>(memory) + LUI_HEAP_ALIGN - 1) & ~(LUI_HEAP_ALIGN - 1));
  const size_t lost = static_cast<size_t>(start - static_cast<uint8_t*>(memory));
  if (heap->blockCount >= LUI_HEAP_MAX_BLOCKS || size < lost + 2 * LUI_CHUNK_MIN) return false;
  const size_t usable = (size - lost) & ~(LUI_HEAP_ALIGN - 1);
  // One free chunk, closed by a used header that no merge walks past.
  auto* chunk = reinterpret_cast<LUIHeapChunk*>(start);
  const size_t chunkSize = usable - LUI_CHUNK_HEADER;
  chunk->prevSize = 0;
  // The first chunk claims a used predecessor, so no merge looks before the block's start.
  chunk->sizeFlags = chunkSize | LUI_CHUNK_PREV_USED;
  LUIHeapChunk* fence = NextChunk(chunk);
  fence->prevSize = chunkSize;
  fence->sizeFlags = LUI_CHUNK_USED;
  Link(heap, chunk);
  heap->bytesTotal += usable;
  heap->blockCount++;
  return true;
}

void* LUI_HeapAlloc(LUIHeap* heap, size_t size) {
  if (size > (size_t{1} << 40)) return nullptr;
  const size_t need = ChunkNeed(size);
  LUIHeapChunk* c = FindFree(heap, need);
  // A new block may still be too small, so this repeats until a chunk fits, no block comes or one
  // is refused.
  while (!c && heap->takeBlock) {
    size_t blockSize = 0;
    void* block = heap->takeBlock(&blockSize);
    if (!block || !LUI_HeapAddBlock(heap, block, blockSize)) break;
    c = FindFree(heap, need);
  }
  if (!c) {
    if (heap->outOfMemory) heap->outOfMemory(size);
    return nullptr;
  }
  Unlink(heap, c);
  c->sizeFlags |= LUI_CHUNK_USED;
  NextChunk(c)->sizeFlags |= LUI_CHUNK_PREV_USED;
  Trim(heap, c, need);
  return Payload(c);
}

void LUI_HeapFree(LUIHeap* heap, void* pointer) {
  if (!pointer) return;
  LUIHeapChunk* c = ChunkOf(pointer);
  c->sizeFlags &= ~LUI_CHUNK_USED;
  Release(heap, c);
}

void* LUI_HeapRealloc(LUIHeap* heap, void* pointer, size_t size) {
  if (!pointer) return LUI_HeapAlloc(heap, size);
  if (size > (size_t{1} << 40)) return nullptr;
  LUIHeapChunk* c = ChunkOf(pointer);
  const size_t need = ChunkNeed(size);
  const size_t have = ChunkSize(c);
  if (need <= have) {
    Trim(heap, c, need);
    return pointer;
  }
  LUIHeapChunk* next = NextChunk(c);
  if (!(next->sizeFlags & LUI_CHUNK_USED) && have + ChunkSize(next) >= need) {
    Unlink(heap, next);
    c->sizeFlags += ChunkSize(next);
    NextChunk(c)->sizeFlags |= LUI_CHUNK_PREV_USED;
    Trim(heap, c, need);
    return pointer;
  }
  void* moved = LUI_HeapAlloc(heap, size);
  if (!moved) return nullptr;
  // The old payload fits because this path is reached only when the new chunk is larger. The copy
  // comes before the free, which writes list links over the payload's first bytes.
  memcpy(moved, pointer, have - LUI_CHUNK_HEADER);
  LUI_HeapFree(heap, pointer);
  return moved;
}

// Counts whole chunks, headers included, so one request cannot necessarily have it all.
size_t LUI_HeapBytesFree(const LUIHeap* heap) { return heap->bytesFree; }

// Follows Lua's allocator contract: a new size of 0 frees, a null pointer allocates. The old size
// is ignored because the chunk header holds it.
void* LUI_HeapLuaAlloc(void* heap, void* pointer, size_t, size_t newSize) {
  auto* h = static_cast<LUIHeap*>(heap);
  if (newSize == 0) {
    LUI_HeapFree(h, pointer);
    return nullptr;
  }
  return LUI_HeapRealloc(h, pointer, newSize);
}
