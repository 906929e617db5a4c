#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "render/frontend/r_warnings.h"
#include "ui/lui/lui_heap.h"
#include "ui/lui/lui_test_support.h"

namespace {

using LuiMemoryTest = LuiTest;

// Garbage whose finaliser counts itself: whether a collection ran.
constexpr char kGarbage[] =
    "Collected = 0; local p = newproxy(true); getmetatable(p).__gc = function() Collected = Collected + 1 end";

TEST_F(LuiMemoryTest, TotalsFollowTheFrontEndBlocks) {
  AddStartFiles();
  EXPECT_EQ(LUI_GetMemoryTotal(), 9u * 1024 * 1024);
  LUI_FrontendZoneLoaded();
  EXPECT_EQ(LUI_GetMemoryTotal(), 17u * 1024 * 1024 + 512 * 1024);
  EXPECT_TRUE(LUI_HasOverflowPools());
  LUI_FrontendZoneUnloaded();
  EXPECT_EQ(LUI_GetMemoryTotal(), 9u * 1024 * 1024);
  EXPECT_FALSE(LUI_HasOverflowPools());
}

// The process's address space in KiB.
long MappedKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
  }
  return -1;
}

// What the scope the UI's blocks were reserved in holds committed.
uint64_t ScopeCommitted() {
  const VMemStack& stack = VMem_GetRegion(VMEM_REGION_GENERAL)->stacks[0];
  const VMemScope& scope = stack.scopes[stack.scopeCount - 1];
  return static_cast<uint64_t>(scope.committedEnd - scope.start);
}

// Fifty returns to the front end (its zone read, the UI started there, its scripts filling the
// heap past the main block, the zone unloaded, which takes the UI down) keep nothing of the front
// end's memory: the memory region's scope does not grow and the address space is given back.
TEST_F(LuiMemoryTest, ReturnsToTheFrontEndKeepNothingOfItsMemory) {
  AddStartFiles();
  const uint64_t committed = ScopeCommitted();
  long mapped = 0;
  for (int i = 0; i < 50; i++) {
    Start(true);
    LUI_Frame(0, 0);
    ASSERT_EQ(LUI_GetMemoryTotal(), 17u * 1024 * 1024 + 512 * 1024);
    // 11 MB: past what the main block holds.
    ASSERT_EQ(Run("local t = {} for i = 1, 110 do t[i] = string.rep('x', 100000) .. i end Kept = t"),
              "");
    EXPECT_GT(LUI_GetMemoryTotal() - LUI_GetBytesFree(), 11u * 1000 * 1000);
    LUI_FrontendZoneUnloaded();
    ASSERT_EQ(LUI_GetLuaState(), nullptr);
    EXPECT_EQ(LUI_GetMemoryTotal(), 9u * 1024 * 1024);
    EXPECT_EQ(ScopeCommitted(), committed) << "return " << i + 1;
    if (i == 0) mapped = MappedKiB();
    // Each return's front end holds about 10 MB of its own.
    EXPECT_LE(MappedKiB(), mapped + 1024) << "return " << i + 1;
  }
}

// A UI started in game while the front end's zone was still there takes elements from the
// overflow pools: the zone's unload leaves their memory mapped until that state closes.
TEST_F(LuiMemoryTest, AStateOpenInGameKeepsTheFrontEndsMemoryUntilItCloses) {
  AddStartFiles();
  const long before = MappedKiB();
  LUI_FrontendZoneLoaded();
  Start(false);
  ASSERT_EQ(Run("E = {} for i = 1, 2000 do E[i] = ConstructLUIElement() end"), "");
  const long loaded = MappedKiB();
  EXPECT_GE(loaded, before + 8 * 1024);
  LUI_FrontendZoneUnloaded();
  ASSERT_NE(LUI_GetLuaState(), nullptr);
  EXPECT_GE(MappedKiB(), loaded - 64) << "kept while the state is open";
  // The finalisers of the elements that came from the overflow pools run on memory still there.
  ASSERT_EQ(Run("E = nil collectgarbage()"), "");
  LUI_Shutdown();
  EXPECT_LE(MappedKiB(), before + 1024) << "given back with the state";
}

TEST_F(LuiMemoryTest, TheFrontEndHeapTakesItsBlocksOncePerStart) {
  AddStartFiles();
  Start(true);
  const size_t started = LUI_GetBytesFree();
  EXPECT_GT(started, LUI_MAIN_BLOCK_SIZE + LUI_FRONTEND_BLOCK_SIZE) << "all three blocks";
  LUI_Frame(0, 0);
  EXPECT_LT(LUI_GetBytesFree(), started + 4096) << "a frame adds no block twice";
  size_t size = 0;
  EXPECT_EQ(LUI_TakeMainBlock(&size), nullptr) << "the main block is handed out once per start";
  for (int controller : {0, 1, 3}) EXPECT_STREQ(LUI_GetRootNameForClient(controller), "UIRootFull");
  LUI_Shutdown();
  Start(true);
  EXPECT_GT(LUI_GetBytesFree(), LUI_MAIN_BLOCK_SIZE + LUI_FRONTEND_BLOCK_SIZE) << "the next start takes the blocks again";
}

