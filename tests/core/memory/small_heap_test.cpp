/*
 * Checks a heap that keeps its block headers inside the memory it manages: an arena can hold one
 * heap growing up from its start and one growing down from its end, until their edges meet. Each
 * block is a header followed by its payload. A freed block at the edge moves the edge back; others
 * go onto an address-sorted free list, merged with free neighbours, from which later requests are
 * served by best fit. The fixture lays a 4096-byte arena over a member array and attaches the
 * upward heap; tests attach the downward one where they need it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "core/memory/small_heap.h"
#include "memory_test_thread.h"
#include "support/expect_error.h"

namespace {

// Bytes of header in front of a payload. With an alignment gap the header lies further back, at
// payload - gap - kHeader.
constexpr uint64_t kHeader = 24;

class SmallHeapTest : public MainThreadTest {
 protected:
  void SetUp() override {
    MainThreadTest::SetUp();
    SmallHeap_InitArena(&arena_, memory_, sizeof(memory_));
    SmallHeap_Attach(&up_, &arena_, SMALL_HEAP_UP);
  }
  uint8_t* Base() { return memory_; }

  // Walks the free list: sorted, never two neighbours, counts and bytes as recorded.
  static void CheckFreeList(const SmallHeap& heap) {
    uint64_t bytes = 0;
    uint32_t count = 0;
    for (SmallHeapBlock* b = heap.freeList; b; b = b->nextFree) {
      EXPECT_EQ(b->tag, SMALL_HEAP_TAG_FREED);
      if (b->nextFree) {
        const uint8_t* end = reinterpret_cast<uint8_t*>(b) + kHeader + b->size;
        // Equality fails as well: two free blocks that touch should have become one.
        EXPECT_LT(end, reinterpret_cast<uint8_t*>(b->nextFree)) << "unsorted or unmerged";
      }
      // Headers count as free bytes too, so that usedBytes + freeBytes covers the whole span
      // between a heap's end of the arena and its edge.
      bytes += b->size + kHeader;
      count++;
    }
    EXPECT_EQ(bytes, heap.freeBytes);
    EXPECT_EQ(count, heap.freeBlockCount);
  }

  // The 64-byte alignment lets the tests state exact offsets for alignments up to 64.
  alignas(64) uint8_t memory_[4096];
  SmallHeapArena arena_;
  SmallHeap up_;
};

TEST_F(SmallHeapTest, OneByteTakesFourPayloadBytesAndAHeader) {
  uint8_t* p = static_cast<uint8_t*>(SmallHeap_Alloc(&up_, 1, 4, 0));
  EXPECT_EQ(p, Base() + kHeader);
  EXPECT_EQ(up_.edge, Base() + kHeader + 4);
  EXPECT_EQ(up_.usedBytes, kHeader + 4);
  EXPECT_EQ(up_.blockCount, 1u);
}

TEST_F(SmallHeapTest, AlignmentPadsAfterTheHeaderAndRecordsTheGap) {
  // The header ends at 24 and the next multiple of 64 is 64, so the gap is 40 and the block takes
  // 24 + 40 + 16 = 80 bytes.
  uint8_t* p = static_cast<uint8_t*>(SmallHeap_Alloc(&up_, 16, 64, 0));
  EXPECT_EQ(p, Base() + 64);
  uint32_t gapBefore;
  // The gap is also stored in the four bytes before the payload, so the header can be found from
  // the payload pointer alone: 64 - 40 - 24 = 0.
  std::memcpy(&gapBefore, p - 4, 4);
  EXPECT_EQ(gapBefore, 40u);
  const auto* header = reinterpret_cast<SmallHeapBlock*>(Base());
  EXPECT_EQ(header->gap, 40u);
  EXPECT_EQ(header->tag, SMALL_HEAP_TAG_ALLOCATED);
  EXPECT_EQ(up_.edge, Base() + 64 + 16);
  EXPECT_EQ(up_.usedBytes, kHeader + 40 + 16);
  EXPECT_EQ(SmallHeap_FreeBlock(p), &up_);
  EXPECT_EQ(up_.edge, Base());
  EXPECT_EQ(up_.usedBytes, 0u);
}

TEST_F(SmallHeapTest, BestFitTakesTheSmallestHoleThatFits) {
  // Holes of 100, 40, 8 and 40 bytes, each kept apart by a live block.
  void* hole100 = SmallHeap_Alloc(&up_, 100, 4, 0);
  SmallHeap_Alloc(&up_, 4, 4, 0);
  void* hole40 = SmallHeap_Alloc(&up_, 40, 4, 0);
  SmallHeap_Alloc(&up_, 4, 4, 0);
  void* hole8 = SmallHeap_Alloc(&up_, 8, 4, 0);
  SmallHeap_Alloc(&up_, 4, 4, 0);
  void* hole40b = SmallHeap_Alloc(&up_, 40, 4, 0);
  // This last live block keeps hole40b away from the edge; without it, freeing hole40b would move
  // the edge back instead of leaving a hole.
  SmallHeap_Alloc(&up_, 4, 4, 0);
  for (void* p : {hole100, hole40, hole8, hole40b}) {
    SmallHeap_Free(&up_, p);
  }
  EXPECT_EQ(up_.freeBlockCount, 4u);
  CheckFreeList(up_);

  // 30 fits 100, 40 and 40: the smaller, and of equal ones the lower address.
  EXPECT_EQ(SmallHeap_Alloc(&up_, 30, 4, 0), hole40);
  // The 32 bytes granted for 30 left 8 over in hole40, too few for a header, so that hole went
  // whole and added nothing to the free list. 5 rounds up to 8 and fills hole8 exactly.
  EXPECT_EQ(SmallHeap_Alloc(&up_, 5, 4, 0), hole8);
  EXPECT_EQ(SmallHeap_Alloc(&up_, 40, 4, 0), hole40b);
  // 50 fits only the 100 hole, which is cut: the 26 bytes left after a header stay free.
  EXPECT_EQ(SmallHeap_Alloc(&up_, 50, 4, 0), hole100);
  EXPECT_EQ(up_.freeBlockCount, 1u);
  // The request of 50 is rounded up to 52 before the cut, so the remainder's payload is 100 - 24 -
  // 52 = 24 bytes.
  EXPECT_EQ(up_.freeList->size, 100u - kHeader - 52u);
  CheckFreeList(up_);
}

TEST_F(SmallHeapTest, BestFitCountsTheAlignmentGapOfEachHole) {
  // Hole A: header at 0, 32 bytes, payload at 24 (8 short of 16-alignment).
  // Hole B: header at 88, 28 bytes, payload at 112 (16-aligned).
  uint8_t* a = static_cast<uint8_t*>(SmallHeap_Alloc(&up_, 32, 4, 0));
  // This live block spans 56 to 88, which puts B's payload at 112 = 7 * 16 and keeps the two holes
  // from merging.
  SmallHeap_Alloc(&up_, 8, 4, 0);
  uint8_t* b = static_cast<uint8_t*>(SmallHeap_Alloc(&up_, 28, 4, 0));
  SmallHeap_Alloc(&up_, 4, 4, 0);
  ASSERT_EQ(a, Base() + 24);
  ASSERT_EQ(b, Base() + 112);
  SmallHeap_Free(&up_, a);
  SmallHeap_Free(&up_, b);
  // 24 bytes at 16-alignment fit A exactly (8 + 24) and B with room; B is the smaller block.
  EXPECT_EQ(SmallHeap_Alloc(&up_, 24, 16, 0), b);
  uint8_t* inA = static_cast<uint8_t*>(SmallHeap_Alloc(&up_, 24, 16, 0));
  EXPECT_EQ(inA, Base() + 32);
  const auto* header = reinterpret_cast<SmallHeapBlock*>(Base());
  EXPECT_EQ(header->gap, 8u);
  EXPECT_EQ(header->size, 24u);
  // Freeing folds the gap back into the block: 8 + 24 gives the 32 payload bytes that A had at
  // first.
  SmallHeap_Free(&up_, inA);
  EXPECT_EQ(up_.freeList, reinterpret_cast<SmallHeapBlock*>(Base()));
  EXPECT_EQ(up_.freeList->size, 32u);
}

TEST_F(SmallHeapTest, FreeingInAnyOrderCoalescesAndGivesTheTopBack) {
  // Bottom up, top down and two mixed orders. In {1, 3, 0, 2}, block 1 becomes a hole, 3 lowers
  // the edge, 0 merges with the hole, and 2, now at the edge, takes the merged hole along, back to
  // Base().
  const int orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}};
  for (const auto& order : orders) {
    void* p[4];
    for (void*& q : p) {
      q = SmallHeap_Alloc(&up_, 60, 4, 0);
    }
    for (int i : order) {
      SmallHeap_Free(&up_, p[i]);
      CheckFreeList(up_);
    }
    EXPECT_EQ(up_.edge, Base());
    EXPECT_EQ(up_.freeList, nullptr);
    EXPECT_EQ(up_.usedBytes, 0u);
    EXPECT_EQ(up_.freeBytes, 0u);
    EXPECT_EQ(up_.blockCount, 0u);
  }
  // Frees do not lower the peak: it stays at four blocks of 84 bytes, 336.
  EXPECT_EQ(up_.peakUsedBytes, 4 * (kHeader + 60));
}

TEST_F(SmallHeapTest, HeapsFromBothEndsMeetWithoutOverlap) {
  SmallHeap down;
  SmallHeap_Attach(&down, &arena_, SMALL_HEAP_DOWN);
  // This figure is a low-water mark of the room between the two edges; with nothing allocated yet
  // it is the whole arena.
  EXPECT_EQ(down.leastAvailableBytes, sizeof(memory_));
  uint8_t* a = static_cast<uint8_t*>(SmallHeap_Alloc(&up_, 2000, 4, 0));
  // The payload of the first downward block ends at the arena's end, and its header lies below it,
  // at 2096 - 24 = 2072.
  uint8_t* b = static_cast<uint8_t*>(SmallHeap_Alloc(&down, 2000, 4, 0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b, Base() + sizeof(memory_) - 2000);
  // 4096 - 2 * 2024 = 48 bytes between them.
  EXPECT_EQ(SmallHeap_Alloc(&up_, 28, 4, 0), nullptr);
  EXPECT_EQ(SmallHeap_Alloc(&down, 28, 4, 0), nullptr);
  // 28 + 24 = 52 did not fit into the 48 bytes, but 24 + 24 fills them exactly. The two refusals
  // must have left both edges where they were.
  uint8_t* c = static_cast<uint8_t*>(SmallHeap_Alloc(&down, 24, 4, 0));
  ASSERT_NE(c, nullptr);
  EXPECT_GE(c - kHeader, a + 2000);
  EXPECT_EQ(SmallHeap_Alloc(&up_, 1, 4, 0), nullptr);
  EXPECT_EQ(up_.leastAvailableBytes, 0u);
  EXPECT_EQ(down.leastAvailableBytes, 0u);

  // The downward heap gives its lowest block back by moving its edge up.
  SmallHeap_Free(&down, c);
  EXPECT_EQ(down.edge, b - kHeader);
  // Detaching clears the arena's pointer to the heap even though b is still allocated.
  SmallHeap_Detach(&down);
  EXPECT_EQ(arena_.down, nullptr);
}

TEST_F(SmallHeapTest, DownwardAlignmentGrowsTheBlockBelow) {
  SmallHeap down;
  SmallHeap_Attach(&down, &arena_, SMALL_HEAP_DOWN);
  // A downward block is aligned by moving its payload down, and the padding counts as payload
  // rather than as a gap: 4096 - 8 = 4088 rounds down to 4032, so the stored size is 64.
  uint8_t* p = static_cast<uint8_t*>(SmallHeap_Alloc(&down, 8, 64, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  const auto* header = reinterpret_cast<SmallHeapBlock*>(p - kHeader);
  EXPECT_EQ(header->gap, 0u);
  EXPECT_EQ(down.edge, p - kHeader);
  EXPECT_EQ(header->size, static_cast<uint64_t>(Base() + sizeof(memory_) - p));
  SmallHeap_Free(&down, p);
  EXPECT_EQ(down.edge, Base() + sizeof(memory_));
}

// An alignment that is not a power of two is refused; 0 and 1 ask for none. Every header
// that follows stays on the 4-byte grid (the headers are read as 4-aligned records).
TEST_F(SmallHeapTest, AlignmentsThatAreNotPowersOfTwoAreRefused) {
  // 12 and 24 are multiples of 4, so a check against the 4-byte grid alone would let them through.
  const struct {
    uint32_t alignment;
    bool granted;
  } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {6, false}, {12, false},
               {24, false}, {32, true}, {0x80000001u, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alignment);
    void* p = SmallHeap_Alloc(&up_, 10, c.alignment, 0);
    EXPECT_EQ(p != nullptr, c.granted);
    // Alignment 0 must not reach the modulo below, which would divide by zero.
    if (p && c.alignment > 1) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u);
    }
  }
  void* next = SmallHeap_Alloc(&up_, 4, 4, 0);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(next) % 4, 0u);
}

// An arena whose ends are off the 4-byte grid is used from the nearest grid points inside it,
// so that the headers of both heaps are 4-aligned.
TEST_F(SmallHeapTest, ArenaEndsAreMovedOntoTheGrid) {
  // The four arenas become 0 to 1020, 4 to 1024, 4 to 1004 and 4 to 4; the last is empty.
  const struct {
    int startOffset;
    int size;
  } cases[] = {{0, 1023}, {1, 1024}, {3, 1001}, {2, 2}};
  for (const auto& c : cases) {
    // Packs both numbers into one: 31001 stands for offset 3 and size 1001.
    SCOPED_TRACE(c.startOffset * 10000 + c.size);
    SmallHeapArena arena;
    SmallHeap_InitArena(&arena, Base() + c.startOffset, static_cast<uint64_t>(c.size));
    const uintptr_t first = reinterpret_cast<uintptr_t>(Base() + c.startOffset);
    const uintptr_t last = first + static_cast<uintptr_t>(c.size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(arena.start), (first + 3) & ~uintptr_t{3});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(arena.end),
              std::max(last & ~uintptr_t{3}, (first + 3) & ~uintptr_t{3}));
    SmallHeap up, down;
    SmallHeap_Attach(&up, &arena, SMALL_HEAP_UP);
    SmallHeap_Attach(&down, &arena, SMALL_HEAP_DOWN);
    // Each heap allocates twice, so that a header placed behind an earlier block is checked as
    // well as the first.
    for (SmallHeap* heap : {&up, &down, &up, &down}) {
      void* p = SmallHeap_Alloc(heap, 5, 4, 0);
      // The empty arena grants nothing, so a null result is skipped here rather than counted as a
      // failure.
      if (!p) continue;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
      EXPECT_GE(static_cast<uint8_t*>(p) - kHeader, Base() + c.startOffset);
      EXPECT_LE(static_cast<uint8_t*>(p) + 8, Base() + c.startOffset + c.size);
    }
  }
}

TEST_F(SmallHeapTest, ExhaustionReturnsNull) {
  EXPECT_EQ(SmallHeap_Alloc(&up_, sizeof(memory_), 4, 0), nullptr);
  // Rounding UINT64_MAX - 2 up to a multiple of 4 wraps to 0, so without an overflow check this
  // would pass for a tiny request.
  EXPECT_EQ(SmallHeap_Alloc(&up_, UINT64_MAX - 2, 4, 0), nullptr);
  EXPECT_NE(SmallHeap_Alloc(&up_, sizeof(memory_) - kHeader, 4, 0), nullptr);
  EXPECT_EQ(SmallHeap_Alloc(&up_, 1, 4, 0), nullptr);
  EXPECT_EQ(up_.leastAvailableBytes, 0u);
}

TEST_F(SmallHeapTest, ReallocKeepsSameSizeAndCopiesOtherwise) {
  // 10 is stored as 12, so a request for 12 counts as unchanged and returns p, whatever alignment
  // is asked: p lies at offset 24, which is not a multiple of 64.
  uint8_t* p = static_cast<uint8_t*>(SmallHeap_Alloc(&up_, 10, 4, 0));
  std::memcpy(p, "abcdefghij", 10);
  // Stored size is the request rounded up to 4.
  EXPECT_EQ(SmallHeap_Realloc(&up_, p, 12, 64, 0), p);
  // The new block is taken while the old one is still live, which is why q differs from p; after
  // the copy the old block is freed and one block remains.
  uint8_t* q = static_cast<uint8_t*>(SmallHeap_Realloc(&up_, p, 100, 4, 0));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  EXPECT_EQ(std::memcmp(q, "abcdefghij", 10), 0);
  EXPECT_EQ(up_.blockCount, 1u);
  // A failed grow keeps the old block.
  EXPECT_EQ(SmallHeap_Realloc(&up_, q, 8192, 4, 0), nullptr);
  EXPECT_EQ(std::memcmp(q, "abcdefghij", 10), 0);
  EXPECT_EQ(up_.blockCount, 1u);
}

TEST_F(SmallHeapTest, InvalidFreesAreErrors) {
  void* p = SmallHeap_Alloc(&up_, 32, 4, 0);
  // This block above p keeps the edge from dropping when p is freed, so p's header stays on the
  // free list with its freed tag for the second free to meet.
  void* keep = SmallHeap_Alloc(&up_, 32, 4, 0);
  SmallHeap_Free(&up_, p);
  Q7_EXPECT_COM_ERROR(SmallHeap_Free(&up_, p), ERR_FATAL, "freed twice");
  alignas(8) uint8_t junk[64] = {};
  // 32 bytes into the array, the pointer leaves room for a whole header in front of it, so reading
  // that header stays inside junk.
  Q7_EXPECT_COM_ERROR(SmallHeap_Free(&up_, junk + 32), ERR_FATAL, "not a small-heap block");
  CheckFreeList(up_);
  EXPECT_EQ(up_.blockCount, 1u);
  SmallHeap_Free(&up_, keep);
  EXPECT_EQ(up_.edge, Base());
}

// Random allocate/free sequences against a shadow map of the live blocks and their contents.
TEST_F(SmallHeapTest, RandomSequencesAgainstAShadowModel) {
  // The fixed seed repeats the same sequence on each run, so a failing step can be reproduced.
  std::mt19937 rng(1234);
  const uint32_t alignments[] = {1, 4, 8, 16, 64};
  SmallHeap down;
  SmallHeap_Attach(&down, &arena_, SMALL_HEAP_DOWN);
  struct Live {
    uint64_t size;
    uint8_t fill;
    SmallHeap* heap;
  };
  std::map<uint8_t*, Live> live;
  for (int step = 0; step < 20000; step++) {
    // Leaning towards allocation keeps the arena crowded, so that refusals and reused holes occur;
    // an empty map leaves nothing to free.
    const bool allocate = live.empty() || rng() % 100 < 55;
    if (allocate) {
      SmallHeap* heap = rng() % 3 ? &up_ : &down;
      const uint64_t size = 1 + rng() % 200;
      const uint32_t alignment = alignments[rng() % 5];
      uint8_t* p = static_cast<uint8_t*>(SmallHeap_Alloc(heap, size, alignment, 0));
      if (!p) {
        // A refusal is legitimate in a crowded arena. It also skips the periodic check at the end
        // of this step.
        continue;
      }
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
      ASSERT_GE(p - kHeader, Base());
      ASSERT_LE(p + size, Base() + sizeof(memory_));
      // The map holds the blocks of both heaps by address, so looking at the neighbours of p also
      // catches one heap running into the other. A neighbour's header begins at least 24 bytes
      // before its payload.
      auto next = live.lower_bound(p);
      if (next != live.end()) {
        ASSERT_LE(p + size, next->first - kHeader) << "overlaps the next block";
      }
      if (next != live.begin()) {
        auto prev = std::prev(next);
        ASSERT_LE(prev->first + prev->second.size, p - kHeader) << "overlaps the previous block";
      }
      const uint8_t fill = static_cast<uint8_t>(rng());
      std::memset(p, fill, size);
      live[p] = {size, fill, heap};
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      for (uint64_t i = 0; i < it->second.size; i++) {
        ASSERT_EQ(it->first[i], it->second.fill) << "block contents changed";
      }
      // The call is given no heap and has to find the owner from the block itself.
      ASSERT_EQ(SmallHeap_FreeBlock(it->first), it->second.heap);
      live.erase(it);
    }
    if (step % 97 == 0) {
      CheckFreeList(up_);
      CheckFreeList(down);
      // No byte between the arena's end and the edge may be lost: gaps and padding belong to a
      // used or a free block.
      ASSERT_EQ(up_.usedBytes + up_.freeBytes, static_cast<uint64_t>(up_.edge - Base()));
      ASSERT_EQ(down.usedBytes + down.freeBytes,
                static_cast<uint64_t>(Base() + sizeof(memory_) - down.edge));
      ASSERT_LE(up_.edge, down.edge);
    }
  }
  for (auto& [p, l] : live) {
    SmallHeap_FreeBlock(p);
  }
  EXPECT_EQ(up_.edge, Base());
  EXPECT_EQ(down.edge, Base() + sizeof(memory_));
  EXPECT_EQ(up_.usedBytes + up_.freeBytes + down.usedBytes + down.freeBytes, 0u);
}

}  // namespace
