#include "render/frontend/r_workers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/thread.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_thread.h"
#include "render/frontend/r_scene_workers.h"
#include "render/frontend/r_thread_context.h"
#include "render/frontend/r_warnings.h"

namespace {

// Every command run by the fixture's handler: the record's first word, by type.
std::atomic<int> g_runs[WRKCMD_COUNT];
std::atomic<uint32_t> g_lastWord[WRKCMD_COUNT];

template <int Type>
void CountingHandler(const void* record) {
  uint32_t w;
  memcpy(&w, record, sizeof(w));
  g_lastWord[Type].store(w);
  g_runs[Type].fetch_add(1);
}

template <int... I>
void BindAll(std::integer_sequence<int, I...>, GfxWorkerCmdHandler* saved) {
  ((saved[I] = R_SetWorkerCmdHandler(I, CountingHandler<I>)), ...);
}

class WorkerCmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    R_InitWorkerCmdQueues();
    BindAll(std::make_integer_sequence<int, WRKCMD_COUNT>{}, saved_);
    for (int t = 0; t < WRKCMD_COUNT; t++) g_runs[t].store(0);
  }
  void TearDown() override {
    for (int t = 0; t < WRKCMD_COUNT; t++) R_SetWorkerCmdHandler(t, saved_[t]);
    R_InitWorkerCmdQueues();
  }
  // Queues a command whose record is all zero but for its first word.
  static void Add(int type, uint32_t word = 0) {
    alignas(16) uint8_t record[WRKCMD_MAX_RECORD_SIZE] = {};
    memcpy(record, &word, sizeof(word));
    R_AddWorkerCmd(type, record);
  }
  static int Pending(int type) { return R_GetWorkerCmdQueue(type)->pendingCount.load(); }
  static int Ready(int type) { return R_GetWorkerCmdQueue(type)->readyCount.load(); }

  GfxWorkerCmdHandler saved_[WRKCMD_COUNT] = {};
};

TEST_F(WorkerCmdTest, QueuesFollowTheTypeTable) {
  EXPECT_STREQ(R_GetWorkerCmdName(WRKCMD_PHYSICS), "physics");
  EXPECT_STREQ(R_GetWorkerCmdName(WRKCMD_DPVS_ENT_0 + 5), "dpvs ent 5");
  EXPECT_STREQ(R_GetWorkerCmdName(WRKCMD_DRAW), "draw");
  EXPECT_STREQ(R_GetWorkerCmdName(WRKCMD_LUI_GC), "lui_workercmd_gc");
  const GfxWorkerCmdQueue* physics = R_GetWorkerCmdQueue(WRKCMD_PHYSICS);
  EXPECT_EQ(physics->recordSize, 16u);
  EXPECT_EQ(physics->capacity, 16u);
  const GfxWorkerCmdQueue* draw = R_GetWorkerCmdQueue(WRKCMD_DRAW);
  EXPECT_EQ(draw->recordSize, 32u);
  EXPECT_EQ(draw->capacity, 168u);
  EXPECT_EQ(draw->bufferSize, 32u * 168u);
  EXPECT_EQ(static_cast<int32_t>(draw->writeOffset.load()), 32 * 168);
  // A 128-byte-aligned block per queue, the queues side by side, buffers apart.
  for (int t = 0; t + 1 < WRKCMD_COUNT; t++) {
    auto a = reinterpret_cast<uintptr_t>(R_GetWorkerCmdQueue(t));
    auto b = reinterpret_cast<uintptr_t>(R_GetWorkerCmdQueue(t + 1));
    EXPECT_EQ(a % 128, 0u);
    EXPECT_EQ(b - a, sizeof(GfxWorkerCmdQueue));
    const GfxWorkerCmdQueue* q = R_GetWorkerCmdQueue(t);
    EXPECT_LE(q->buffer + q->bufferSize, R_GetWorkerCmdQueue(t + 1)->buffer) << t;
  }
}

