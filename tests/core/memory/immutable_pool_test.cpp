/*
 * Drives the immutable object pool through its public calls: Intern copies bytes in and returns a
 * 16-bit index, GetData maps an index back to the bytes, and AddRef and Release move the reference
 * count through a pointer to the caller's index. Release clears that index when the last reference
 * goes, so the tests read 0 as "entry freed" and an unchanged index as "still shared". The pool is
 * process-wide state, so a test hands back the references it took. The two exhaustion and size
 * tests end the process on purpose and run their calls in a child process.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/immutable_pool.h"
#include "memory_test_thread.h"
#include "support/expect_error.h"

namespace {

std::string Bytes(int n, char c) { return std::string(static_cast<size_t>(n), c); }

using ImmutablePool = MainThreadTest;
using ImmutablePoolDeathTest = MainThreadTest;

// Interning the same 100 bytes twice gives one index with two references, so it takes two releases
// to free it. The index 0 means "no object".
TEST_F(ImmutablePool, EqualContentsShareOneEntry) {
  const std::string a = Bytes(100, 'a');
  uint16_t first = ImmutablePool_Intern(a.data(), 100);
  uint16_t second = ImmutablePool_Intern(a.data(), 100);
  ASSERT_NE(first, 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::memcmp(ImmutablePool_GetData(first), a.data(), 100), 0);
  // Same length, other bytes: another entry.
  uint16_t other = ImmutablePool_Intern(Bytes(100, 'b').data(), 100);
  EXPECT_NE(other, first);

  ImmutablePool_Release(&first);
  EXPECT_EQ(first, second) << "the first release leaves one reference and the index";
  ImmutablePool_Release(&second);
  EXPECT_EQ(second, 0);
  ImmutablePool_Release(&other);
  EXPECT_EQ(other, 0);
}

// Copying the index alone does not count as a reference. AddRef on the copy makes it one, so the
// release through a leaves a non-zero and the data readable through b.
TEST_F(ImmutablePool, AddRefKeepsTheEntry) {
  uint16_t a = ImmutablePool_Intern("shared", 6);
  uint16_t b = a;
  ImmutablePool_AddRef(&b);
  ImmutablePool_Release(&a);
  EXPECT_NE(a, 0);
  EXPECT_EQ(std::memcmp(ImmutablePool_GetData(b), "shared", 6), 0);
  ImmutablePool_Release(&b);
  EXPECT_EQ(b, 0);
}

// Length 0 yields index 0 without an entry, whatever the pointer, and index 0 passes through
// GetData, AddRef and Release without an error.
TEST_F(ImmutablePool, EmptyAndNone) {
  EXPECT_EQ(ImmutablePool_Intern("x", 0), 0);
  EXPECT_EQ(ImmutablePool_GetData(0), nullptr);
  uint16_t none = 0;
  ImmutablePool_AddRef(&none);
  ImmutablePool_Release(&none);
  EXPECT_EQ(none, 0);
}

// An entry's units are its own: the next index is at least its class's units further on.
TEST_F(ImmutablePool, SizeClassesByUnits) {
  struct Case {
    int length;
    int units;
  };
  // (n + 47) / 32 units, then the smallest class that holds them.
  const Case cases[] = {{1, 1}, {16, 1}, {17, 2}, {48, 2}, {49, 3}, {80, 3}, {81, 4},
                        {113, 6}, {2000, 68}, {2160, 68}};
  // Worked through for 113 bytes: (113 + 47) / 32 = 5 units, and the smallest class that holds
  // five has 6. The lengths come in pairs around a step: 48 gives 95 / 32 = 2, 49 gives 96 / 32 =
  // 3.
  for (const Case& c : cases) {
    uint16_t a = ImmutablePool_Intern(Bytes(c.length, 'p').data(), c.length);
    uint16_t b = ImmutablePool_Intern(Bytes(c.length, 'q').data(), c.length);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    // The distance is taken as an absolute value because b may come from a freed entry below a.
    EXPECT_GE(std::abs(b - a), c.units) << c.length;
    // A freed entry serves the next object of its class, here the same size.
    uint16_t again = a;
    // Release sets a to 0, so the old index has to be kept in again beforehand. b stays
    // referenced, which leaves a's entry as the one just freed.
    ImmutablePool_Release(&a);
    uint16_t reused = ImmutablePool_Intern(Bytes(c.length, 'r').data(), c.length);
    EXPECT_EQ(reused, again) << c.length;
    ImmutablePool_Release(&reused);
    ImmutablePool_Release(&b);
  }
}

TEST_F(ImmutablePool, FreedClassThreeUnitsServeTheNextClassThreeObject) {
  // 60 bytes need 107 / 32 = 3 units and 75 bytes need 122 / 32 = 3, so both fall in the same
  // class and the second object takes over the first one's index.
  uint16_t a = ImmutablePool_Intern(Bytes(60, 'x').data(), 60);
  const uint16_t old = a;
  ImmutablePool_Release(&a);
  // 75 bytes is another size in the same class.
  uint16_t b = ImmutablePool_Intern(Bytes(75, 'y').data(), 75);
  EXPECT_EQ(b, old);
  EXPECT_EQ(std::memcmp(ImmutablePool_GetData(b), Bytes(75, 'y').data(), 75), 0);
  ImmutablePool_Release(&b);
}

TEST_F(ImmutablePool, ConcurrentInternsShareAndCount) {
  const std::string text = Bytes(40, 'c');
  std::vector<uint16_t> got(8 * 200);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    // Thread t writes only the slots t * 200 to t * 200 + 199, so the vector needs no lock; the
    // pool is the one thing the threads share.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; i++) {
        got[t * 200 + i] = ImmutablePool_Intern(text.data(), 40);
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  for (uint16_t g : got) {
    EXPECT_EQ(g, got[0]);
  }
  // 1600 interns made 1600 references. The loop gives back 1599 of them, and the index must
  // survive each release because the last slot still holds one; the release after the loop is the
  // one that clears it.
  for (size_t i = 0; i + 1 < got.size(); i++) {
    ImmutablePool_Release(&got[i]);
    EXPECT_EQ(got[i], got.back());
  }
  ImmutablePool_Release(&got.back());
  EXPECT_EQ(got.back(), 0);
}

TEST_F(ImmutablePool, ReleasingAFreedEntryIsAnError) {
  uint16_t a = ImmutablePool_Intern("twice", 5);
  // The copy keeps the index that Release clears in a, which makes a second release of the same
  // entry possible.
  uint16_t stale = a;
  ImmutablePool_Release(&a);
  Q7_EXPECT_COM_ERROR(ImmutablePool_Release(&stale), ERR_FATAL, "released too often");
  // The pool has 8192 units, so valid indices end at 8191 and 8192 is the first one out of range.
  uint16_t wild = 8192;
  Q7_EXPECT_COM_ERROR(ImmutablePool_AddRef(&wild), ERR_FATAL, "bad immutable object index");
}

TEST_F(ImmutablePoolDeathTest, TooBigIsFatal) {
  // The largest int must not wrap into a small class (nor be hashed over the buffer).
  const struct {
    int length;
    const char* text;
  } cases[] = {
      {2161, "Immutable object is too big: 2161 bytes \\(2160 allowed\\)"},
      {INT_MAX, "Immutable object is too big: 2147483647 bytes \\(2160 allowed\\)"},
  };
  // The buffer really holds 2161 bytes, but for INT_MAX it is far too short, so the length must be
  // refused before a byte is read. The parentheses in the expected texts are escaped because they
  // are matched as regular expressions.
  const std::string big = Bytes(2161, 'z');
  for (const auto& c : cases) {
    EXPECT_EXIT(ImmutablePool_Intern(big.data(), c.length), ::testing::ExitedWithCode(255), c.text)
        << c.length;
  }
}

TEST_F(ImmutablePoolDeathTest, RunningOutOfUnitsIsFatal) {
  EXPECT_EXIT(
      {
        // Distinct 2160-byte objects, 68 units each, until the 8192 units run out.
        for (int i = 0; i < 200; i++) {
          std::string s = Bytes(2160, 'u');
          // Writing the counter into the first bytes makes the contents differ. Without it the
          // objects would share one entry and the pool would never fill.
          std::memcpy(s.data(), &i, sizeof(i));
          ImmutablePool_Intern(s.data(), 2160);
        }
      },
      ::testing::ExitedWithCode(255), "Out of immutable memory pool");
}

}  // namespace
