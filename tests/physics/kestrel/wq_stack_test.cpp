/*
 * Exercises a stack allocator that hands out blocks from one fixed buffer and turns to the
 * allocation hook when a request does not fit. The tests follow used, entryCount and the hook
 * counters through allocations and their releases, which run in reverse order.
 */
#include "physics/kestrel/wq_stack.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "kestrel_test.h"

namespace {

class WqStackTest : public KestrelTest {};

const char* const kOverflow =
    "The Kestrel stack capacity of 64 bytes exceeded. Contact the physics maintainers\n";

TEST_F(WqStackTest, AnOverflowWarnsPrintsOnceAndComesFromTheHook) {
  wqStackAllocator stack;
  wqStack_Init(&stack, 64, 4);
  void* a = wqStack_Alloc(&stack, 48);
  EXPECT_EQ(a, stack.memory);
  EXPECT_TRUE(hooks().warnings.empty());

  int allocs = hooks().allocs;
  // After 48 of 64 bytes only 16 are left, so 32 more go to the hook and used stays at 48. This
  // must be the first overflow of the process, since later ones stay silent.
  void* b = wqStack_Alloc(&stack, 32);
  ASSERT_EQ(hooks().warnings.size(), 1u);
  EXPECT_EQ(hooks().warnings[0], kOverflow);
  ASSERT_EQ(hooks().prints.size(), 1u);
  EXPECT_EQ(hooks().prints[0], kOverflow);
  EXPECT_EQ(hooks().allocs, allocs + 1);
  EXPECT_EQ(hooks().sizes.back(), 32);
  EXPECT_EQ(hooks().live.count(b), 1u);
  EXPECT_EQ(stack.used, 48);

  wqStack_Free(&stack, b);
  EXPECT_EQ(hooks().live.count(b), 0u) << "the overflow block went back to the free hook";
  wqStack_Free(&stack, a);
  EXPECT_EQ(stack.used, 0);
  EXPECT_EQ(stack.entryCount, 0);

  // The second overflow of the process shows and prints nothing.
  void* c = wqStack_Alloc(&stack, 100);
  EXPECT_EQ(hooks().warnings.size(), 1u);
  EXPECT_EQ(hooks().prints.size(), 1u);
  wqStack_Free(&stack, c);
  wqStack_Destroy(&stack);
}

TEST_F(WqStackTest, RequestsAreRoundedTo16AndReleasedInReverse) {
  wqStackAllocator stack;
  wqStack_Init(&stack, 256, 2);
  void* p[5];
  uint32_t sizes[5] = {1, 17, 16, 33, 100};
  // Running sums of the rounded sizes 16, 32, 16, 48 and 112; the last sum, 224, still fits in
  // 256, so no warning is due.
  int32_t usedAfter[5] = {16, 48, 64, 112, 224};
  for (int i = 0; i < 5; i++) {
    p[i] = wqStack_Alloc(&stack, sizes[i]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p[i]) % 16, 0u);
    EXPECT_EQ(stack.used, usedAfter[i]) << i;
  }
  // From 2 entries, the third request grows the array to 4 and the fifth to 8.
  EXPECT_EQ(stack.entryCapacity, 8) << "the entry array doubles when full";
  for (int i = 4; i >= 0; i--) {
    wqStack_Free(&stack, p[i]);
    EXPECT_EQ(stack.used, i ? usedAfter[i - 1] : 0);
  }
  EXPECT_TRUE(hooks().warnings.empty());
  wqStack_Destroy(&stack);
}

TEST_F(WqStackTest, NothingAndNullAreNoOps) {
  wqStackAllocator stack;
  wqStack_Init(&stack, 64, 1);
  // A size of 0 pushes no entry, so it needs no release.
  EXPECT_EQ(wqStack_Alloc(&stack, 0), nullptr);
  EXPECT_EQ(stack.entryCount, 0);
  wqStack_Free(&stack, nullptr);
  // A release with nothing on the stack must not reach below the entry array.
  wqStack_Free(&stack, stack.memory);
  EXPECT_EQ(stack.entryCount, 0);
  EXPECT_EQ(stack.used, 0);
  wqStack_Destroy(&stack);
}

}  // namespace