TEST_F(WorkerCmdTest, UnfilteredBatchDrainTakesTenOnlyFromTenReady) {
  struct Case {
    int ready;
    int ranByOneDrain;
  };
  for (Case c : {Case{25, 10}, Case{10, 10}, Case{9, 1}, Case{1, 1}}) {
    R_InitWorkerCmdQueues();
    g_runs[WRKCMD_CELL_DYN_BRUSH].store(0);
    for (int i = 0; i < c.ready; i++) Add(WRKCMD_CELL_DYN_BRUSH, i);
    EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_CELL_DYN_BRUSH, 1), 1);
    EXPECT_EQ(g_runs[WRKCMD_CELL_DYN_BRUSH].load(), c.ranByOneDrain) << c.ready;
    EXPECT_EQ(Ready(WRKCMD_CELL_DYN_BRUSH), c.ready - c.ranByOneDrain) << c.ready;
    EXPECT_EQ(Pending(WRKCMD_CELL_DYN_BRUSH), c.ready - c.ranByOneDrain) << c.ready;
  }
  // Without batching a drain takes one.
  R_InitWorkerCmdQueues();
  g_runs[WRKCMD_CELL_DYN_BRUSH].store(0);
  for (int i = 0; i < 25; i++) Add(WRKCMD_CELL_DYN_BRUSH, i);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_CELL_DYN_BRUSH, 0), 1);
  EXPECT_EQ(g_runs[WRKCMD_CELL_DYN_BRUSH].load(), 1);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_COMPUTE_CMDS, 1), 0);
}

TEST_F(WorkerCmdTest, RingWrapKeepsQueueOrder) {
  // "physics" holds 16: three rounds of 11 wrap the ring twice; each round comes out in order.
  for (int round = 0; round < 3; round++) {
    for (uint32_t i = 0; i < 11; i++) Add(WRKCMD_PHYSICS, 1000 * round + i + 1);
    for (uint32_t i = 0; i < 11; i++) {
      ASSERT_EQ(R_DrainWorkerCmdQueue(WRKCMD_PHYSICS, 0), 1);
      EXPECT_EQ(g_lastWord[WRKCMD_PHYSICS].load(), 1000 * round + i + 1);
    }
  }
  EXPECT_EQ(Pending(WRKCMD_PHYSICS), 0);
}

// The second "glass" command is added from inside the first: the first was taken but is not
// done, so the queue of one is still full.
std::atomic<int> g_innerRanInline;
void GlassAddsAnother(const void* record) {
  uint32_t w;
  memcpy(&w, record, sizeof(w));
  g_runs[WRKCMD_GLASS].fetch_add(1);
  if (w == 1) {
    int before = g_runs[WRKCMD_GLASS].load();
    uint32_t second = 2;
    R_AddWorkerCmd(WRKCMD_GLASS, &second);
    g_innerRanInline.store(g_runs[WRKCMD_GLASS].load() - before);
  }
}

TEST_F(WorkerCmdTest, CapacityOneTakesASecondCommandOnlyOnceTheFirstIsDone) {
  int warnings = R_GetWarningCount(R_WARN_WORKER_CMD_SIZE_EXCEEDED);
  R_SetWorkerCmdHandler(WRKCMD_GLASS, GlassAddsAnother);
  uint32_t first = 1;
  R_AddWorkerCmd(WRKCMD_GLASS, &first);
  EXPECT_EQ(g_runs[WRKCMD_GLASS].load(), 0);
  g_innerRanInline.store(-1);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_GLASS, 1), 1);
  EXPECT_EQ(g_innerRanInline.load(), 1);
  EXPECT_EQ(R_GetWarningCount(R_WARN_WORKER_CMD_SIZE_EXCEEDED), warnings + 1);
  EXPECT_EQ(Pending(WRKCMD_GLASS), 0);
  // Done now: the next one queues without a warning.
  uint32_t third = 3;
  R_AddWorkerCmd(WRKCMD_GLASS, &third);
  EXPECT_EQ(Pending(WRKCMD_GLASS), 1);
  EXPECT_EQ(R_GetWarningCount(R_WARN_WORKER_CMD_SIZE_EXCEEDED), warnings + 1);
  // A full filtered queue with no worker threads also runs the new command at once.
  Add(WRKCMD_CELL_STATIC);
  Add(WRKCMD_ADD_BSP, 7);
  Add(WRKCMD_ADD_BSP, 8);
  EXPECT_EQ(g_runs[WRKCMD_ADD_BSP].load(), 1);
  EXPECT_EQ(g_lastWord[WRKCMD_ADD_BSP].load(), 8u);
  EXPECT_EQ(R_GetWarningCount(R_WARN_WORKER_CMD_SIZE_EXCEEDED), warnings + 2);
}

