#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/memory/memory_test_thread.h"
#include "script/scr_memtree.h"

namespace {

class MemTreeTest : public MainThreadTest {
 protected:
  void SetUp() override {
    MainThreadTest::SetUp();
    MT_Init();
  }
};

using MemTreeDeathTest = MemTreeTest;

// Independent of the module: the units a size rounds up to, then the power of two holding them.
int ExpectedClass(int size) {
  const int units = size <= 16 ? 1 : (size + 15) / 16;
  int k = 0;
  while ((1 << k) < units) k++;
  return k;
}

TEST_F(MemTreeTest, SizeClasses) {
  const struct {
    int size;
    int k;
  } cases[] = {{0, 0},    {1, 0},    {16, 0},   {17, 1},    {32, 1},       {33, 2},       {48, 2},
               {64, 2},   {65, 3},   {128, 3},  {129, 4},   {4096, 8},     {4097, 9},     {65536, 12},
               {65537, 13}, {131056, 13}, {131071, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(ExpectedClass(c.size), c.k);
    EXPECT_EQ(MT_GetSize(c.size, MT_TYPE_STRING), c.k);
  }
  EXPECT_TRUE(MT_SizeClassFits(48, 64, MT_TYPE_THREAD_STACK));
  EXPECT_TRUE(MT_SizeClassFits(300, 17, MT_TYPE_THREAD_STACK));
  EXPECT_FALSE(MT_SizeClassFits(64, 65, MT_TYPE_THREAD_STACK));
}

TEST_F(MemTreeDeathTest, OversizeIsFatalEvenWhenOnlyQueriedOrFreed) {
  const char* kText =
      "MT_GetSize: max allocation size of 131072 bytes exceeded: failed memory allocation of 131072 bytes in "
      "memory tree allocator for script string usage of type '8'";
  EXPECT_EXIT(MT_Alloc(131072, MT_TYPE_STRING), ::testing::ExitedWithCode(255), kText);
  EXPECT_EXIT(MT_GetSize(-1, MT_TYPE_VECTOR), ::testing::ExitedWithCode(255),
              "max allocation size of 131072 bytes exceeded: failed memory allocation of -1 bytes");
  EXPECT_EXIT(MT_FreeIndex(32, 200000), ::testing::ExitedWithCode(255),
              "allocation of 200000 bytes in memory tree allocator for script string usage of type '22'");
}

TEST_F(MemTreeTest, FirstBlocksAfterInitLeaveUnitZeroAlone) {
  EXPECT_EQ(MT_AllocIndex(16, MT_TYPE_STRING), 1u);
  EXPECT_EQ(MT_AllocIndex(32, MT_TYPE_STRING), 2u);  // units 0 and 1 are taken: the next even pair
  EXPECT_EQ(MT_AllocIndex(64, MT_TYPE_STRING), 4u);
  EXPECT_EQ(MT_AllocIndex(512, MT_TYPE_STRING), 32u);  // a whole word: word 0 is not whole
  EXPECT_EQ(MT_Alloc(16, MT_TYPE_STRING), MT_IndexToAddress(8));  // units 1 to 7 are taken
  EXPECT_EQ(MT_AddressToIndex(MT_IndexToAddress(1234)), 1234u);
}

TEST_F(MemTreeTest, FourUnitBlocksStartAtMultiplesOfFour) {
  // Word 0 with only units 2 to 5 free: no aligned run of four, so the block comes from word 1.
  for (uint32_t u = 1; u < 32; u++) ASSERT_EQ(MT_AllocIndex(16, MT_TYPE_STRING), u);
  for (uint32_t u = 2; u <= 5; u++) MT_FreeIndex(u, 16);
  EXPECT_EQ(MT_AllocIndex(48, MT_TYPE_STRING), 32u);
  // The pairs 2-3 and 4-5 are aligned.
  EXPECT_EQ(MT_AllocIndex(32, MT_TYPE_STRING), 2u);
  EXPECT_EQ(MT_AllocIndex(32, MT_TYPE_STRING), 4u);
}

TEST_F(MemTreeTest, FreesBeforeTheRotorPullItBack) {
  // Whole-word blocks in words 1 to 30 leave the class's rotor at word 30.
  for (uint32_t w = 1; w <= 30; w++) ASSERT_EQ(MT_AllocIndex(512, MT_TYPE_STRING), w * 32);
  // Three words back with the counter at 0: the next search starts there.
  MT_FreeIndex(27 * 32, 512);
  EXPECT_EQ(MT_AllocIndex(512, MT_TYPE_STRING), 27u * 32);
  // Rotor at 27: twenty words further back only widens the reach to 16 words.
  MT_FreeIndex(7 * 32, 512);
  EXPECT_EQ(MT_AllocIndex(512, MT_TYPE_STRING), 31u * 32);
  // Rotor at 31: eleven words back is within reach now.
  MT_FreeIndex(20 * 32, 512);
  EXPECT_EQ(MT_AllocIndex(512, MT_TYPE_STRING), 20u * 32);
  // Word 7 stays out of reach of the search from 20; a reset starts it from the beginning.
  EXPECT_EQ(MT_AllocIndex(512, MT_TYPE_STRING), 32u * 32);
  MT_ResetRotors();
  EXPECT_EQ(MT_AllocIndex(512, MT_TYPE_STRING), 7u * 32);
}

// Random blocks of every class against a model of the units: aligned, never overlapping, and
// all of them back once everything is freed.
TEST_F(MemTreeTest, ChurnKeepsBlocksAlignedAndDisjoint) {
  std::vector<uint8_t> owner(MT_UNIT_COUNT, 0);
  owner[0] = 1;
  struct Block {
    uint32_t index;
    int size;
  };
  std::vector<Block> live;
  std::mt19937 rng(28);
  for (int step = 0; step < 20000; step++) {
    if (!live.empty() && (rng() % 3 == 0 || live.size() > 1500)) {
      const size_t pick = rng() % live.size();
      const Block b = live[pick];
      live[pick] = live.back();
      live.pop_back();
      const uint32_t units = 1u << ExpectedClass(b.size);
      for (uint32_t u = b.index; u < b.index + units; u++) owner[u] = 0;
      MT_FreeIndex(b.index, b.size);
      continue;
    }
    // Mostly small blocks, some of whole words.
    const int size = rng() % 8 ? 1 + static_cast<int>(rng() % 256) : 1 + static_cast<int>(rng() % 8192);
    const uint32_t index = MT_AllocIndex(size, MT_TYPE_STRING);
    const uint32_t units = 1u << ExpectedClass(size);
    ASSERT_EQ(index % units, 0u) << "size " << size;
    ASSERT_LE(index + units, static_cast<uint32_t>(MT_UNIT_COUNT));
    for (uint32_t u = index; u < index + units; u++) ASSERT_EQ(owner[u], 0) << "unit " << u << " handed out twice";
    for (uint32_t u = index; u < index + units; u++) owner[u] = 1;
    live.push_back({index, size});
  }
  for (const Block& b : live) MT_FreeIndex(b.index, b.size);
  // Whole again: every 128 KiB block but the one holding unit 0.
  MT_ResetRotors();
  for (uint32_t i = 1; i < MT_UNIT_COUNT / 8192; i++) EXPECT_EQ(MT_AllocIndex(131071, MT_TYPE_STRING), i * 8192);
}

TEST_F(MemTreeDeathTest, FullAreaIsFatalEvenWithScatteredFreeUnits) {
  EXPECT_EXIT(
      {
        for (int u = 1; u < MT_UNIT_COUNT; u++) MT_AllocIndex(16, MT_TYPE_STRING);
        for (uint32_t u = 1; u < MT_UNIT_COUNT; u += 2) MT_FreeIndex(u, 16);
        // Half the area is free, but no two free units form an aligned pair.
        MT_AllocIndex(20, MT_TYPE_VECTOR);
      },
      ::testing::ExitedWithCode(255),
      "MT_AllocIndex: failed memory allocation of 20 bytes in memory tree allocator for script string usage "
      "of type '2'");
}

// Threads taking and returning small blocks at once never get the same units: each block
// carries its owner's mark until it is freed.
TEST_F(MemTreeTest, ThreadsNeverShareABlock) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t, &clashes] {
      std::mt19937 rng(t + 1);
      std::vector<std::pair<uint32_t, int>> mine;
      for (int i = 0; i < kRounds; i++) {
        if (mine.size() > 64 || (!mine.empty() && rng() % 2)) {
          auto [index, size] = mine.back();
          mine.pop_back();
          const uint8_t* p = static_cast<uint8_t*>(MT_IndexToAddress(index));
          for (int b = 0; b < size; b++) {
            if (p[b] != t + 1) clashes++;
          }
          MT_FreeIndex(index, size);
        } else {
          const int size = 1 + static_cast<int>(rng() % 512);
          const uint32_t index = MT_AllocIndex(size, MT_TYPE_STRING);
          memset(MT_IndexToAddress(index), t + 1, static_cast<size_t>(size));
          mine.push_back({index, size});
        }
      }
      for (auto [index, size] : mine) MT_FreeIndex(index, size);
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(clashes.load(), 0);
}

}  // namespace