// In game a frame collects below 666 KiB free.
TEST_F(LuiMemoryTest, AFrameInGameCollectsOnlyBelowItsThreshold) {
  AddStartFiles();
  Start();
  struct Case {
    size_t freeBytes;
    bool collects;
  } cases[] = {{600000, true}, {700000, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(Run(kGarbage), "");
    LUIHeap* heap = LUI_GetHeap();
    ASSERT_GT(LUI_GetBytesFree(), c.freeBytes + 4096);
    void* pad = LUI_HeapAlloc(heap, LUI_GetBytesFree() - c.freeBytes - 64);
    ASSERT_NE(pad, nullptr);
    ASSERT_NEAR(static_cast<double>(LUI_GetBytesFree()), static_cast<double>(c.freeBytes), 256.0);
    LUI_Frame(0, 0);
    LUI_HeapFree(heap, pad);
    EXPECT_EQ(Global("Collected"), c.collects ? "1" : "0") << c.freeBytes;
    ASSERT_EQ(Run("collectgarbage('collect')"), "");
  }
}

TEST_F(LuiMemoryTest, TheWorkerCollectsOnlyWhileAllowedAndAStateExists) {
  AddStartFiles();
  const int32_t full = LUI_GC_WORKER_FULL;
  LUI_WorkerGarbageCollect(&full);  // no state: nothing to do
  Start();
  ASSERT_EQ(Run(kGarbage), "");
  LUI_SuspendForError();
  LUI_WorkerGarbageCollect(&full);
  EXPECT_EQ(Global("Collected"), "0");
  LUI_ResumeAfterError();
  LUI_WorkerGarbageCollect(&full);
  EXPECT_EQ(Global("Collected"), "1");
  EXPECT_EQ(LUI_GetLockDepth(), 0);
}

TEST_F(LuiMemoryTest, AtMostOneCollectionJobIsPending) {
  AddStartFiles();
  Start();
  R_InitWorkerCmdQueues();
  const GfxWorkerCmdQueue* queue = R_GetWorkerCmdQueue(WRKCMD_LUI_GC);
  const int before = queue->pendingCount.load();
  LUI_QueueGarbageCollection();
  LUI_QueueGarbageCollection();
  EXPECT_EQ(queue->pendingCount.load(), before + 1);
  R_DrainWorkerCmdQueue(WRKCMD_LUI_GC, 1);
  LUI_QueueGarbageCollection();
  EXPECT_EQ(queue->pendingCount.load(), before + 1) << "a job that ran lets the next one queue";
  // The job has run on a worker that has not yet given its place in the queue back: the next
  // ask waits for that, without the queue's overflow.
  const int32_t record = 0;
  LUI_WorkerGarbageCollect(&record);
  const int overflows = R_GetWarningCount(R_WARN_WORKER_CMD_SIZE_EXCEEDED);
  LUI_QueueGarbageCollection();
  EXPECT_EQ(R_GetWarningCount(R_WARN_WORKER_CMD_SIZE_EXCEEDED), overflows);
  R_DrainWorkerCmdQueue(WRKCMD_LUI_GC, 1);
  EXPECT_EQ(queue->pendingCount.load(), before);
  LUI_QueueGarbageCollection();
  EXPECT_EQ(queue->pendingCount.load(), before + 1) << "the place given back lets the next one queue";
  R_DrainWorkerCmdQueue(WRKCMD_LUI_GC, 1);
}

}  // namespace

// A collection asked for while the heap is full of garbage (the collector stays stopped between
// collections) frees it instead of failing for want of memory.
TEST_F(LuiMemoryTest, ACollectionOnAFullHeapFreesIt) {
  AddStartFiles();
  Start(true);
  // Large garbage first, then the smallest, until not even a short text fits.
  constexpr char kFill[] =
      "pcall(function() for i = 1, 1e9 do local s = string.rep('x', 4000) .. i end end) "
      "pcall(function() for i = 1, 1e9 do local s = tostring(i) end end)";
  for (int round = 0; round < 3; round++) {
    Run(kFill);
    LUI_FullCollect(L);
    EXPECT_EQ(Run("Marker = string.rep('x', 100000)"), "") << round;
  }
}