TEST_F(WorkerCmdTest, HoldTestsFollowPendingWork) {
  struct Case {
    int type;
    uint32_t word;     // the record's first word (flag or stage)
    int pendingType;   // -1: nothing else pending
    bool held;
  };
  const Case cases[] = {
      {WRKCMD_PHYSICS, 0, WRKCMD_FX_PASS_5, true},
      {WRKCMD_PHYSICS, 1, WRKCMD_FX_PASS_5, false},
      {WRKCMD_PHYSICS, 0, -1, false},
      {WRKCMD_TRACE, 0, WRKCMD_CELL_SCENE_ENT, true},
      {WRKCMD_TRACE, 0, WRKCMD_SPOT_SHADOW_ENT, true},
      {WRKCMD_TRACE, 0, WRKCMD_GEN_DRAWSURFS, false},
      {WRKCMD_TRACE_TO_ENTITY, 0, WRKCMD_GEN_DRAWSURFS, true},
      {WRKCMD_TRACE_TO_ENTITY, 0, WRKCMD_CELL_DYN_MODEL, false},
      {WRKCMD_CELL_STATIC, 0, WRKCMD_UMBRA_STATIC, true},
      {WRKCMD_ADD_BSP, 0, WRKCMD_CELL_STATIC, true},
      {WRKCMD_ADD_STATICMODEL_SUN, 0, WRKCMD_UMBRA_STATIC, true},
      {WRKCMD_REACTIVE_MOTION, 0, WRKCMD_CELL_STATIC, true},
      {WRKCMD_ADD_BSP, 0, WRKCMD_SKIN_MODEL, false},
      {WRKCMD_GEN_DRAWSURFS, 0, WRKCMD_ADD_SCENE_ENT, true},
      {WRKCMD_GEN_DRAWSURFS, 0, WRKCMD_BOUND_ENT, true},
      {WRKCMD_GEN_DRAWSURFS, 1, WRKCMD_SKIN_MODEL, true},
      {WRKCMD_GEN_DRAWSURFS, 1, WRKCMD_BOUND_ENT, false},
      {WRKCMD_GEN_DRAWSURFS, 2, WRKCMD_DYN_MARK_VERTS, true},
      {WRKCMD_GEN_DRAWSURFS, 2, WRKCMD_ADD_SCENE_ENT, false},
      {WRKCMD_GEN_DRAWSURFS, 3, WRKCMD_FX_VERTS, true},
      {WRKCMD_GEN_DRAWSURFS, 7, WRKCMD_FX_SHADOW_VERTS, false},
      {WRKCMD_CELL_GLASS, 0, WRKCMD_GLASS, true},
      {WRKCMD_GLASS_LIGHT, 0, WRKCMD_CELL_GLASS, true},
      {WRKCMD_GLASS_VERTS, 0, WRKCMD_GLASS_LIGHT, true},
      {WRKCMD_MARK_VERTS, 0, WRKCMD_FX_PASS_4, true},
      {WRKCMD_DYN_MARK_VERTS, 0, WRKCMD_MARK_VERTS, true},
      {WRKCMD_FX_TRANS_VERTS, 0, WRKCMD_FX_PASS_4, true},
      {WRKCMD_FX_SHADOW_VERTS, 0, WRKCMD_FX_TRANS_VERTS, true},
      {WRKCMD_FX_VERTS, 0, WRKCMD_FX_SHADOW_VERTS, true},
      {WRKCMD_FX_VERTS, 0, WRKCMD_FX_TRANS_VERTS, false},
      {WRKCMD_DPVS_ENT_0 + 3, 0, WRKCMD_PHYSICS, false},  // held only on the render thread
      {WRKCMD_LUI_GC, 0, -1, false},
  };
  for (const Case& c : cases) {
    R_InitWorkerCmdQueues();
    g_runs[c.type].store(0);
    // The other type's command stays queued: a stage past 3 of "gen drawsurfs" is never held
    // by it, and a "physics" flag 1 has no hold either, so neither is the one under test.
    if (c.pendingType >= 0) Add(c.pendingType, c.pendingType == WRKCMD_GEN_DRAWSURFS ? 9 : 1);
    Add(c.type, c.word);
    int ran = R_DrainWorkerCmdQueue(c.type, 1);
    EXPECT_EQ(ran, c.held ? 0 : 1) << R_GetWorkerCmdName(c.type) << " word " << c.word << " behind "
                                   << (c.pendingType >= 0 ? R_GetWorkerCmdName(c.pendingType) : "-");
    EXPECT_EQ(g_runs[c.type].load(), c.held ? 0 : 1);
    EXPECT_EQ(Pending(c.type), c.held ? 1 : 0);
    EXPECT_EQ(Ready(c.type), c.held ? 1 : 0);
  }
}

