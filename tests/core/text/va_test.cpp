/*
 * Checks that va hands out a small ring of buffers for each thread, so a result is overwritten
 * once the ring comes round. The later cases cover the length limit and where a thread's buffers
 * live.
 */
#include "core/text/va.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "core/platform/sys_thread.h"
#include "support/expect_error.h"

namespace {

TEST(Va, FormatsAndRotatesOverFourBuffers) {
  char* first = va("%d-%s", 7, "x");
  EXPECT_STREQ(first, "7-x");
  std::set<char*> seen{first};
  // With the call above this makes VA_BUFFER_COUNT calls, one for each buffer, so the next one
  // lands on the first again.
  for (int i = 1; i < VA_BUFFER_COUNT; i++) {
    seen.insert(va("%d", i));
  }
  EXPECT_EQ(seen.size(), size_t(VA_BUFFER_COUNT));
  EXPECT_STREQ(first, "7-x");  // valid until the fourth following call
  EXPECT_EQ(va("again"), first);
}

TEST(Va, LongestTextAndOverrun) {
  ComErrorJumpPoint jumpPoint;
  // The terminator needs one byte: VA_BUFFER_SIZE - 1 characters fit, and one more raises
  // ERR_DROP.
  std::string fits(VA_BUFFER_SIZE - 1, 'a');
  EXPECT_EQ(strlen(va("%s", fits.c_str())), fits.size());
  std::string tooLong(VA_BUFFER_SIZE, 'a');
  Q7_EXPECT_COM_ERROR(va("%s", tooLong.c_str()), ERR_DROP,
                      "Attempted to overrun string in call to va()");
}

TEST(Va, ThreadsHaveTheirOwnBuffers) {
  char* mine = va("main");
  char* theirs = nullptr;
  std::thread other([&] { theirs = va("other"); });
  other.join();
  // Only the addresses are compared; the other thread has ended, so its text is not read.
  EXPECT_NE(mine, theirs);
  EXPECT_STREQ(mine, "main");
}

TEST(Va, UsesTheBlockInTheThreadValue) {
  // Static, so the text can still be read after the thread has ended.
  alignas(16) static char block[THREAD_VA_STORAGE_SIZE];
  char* result = nullptr;
  std::thread other([&] {
    // Set before this thread's first va call, which then takes its buffers from the block.
    Sys_SetThreadValue(THREAD_VALUE_VA, reinterpret_cast<uint64_t>(block));
    result = va("in block");
  });
  other.join();
  EXPECT_GE(result, block);
  EXPECT_LT(result, block + sizeof(block));
  EXPECT_STREQ(result, "in block");
}

}  // namespace
