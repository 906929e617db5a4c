// Memory the engine reserves and commits itself, as the zones and hunks use it: heap objects whose
// only pointers lie in committed pages are held, not leaks, for the leak checker as for the
// engine (the zones hold the device objects their records made that way).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/vmem.h"

#if defined(__SANITIZE_ADDRESS__)
#define Q7_TEST_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q7_TEST_LEAK_CHECKER 1
#endif
#endif
#ifdef Q7_TEST_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#ifdef Q7_TEST_LEAK_CHECKER
constexpr uint64_t kReserved = 1u << 20;
constexpr uint64_t kCommitted = 1u << 16;
constexpr int kObjects = 16;

// The objects' pointers go only to the pages: this frame is gone when the check runs.
__attribute__((noinline)) void StoreObjects(void** slots) {
  for (int i = 0; i < kObjects; i++) slots[i] = std::malloc(64);
}
#endif

TEST(PlatVirtualMemoryTest, HeapObjectsHeldOnlyByCommittedPagesAreNoLeaks) {
#ifndef Q7_TEST_LEAK_CHECKER
  GTEST_SKIP() << "this build has no leak checker";
#else
  void* region = Plat_VirtualReserve(kReserved);
  ASSERT_NE(region, nullptr);
  ASSERT_TRUE(Plat_VirtualCommit(region, kCommitted));
  // Past the first page, where nothing of the reservation's own start may point.
  void** slots = reinterpret_cast<void**>(static_cast<uint8_t*>(region) + kCommitted / 2);
  StoreObjects(slots);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  for (int i = 0; i < kObjects; i++) std::free(slots[i]);
  // Released and reserved again, the range is checked as before.
  Plat_VirtualRelease(region, kReserved);
  region = Plat_VirtualReserve(kReserved);
  ASSERT_NE(region, nullptr);
  Plat_VirtualRelease(region, kReserved);
#endif
}

}  // namespace
