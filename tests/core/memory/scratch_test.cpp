/*
 * Exercises a scratch region that is consumed from both ends: the main thread takes buffers upward
 * from the low end, other threads downward from the high end. The fixture initialises the region
 * before each test and resets it afterwards. Buffers are opened with Scratch_Begin, reached
 * through Scratch_GetBuffer and given back in reverse order by Scratch_End, or all at once by
 * setting an earlier mark. Tests of the high end run their body on helper threads and join them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "memory_test_thread.h"

namespace {

class ScratchTest : public MainThreadTest {
 protected:
  void SetUp() override {
    // The base class goes first, so that the main thread is set up and the error jump point stands
    // before scratch code runs; TearDown undoes the two in the opposite order.
    MainThreadTest::SetUp();
    Scratch_Init();
  }
  void TearDown() override {
    Scratch_Reset();
    MainThreadTest::TearDown();
  }
};

// Runs fn on a thread that is not the main thread and waits for it.
template <typename Fn>
void OnOtherThread(Fn fn) {
  std::thread t(fn);
  // Joining here keeps the caller's locals, which a lambda may hold by reference, alive while fn
  // uses them.
  t.join();
}

TEST_F(ScratchTest, MainThreadTakesFromTheLowEndIn128ByteSteps) {
  // After a reset the first 128 bytes of each end are taken.
  EXPECT_EQ(Scratch_GetMark(), 128u);
  ScratchBuffer a, b;
  Scratch_Begin(&a, 100);
  EXPECT_EQ(a.cursor, 128u);
  EXPECT_EQ(a.size, 128u);
  // 129 is one byte past a step and costs two of them: b spans 256 to 512, which is the mark read
  // below.
  Scratch_Begin(&b, 129);
  EXPECT_EQ(b.cursor, 256u);
  EXPECT_EQ(b.size, 256u);
  auto* pa = static_cast<uint8_t*>(Scratch_GetBuffer(&a));
  auto* pb = static_cast<uint8_t*>(Scratch_GetBuffer(&b));
  EXPECT_EQ(pb, pa + 128);
  std::memset(pa, 1, 128);
  std::memset(pb, 2, 256);
  EXPECT_EQ(Scratch_GetMark(), 512u);
  Scratch_End(&b);
  EXPECT_EQ(b.size, 0u);
  // Ending a buffer that holds nothing changes nothing.
  Scratch_End(&b);
  EXPECT_EQ(Scratch_GetMark(), 256u);
  Scratch_End(&a);
  EXPECT_EQ(Scratch_GetMark(), 128u);
}

TEST_F(ScratchTest, OtherThreadsTakeFromTheHighEnd) {
  ScratchBuffer mainBuffer;
  Scratch_Begin(&mainBuffer, 1);
  auto* low = static_cast<uint8_t*>(Scratch_GetBuffer(&mainBuffer));
  uint8_t* region = low - 128;  // the base: the main buffer is the first after the reset's 128
  uint64_t markThere = 0;
  uint8_t* highBuffer = nullptr;
  uint64_t stored = 0;
  uint64_t size = 0;
  uint64_t markAfter = 0;
  OnOtherThread([&] {
    markThere = Scratch_GetMark();
    ScratchBuffer b;
    Scratch_Begin(&b, 200);
    stored = b.cursor;
    size = b.size;
    highBuffer = static_cast<uint8_t*>(Scratch_GetBuffer(&b));
    std::memset(highBuffer, 3, 256);
    Scratch_End(&b);
    markAfter = Scratch_GetMark();
  });
  EXPECT_EQ(markThere, SCRATCH_SIZE - 128);
  // A high buffer's cursor is the upper edge of its span, whereas a low buffer's cursor is its own
  // offset.
  EXPECT_EQ(stored, SCRATCH_SIZE - 128);
  EXPECT_EQ(size, 256u);
  // The address is the lower end of the span taken downward.
  EXPECT_EQ(highBuffer, region + SCRATCH_SIZE - 128 - 256);
  EXPECT_EQ(markAfter, SCRATCH_SIZE - 128);
  EXPECT_EQ(Scratch_GetMark(), 256u);
  Scratch_End(&mainBuffer);
}

TEST_F(ScratchTest, MarksRollBackEachSide) {
  const uint64_t mark = Scratch_GetMark();
  ScratchBuffer a, b;
  Scratch_Begin(&a, 1000);
  Scratch_Begin(&b, 1000);
  // 1000 rounds up to 1024, so the mark stands at 128 + 2 * 1024 = 2176 here and drops to 128
  // without a Scratch_End.
  Scratch_SetMark(mark);
  EXPECT_EQ(Scratch_GetMark(), mark);
  OnOtherThread([] {
    const uint64_t highMark = Scratch_GetMark();
    ScratchBuffer c, d;
    Scratch_Begin(&c, 500);
    Scratch_Begin(&d, 500);
    // An error unwound past both ends: the saved mark gives everything back.
    Scratch_SetMark(highMark);
    EXPECT_EQ(Scratch_GetMark(), highMark);
  });
  // The high end is free again for another thread.
  OnOtherThread([] {
    ScratchBuffer e;
    Scratch_Begin(&e, 128);
    EXPECT_EQ(e.cursor, SCRATCH_SIZE - 128);
    Scratch_End(&e);
  });
}

TEST_F(ScratchTest, OtherThreadsNeverShareTheHighEnd) {
  std::atomic<bool> corrupted{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([t, &corrupted] {
      for (int i = 0; i < 300; i++) {
        ScratchBuffer outer, inner;
        Scratch_Begin(&outer, 1000 + t * 128);
        auto* po = static_cast<uint8_t*>(Scratch_GetBuffer(&outer));
        std::memset(po, t + 1, outer.size);
        Scratch_Begin(&inner, 300);
        auto* pi = static_cast<uint8_t*>(Scratch_GetBuffer(&inner));
        // Each thread fills with its own values, 1 to 4 for outer and 101 to 104 for inner, so
        // that bytes written by another thread show up.
        std::memset(pi, t + 101, inner.size);
        std::this_thread::yield();
        for (uint64_t k = 0; k < inner.size; k++) {
          corrupted = corrupted || pi[k] != t + 101;
        }
        Scratch_End(&inner);
        for (uint64_t k = 0; k < outer.size; k++) {
          corrupted = corrupted || po[k] != t + 1;
        }
        Scratch_End(&outer);
      }
    });
  }
  // Meanwhile the main thread keeps using its own end.
  for (int i = 0; i < 300; i++) {
    ScratchBuffer m;
    Scratch_Begin(&m, 4096);
    std::memset(Scratch_GetBuffer(&m), 0x77, 4096);
    Scratch_End(&m);
  }
  for (auto& th : threads) {
    th.join();
  }
  EXPECT_FALSE(corrupted);
  OnOtherThread([] { EXPECT_EQ(Scratch_GetMark(), SCRATCH_SIZE - 128); });
}

TEST_F(ScratchTest, DecommitKeepsLiveBuffers) {
  ScratchBuffer keep, drop;
  Scratch_Begin(&keep, 10000);
  std::memset(Scratch_GetBuffer(&keep), 0x42, 10000);
  // keep's span ends at offset 128 + 10112 = 10240, so with 4 KiB pages the range that drop leaves
  // starts inside a page holding keep's last bytes, and that page must stay committed.
  Scratch_Begin(&drop, 100000);
  std::memset(Scratch_GetBuffer(&drop), 0x43, 100000);
  Scratch_End(&drop);
  Scratch_DecommitUnused();
  auto* p = static_cast<uint8_t*>(Scratch_GetBuffer(&keep));
  for (int i = 0; i < 10000; i++) {
    ASSERT_EQ(p[i], 0x42) << i;
  }
  // The freed pages come back when taken again.
  Scratch_Begin(&drop, 100000);
  std::memset(Scratch_GetBuffer(&drop), 0x44, 100000);
  Scratch_End(&drop);
  Scratch_End(&keep);
}

using ScratchDeathTest = ScratchTest;

TEST_F(ScratchDeathTest, EndsCrossingIsFatal) {
  // With 128 bytes taken at each end, a fills the rest exactly and b's single byte has no room.
  // The statement runs in a child process, so this process's scratch state is untouched.
  EXPECT_EXIT(
      {
        ScratchBuffer a;
        Scratch_Begin(&a, SCRATCH_SIZE - 256);
        ScratchBuffer b;
        Scratch_Begin(&b, 1);
      },
      ::testing::ExitedWithCode(255), "Scratch_AllocLow: out of scratch memory");
}

}  // namespace
