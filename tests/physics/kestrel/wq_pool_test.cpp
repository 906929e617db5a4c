/*
 * Exercises a pool that hands out records by index and chains the free ones into a list through
 * the records themselves. Allocation takes the head of that list and grows the array when none is
 * left, release pushes onto the head, and a rebuild relinks the free indices in ascending order.
 * The tests share the fixture's pool, so each one must initialise it before use, and teardown
 * destroys it.
 */
#include "physics/kestrel/wq_pool.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "kestrel_test.h"

namespace {

struct Record {
  uint32_t index;
  uint16_t generation;
  int32_t payload;
};

class WqPoolTest : public KestrelTest {
 protected:
  void TearDown() override {
    // Also runs after the randomised test has destroyed the pool itself, so destroying must
    // tolerate a second call.
    wqPool_Destroy(&pool);
    KestrelTest::TearDown();
  }
  std::vector<int32_t> FreeList() {
    std::vector<int32_t> list;
    // The size bound stops a walk over a list that loops: with capacity 4 it ends at five entries,
    // one more than a valid list can hold, so the comparison fails instead of hanging.
    for (int32_t i = pool.freeHead; i != -1 && list.size() <= size_t(pool.capacity);
         i = wqPool_GetLink(&pool.records[i])) {
      list.push_back(i);
    }
    return list;
  }
  wqPool<Record> pool;
};

TEST_F(WqPoolTest, AnEmptyPoolGrowsToTwoThenByHalf) {
  wqPool_Init(&pool, 0);
  EXPECT_EQ(pool.records, nullptr);
  EXPECT_EQ(pool.freeHead, -1);
  EXPECT_EQ(wqPool_Alloc(&pool), 0);
  EXPECT_EQ(pool.capacity, 2);
  EXPECT_EQ(wqPool_Alloc(&pool), 1);
  EXPECT_EQ(wqPool_Alloc(&pool), 2);
  // Half of 2 adds one slot; half of 3 rounds down to one, giving 4 below.
  EXPECT_EQ(pool.capacity, 3);
  EXPECT_EQ(wqPool_Alloc(&pool), 3);
  EXPECT_EQ(pool.capacity, 4);
  EXPECT_EQ(pool.count, 4);
  EXPECT_EQ(pool.highWater, 4);
}

TEST_F(WqPoolTest, TheLastFreedIsReusedFirstUntilARebuildOrdersTheList) {
  wqPool_Init(&pool, 4);
  for (int i = 0; i < 4; i++) ASSERT_EQ(wqPool_Alloc(&pool), i);
  wqPool_Release(&pool, 0);
  wqPool_Release(&pool, 2);
  EXPECT_FALSE(wqPool_IsLive(&pool, 0));
  EXPECT_TRUE(wqPool_IsLive(&pool, 1));
  EXPECT_EQ(FreeList(), (std::vector<int32_t>{2, 0}));

  wqPool_RebuildFreeList(&pool);
  EXPECT_EQ(FreeList(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(wqPool_Alloc(&pool), 0);
  EXPECT_EQ(wqPool_Alloc(&pool), 2);
  EXPECT_EQ(pool.capacity, 4);
}

TEST_F(WqPoolTest, GrowthKeepsTheRecords) {
  wqPool_Init(&pool, 2);
  // Capacity 2 covers both allocations, so the array is not regrown in the middle of this
  // expression.
  for (int i = 0; i < 2; i++) pool.records[wqPool_Alloc(&pool)].payload = 100 + i;
  int32_t third = wqPool_Alloc(&pool);
  EXPECT_EQ(third, 2);
  EXPECT_EQ(pool.capacity, 3);
  EXPECT_EQ(pool.records[0].payload, 100);
  EXPECT_EQ(pool.records[1].payload, 101);
  EXPECT_EQ(pool.records[2].payload, 0) << "new records are zeroed";
}

// Against an independent model: after any mix of allocations and releases a rebuild leaves
// the free list visiting exactly the free indices in ascending order, so the lowest is next.
TEST_F(WqPoolTest, EveryRebuildLeavesTheFreeIndicesAscending) {
  for (uint32_t seed = 1; seed <= 40; seed++) {
    std::mt19937 rng(seed);
    // Starting capacities run from 0 to 5, so growth from nothing can occur too.
    wqPool_Init(&pool, static_cast<int32_t>(rng() % 6));
    std::set<int32_t> live;
    for (int round = 0; round < 30; round++) {
      int ops = 1 + static_cast<int>(rng() % 12);
      for (int k = 0; k < ops; k++) {
        // Allocating about two times in three makes the pool tend to grow over the rounds.
        if (live.empty() || rng() % 3 != 0) {
          int32_t i = wqPool_Alloc(&pool);
          ASSERT_FALSE(live.count(i)) << "index " << i << " handed out twice";
          live.insert(i);
        } else {
          auto it = live.begin();
          std::advance(it, rng() % live.size());
          wqPool_Release(&pool, *it);
          live.erase(it);
        }
      }
      wqPool_RebuildFreeList(&pool);
      std::vector<int32_t> expected;
      for (int32_t i = 0; i < pool.capacity; i++) {
        if (!live.count(i)) expected.push_back(i);
      }
      ASSERT_EQ(FreeList(), expected) << "seed " << seed << " round " << round;
      ASSERT_EQ(pool.count, static_cast<int32_t>(live.size()));
      // With every slot live, the next allocation would grow the pool, so there is no lowest free
      // index to check.
      if (!expected.empty()) {
        int32_t next = wqPool_Alloc(&pool);
        ASSERT_EQ(next, expected.front());
        live.insert(next);
      }
    }
    wqPool_Destroy(&pool);
  }
}

TEST_F(WqPoolTest, FindChecksRangeLivenessAndGeneration) {
  wqPool_Init(&pool, 3);
  int32_t a = wqPool_Alloc(&pool);
  pool.records[a].generation = 5;
  wqPool_Alloc(&pool);
  EXPECT_EQ(wqPool_Find(&pool, uint32_t(a), 5), &pool.records[a]);
  EXPECT_EQ(wqPool_Find(&pool, uint32_t(a), 4), nullptr);
  EXPECT_EQ(wqPool_Find(&pool, 2, 0), nullptr) << "a free record";
  EXPECT_EQ(wqPool_Find(&pool, 3, 0), nullptr) << "past the capacity";
  // Read as signed, this is -1 and the next is -2147483648; both are below the capacity of 3, so a
  // signed upper bound alone would let them through.
  EXPECT_EQ(wqPool_Find(&pool, 0xFFFFFFFFu, 0), nullptr);
  EXPECT_EQ(wqPool_Find(&pool, 0x80000000u, 0), nullptr) << "negative as i32";
}

}  // namespace