TEST_F(WorkerCmdTest, HeldOldestRecordHoldsItsWholeType) {
  Add(WRKCMD_ADD_SCENE_ENT);
  Add(WRKCMD_GEN_DRAWSURFS, 0);  // held while "add scene ent" is pending
  Add(WRKCMD_GEN_DRAWSURFS, 3);  // could run alone
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_GEN_DRAWSURFS, 1), 0);
  EXPECT_EQ(g_runs[WRKCMD_GEN_DRAWSURFS].load(), 0);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_ADD_SCENE_ENT, 1), 1);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_GEN_DRAWSURFS, 1), 1);
  EXPECT_EQ(g_lastWord[WRKCMD_GEN_DRAWSURFS].load(), 0u);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_GEN_DRAWSURFS, 1), 1);
  EXPECT_EQ(g_lastWord[WRKCMD_GEN_DRAWSURFS].load(), 3u);
}

TEST_F(WorkerCmdTest, EffectsGateLatchesOnceTheCounterMatches) {
  std::atomic<int32_t> counter{4};
  alignas(16) uint8_t record[48] = {};
  auto* gate = reinterpret_cast<GfxWorkerFxGate*>(record);
  gate->counter = &counter;
  gate->expected = 5;
  R_AddWorkerCmd(WRKCMD_FX_PASS_0, record);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_FX_PASS_0, 1), 0);
  counter.store(5);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_FX_PASS_0, 1), 1);
  EXPECT_EQ(g_runs[WRKCMD_FX_PASS_0].load(), 1);
}

TEST_F(WorkerCmdTest, StreamTabulationStartsOnlyWhenItClaimsTheBusyWord) {
  std::atomic<int32_t> busy{1};
  alignas(16) uint8_t record[136] = {};
  std::atomic<int32_t>* p = &busy;
  memcpy(record + 8, &p, sizeof(p));
  R_AddWorkerCmd(WRKCMD_STREAM_TABULATION, record);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_STREAM_TABULATION, 1), 0);
  busy.store(0);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_STREAM_TABULATION, 1), 1);
  EXPECT_EQ(busy.load(), 1);  // the job clears it, not the queue
}

// The last scene command queues the late types: the scene wait returns with them still queued.
constexpr int kLateTypes[] = {WRKCMD_PHYSICS, WRKCMD_COMPUTE_CMDS, WRKCMD_STREAM_TABULATION, WRKCMD_DRAW,
                              WRKCMD_LUI_GC};
void FxVertsQueuesLateWork(const void*) {
  g_runs[WRKCMD_FX_VERTS].fetch_add(1);
  for (int t : kLateTypes) {
    alignas(16) uint8_t record[WRKCMD_MAX_RECORD_SIZE] = {1};
    R_AddWorkerCmd(t, record);
  }
}

