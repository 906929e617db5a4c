#include "online/peer/qv_hash_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "online/peer/qv_array.h"
#include "online/services/foundation/qv_test_support.h"

namespace {

class QvContainerTest : public q7test::QvMemoryTest {};

TEST_F(QvContainerTest, KeysHashWithFnvOneWithoutOffsetBasis) {
  struct Row {
    uint32_t key;
    uint32_t hash;
  };
  const Row rows[] = {{1, 1055306571u}, {0x11223344, 700830604u}, {0xDEADBEEF, 2031053346u}};
  for (const Row& row : rows) EXPECT_EQ(qvHashOf<uint32_t>()(row.key), row.hash) << row.key;
  EXPECT_EQ(qvHashOf<uint64_t>()(0x0102030405060708ull), 1688699528u);
}

TEST_F(QvContainerTest, MapDoublesPastThreeQuartersAndWalksBucketsFromChainHeads) {
  struct Row {
    uint32_t key;
    uint32_t buckets;
    std::vector<uint32_t> walk;
  };
  const Row rows[] = {
      {10, 4, {10}},
      {11, 4, {11, 10}},
      {12, 4, {12, 11, 10}},
      {13, 8, {11, 12, 10, 13}},
      {14, 8, {11, 14, 12, 10, 13}},
      {15, 8, {11, 14, 12, 15, 10, 13}},
      {16, 16, {16, 12, 15, 11, 14, 10, 13}},
  };
  qvHashMap<uint32_t, int> map;
  for (const Row& row : rows) {
    ASSERT_TRUE(map.insert(row.key, static_cast<int>(row.key) * 2));
    EXPECT_EQ(map.getBucketCount(), row.buckets) << row.key;
    std::vector<uint32_t> walk;
    map.forEach([&walk](const uint32_t& k, int&) { walk.push_back(k); });
    EXPECT_EQ(walk, row.walk) << row.key;
  }
  EXPECT_FALSE(map.insert(12, 0)) << "a present key is refused";
  ASSERT_NE(map.find(12), nullptr);
  EXPECT_EQ(*map.find(12), 24);
  int taken = 0;
  EXPECT_TRUE(map.take(12, taken));
  EXPECT_EQ(taken, 24);
  EXPECT_EQ(map.find(12), nullptr);
  EXPECT_FALSE(map.erase(12));
  EXPECT_EQ(map.getCount(), 6u);
  map.clear();
  EXPECT_EQ(map.getCount(), 0u);
  EXPECT_EQ(map.getBucketCount(), 4u);
}

TEST_F(QvContainerTest, MapRefusesWhatTheMemoryRefuses) {
  qvMemory::setAllocateHook(nullptr);
  qvHashMap<uint32_t, int> map;
  EXPECT_FALSE(map.insert(1, 1));
  EXPECT_EQ(map.getCount(), 0u);
  qvArray<int> array;
  EXPECT_FALSE(array.append(1));
  EXPECT_EQ(array.getCount(), 0u);
  qvMemory::setAllocateHook(q7test::QvCountingAllocate);
}

TEST_F(QvContainerTest, ArrayGrowsByItsCapacityAndHalvesPastFourTimesTheCount) {
  qvArray<uint32_t> array;
  const uint32_t capacityAfterAppend[] = {1, 2, 4, 4, 8};
  for (uint32_t i = 0; i < 5; i++) {
    ASSERT_TRUE(array.append(i + 100));
    EXPECT_EQ(array.getCapacity(), capacityAfterAppend[i]) << i;
  }
  // Count after each removal of the first item, and the capacity then.
  const uint32_t capacityAfterRemove[] = {8, 8, 8, 4, 2};
  for (uint32_t i = 0; i < 5; i++) {
    array.removeAt(0);
    EXPECT_EQ(array.getCount(), 4 - i);
    EXPECT_EQ(array.getCapacity(), capacityAfterRemove[i]) << i;
    if (array.getCount() > 0) {
      EXPECT_EQ(*array.at(0), 101 + i) << "the order of the rest stays";
    }
  }
  EXPECT_EQ(array.at(0), nullptr);
  array.removeAt(3);  // past the count: nothing
  EXPECT_EQ(array.getCount(), 0u);
}

}  // namespace
