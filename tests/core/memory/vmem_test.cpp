/*
 * Checks memory stacks carved from one address-space reservation: three regions with two stacks
 * each, on which named scopes are opened and filled by moving a cursor. In the general and small
 * regions pages are committed as the cursor reaches them; the large region hands out addresses
 * alone. The usual order is VMem_BeginScope, allocations, VMem_EndScope, which records the stack's
 * used size, and later VMem_EndScopeByName, which gives the pages back and either pops the scope
 * or leaves a hole for its name. The fixture builds a small layout for each test, so expected
 * addresses are plain offsets from base_.
 */
#include "core/memory/vmem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "memory_test_thread.h"
#include "support/expect_error.h"

namespace {

// The commit granularity, 65536 bytes. The page numbers in scopes count steps of this size from
// the reservation's base.
constexpr uint64_t kStep = 0x10000;
// A small layout with the real one's shape: six stacks one after another.
constexpr uint64_t kGeneral = 16 * kStep;
constexpr uint64_t kSmall = 4 * kStep;
constexpr uint64_t kLarge = 8 * kStep;
// In steps, the general stacks begin at 0 and 16, the small ones at 32 and 36 and the large ones
// at 40 and 48.
constexpr VMemLayout kLayout = {kGeneral, kSmall, kLarge, kStep};

class VMemTest : public MainThreadTest {
 protected:
  void SetUp() override {
    MainThreadTest::SetUp();
    VMem_InitLayout(kLayout);
    // Read again for each test, because TearDown shuts the reservation down and the next one may
    // lie elsewhere.
    base_ = VMem_GetReservationBase();
  }
  void TearDown() override {
    VMem_Shutdown();
    MainThreadTest::TearDown();
  }
  static const VMemStack& Stack(int region, int stack) {
    return VMem_GetRegion(region)->stacks[stack];
  }
  // Needs at least one scope on the stack, or the index falls outside the array. The result refers
  // to the live record, so later calls change it, and it is the highest scope, which is not the
  // one being filled when a hole is in use.
  static const VMemScope& Top(int region, int stack) {
    const VMemStack& s = Stack(region, stack);
    return s.scopes[s.scopeCount - 1];
  }
  uint8_t* base_ = nullptr;
};

TEST_F(VMemTest, StacksLieOneAfterAnotherAndStartEmpty) {
  struct Case {
    int region;
    int stack;
    uint64_t offset;
    uint64_t capacity;
    int commitKind;
  };
  const Case cases[] = {
      {VMEM_REGION_GENERAL, 0, 0, kGeneral, 0},
      {VMEM_REGION_GENERAL, 1, kGeneral, kGeneral, 0},
      {VMEM_REGION_SMALL, 0, 2 * kGeneral, kSmall, 0},
      {VMEM_REGION_SMALL, 1, 2 * kGeneral + kSmall, kSmall, 0},
      {VMEM_REGION_LARGE, 0, 2 * (kGeneral + kSmall), kLarge, 2},
      {VMEM_REGION_LARGE, 1, 2 * (kGeneral + kSmall) + kLarge, kLarge, 2},
  };
  for (const Case& c : cases) {
    const VMemStack& s = Stack(c.region, c.stack);
    EXPECT_EQ(s.base, base_ + c.offset) << c.region << "/" << c.stack;
    EXPECT_EQ(s.capacity, c.capacity);
    EXPECT_EQ(s.commitKind, c.commitKind);
    EXPECT_EQ(s.scopeCount, 0u);
    EXPECT_EQ(s.used, 0u);
    EXPECT_EQ(s.currentName, nullptr);
  }
  uint64_t size = 0;
  // Both small stacks are reported as one contiguous range.
  EXPECT_EQ(VMem_GetSmallRegion(&size), base_ + 2 * kGeneral);
  EXPECT_EQ(size, 2 * kSmall);
}

TEST(VMemLayoutTest, RealLayoutMatchesTheReservationTable) {
  // general 2 GiB, small 1 MiB, large 16 GiB per stack: 0x900200000 bytes in all.
  EXPECT_EQ(VMEM_LAYOUT.generalCapacity, uint64_t{0x80000000});
  EXPECT_EQ(VMEM_LAYOUT.smallCapacity, uint64_t{0x100000});
  EXPECT_EQ(VMEM_LAYOUT.largeCapacity, uint64_t{0x400000000});
  // The staging size is not part of the total: 2 * (2 GiB + 1 MiB + 16 GiB) already gives
  // 0x900200000.
  EXPECT_EQ(VMEM_LAYOUT.stagingSize, uint64_t{0x2000000});
}

TEST_F(VMemTest, BeginScopeOpensTheSameScopeInAllThreeRegions) {
  VMem_BeginScope("$init2", 1);
  for (int r = 0; r < VMEM_REGION_COUNT; r++) {
    const VMemStack& s = Stack(r, 1);
    ASSERT_EQ(s.scopeCount, 1u);
    EXPECT_STREQ(s.currentName, "$init2");
    const VMemScope& scope = s.scopes[0];
    EXPECT_STREQ(scope.name, "$init2");
    // Opening a scope commits nothing: start, cursor and committedEnd coincide and the page range
    // stays empty until the first allocation.
    EXPECT_EQ(scope.start, s.base);
    EXPECT_EQ(scope.cursor, s.base);
    EXPECT_EQ(scope.committedEnd, s.base);
    EXPECT_EQ(scope.firstPage, VMEM_NO_PAGE);
    EXPECT_EQ(scope.lastPage, VMEM_NO_PAGE);
    EXPECT_EQ(Stack(r, 0).scopeCount, 0u);
  }
}

TEST_F(VMemTest, AllocationsStraddlingABoundaryCommitExactlyThePagesTheyTouch) {
  VMem_BeginScope("zone", 0);
  auto* a = static_cast<uint8_t*>(VMem_Alloc(60000, 16, false));
  EXPECT_EQ(a, base_);
  EXPECT_EQ(Top(VMEM_REGION_GENERAL, 0).committedEnd, base_ + kStep);
  EXPECT_EQ(Top(VMEM_REGION_GENERAL, 0).firstPage, 0u);
  EXPECT_EQ(Top(VMEM_REGION_GENERAL, 0).lastPage, 0u);

  // 60000 rounded up to 256 is 60160; the block ends at 70160, in page 1.
  auto* b = static_cast<uint8_t*>(VMem_Alloc(10000, 256, false));
  EXPECT_EQ(b, base_ + 60160);
  const VMemScope& scope = Top(VMEM_REGION_GENERAL, 0);
  EXPECT_EQ(scope.cursor, base_ + 70160);
  EXPECT_EQ(scope.committedEnd, base_ + 2 * kStep);
  EXPECT_EQ(scope.firstPage, 0u);
  EXPECT_EQ(scope.lastPage, 1u);
  memset(a, 0x11, 60000);
  memset(b, 0x22, 10000);
  EXPECT_EQ(b[9999], 0x22);
  // This byte lies past b's end at 70160 but inside page 1, so it is readable although no
  // allocation covers it.
  EXPECT_EQ(base_[2 * kStep - 1], 0) << "committed pages read as zero until written";

  // A block that fits in the committed pages commits nothing more.
  VMem_Alloc(100, 1, false);
  // The cursor moves to 70260, still below the committed end at 131072.
  EXPECT_EQ(Top(VMEM_REGION_GENERAL, 0).committedEnd, base_ + 2 * kStep);
}

TEST_F(VMemTest, MemoryPastTheCommittedEndIsNotAccessible) {
  VMem_BeginScope("zone", 0);
  auto* a = static_cast<uint8_t*>(VMem_Alloc(100, 1, false));
  // The 100 bytes committed page 0 alone; this is the first byte of page 1, which is reserved but
  // not committed, so the write faults.
  EXPECT_DEATH(a[kStep] = 1, "");
}

TEST_F(VMemTest, NextScopeStartsAtTheOldScopesCommittedEndNotItsCursor) {
  VMem_BeginScope("first", 0);
  VMem_Alloc(100, 1, false);
  VMem_EndScope("first", 0);
  // 100 bytes count as a whole step once the scope ends. The next scope then shares no page with
  // this one, so either can give its pages back without touching the other's data.
  EXPECT_EQ(Stack(VMEM_REGION_GENERAL, 0).used, kStep);
  EXPECT_EQ(Stack(VMEM_REGION_GENERAL, 0).currentName, nullptr);
  // The regions where nothing was allocated keep their used size at 0.
  EXPECT_EQ(Stack(VMEM_REGION_SMALL, 0).used, 0u);

  // An ended scope still takes allocations.
  EXPECT_EQ(VMem_Alloc(10, 1, false), base_ + 100);

  VMem_BeginScope("second", 0);
  const VMemScope& second = Top(VMEM_REGION_GENERAL, 0);
  EXPECT_EQ(second.start, base_ + kStep);
  EXPECT_EQ(VMem_Alloc(8, 8, false), base_ + kStep);
  EXPECT_EQ(Top(VMEM_REGION_GENERAL, 0).firstPage, 1u);
}

TEST_F(VMemTest, FreeTopGivesBackOnlyTheLastBlock) {
  VMem_BeginScope("zone", 0);
  auto* a = static_cast<uint8_t*>(VMem_Alloc(0x8000, 1, false));
  auto* b = static_cast<uint8_t*>(VMem_Alloc(0x20000, 1, false));  // ends at 0x28000, page 2
  memset(b, 0x5A, 0x20000);
  // A copy, not a reference: Top returns the live record, and comparing that with itself would
  // prove nothing.
  const VMemScope before = Top(VMEM_REGION_GENERAL, 0);

  struct Refused {
    void* address;
    uint64_t size;
  };
  // A block is the top one when its end meets the cursor, here 0x28000. These four end at 0x8000,
  // 0x9000, 0x27FFF and 0x28001.
  const Refused refused[] = {{a, 0x8000}, {b, 0x1000}, {b + 0x1000, 0x1F000 - 1}, {b, 0x20001}};
  for (const Refused& r : refused) {
    EXPECT_EQ(VMem_FreeTop(r.address, r.size, 0, false, 0), 0);
    const VMemScope& now = Top(VMEM_REGION_GENERAL, 0);
    EXPECT_EQ(now.cursor, before.cursor);
    EXPECT_EQ(now.committedEnd, before.committedEnd);
    EXPECT_EQ(now.lastPage, before.lastPage);
  }
  // The block on the other stack is not the top of stack 1.
  EXPECT_EQ(VMem_FreeTop(b, 0x20000, 0, true, 0), 0);

  EXPECT_EQ(VMem_FreeTop(b, 0x20000, 0, false, 0), 1);
  const VMemScope& after = Top(VMEM_REGION_GENERAL, 0);
  EXPECT_EQ(after.cursor, a + 0x8000);
  // The cursor is back at 0x8000, inside page 0, so pages 1 and 2 go while page 0 stays for a.
  EXPECT_EQ(after.committedEnd, base_ + kStep);
  EXPECT_EQ(after.firstPage, 0u);
  EXPECT_EQ(after.lastPage, 0u);

  // The given-back pages come back zeroed: they were decommitted.
  auto* again = static_cast<uint8_t*>(VMem_Alloc(0x20000, 1, false));
  EXPECT_EQ(again, b);
  // b begins at 0x8000, so these two bytes lie in pages 1 and 2. Its first bytes are not checked,
  // because page 0 stayed committed.
  EXPECT_EQ(again[0x10000], 0);
  EXPECT_EQ(again[0x1FFFF], 0);
}

TEST_F(VMemTest, FreeTopOfTheFirstBlockDecommitsTheWholeScope) {
  VMem_BeginScope("zone", 0);
  auto* a = static_cast<uint8_t*>(VMem_Alloc(0x18000, 1, false));
  a[0] = 7;
  EXPECT_EQ(VMem_FreeTop(a, 0x18000, 0, false, 0), 1);
  const VMemScope& scope = Top(VMEM_REGION_GENERAL, 0);
  // With the cursor back at the start no block needs page 0 either, so it is given back too, and
  // the 7 written there reads as 0 afterwards.
  EXPECT_EQ(scope.cursor, scope.start);
  EXPECT_EQ(scope.committedEnd, scope.start);
  EXPECT_EQ(scope.firstPage, VMEM_NO_PAGE);
  EXPECT_EQ(scope.lastPage, VMEM_NO_PAGE);
  auto* again = static_cast<uint8_t*>(VMem_Alloc(1, 1, false));
  EXPECT_EQ(again[0], 0);
}

TEST_F(VMemTest, KindsPickTheirRegionAndStack) {
  // Both stacks need an open scope, since an allocation on a stack without one is a fatal error.
  VMem_BeginScope("s0", 0);
  VMem_BeginScope("s1", 1);
  struct Case {
    uint32_t kind;
    bool flag;
    int region;
    int stack;
  };
  // Kinds 0, 1, 10 and 77 use the general region and let the flag choose the stack, as 5 does in
  // the small region and 7 in the large one. Kinds 2, 4, 6 and 8 mean stack 0 and 3 and 9 stack 1;
  // their rows pass the opposite flag to show that it is ignored.
  const Case cases[] = {
      {0, false, VMEM_REGION_GENERAL, 0},  {0, true, VMEM_REGION_GENERAL, 1},
      {1, true, VMEM_REGION_GENERAL, 1},   {10, false, VMEM_REGION_GENERAL, 0},
      {77, true, VMEM_REGION_GENERAL, 1},  {2, true, VMEM_REGION_GENERAL, 0},
      {4, true, VMEM_REGION_GENERAL, 0},   {6, true, VMEM_REGION_GENERAL, 0},
      {3, false, VMEM_REGION_GENERAL, 1},  {5, false, VMEM_REGION_SMALL, 0},
      {5, true, VMEM_REGION_SMALL, 1},     {7, false, VMEM_REGION_LARGE, 0},
      {7, true, VMEM_REGION_LARGE, 1},     {8, true, VMEM_REGION_LARGE, 0},
      {9, false, VMEM_REGION_LARGE, 1},
  };
  for (const Case& c : cases) {
    const VMemStack& s = Stack(c.region, c.stack);
    auto* p = static_cast<uint8_t*>(VMem_AllocByKind(64, 8, c.flag, c.kind));
    EXPECT_GE(p, s.base) << "kind " << c.kind << " flag " << c.flag;
    EXPECT_LT(p, s.base + s.capacity) << "kind " << c.kind << " flag " << c.flag;
    // The address range alone would not show that the right scope was charged; its cursor must
    // have moved to the block's end.
    EXPECT_EQ(s.scopes[s.scopeCount - 1].cursor, p + 64);
  }
}

TEST_F(VMemTest, LargeRegionHandsOutAddressSpaceOnly) {
  VMem_BeginScope("images", 0);
  auto* a = static_cast<uint8_t*>(VMem_AllocByKind(3 * kStep + 5, 16, false, 8));
  const VMemScope& scope = Top(VMEM_REGION_LARGE, 0);
  // Here committedEnd follows the cursor to the byte, 3 * 65536 + 5 = 196613, instead of being
  // rounded up to a step, and no page is recorded.
  EXPECT_EQ(scope.committedEnd, a + 3 * kStep + 5);
  EXPECT_EQ(scope.firstPage, VMEM_NO_PAGE);
  // The kind must be passed again, as it selects the region and stack whose cursor is compared.
  EXPECT_EQ(VMem_FreeTop(a, 3 * kStep + 5, 0, false, 8), 1);
  EXPECT_EQ(Top(VMEM_REGION_LARGE, 0).committedEnd, a);
  EXPECT_EQ(Top(VMEM_REGION_LARGE, 0).cursor, a);
  // The users commit what they use themselves.
  uint32_t first = VMEM_NO_PAGE;
  uint32_t last = VMEM_NO_PAGE;
  ASSERT_TRUE(VMem_CommitRange(a, a + kStep, VMEM_COMMIT_KIND_LARGE, &first, &last));
  a[kStep - 1] = 1;
  // Page numbers run through the whole reservation, not per stack: large stack 0 begins at step
  // 40, so this is page 40.
  uint32_t page = static_cast<uint32_t>((a - base_) / kStep);
  EXPECT_EQ(first, page);
  EXPECT_EQ(last, page);
}

TEST_F(VMemTest, EndScopeByNameGivesThePagesBackAndPopsTheTop) {
  VMem_BeginScope("$init", 0);
  VMem_Alloc(100, 1, false);
  VMem_EndScope("$init", 0);
  VMem_BeginScope("zone_a", 0);
  auto* a = static_cast<uint8_t*>(VMem_Alloc(3 * kStep, 1, false));
  memset(a, 0x33, 3 * kStep);
  auto* small = static_cast<uint8_t*>(VMem_AllocByKind(kStep + 1, 1, false, 5));
  memset(small, 0x44, kStep + 1);
  VMem_EndScope("zone_a", 0);
  // One step from $init and three from zone_a.
  EXPECT_EQ(Stack(VMEM_REGION_GENERAL, 0).used, 4 * kStep);

  VMem_EndScopeByName("zone_a", 0);
  for (int r = 0; r < VMEM_REGION_COUNT; r++) EXPECT_EQ(Stack(r, 0).scopeCount, 1u);
  // The used size falls back to where zone_a began, one step in, which is the end of $init.
  EXPECT_EQ(Stack(VMEM_REGION_GENERAL, 0).used, kStep);
  EXPECT_EQ(Stack(VMEM_REGION_SMALL, 0).used, 0u);
  EXPECT_EQ(Stack(VMEM_REGION_GENERAL, 0).scopes[0].cursor, base_ + 100) << "$init stays";

  // The next scope reuses the range, and the pages come back zeroed.
  VMem_BeginScope("zone_b", 0);
  auto* b = static_cast<uint8_t*>(VMem_Alloc(3 * kStep, 1, false));
  EXPECT_EQ(b, a);
  // The old copy wrote 0x33 here, so a zero shows that the page was decommitted and not merely
  // handed out again.
  EXPECT_EQ(b[2 * kStep], 0);
  auto* small2 = static_cast<uint8_t*>(VMem_AllocByKind(kStep + 1, 1, false, 5));
  EXPECT_EQ(small2, small);
  // This is the one byte of the block that lies in its second page.
  EXPECT_EQ(small2[kStep], 0);
}

// A zone loaded again while its older copy stays: the older copy, below the new one, gives its
// pages back and leaves a hole; the next copy of that name begins in the hole, bounded by the
// scope above, while another name goes on the top; the top's end takes the holes beneath it.
TEST_F(VMemTest, AScopeEndedBelowTheTopLeavesAHoleThatOnlyItsNameTakesAgain) {
  // Being empty, $init takes record 0 but no memory, so the first "code" is record 1 and begins at
  // base_.
  VMem_BeginScope("$init", 0);
  VMem_EndScope("$init", 0);
  VMem_BeginScope("code", 0);
  auto* older = static_cast<uint8_t*>(VMem_Alloc(2 * kStep, 1, false));
  memset(older, 0x11, 2 * kStep);
  VMem_EndScope("code", 0);
  // The record stores the name's pointer and not a copy, as the comparison with kCode below shows,
  // so a name has to outlive its scope.
  static const char kCode[] = "code";  // another record's name of the same text
  VMem_BeginScope(kCode, 0);
  auto* newer = static_cast<uint8_t*>(VMem_Alloc(2 * kStep, 1, false));
  VMem_EndScope(kCode, 0);
  // Two scopes carry this text now; the call ends the older one, record 1.
  VMem_EndScopeByName("code", 0);
  const VMemStack& s = Stack(VMEM_REGION_GENERAL, 0);
  // The hole still occupies its record, so the records above it keep their indices.
  ASSERT_EQ(s.scopeCount, 3u);
  EXPECT_EQ(s.scopes[1].name, nullptr);
  EXPECT_STREQ(s.scopes[1].holeOf, "code");
  EXPECT_EQ(s.scopes[1].firstPage, VMEM_NO_PAGE) << "the hole's pages are given back";
  EXPECT_EQ(s.scopes[2].name, kCode) << "the newer copy keeps its place";
  // The newer copy's pages must still be committed, or this read would fault.
  EXPECT_EQ(newer[0], 0);
  EXPECT_EQ(s.used, 4 * kStep);

  // Another name goes on the top; the next "code" takes the hole, which ends at the scope above.
  VMem_BeginScope("other", 0);
  // The hole of two steps would hold this one byte, but it is kept for "code", so "other" starts
  // above the newer copy.
  EXPECT_EQ(VMem_Alloc(1, 1, false), base_ + 4 * kStep);
  VMem_EndScope("other", 0);
  VMem_EndScopeByName("other", 0);
  VMem_BeginScope("code", 0);
  EXPECT_EQ(s.scopeCount, 3u);
  auto* again = static_cast<uint8_t*>(VMem_Alloc(2 * kStep, 1, false));
  EXPECT_EQ(again, older);
  EXPECT_EQ(again[0], 0) << "the pages come back zeroed";
  // The hole is full after two steps. One more byte would run into the newer copy, so it ends in
  // the out-of-memory exit; that happens in a child process and leaves this stack as it is.
  EXPECT_EXIT(VMem_Alloc(1, 1, false), ::testing::ExitedWithCode(255), "\\(7\\)");
  VMem_EndScope("code", 0);
  EXPECT_EQ(s.used, 4 * kStep) << "the stack's cursor stays where the top put it";

  // The copy in the hole goes again; the top's end then takes that hole along.
  VMem_EndScopeByName(s.scopes[1].name, 0);
  EXPECT_EQ(s.scopeCount, 3u);
  VMem_EndScopeByName(kCode, 0);
  // Ending the top pops its record and then the hole beneath it, and stops at $init, which is
  // still live.
  EXPECT_EQ(s.scopeCount, 1u);
  EXPECT_EQ(s.used, 0u);
}

// A zone whose file grew since its older copy was loaded: before its first allocation, the copy
// begun in the older one's hole moves to a hole of its name that holds it, else onto the top; the
// hole it leaves keeps its name for a later copy.
TEST_F(VMemTest, AScopeThatOutgrowsItsHoleMovesToAHoleThatHoldsItOrOntoTheTop) {
  static const char kOlder[] = "code";
  VMem_BeginScope("code", 0);
  VMem_Alloc(kStep, 1, false);
  VMem_EndScope("code", 0);
  VMem_BeginScope(kOlder, 0);
  VMem_Alloc(3 * kStep, 1, false);
  VMem_EndScope(kOlder, 0);
  // This scope stays on top so that ending the two copies below leaves two holes instead of
  // popping them. It brings the used size to 1 + 3 + 1 = 5 steps.
  VMem_BeginScope("other", 0);
  VMem_Alloc(1, 1, false);
  VMem_EndScope("other", 0);
  VMem_EndScopeByName("code", 0);
  VMem_EndScopeByName(kOlder, 0);
  const VMemStack& s = Stack(VMEM_REGION_GENERAL, 0);
  ASSERT_EQ(s.scopeCount, 3u) << "holes of one step and of three, then 'other'";

  struct Case {
    const char* label;
    uint64_t general;
    uint64_t small;
    uint32_t scope;
    uint64_t offset;
  };
  // Record 0 is a hole of one step at offset 0, record 1 a hole of three steps at offset kStep,
  // and the next free record is 3, at five steps. A need of two steps passes over the first hole
  // and takes the second; four steps fit neither and go on top.
  const Case cases[] = {
      {"fits its own hole", kStep, 0, 0, 0},
      {"fits the larger hole of its name", 2 * kStep, 0, 1, kStep},
      {"fits no hole", 4 * kStep, 0, 3, 5 * kStep},
      {"its hole has no room in the small region", kStep, 1, 3, 5 * kStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VMem_BeginScope("code", 0);
    // VMem_BeginScope takes the first hole of the name without knowing the size to come;
    // VMem_FitLoadingScope then moves the scope if that hole is too small.
    ASSERT_EQ(s.filling, 0u);
    VMem_FitLoadingScope(c.general, c.small, kStep);
    EXPECT_EQ(s.filling, c.scope);
    for (int r = 0; r < VMEM_REGION_COUNT; r++) {
      // The scope must sit at the same index in all three regions, even if a single region forced
      // the move.
      EXPECT_STREQ(Stack(r, 0).scopes[c.scope].name, "code") << "region " << r;
    }
    EXPECT_EQ(VMem_Alloc(c.general, 1, false), base_ + c.offset);
    // The holes' first owners allocated nothing in the small region, so no hole has a byte there,
    // and this case goes on top although its general part would fit.
    if (c.small) {
      EXPECT_EQ(VMem_AllocByKind(c.small, 1, false, 5), Top(VMEM_REGION_SMALL, 0).start);
    }
    for (uint32_t i = 0; i < 2; i++) {
      if (i != c.scope) {
        EXPECT_STREQ(s.scopes[i].holeOf, "code") << "hole " << i << " keeps its name";
      }
    }
    VMem_EndScope("code", 0);
    // Puts the stack back to two holes below 'other', the state from which the next case starts.
    VMem_EndScopeByName("code", 0);
    EXPECT_EQ(s.scopeCount, 3u) << "the moved copy's end leaves the stack as it was";
    EXPECT_EQ(s.used, 5 * kStep);
  }

  // Once filled, a scope cannot move: the overflow is named, not taken for a lack of memory.
  VMem_BeginScope("code", 0);
  VMem_Alloc(1, 1, false);
  // One byte is already handed out, and moving the scope would leave its address pointing into the
  // old hole.
  Q7_EXPECT_COM_ERROR(VMem_FitLoadingScope(2 * kStep, 0, 1), ERR_FATAL, "'code' outgrew its hole on stack 0");
}

TEST_F(VMemTest, EndScopeByAnUnknownNameTakesTheFirstRecord) {
  VMem_BeginScope("one", 1);
  VMem_EndScope("one", 1);
  VMem_BeginScope("two", 1);
  VMem_EndScope("two", 1);
  // An unmatched name raises no error: the call acts on record 0, and one record fewer remains.
  VMem_EndScopeByName("missing", 1);
  const VMemStack& s = Stack(VMEM_REGION_GENERAL, 1);
  EXPECT_EQ(s.scopeCount, 1u);
  EXPECT_EQ(s.scopes[0].name, nullptr) << "the first record lost its name";
  EXPECT_EQ(s.used, 0u);
}

TEST_F(VMemTest, TheThirtyThirdScopeIsRefusedNamingTheStack) {
  std::vector<std::string> names;
  // All names are built before the first scope opens: scopes keep the pointers, and a growing
  // vector could move the strings.
  for (int i = 0; i < VMEM_MAX_SCOPES; i++) names.push_back("scope" + std::to_string(i));
  for (const std::string& name : names) VMem_BeginScope(name.c_str(), 1);
  Q7_EXPECT_COM_ERROR(VMem_BeginScope("overflow", 1), ERR_FATAL,
                      "more than 32 scopes on stack 1 of the general region");
  // The refusal must come before any region is changed, or the regions would no longer hold the
  // same scopes.
  for (int r = 0; r < VMEM_REGION_COUNT; r++) EXPECT_EQ(Stack(r, 1).scopeCount, 32u);
  EXPECT_EQ(Stack(VMEM_REGION_GENERAL, 0).scopeCount, 0u);
}

TEST_F(VMemTest, MisuseIsAClearError) {
  Q7_EXPECT_COM_ERROR(VMem_Alloc(1, 1, false), ERR_FATAL, "no scope on stack 0 of the general region");
  Q7_EXPECT_COM_ERROR(VMem_EndScope("x", 1), ERR_FATAL, "no scope on stack 1");
  Q7_EXPECT_COM_ERROR(VMem_BeginScope("x", 2), ERR_FATAL, "stack 2 is not 0 or 1");
  // Without a scope this call reports failure through its result instead of raising an error.
  EXPECT_EQ(VMem_FreeTop(base_, 0, 0, false, 0), 0);
}

TEST_F(VMemTest, ExceedingAStacksCapacityIsOutOfMemoryCode7) {
  VMem_BeginScope("zone", 0);
  // Leaves 8 bytes of the stack: 9 more are refused, and 8 fit at the end because the failing
  // calls ran in child processes.
  VMem_AllocByKind(kSmall - 8, 1, false, 5);
  EXPECT_EXIT(VMem_AllocByKind(9, 1, false, 5), ::testing::ExitedWithCode(255), "\\(7\\)");
  // Added to the cursor this size wraps to an address just below it, so comparing the sum with the
  // stack's end would not notice the overflow.
  EXPECT_EXIT(VMem_Alloc(UINT64_MAX - 4, 1, false), ::testing::ExitedWithCode(255), "\\(7\\)");
  // Exactly full is fine.
  EXPECT_NE(VMem_AllocByKind(8, 1, false, 5), nullptr);
}

TEST_F(VMemTest, PageBookkeepingOfCommitAndDecommit) {
  uint8_t* s = base_ + 2 * kStep;  // pages 2.. of the reservation
  struct Case {
    const char* what;
    uint64_t from;  // in steps from s
    uint64_t to;
    uint32_t first;
    uint32_t last;
    uint32_t pages;
  };
  // Starting from pages 2..6 committed.
  const Case cases[] = {
      {"from the start", 0, 2, 4, 6, 2},
      {"to the end", 3, 5, 2, 4, 2},
      {"the whole range", 0, 5, VMEM_NO_PAGE, VMEM_NO_PAGE, 5},
      {"more than the whole range", 0, 8, VMEM_NO_PAGE, VMEM_NO_PAGE, 8},
      {"the middle", 1, 2, 2, 6, 1},
  };
  // Each case starts by committing pages 2 to 6 again, some of which the case before left
  // committed, so committing a committed page has to succeed.
  for (const Case& c : cases) {
    uint32_t first = VMEM_NO_PAGE;
    uint32_t last = VMEM_NO_PAGE;
    ASSERT_TRUE(VMem_CommitRange(s, s + 2 * kStep, 0, &first, &last));
    // The second commit adjoins the first and extends the recorded range: first stays 2 and last
    // goes from 3 to 6.
    ASSERT_TRUE(VMem_CommitRange(s + 2 * kStep, s + 5 * kStep, 0, &first, &last));
    ASSERT_EQ(first, 2u);
    ASSERT_EQ(last, 6u);
    // The result counts the steps of the requested range, not the pages that were committed: 0 to
    // 8 gives 8 although five were. The first and last pages describe the outer bounds alone, so
    // taking page 3 from the middle leaves them at 2 and 6.
    EXPECT_EQ(VMem_DecommitRange(s + c.from * kStep, s + c.to * kStep, &first, &last), c.pages)
        << c.what;
    EXPECT_EQ(first, c.first) << c.what;
    EXPECT_EQ(last, c.last) << c.what;
  }
  uint32_t first = VMEM_NO_PAGE;
  uint32_t last = VMEM_NO_PAGE;
  EXPECT_FALSE(VMem_CommitRange(s, s, 0, &first, &last)) << "no page to commit";
  EXPECT_EQ(first, VMEM_NO_PAGE);
}

}  // namespace
