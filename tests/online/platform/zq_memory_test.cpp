#include "online/platform/zq_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "online/services/foundation/qv_memory.h"

namespace {

// The hooks stay installed for the rest of the program; other fixtures put their own back.
class ZqMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { zqMemory_InstallHooks(); }
};

TEST_F(ZqMemoryTest, MiddlewareAllocatesFromTheArena) {
  EXPECT_EQ(qvMemory::getAllocateHook(), zqMemory_Allocate);
  EXPECT_EQ(qvMemory::getDeallocateHook(), zqMemory_Free);
  EXPECT_EQ(qvMemory::getReallocateHook(), zqMemory_Reallocate);

  auto* block = static_cast<uint8_t*>(qvMemory::allocate(100));
  ASSERT_NE(block, nullptr);
  memset(block, 0x5A, 100);
  block = static_cast<uint8_t*>(qvMemory::reallocate(block, 4000));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 100; i++) ASSERT_EQ(block[i], 0x5A) << "contents lost in the move";
  qvMemory::deallocate(block);
}

// Blocks of odd sizes one after another: each must hold an 8-byte member where it starts.
TEST_F(ZqMemoryTest, EveryBlockIsAlignedAsMallocsAre) {
  void* blocks[6];
  const size_t sizes[6] = {1, 3, 5, 7, 13, 100};
  for (int i = 0; i < 6; i++) {
    blocks[i] = qvMemory::allocate(sizes[i]);
    ASSERT_NE(blocks[i], nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % alignof(std::max_align_t), 0u) << sizes[i] << " bytes";
  }
  blocks[2] = qvMemory::reallocate(blocks[2], 41);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[2]) % alignof(std::max_align_t), 0u) << "moved block";
  for (void* b : blocks) qvMemory::deallocate(b);
}

TEST_F(ZqMemoryTest, ZeroBytesAndNull) {
  auto* a = static_cast<uint8_t*>(zqMemory_Allocate(0));
  auto* b = static_cast<uint8_t*>(zqMemory_Allocate(0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b) << "two zero-byte requests share a block";
  a[0] = 1;
  b[0] = 2;
  EXPECT_EQ(a[0], 1);
  auto* c = static_cast<uint8_t*>(zqMemory_Reallocate(a, 0));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[0], 1);
  zqMemory_Free(nullptr);
  zqMemory_Free(c);
  zqMemory_Free(b);
}

TEST_F(ZqMemoryTest, SecondInstallKeepsLiveBlocks) {
  auto* kept = static_cast<uint8_t*>(zqMemory_Allocate(64));
  memset(kept, 0x33, 64);
  zqMemory_InstallHooks();  // would wipe the arena if it initialised it again
  std::vector<void*> fresh;
  for (int i = 0; i < 16; i++) fresh.push_back(zqMemory_Allocate(64));
  for (void* p : fresh) memset(p, 0x77, 64);
  for (int i = 0; i < 64; i++) ASSERT_EQ(kept[i], 0x33);
  for (void* p : fresh) zqMemory_Free(p);
  zqMemory_Free(kept);
}

TEST_F(ZqMemoryTest, FreedSpaceIsReused) {
  // Twice the arena in total, never more than a quarter at once.
  for (int round = 0; round < 8; round++) {
    void* p = zqMemory_Allocate(ZQ_MEMORY_ARENA_SIZE / 4);
    ASSERT_NE(p, nullptr);
    zqMemory_Free(p);
  }
}

using ZqMemoryDeathTest = ZqMemoryTest;

TEST_F(ZqMemoryDeathTest, FullArenaIsOutOfMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (;;) zqMemory_Allocate(4096);
      },
      ::testing::ExitedWithCode(255), " \\(12\\)");
  EXPECT_EXIT(zqMemory_Allocate(ZQ_MEMORY_ARENA_SIZE), ::testing::ExitedWithCode(255), " \\(12\\)");
  void* p = zqMemory_Allocate(16);
  EXPECT_EXIT(zqMemory_Reallocate(p, ZQ_MEMORY_ARENA_SIZE), ::testing::ExitedWithCode(255), " \\(12\\)");
  zqMemory_Free(p);
}

}  // namespace