TEST_F(WorkerCmdTest, SceneWaitLeavesPhysicsAndLateTypes) {
  R_SetWorkerCmdHandler(WRKCMD_FX_VERTS, FxVertsQueuesLateWork);
  Add(WRKCMD_FX_VERTS);
  Add(WRKCMD_ADD_BSP);
  Add(WRKCMD_CELL_STATIC);
  Add(WRKCMD_UMBRA_STATIC);
  R_FinishSceneWorkerCmds();
  for (int t = 1; t <= 36; t++) EXPECT_EQ(Pending(t), 0) << t;
  EXPECT_EQ(g_runs[WRKCMD_ADD_BSP].load(), 1);
  EXPECT_EQ(g_runs[WRKCMD_FX_VERTS].load(), 1);
  for (int t : kLateTypes) EXPECT_EQ(Pending(t), 1) << t;
  R_FinishAllWorkerCmds();
  for (int t : kLateTypes) {
    EXPECT_EQ(Pending(t), 0) << t;
    EXPECT_EQ(g_runs[t].load(), 1) << t;
  }
}

TEST_F(WorkerCmdTest, WithTheMasterSwitchOffNoWorkerStartsAndTheWaiterRunsEverything) {
  if (!Dvar_FindByHash(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD)) {
    Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", true, 0);
  }
  const bool was = Dvar_GetBoolByHash(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD);
  Dvar_SetBoolByHash(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", false);
  const int threads = R_GetWorkerThreadCount();
  R_StartWorkerThreads();
  EXPECT_EQ(R_GetWorkerThreadCount(), threads);
  // Queued work waits for a waiter; a second "glass" finds its one slot taken and runs at once.
  Add(WRKCMD_CELL_DYN_BRUSH);
  Add(WRKCMD_CELL_DYN_BRUSH);
  Add(WRKCMD_GLASS);
  Add(WRKCMD_GLASS);
  Add(WRKCMD_COMPUTE_CMDS);
  EXPECT_EQ(g_runs[WRKCMD_CELL_DYN_BRUSH].load(), 0);
  EXPECT_EQ(g_runs[WRKCMD_GLASS].load(), 1);
  EXPECT_EQ(Pending(WRKCMD_GLASS), 1);
  R_FinishAllWorkerCmds();
  EXPECT_EQ(g_runs[WRKCMD_CELL_DYN_BRUSH].load(), 2);
  EXPECT_EQ(g_runs[WRKCMD_GLASS].load(), 2);
  EXPECT_EQ(g_runs[WRKCMD_COMPUTE_CMDS].load(), 1);
  for (int t = 0; t < WRKCMD_COUNT; t++) EXPECT_EQ(Pending(t), 0) << t;
  Dvar_SetBoolByHash(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", was);
}

// Effect shadow casters are generated only for a frame with sun shadows; without one the command
// is taken and dropped, and the other effects' vertices still run.
TEST_F(WorkerCmdTest, EffectShadowVertsAreDroppedWithoutAFrameWithSunShadows) {
  ASSERT_EQ(R_GetCurrentFrontEndFrame(), nullptr);
  Add(WRKCMD_FX_TRANS_VERTS);
  R_FinishAllWorkerCmds();
  Add(WRKCMD_FX_SHADOW_VERTS);
  Add(WRKCMD_FX_VERTS);
  R_FinishAllWorkerCmds();
  EXPECT_EQ(g_runs[WRKCMD_FX_TRANS_VERTS].load(), 1);
  EXPECT_EQ(g_runs[WRKCMD_FX_SHADOW_VERTS].load(), 0);
  EXPECT_EQ(Pending(WRKCMD_FX_SHADOW_VERTS), 0);
  EXPECT_EQ(g_runs[WRKCMD_FX_VERTS].load(), 1);
}

TEST_F(WorkerCmdTest, SingleTypeWaitsFinishOnlyTheirType) {
  for (int i = 0; i < 5; i++) Add(WRKCMD_SKIN_MODEL, i);
  Add(WRKCMD_CELL_DYN_BRUSH);
  Add(WRKCMD_COMPUTE_CMDS);
  R_FinishWorkerCmdTypeAlone(WRKCMD_COMPUTE_CMDS);
  EXPECT_EQ(Pending(WRKCMD_COMPUTE_CMDS), 0);
  EXPECT_EQ(Pending(WRKCMD_SKIN_MODEL), 5);
  EXPECT_EQ(Pending(WRKCMD_CELL_DYN_BRUSH), 1);
  R_FinishWorkerCmdType(WRKCMD_SKIN_MODEL);
  EXPECT_EQ(Pending(WRKCMD_SKIN_MODEL), 0);
  EXPECT_EQ(g_runs[WRKCMD_SKIN_MODEL].load(), 5);
  R_WaitWorkerCmdType(WRKCMD_CELL_DYN_BRUSH);
  EXPECT_EQ(Pending(WRKCMD_CELL_DYN_BRUSH), 0);
}

// A condition that takes what it reports (a wake-up): it says yes once per token.
std::atomic<int> g_tokens{0};
std::atomic<bool> g_rescued{false};
bool TakeToken() {
  if (g_rescued.load()) return true;
  int n = g_tokens.load();
  while (n > 0) {
    if (g_tokens.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

TEST_F(WorkerCmdTest, AWaitEndsOnItsConditionsFirstYes) {
  // Asked again after its yes, the condition would say no and the wait would go on for good;
  // each wait must end on its own token, however the token comes (before the first pass, while
  // the waiter runs commands, or while it looks for work or sleeps).
  struct Case {
    const char* name;
    int commands;
    int tokenAfterMs;  // -1: given before the wait
    int rounds;
    bool afterACommand;  // given a few microseconds after the waiter ran one, as it looks for more
  } cases[] = {
      {"given before the wait", 0, -1, 1, false},
      {"given while the waiter sleeps", 0, 30, 1, false},
      {"given while the waiter runs commands", 200, 0, 1, false},
      {"given as the waiter looks for more work", 0, 0, 50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_rescued.store(false);
    for (int round = 0; round < c.rounds && !g_rescued.load(); round++) {
      g_tokens.store(c.tokenAfterMs < 0 ? 1 : 0);
      g_runs[WRKCMD_SKIN_MODEL].store(0);
      for (int i = 0; i < c.commands; i++) Add(WRKCMD_SKIN_MODEL, i);
      std::atomic<bool> waitOver{false};
      std::thread giver([&] {
        if (c.afterACommand) {
          Plat_SleepMs(2);
          Add(WRKCMD_SKIN_MODEL);
          while (g_runs[WRKCMD_SKIN_MODEL].load() == 0) std::this_thread::yield();
          const auto at = std::chrono::steady_clock::now() + std::chrono::microseconds(5);
          while (std::chrono::steady_clock::now() < at) {
          }
        } else if (c.tokenAfterMs > 0) {
          Plat_SleepMs(static_cast<uint32_t>(c.tokenAfterMs));
        }
        if (c.tokenAfterMs >= 0) g_tokens.fetch_add(1);
        for (int ms = 0; ms < 10000 && !waitOver.load(); ms++) Plat_SleepMs(1);
        if (!waitOver.load()) g_rescued.store(true);  // a lost yes: end the wait, and fail
      });
      R_ProcessWorkerCmdsUntil(TakeToken, 1);
      waitOver.store(true);
      giver.join();
      EXPECT_EQ(g_tokens.load(), 0);
      R_FinishAllWorkerCmds();
    }
    EXPECT_FALSE(g_rescued.load());
  }
}

std::atomic<bool> g_producersDone;
std::atomic<int> g_concurrentType;
std::atomic<uint8_t> g_seen[4 * 3000];
void MarkSeen(const void* record) {
  uint32_t w;
  memcpy(&w, record, sizeof(w));
  if (w < 4 * 3000) g_seen[w].fetch_add(1);
}
bool AllQueuedWorkDone() {
  return g_producersDone.load() && R_GetWorkerCmdQueue(g_concurrentType.load())->pendingCount.load() == 0;
}

TEST_F(WorkerCmdTest, ConcurrentAddersAndWaitersRunEveryCommandOnce) {
  // Four adders wrap the ring many times over while three waiters drain it. On the 4-record
  // ring adders reuse a slot while a waiter whose claim will fail still copies it (the case the
  // thread sanitizer build watches); a full ring runs the command in its adder.
  constexpr int kPerAdder = 3000;
  for (const int type : {int{WRKCMD_SKIN_MODEL}, int{WRKCMD_UMBRA_STATIC}}) {
    SCOPED_TRACE(type);
    g_concurrentType.store(type);
    R_SetWorkerCmdHandler(type, MarkSeen);
    for (auto& s : g_seen) s.store(0);
    g_producersDone.store(false);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; i++) waiters.emplace_back([] { R_ProcessWorkerCmdsUntil(AllQueuedWorkDone, 1); });
    std::vector<std::thread> adders;
    for (int a = 0; a < 4; a++) {
      adders.emplace_back([a, type] {
        for (int i = 0; i < kPerAdder; i++) Add(type, a * kPerAdder + i);
      });
    }
    for (auto& t : adders) t.join();
    g_producersDone.store(true);
    for (auto& t : waiters) t.join();
    for (int i = 0; i < 4 * kPerAdder; i++) ASSERT_EQ(g_seen[i].load(), 1) << i;
    EXPECT_EQ(Ready(type), 0);
  }
}

// 1: the render thread holds the renderer lock and waits for work; 2: the main thread got it.
std::atomic<int> g_lockStage{0};
bool MainThreadGotTheLock() { return g_lockStage.load() == 2; }

TEST(WorkerWaitTest, ARenderThreadWaitingWithTheRendererLockLetsAThreadThatWantsItIn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(20);  // a wait that kept the lock would leave the main thread blocked for good
        Sys_InitMainThread();
        R_InitWorkerCmdQueues();
        const bool started = Sys_StartRenderThreadSlot([](unsigned int) {
          R_AcquireRendererLock();
          g_lockStage.store(1);
          R_ProcessWorkerCmdsUntil(MainThreadGotTheLock, 1);
          _exit(R_IsRendererLockOwner() ? 0 : 3);  // the wait hands the lock back to its owner
        });
        if (!started) _exit(2);
        while (g_lockStage.load() != 1) Plat_SleepMs(1);
        R_AcquireRendererLock();
        g_lockStage.store(2);
        R_ReleaseRendererLock();
        Plat_SleepForever();
      },
      ::testing::ExitedWithCode(0), "");
}

std::atomic<int> g_switchRuns{0};
std::atomic<int> g_switchRunsOnWorker{0};
void NoteWhereItRan(const void*) {
  if (Sys_IsWorkerThread(0)) g_switchRunsOnWorker.fetch_add(1);
  g_switchRuns.fetch_add(1);
}
// Waits without running commands on this thread.
bool RunsReach(int n) {
  for (int ms = 0; ms < 10000 && g_switchRuns.load() < n; ms++) Plat_SleepMs(1);
  return g_switchRuns.load() >= n;
}

// Worker 0 alone: its switch takes effect at the frame hand-off only, and a suspended worker
// parks between commands, so the commands queued meanwhile wait for a waiter.
TEST(WorkerSwitchTest, AWorkerSwitchActsAtTheNextHandOff) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(60);
        Sys_InitMainThread();
        R_InitWorkerCmdQueues();
        R_SetWorkerCmdHandler(WRKCMD_CELL_DYN_BRUSH, NoteWhereItRan);
        Dvar* sw = Dvar_RegisterBool(Dvar_HashName("r_smp_worker_thread0"), "", true, 0);
        r_smpWorkerThreads[0] = sw;
        Dvar_ClearModified(sw);
        R_EnsureWorkerThreads(1);
        const auto add = [] {
          alignas(16) uint8_t record[16] = {};
          R_AddWorkerCmd(WRKCMD_CELL_DYN_BRUSH, record);
        };
        add();
        if (!RunsReach(1) || g_switchRunsOnWorker.load() != 1) _exit(2);
        Dvar_SetBool(sw, false);
        add();  // before the hand-off the worker still runs
        if (!RunsReach(2) || g_switchRunsOnWorker.load() != 2) _exit(3);
        R_UpdateWorkerThreadStates();
        Plat_SleepMs(200);  // its next pass finds nothing and it parks
        add();
        Plat_SleepMs(200);
        if (g_switchRuns.load() != 2) _exit(4);
        R_FinishAllWorkerCmds();  // the waiter runs it
        if (g_switchRuns.load() != 3 || g_switchRunsOnWorker.load() != 2) _exit(5);
        Dvar_SetBool(sw, true);
        add();
        Plat_SleepMs(200);
        if (g_switchRuns.load() != 3) _exit(6);  // still parked until the hand-off
        R_UpdateWorkerThreadStates();  // finishes what is queued first, here
        if (g_switchRuns.load() != 4 || g_switchRunsOnWorker.load() != 2) _exit(7);
        add();
        if (!RunsReach(5) || g_switchRunsOnWorker.load() != 3) _exit(8);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

std::atomic<int> g_wakeRuns[WRKCMD_COUNT];
std::atomic<int> g_wakeRunsOffWorkers{0};
std::atomic<bool> g_heldRanEarly{false};
template <int Type>
void NoteWorkerRun(const void*) {
  if (R_GetThreadContextIndex() < 4) g_wakeRunsOffWorkers.fetch_add(1);
  if (Type == WRKCMD_UMBRA_STATIC) Plat_SleepMs(50);  // still running when "cell static" is queued
  if (Type == WRKCMD_CELL_STATIC && g_wakeRuns[WRKCMD_UMBRA_STATIC].load() != 1) g_heldRanEarly.store(true);
  g_wakeRuns[Type].fetch_add(1);
}
// Waits without running commands on this thread.
bool WakeRunsReach(int type, int n) {
  for (int ms = 0; ms < 20000 && g_wakeRuns[type].load() < n; ms++) Plat_SleepMs(1);
  return g_wakeRuns[type].load() >= n;
}

// Nobody waits: the worker threads alone run a burst queued while they slept, and a command held
// until another type finished, once it has.
TEST(WorkerWakeTest, WorkerThreadsAloneRunABurstAndWhatAFinishLetsStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(60);
        Sys_InitMainThread();
        R_InitWorkerCmdQueues();
        R_SetWorkerCmdHandler(WRKCMD_SKIN_MODEL, NoteWorkerRun<WRKCMD_SKIN_MODEL>);
        R_SetWorkerCmdHandler(WRKCMD_UMBRA_STATIC, NoteWorkerRun<WRKCMD_UMBRA_STATIC>);
        R_SetWorkerCmdHandler(WRKCMD_CELL_STATIC, NoteWorkerRun<WRKCMD_CELL_STATIC>);
        R_EnsureWorkerThreads(4);
        Plat_SleepMs(50);  // asleep on the worker event
        alignas(16) uint8_t record[WRKCMD_MAX_RECORD_SIZE] = {};
        for (int i = 0; i < 300; i++) R_AddWorkerCmd(WRKCMD_SKIN_MODEL, record);
        if (!WakeRunsReach(WRKCMD_SKIN_MODEL, 300)) _exit(2);
        Plat_SleepMs(50);
        R_AddWorkerCmd(WRKCMD_UMBRA_STATIC, record);
        while (R_GetWorkerCmdQueue(WRKCMD_UMBRA_STATIC)->readyCount.load() > 0) Plat_SleepMs(0);
        R_AddWorkerCmd(WRKCMD_CELL_STATIC, record);  // held while "umbra static" runs
        if (!WakeRunsReach(WRKCMD_CELL_STATIC, 1)) _exit(3);
        if (g_heldRanEarly.load()) _exit(4);
        _exit(g_wakeRunsOffWorkers.load() == 0 && g_wakeRuns[WRKCMD_SKIN_MODEL].load() == 300 ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ThreadContextTest, ThreadOutsideTheSlotsHasNoContext) {
  int index = 0;
  std::thread([&index] { index = R_GetThreadContextIndex(); }).join();
  EXPECT_EQ(index, -1);
}

}  // namespace
