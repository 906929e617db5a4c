/*
 * Exercises the LUI heap in two ways. The first test runs a long random mix of allocations, frees
 * and reallocations over one block handed in up front, with a record of what each live payload
 * must hold. The second lets the heap fetch its block through a callback and then asks for more
 * than that block can hold.
 */
#include "ui/lui/lui_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

struct Block {
  alignas(16) uint8_t bytes[1 << 20];
};

// Fills a payload with a pattern of its own so that overlaps show.
void Fill(void* p, size_t size, uint8_t seed) { memset(p, seed, size); }
bool Holds(const void* p, size_t size, uint8_t seed) {
  for (size_t i = 0; i < size; i++) {
    if (static_cast<const uint8_t*>(p)[i] != seed) return false;
  }
  return true;
}

TEST(LuiHeapTest, ChurnKeepsEveryPayloadAndFreeingAllMergesBackToOneBlock) {
  static Block block;
  LUIHeap heap;
  LUI_HeapInit(&heap, nullptr, nullptr);
  ASSERT_TRUE(LUI_HeapAddBlock(&heap, block.bytes, sizeof(block.bytes)));
  // Taken after the block is added, so the heap's own overhead is already out of the figure
  // compared at the end.
  const size_t empty = LUI_HeapBytesFree(&heap);
  struct Live {
    void* p;
    size_t size;
    uint8_t seed;
  };
  std::vector<Live> live;
  // The fixed seed makes each run repeat the same sequence of operations.
  std::mt19937 rng(7);
  for (int step = 0; step < 20000; step++) {
    const int op = static_cast<int>(rng() % 3);
    if (op == 0 || live.empty()) {
      const size_t size = 1 + rng() % 3000;
      void* p = LUI_HeapAlloc(&heap, size);
      if (!p) continue;
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % LUI_HEAP_ALIGN, 0u);
      const auto seed = static_cast<uint8_t>(rng());
      Fill(p, size, seed);
      live.push_back({p, size, seed});
    } else if (op == 1) {
      const size_t i = rng() % live.size();
      ASSERT_TRUE(Holds(live[i].p, live[i].size, live[i].seed));
      LUI_HeapFree(&heap, live[i].p);
      // The last entry fills the gap, as the order of live payloads does not matter.
      live[i] = live.back();
      live.pop_back();
    } else {
      Live& l = live[rng() % live.size()];
      const size_t size = 1 + rng() % 6000;
      void* p = LUI_HeapRealloc(&heap, l.p, size);
      // On failure the entry stays as it was, so later checks still expect the old payload intact.
      if (!p) continue;
      // Only the shared part is checked: 100 bytes whether going from 100 to 3000 or from 3000 to
      // 100.
      ASSERT_TRUE(Holds(p, std::min(size, l.size), l.seed)) << "realloc keeps the old contents";
      l = {p, size, l.seed};
      Fill(p, size, l.seed);
    }
  }
  for (const Live& l : live) {
    ASSERT_TRUE(Holds(l.p, l.size, l.seed));
    LUI_HeapFree(&heap, l.p);
  }
  EXPECT_EQ(LUI_HeapBytesFree(&heap), empty);
  // One chunk again: nearly the whole block in one piece.
  EXPECT_NE(LUI_HeapAlloc(&heap, empty - 64), nullptr);
}

struct OnceBlock {
  static inline Block block;
  static inline int asked = 0;
  static inline int outOfMemory = 0;
  static void* Take(size_t* size) {
    // The first call sees 0 and hands out the block; later calls are counted but get null.
    if (asked++) return nullptr;
    *size = sizeof(block.bytes);
    return block.bytes;
  }
  static void Oom(size_t) { outOfMemory++; }
};

TEST(LuiHeapTest, TakesItsBlockOnlyWhenAskedAndFailsCleanlyWhenNothingFits) {
  // The counters are static, so a repeated run in one process must reset them.
  OnceBlock::asked = OnceBlock::outOfMemory = 0;
  LUIHeap heap;
  LUI_HeapInit(&heap, OnceBlock::Take, OnceBlock::Oom);
  EXPECT_EQ(LUI_HeapBytesFree(&heap), 0u);
  void* a = LUI_HeapAlloc(&heap, 100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(OnceBlock::asked, 1);
  Fill(a, 100, 0x5a);
  // 2 MiB is twice the only block, so the heap has to ask again.
  EXPECT_EQ(LUI_HeapAlloc(&heap, 2 << 20), nullptr);
  EXPECT_EQ(OnceBlock::asked, 2) << "a second request gets nothing";
  EXPECT_EQ(OnceBlock::outOfMemory, 1);
  EXPECT_EQ(LUI_HeapRealloc(&heap, a, 2 << 20), nullptr);
  EXPECT_TRUE(Holds(a, 100, 0x5a)) << "a failed growth keeps the block";
  // Shrinking never fails and stays in place.
  EXPECT_EQ(LUI_HeapRealloc(&heap, a, 10), a);
  // By Lua's allocator convention, a new size of 0 frees the block and returns null.
  EXPECT_EQ(LUI_HeapLuaAlloc(&heap, a, 10, 0), nullptr);
}

}  // namespace
