/*
 * Checks two allocators. The first is one 16 MB hunk filled from both ends, where each end has
 * permanent memory and, beyond it, temporary memory that the next permanent allocation at that end
 * discards. The second is the HunkUser, a bump allocator whose header sits at the start of its own
 * block and which is either fixed in size or grows by chaining blocks. Addresses are compared
 * exactly, so the tests also fix header sizes and rounding.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/memory/hunk.h"
#include "memory_test_thread.h"
#include "support/expect_error.h"

namespace {

constexpr uint64_t kMiB = 1 << 20;

class HunkTest : public MainThreadTest {
 protected:
  void SetUp() override {
    MainThreadTest::SetUp();
    // The hunk is shared by the whole process, so it is reset here as well as in TearDown, and
    // each test can count its offsets from an empty hunk.
    Hunk_Init();
    Hunk_Reset();
    // On a fresh hunk a zero-byte low allocation is the base itself.
    base_ = static_cast<uint8_t*>(Hunk_AllocLowAlign(0, 1));
    top_ = base_ + HUNK_SIZE;
  }
  void TearDown() override {
    Hunk_Reset();
    MainThreadTest::TearDown();
  }
  uint8_t* base_ = nullptr;
  uint8_t* top_ = nullptr;
};

TEST_F(HunkTest, TemporaryBlocksFreedInReverseRestoreTheMarkExactly) {
  // Headers of 32 bytes at 16-byte aligned starts: 0 + 32, then 42 -> 48 + 32.
  uint8_t* a = static_cast<uint8_t*>(Hunk_AllocateTempMemory(10));
  uint8_t* b = static_cast<uint8_t*>(Hunk_AllocateTempMemory(100));
  uint8_t* c = static_cast<uint8_t*>(Hunk_AllocateTempMemory(5000));
  // The second block ends at 80 + 100 = 180, which rounds up to 192, and the 32-byte header puts
  // the third at 224.
  EXPECT_EQ(a, base_ + 32);
  EXPECT_EQ(b, base_ + 80);
  EXPECT_EQ(c, base_ + 80 + 100 + 12 + 32);
  std::memset(c, 0x5A, 5000);
  Hunk_FreeTempMemory(c);
  Hunk_FreeTempMemory(b);
  // Getting the same address back shows that the free also gave up the header and the padding
  // before it.
  EXPECT_EQ(Hunk_AllocateTempMemory(100), b);
  Hunk_FreeTempMemory(b);
  Hunk_FreeTempMemory(a);
  EXPECT_EQ(Hunk_AllocateTempMemory(10), a);
  // Clearing drops the block that is still allocated, with no need to free it first.
  Hunk_ClearTempMemory();
  EXPECT_EQ(Hunk_AllocateTempMemory(1), a);
}

TEST_F(HunkTest, FreeingOutOfOrderOrTwiceIsAnError) {
  void* a = Hunk_AllocateTempMemory(64);
  void* b = Hunk_AllocateTempMemory(64);
  Q7_EXPECT_COM_ERROR(Hunk_FreeTempMemory(a), ERR_FATAL, "is not the newest temporary block");
  // Nothing moved: the right order still works.
  Hunk_FreeTempMemory(b);
  // The header's magic no longer matches once a block is freed, which is how the second free is
  // noticed.
  Q7_EXPECT_COM_ERROR(Hunk_FreeTempMemory(b), ERR_FATAL,
                      "\x1fHunk_FreeTempMemory: bad magic with pointer");
  Hunk_FreeTempMemory(a);
  EXPECT_EQ(Hunk_AllocateTempMemory(64), a);
}

TEST_F(HunkTest, FreeingWhatIsNotTemporaryIsAnError) {
  // This pointer lies inside the hunk but has no temporary header before it, so the magic check
  // refuses it. The stack address below fails earlier, on the range check.
  void* permanent = Hunk_Alloc(256);
  Q7_EXPECT_COM_ERROR(Hunk_FreeTempMemory(permanent), ERR_FATAL, "bad magic with pointer");
  int onStack = 0;
  // The text before and after the printed address is matched in two calls, since the address
  // changes from run to run.
  Q7_EXPECT_COM_ERROR(Hunk_FreeTempMemory(&onStack), ERR_FATAL,
                      "\x1fHunk_FreeTempMemory: pointer (");
  Q7_EXPECT_COM_ERROR(Hunk_FreeTempMemory(&onStack), ERR_FATAL, "is not a hunk-allocated pointer");
}

TEST_F(HunkTest, HighEndPermanentAndTemporary) {
  // Zero bytes: just below the high permanent memory, rounded to 32.
  EXPECT_EQ(Hunk_Alloc(0), top_);
  uint8_t* p = static_cast<uint8_t*>(Hunk_Alloc(100));
  // High allocations grow downwards, and 100 bytes take 128 because the mark is rounded to 32.
  EXPECT_EQ(p, top_ - 128);
  EXPECT_EQ(Hunk_Alloc(0), top_ - 128);
  // High temporary memory: the mark rounded up to 16, no header.
  uint8_t* t = static_cast<uint8_t*>(Hunk_AllocateTempMemoryHigh(1000));
  // 128 + 1000 = 1128 rounds up to 1136; 8 more make 1144, which rounds up to 1152.
  EXPECT_EQ(t, top_ - 1136);
  EXPECT_EQ(Hunk_AllocateTempMemoryHigh(8), top_ - 1152);
  // A permanent allocation discards it.
  EXPECT_EQ(Hunk_Alloc(0), top_ - 128);
  EXPECT_EQ(Hunk_AllocateTempMemoryHigh(1000), t);
  Hunk_ClearTempMemoryHigh();
  EXPECT_EQ(Hunk_AllocateTempMemoryHigh(1000), t);
}

TEST_F(HunkTest, LowPermanentDiscardsLowTemporaryAndIsZeroed) {
  uint8_t* t = static_cast<uint8_t*>(Hunk_AllocateTempMemory(8000));
  // Dirty bytes are left where the permanent block will lie, so the zero check fails if the memory
  // is not cleared.
  std::memset(t, 0xAB, 8000);
  uint8_t* p = static_cast<uint8_t*>(Hunk_AllocLow(8000));
  EXPECT_EQ(p, base_);
  for (int i = 0; i < 8000; i++) {
    ASSERT_EQ(p[i], 0) << i;
  }
  // Temporary memory now starts after the permanent block.
  EXPECT_EQ(Hunk_AllocateTempMemory(16), base_ + 8000 + 32);
  // 8000 is a multiple of 64, so the first block starts right there and replaces the temporary
  // one. It ends at 8001, and the next multiple of 64 is 8064.
  EXPECT_EQ(Hunk_AllocLowAlign(1, 64), base_ + 8000);
  EXPECT_EQ(Hunk_AllocLowAlign(1, 64), base_ + 8064);
}

TEST_F(HunkTest, HighPermanentIsZeroedAfterTemporaryUse) {
  uint8_t* t = static_cast<uint8_t*>(Hunk_AllocateTempMemoryHigh(10000));
  std::memset(t, 0xCD, 10000);
  // 10000 rounds up to 10016, so the block covers the whole dirty range and starts 16 bytes below
  // it.
  uint8_t* p = static_cast<uint8_t*>(Hunk_Alloc(10000));
  for (int i = 0; i < 10000; i++) {
    ASSERT_EQ(p[i], 0) << i;
  }
}

TEST_F(HunkTest, ClearLowToMark) {
  Hunk_AllocLow(1000);
  Hunk_AllocateTempMemory(1000);
  // Mark 0 releases the permanent and the temporary low memory together. The low mark is then 0,
  // so a later request for 4096 would raise it and is refused.
  Hunk_ClearLowToMark(0);
  EXPECT_EQ(Hunk_AllocLowAlign(0, 1), base_);
  Q7_EXPECT_COM_ERROR(Hunk_ClearLowToMark(4096), ERR_FATAL, "above the low mark");
}

TEST_F(HunkTest, BothEndsMayMeetExactly) {
  // Alignment 1 keeps rounding out of the sum, so the two halves use exactly 16 MB. The writes on
  // both sides of the border show that they do not overlap.
  uint8_t* low = static_cast<uint8_t*>(Hunk_AllocLowAlign(8 * kMiB, 1));
  uint8_t* high = static_cast<uint8_t*>(Hunk_AllocAlign(8 * kMiB, 1));
  EXPECT_EQ(low + 8 * kMiB, high);
  low[8 * kMiB - 1] = 1;
  high[0] = 2;
  EXPECT_EQ(low[8 * kMiB - 1], 1);
}

using HunkDeathTest = HunkTest;

TEST_F(HunkDeathTest, EndsCrossingIsFatal) {
  // EXPECT_EXIT runs its statement in a child process, so the allocations made there do not reach
  // the parent and every block below starts from an empty hunk.
  EXPECT_EXIT(
      {
        Hunk_AllocLow(8 * kMiB);
        Hunk_Alloc(8 * kMiB + 1);
      },
      ::testing::ExitedWithCode(255),
      "Hunk_AllocAlign failed on 8388609 bytes \\(total 16 MB, low 8 MB, high 8 MB\\)");
  EXPECT_EXIT(
      {
        Hunk_Alloc(8 * kMiB);
        Hunk_AllocLow(8 * kMiB + 1);
      },
      ::testing::ExitedWithCode(255),
      "Hunk_AllocLowAlign failed on 8388609 bytes \\(total 16 MB, low 8 MB, high 8 MB\\)");
  // The 32-byte header counts towards the request: 8388608 + 32 = 8388640, which is 32 bytes more
  // than the free half.
  EXPECT_EXIT(
      {
        Hunk_Alloc(8 * kMiB);
        Hunk_AllocateTempMemory(8 * kMiB);
      },
      ::testing::ExitedWithCode(255),
      "Hunk_AllocateTempMemory: failed on 8388640 bytes \\(total 16 MB, low 8 MB, high 8 MB\\), "
      "needs 32 more hunk bytes");
  EXPECT_EXIT(
      {
        Hunk_AllocLow(10 * kMiB);
        Hunk_AllocateTempMemoryHigh(7 * kMiB);
      },
      ::testing::ExitedWithCode(255),
      "Hunk_AllocateTempMemoryHigh: failed on 7340032 bytes \\(total 16 MB, low 10 MB, high 7 MB\\)");
  // A size beyond the hunk fails the same way instead of wrapping.
  EXPECT_EXIT(Hunk_AllocLow(SIZE_MAX), ::testing::ExitedWithCode(255), "Hunk_AllocLowAlign failed");
  // Rounding this size up to 32 would wrap to 0 in 64 bits and look like an empty request, so it
  // must be refused before that.
  EXPECT_EXIT(Hunk_Alloc(SIZE_MAX - 8), ::testing::ExitedWithCode(255), "Hunk_AllocAlign failed");
}

using HunkUserTest = MainThreadTest;

TEST_F(HunkUserTest, FixedHunkServesItsWholeSizeThenFails) {
  HunkUser* hunk = Hunk_UserCreate(4096, "fixedHunk", true, 7);
  auto* block = reinterpret_cast<uint8_t*>(hunk);
  EXPECT_EQ(hunk->cursor, block + 64);
  // A fixed hunk adds its 64-byte header on top of the requested size, so all 4096 bytes can be
  // used. The growing hunk in the next test counts the header within its size.
  EXPECT_EQ(hunk->end, block + 4096 + 64);
  uint8_t* p = static_cast<uint8_t*>(Hunk_UserAlloc(hunk, 4096, 1));
  EXPECT_EQ(p, block + 64);
  std::memset(p, 1, 4096);
  Q7_EXPECT_COM_ERROR(Hunk_UserAlloc(hunk, 1, 1), ERR_FATAL,
                      "Hunk_UserAlloc: out of memory for 'fixedHunk'");
  Hunk_UserDestroy(hunk);
}

TEST_F(HunkUserTest, GrowingHunkChainsBlocksAndResets) {
  HunkUser* hunk = Hunk_UserCreate(8192, "Sys_ListFiles", false, 3);
  auto* first = reinterpret_cast<uint8_t*>(hunk);
  EXPECT_EQ(hunk->end, first + 8192);
  uint8_t* a = static_cast<uint8_t*>(Hunk_UserAlloc(hunk, 100, 16));
  EXPECT_EQ(a, first + 64);
  std::memset(a, 0xEE, 100);
  uint8_t* b = static_cast<uint8_t*>(Hunk_UserAlloc(hunk, 5000, 16));
  // The first allocation ends at 64 + 100 = 164, and the next multiple of 16 is 176.
  EXPECT_EQ(b, first + 176);
  std::memset(b, 0xEE, 5000);
  // 176 + 5000 + 5000 passes the end: a second block of the same size.
  uint8_t* c = static_cast<uint8_t*>(Hunk_UserAlloc(hunk, 5000, 16));
  ASSERT_NE(hunk->current, hunk);
  EXPECT_EQ(hunk->next, hunk->current);
  EXPECT_EQ(c, reinterpret_cast<uint8_t*>(hunk->current) + 64);
  EXPECT_EQ(hunk->current->blockSize, 8192u);
  std::memset(c, 0xEE, 5000);
  uint8_t* d = static_cast<uint8_t*>(Hunk_UserAlloc(hunk, 100, 16));
  // 5000 rounds up to 5008; the new block is now the current one and serves the small request too.
  EXPECT_EQ(d, c + 5008);

  Hunk_UserReset(hunk);
  EXPECT_EQ(hunk->current, hunk);
  EXPECT_EQ(hunk->next, nullptr);
  EXPECT_EQ(hunk->cursor, first + 64);
  // The range spans the first allocation and much of the second, both filled with 0xEE, so the
  // reset must clear used memory and not just move the cursor.
  for (int i = 64; i < 4096; i++) {
    ASSERT_EQ(first[i], 0) << i;
  }
  EXPECT_EQ(Hunk_UserAlloc(hunk, 100, 16), a);
  Hunk_UserDestroy(hunk);
}

TEST_F(HunkUserTest, StringsCursorAndOversizedRequests) {
  HunkUser* hunk = Hunk_UserCreate(65536, "scrVarPub.programHunkUser", true, 7);
  uint8_t* saved = hunk->cursor;
  char* s = Hunk_UserCopyString(hunk, "hello");
  EXPECT_STREQ(s, "hello");
  EXPECT_EQ(reinterpret_cast<uint8_t*>(s), saved);
  // Five letters and the terminating zero, with no padding: strings are packed at alignment 1.
  EXPECT_EQ(hunk->cursor, saved + 6);
  Hunk_UserSetCursor(hunk, saved);
  EXPECT_EQ(Hunk_UserCopyString(hunk, "again"), s);
  // The address 64 bytes below the first usable byte is the hunk's own header, where a cursor
  // would let allocations overwrite it.
  Q7_EXPECT_COM_ERROR(Hunk_UserSetCursor(hunk, saved - 64), ERR_FATAL, "outside");
  Hunk_UserDestroy(hunk);

  HunkUser* growing = Hunk_UserCreate(4096, "growing", false, 3);
  // 5000 bytes would not fit in a fresh 4096-byte block either, so growing cannot help; the check
  // of next shows that no useless block was chained before the error.
  Q7_EXPECT_COM_ERROR(Hunk_UserAlloc(growing, 5000, 1), ERR_FATAL,
                      "Hunk_UserAlloc: out of memory for 'growing'");
  EXPECT_EQ(growing->next, nullptr);
  Hunk_UserDestroy(growing);
}

}  // namespace
