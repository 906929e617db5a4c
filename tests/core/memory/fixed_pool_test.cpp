/*
 * Checks a pool that hands out equal-sized items from one block supplied by the caller. Free items
 * form a linked list whose pointers are stored in the items themselves, so adding a block writes
 * into it, and alloc and free work at the list's head. The blocks here are local arrays, which the
 * pool uses without owning.
 */
#include "core/memory/fixed_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "memory_test_thread.h"
#include "support/expect_error.h"

namespace {

class FixedPoolTest : public MainThreadTest {};

TEST_F(FixedPoolTest, AddBlockLinksTheItemsInAddressOrder) {
  // Each free item begins with a pointer, so the block is aligned to 8 and the item size keeps
  // that alignment.
  alignas(8) uint8_t block[5 * 24];
  memset(block, 0xCC, sizeof(block));
  FixedPool pool;
  // Garbage in the pool shows that AddBlock sets the checked fields itself and needs no cleared
  // pool.
  memset(&pool, 0xEE, sizeof(pool));
  FixedPool_AddBlock(&pool, block, 24, 5);
  EXPECT_EQ(pool.firstBlock, block);
  EXPECT_EQ(pool.freeHead, block);
  EXPECT_EQ(pool.itemSize, 24u);
  EXPECT_EQ(pool.totalBytes, 120u);
  EXPECT_EQ(pool.itemsInUse, 0u);
  for (int i = 0; i < 5; i++) {
    void* next;
    // memcpy reads the stored link without treating the byte array as an array of pointers.
    memcpy(&next, block + i * 24, sizeof(next));
    EXPECT_EQ(next, i < 4 ? block + (i + 1) * 24 : nullptr) << "item " << i;
  }
}

TEST_F(FixedPoolTest, AllocUntilExhaustedThenFreeIsLastInFirstOut) {
  alignas(8) uint8_t block[3 * 16];
  FixedPool pool;
  FixedPool_AddBlock(&pool, block, 16, 3);
  EXPECT_EQ(FixedPool_Alloc(&pool), block);
  void* second = FixedPool_Alloc(&pool);
  EXPECT_EQ(second, block + 16);
  EXPECT_EQ(FixedPool_Alloc(&pool), block + 32);
  EXPECT_EQ(pool.itemsInUse, 3u);

  EXPECT_EQ(FixedPool_Alloc(&pool), nullptr);
  EXPECT_EQ(pool.itemsInUse, 3u) << "an exhausted pool counts nothing";

  // Freed items go to the head of the list: after block and then second are freed, second comes
  // out first.
  FixedPool_Free(block, &pool);
  FixedPool_Free(second, &pool);
  EXPECT_EQ(pool.itemsInUse, 1u);
  EXPECT_EQ(FixedPool_Alloc(&pool), second);
  EXPECT_EQ(FixedPool_Alloc(&pool), block);
  EXPECT_EQ(FixedPool_Alloc(&pool), nullptr);
  EXPECT_EQ(pool.itemsInUse, 3u);
}

TEST_F(FixedPoolTest, AddBlockResetsAPoolInUse) {
  alignas(8) uint8_t first[2 * 8];
  alignas(8) uint8_t second[4 * 32];
  FixedPool pool;
  FixedPool_AddBlock(&pool, first, 8, 2);
  FixedPool_Alloc(&pool);
  // The second block replaces the first instead of joining it, so the item still out from the
  // first is no longer counted.
  FixedPool_AddBlock(&pool, second, 32, 4);
  EXPECT_EQ(pool.itemsInUse, 0u);
  EXPECT_EQ(pool.totalBytes, 128u);
  std::vector<void*> items;
  while (void* item = FixedPool_Alloc(&pool)) items.push_back(item);
  ASSERT_EQ(items.size(), 4u);
  // Four items of 32 bytes start at 0, 32, 64 and 96, and a fresh list gives the highest last.
  EXPECT_EQ(items.back(), second + 96);
}

TEST_F(FixedPoolTest, EdgeSizes) {
  alignas(8) uint8_t block[64];
  FixedPool pool;
  FixedPool_AddBlock(&pool, block, 8, 0);
  EXPECT_EQ(FixedPool_Alloc(&pool), nullptr) << "an empty block hands out nothing";
  EXPECT_EQ(pool.totalBytes, 0u);
  // An item must have room for the 8-byte link. The next call asks for 0x10000 * 0x10000 = 2^32
  // bytes, which as a 32-bit total would wrap to 0; the block has 64 bytes, so the refusal has to
  // come before links are written.
  Q7_EXPECT_COM_ERROR(FixedPool_AddBlock(&pool, block, 4, 16), ERR_FATAL, "item size 4 is below 8");
  Q7_EXPECT_COM_ERROR(FixedPool_AddBlock(&pool, block, 0x10000, 0x10000), ERR_FATAL,
                      "exceed 4 GiB");
}

}  // namespace
