/*
 * Tests the block allocator's size classes, chunks, free lists and use of the hooks by reading its
 * fields and the counts that KestrelTest keeps. Requests of up to 1280 bytes are served from
 * chunks of at most 3840 bytes cut into equal blocks, and larger ones go to the allocate hook.
 * Each test gets a fresh allocator, which is destroyed before the base class looks for leaks, so a
 * chunk that isn't returned fails the test.
 */
#include "physics/kestrel/wq_block_allocator.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "kestrel_test.h"

namespace {

class WqBlockAllocatorTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    wqBlockAllocator_Init(&allocator);
  }
  void TearDown() override {
    wqBlockAllocator_Destroy(&allocator);
    KestrelTest::TearDown();
  }
  int FreeListLength(int cls) {
    int n = 0;
    // A free block keeps the pointer to the next one in its own first bytes, so the walk reads the
    // blocks themselves and ends at null.
    for (void* b = allocator.freeLists[cls]; b; b = *static_cast<void**>(b)) n++;
    return n;
  }
  wqBlockAllocator allocator;
};

TEST_F(WqBlockAllocatorTest, ARequestTakesTheSmallestClassThatHoldsIt) {
  // The sizes sit on both sides of the class limits: 16 still fits the first class, 17 needs the
  // next.
  struct Case {
    int32_t size;
    int32_t blockSize;
  } cases[] = {{1, 16},    {16, 16},   {17, 32},   {33, 64},   {65, 96},   {97, 128},
               {129, 160}, {161, 192}, {193, 224}, {224, 224}, {225, 256}, {257, 320},
               {321, 384}, {385, 448}, {449, 512}, {513, 768}, {769, 1280}, {1280, 1280}};
  for (const Case& c : cases) {
    int chunksBefore = allocator.chunkCount;
    void* p = wqBlockAllocator_Alloc(&allocator, c.size, false);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(allocator.chunkCount, chunksBefore + 1) << "every case starts a fresh class";
    const wqBlockChunk& chunk = allocator.chunks[allocator.chunkCount - 1];
    EXPECT_EQ(chunk.blockSize, c.blockSize) << "request " << c.size;
    EXPECT_EQ(chunk.blockCount, 3840 / c.blockSize) << "request " << c.size;
    // The hook is asked for whole blocks only, so the 224-byte class takes 17 * 224 = 3808 bytes,
    // not 3840.
    EXPECT_EQ(hooks().sizes.back(), 3840 / c.blockSize * c.blockSize);
    // Keep the class busy so the next case of the same class does not reuse it.
    while (allocator.freeLists[wqBlockAllocator_ClassOf(c.size)]) {
      wqBlockAllocator_Alloc(&allocator, c.size, false);
    }
  }
}

TEST_F(WqBlockAllocatorTest, TheFirst224ByteBlockCarvesSeventeenBlocks) {
  void* first = wqBlockAllocator_Alloc(&allocator, 224, false);
  ASSERT_EQ(allocator.chunkCount, 1);
  EXPECT_EQ(allocator.chunks[0].blockCount, 17);
  EXPECT_EQ(first, allocator.chunks[0].memory);
  // Class 7 is the 224-byte one, counting 16, 32, 64, 96, 128, 160, 192, 224 from zero. Of its 17
  // blocks one is already handed out.
  EXPECT_EQ(FreeListLength(7), 16);

  // Blocks come in address order, then the eighteenth needs a second chunk.
  std::set<void*> seen = {first};
  for (int i = 1; i < 17; i++) {
    // 200 falls in the same class as 224 (193 to 224), so these requests share the first chunk.
    void* p = wqBlockAllocator_Alloc(&allocator, 200, false);
    EXPECT_EQ(p, static_cast<uint8_t*>(first) + 224 * i);
    seen.insert(p);
  }
  EXPECT_EQ(allocator.chunkCount, 1);
  EXPECT_EQ(seen.size(), 17u);
  wqBlockAllocator_Alloc(&allocator, 224, false);
  EXPECT_EQ(allocator.chunkCount, 2);
}

TEST_F(WqBlockAllocatorTest, LargeRequestsGoToTheHook) {
  int before = hooks().allocs;
  // One byte past the largest class: no chunk is made, and the hook sees the exact size.
  void* p = wqBlockAllocator_Alloc(&allocator, 1281, true);
  EXPECT_EQ(hooks().allocs, before + 1);
  EXPECT_EQ(hooks().sizes.back(), 1281);
  EXPECT_EQ(allocator.chunkCount, 0);
  int freesBefore = hooks().frees;
  wqBlockAllocator_Free(&allocator, p, 1281, true);
  EXPECT_EQ(hooks().frees, freesBefore + 1);
}

TEST_F(WqBlockAllocatorTest, AfterWarmUpNoHookIsCalled) {
  std::vector<std::pair<void*, int32_t>> live;
  auto round = [&] {
    for (int32_t size : {32, 48, 160, 384, 384, 96, 1280, 20, 384}) {
      live.push_back({wqBlockAllocator_Alloc(&allocator, size, false), size});
    }
    for (auto& [p, size] : live) wqBlockAllocator_Free(&allocator, p, size, false);
    live.clear();
  };
  // All blocks of a round are live together, so the first round carves as many as any later one
  // needs, and the rest find theirs on the free lists.
  round();
  int allocs = hooks().allocs, frees = hooks().frees;
  for (int i = 0; i < 10; i++) round();
  EXPECT_EQ(hooks().allocs, allocs);
  EXPECT_EQ(hooks().frees, frees);
}

TEST_F(WqBlockAllocatorTest, AFreedBlockIsTheNextOneOfItsClass) {
  void* a = wqBlockAllocator_Alloc(&allocator, 100, false);
  void* b = wqBlockAllocator_Alloc(&allocator, 128, false);
  wqBlockAllocator_Free(&allocator, a, 100, false);
  wqBlockAllocator_Free(&allocator, b, 128, false);
  // The free list is last in, first out. The sizes 97, 100 and 128 share the 128-byte class, so b,
  // freed last, comes back first.
  EXPECT_EQ(wqBlockAllocator_Alloc(&allocator, 97, false), b);
  EXPECT_EQ(wqBlockAllocator_Alloc(&allocator, 128, false), a);
}

TEST_F(WqBlockAllocatorTest, SizeZeroIsNothing) {
  EXPECT_EQ(wqBlockAllocator_Alloc(&allocator, 0, false), nullptr);
  wqBlockAllocator_Free(&allocator, nullptr, 0, false);
  EXPECT_EQ(allocator.chunkCount, 0);
}

TEST_F(WqBlockAllocatorTest, TheChunkArrayGrowsBy128AndKeepsItsChunks) {
  // 1280-byte blocks come three to a chunk: 387 of them fill 129 chunks.
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 387; i++) {
    auto* p = static_cast<uint8_t*>(wqBlockAllocator_Alloc(&allocator, 1280, false));
    // Each block is filled with its number, so blocks that overlap would spoil each other's last
    // byte. The pattern repeats after 256 blocks, and the set of addresses below covers that.
    memset(p, i & 0xFF, 1280);
    blocks.push_back(p);
  }
  EXPECT_EQ(allocator.chunkCount, 129);
  // The 129th chunk no longer fits in 128 entries, so the array has grown once.
  EXPECT_EQ(allocator.chunkCapacity, 256);
  EXPECT_EQ(std::set<uint8_t*>(blocks.begin(), blocks.end()).size(), blocks.size());
  for (int i = 0; i < 387; i++) EXPECT_EQ(blocks[i][1279], i & 0xFF) << i;
  for (int c = 0; c < allocator.chunkCount; c++) EXPECT_NE(allocator.chunks[c].memory, nullptr);
}

TEST_F(WqBlockAllocatorTest, DestroyReturnsEveryChunkToTheHooks) {
  for (int32_t size : {16, 500, 1000, 1280, 64, 64}) wqBlockAllocator_Alloc(&allocator, size, false);
  wqBlockAllocator_Destroy(&allocator);
  EXPECT_TRUE(hooks().live.empty());
  // TearDown destroys the allocator again, so it is given a fresh state first.
  wqBlockAllocator_Init(&allocator);
}

}  // namespace
