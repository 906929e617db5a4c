/*
 * Checks how effects are requested before the update creates them, and how stop and kill commands
 * are queued. Requests come from a fixed pool: a play call takes one off a tagged free list, fills
 * it and links it into the pending list, and the update takes that list and releases each request
 * back. Commands go into one of two queue sets, with setIndex naming the current one and a ticket
 * lock taken for the switch. The threaded tests count the requests afterwards to show that none is
 * lost or returned twice.
 */
#include "fx/fx_spawn.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "render/frontend/r_warnings.h"

namespace {

const float kOrigin[3] = {1, 2, 3};
// Identity, which a request stores as a quaternion whose last component is 1.
const Mat33 kAxis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

class FxSpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FX_InitSystem(0);
    sys = FX_GetSystem(0);
    R_SetWarningSink([](int, const char*) {});
  }
  void TearDown() override {
    // The mark belongs to the thread and one test leaves it set, so it is cleared before the
    // shutdown and before the next test on this thread.
    FX_SetThreadHoldsQueueTicket(false);
    R_SetWarningSink(nullptr);
    FX_ShutdownSystem(0);
  }
  // Counts by following the links to a negative index, so it needs a moment when no other thread
  // queues or takes requests.
  int PendingCount() {
    int n = 0;
    for (int32_t i = sys->pendingHead->load(); i >= 0; i = sys->requests[i].next) ++n;
    return n;
  }
  EffectSystem* sys = nullptr;
  EffectDef def{};
};

TEST_F(FxSpawnTest, RequestPoolRunsOutWithWarningAndRecoversAfterTheUpdate) {
  for (int i = 0; i < FX_SPAWN_REQUEST_LIMIT; ++i) FX_PlayEffect(0, &def, i, kOrigin, kAxis);
  EXPECT_EQ(PendingCount(), FX_SPAWN_REQUEST_LIMIT);
  const int before = R_GetWarningCount(FX_WARN_REQUEST_LIMIT);
  // No effect was created in this slot, so its status starts at 0 and a reference can only come
  // from the play calls below.
  FxEffect* owner = &sys->effects[3];
  FX_PlayChildEffect(0, &def, 0, FX_EffectToHandle(sys, owner), kOrigin, kAxis);
  EXPECT_EQ(R_GetWarningCount(FX_WARN_REQUEST_LIMIT), before + 1);
  EXPECT_EQ(owner->status.load(), 0) << "a dropped request takes no owner reference";
  EXPECT_EQ(PendingCount(), FX_SPAWN_REQUEST_LIMIT);

  FX_FlushPendingRequests(sys);
  EXPECT_EQ(PendingCount(), 0);
  // With the pool refilled the same call succeeds and takes one reference on the owner, which the
  // request names by handle: index 3 times the handle scale.
  FX_PlayChildEffect(0, &def, 7, FX_EffectToHandle(sys, owner), kOrigin, kAxis);
  ASSERT_EQ(PendingCount(), 1);
  EXPECT_EQ(owner->status.load(), 1);
  const FxSpawnRequest& r = sys->requests[sys->pendingHead->load()];
  EXPECT_EQ(r.def, &def);
  EXPECT_EQ(r.startTime, 7);
  EXPECT_EQ(r.ownerHandle, 3u * FX_EFFECT_HANDLE_SCALE);
  EXPECT_EQ(r.boltEntity, FX_BOLT_ENTITY_NONE);
  EXPECT_EQ(r.drawOrder, 255);
  EXPECT_FLOAT_EQ(r.spawn.origin[2], 3.0f);
  EXPECT_FLOAT_EQ(r.spawn.quat[3], 1.0f);
}

TEST_F(FxSpawnTest, EntryPointsFillTheirKeys) {
  Trajectory tr{};
  tr.trTime = 55;
  struct Case {
    const char* name;
    void (*play)(const EffectDef*, const Trajectory*);
    uint16_t flags;
    uint8_t levelId;
    uint16_t ownerNumber;
    uint8_t partNumber;
    uint8_t tagIndex;
    int32_t markTarget;
    int32_t trTime;
  };
  // Each row gives the whole key, with the defaults 255, 65535 and 2047 where the entry point
  // passes no value of its own. A part number keeps its low five bits: 37 & 31 = 5.
  const Case cases[] = {
      {"plain", [](const EffectDef* d, const Trajectory*) { FX_PlayEffect(0, d, 0, kOrigin, kAxis); }, 0, 255,
       65535, 0, 255, 2047, 0},
      {"trajectory",
       [](const EffectDef* d, const Trajectory* t) { FX_PlayEffectOnTrajectory(0, d, 0, kOrigin, kAxis, t, 900); },
       FX_REQUEST_TRAJECTORY, 255, 65535, 0, 255, 2047, 55},
      {"level", [](const EffectDef* d, const Trajectory*) { FX_PlayLevelEffect(0, d, 0, kOrigin, kAxis, 9); }, 0, 9,
       65535, 0, 255, 2047, 0},
      {"part", [](const EffectDef* d, const Trajectory*) { FX_PlayPartEffect(0, d, 0, kOrigin, kAxis, 12, 37, 4); },
       0, 255, 12, 37 & 31, 4, 2047, 0},
      {"impact", [](const EffectDef* d, const Trajectory*) { FX_PlayImpactEffect(0, d, 0, kOrigin, kAxis, 77, true); },
       FX_REQUEST_MARK_BIT_80, 255, 65535, 0, 255, 77, 0},
      {"impact both", [](const EffectDef* d, const Trajectory*) { FX_PlayImpactEffectBoth(0, d, 0, kOrigin, kAxis); },
       FX_REQUEST_MARK_BIT_80 | FX_REQUEST_MARK_BIT_100, 255, 65535, 0, 255, 2047, 0},
  };
  for (const Case& c : cases) {
    // Empties the list first, so that its head is the request of this case.
    FX_FlushPendingRequests(sys);
    c.play(&def, &tr);
    ASSERT_EQ(PendingCount(), 1) << c.name;
    const FxSpawnRequest& r = sys->requests[sys->pendingHead->load()];
    EXPECT_EQ(r.flags, c.flags) << c.name;
    EXPECT_EQ(r.levelId, c.levelId) << c.name;
    EXPECT_EQ(r.ownerNumber, c.ownerNumber) << c.name;
    EXPECT_EQ(r.partNumber, c.partNumber) << c.name;
    EXPECT_EQ(r.tagIndex, c.tagIndex) << c.name;
    EXPECT_EQ(r.markTarget, c.markTarget) << c.name;
    EXPECT_EQ(r.trajectory.trTime, c.trTime) << c.name;
    EXPECT_EQ(r.release, 1u) << c.name;
    EXPECT_EQ(r.ownerHandle, FX_HANDLE_NONE) << c.name;
  }
}

TEST_F(FxSpawnTest, SuspendedUpdatesAndANullDefinitionQueueNothing) {
  FX_PlayEffect(0, nullptr, 0, kOrigin, kAxis);
  sys->flags.fetch_or(FX_SYSTEM_UPDATES_SUSPENDED);
  FX_PlayEffect(0, &def, 0, kOrigin, kAxis);
  EXPECT_EQ(PendingCount(), 0);
  // Index 0 heads the free list after start-up, so finding it there still means that no request
  // left the pool.
  EXPECT_EQ(FX_TaggedHeadIndex(sys->requestFreeHead->load()), 0);
}

TEST_F(FxSpawnTest, ThreadsQueueingAtOnceLoseNoRequest) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      // Together the threads use up the pool. Start times t * 10000 + i stay distinct while a
      // thread queues fewer than 10000, so a request overwritten by another thread would show as a
      // missing time.
      for (int i = 0; i < FX_SPAWN_REQUEST_LIMIT / kThreads; ++i) FX_PlayEffect(0, &def, t * 10000 + i, kOrigin, kAxis);
    });
  for (std::thread& th : threads) th.join();
  std::set<int32_t> times, indices;
  for (int32_t i = sys->pendingHead->load(); i >= 0; i = sys->requests[i].next) {
    indices.insert(i);
    times.insert(sys->requests[i].startTime);
  }
  EXPECT_EQ(indices.size(), static_cast<size_t>(FX_SPAWN_REQUEST_LIMIT));
  EXPECT_EQ(times.size(), static_cast<size_t>(FX_SPAWN_REQUEST_LIMIT));
  EXPECT_LT(FX_TaggedHeadIndex(sys->requestFreeHead->load()), 0);
}

// Producers pop free requests while the update drains and returns them: every request must come
// back exactly once, however the pops and pushes interleave.
TEST_F(FxSpawnTest, RequestsSurviveQueueingWhileTheUpdateReturnsThem) {
  // Keeps the update thread going until the last producer is done. Calls that find the pool empty
  // are dropped, which is fine here: the test counts what returns to the pool, not what was
  // played.
  std::atomic<int> running{4};
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) FX_PlayEffect(0, &def, i, kOrigin, kAxis);
      running.fetch_sub(1);
    });
  std::thread update([&] {
    while (running.load() > 0) {
      for (int32_t i = FX_TakePendingRequests(sys); i >= 0;) {
        // Read before the release, which links the request into the free list through the same
        // field; a producer may also reuse it at once.
        const int32_t next = sys->requests[i].next;
        FX_ReleaseSpawnRequest(sys, i);
        i = next;
      }
    }
  });
  for (std::thread& th : producers) th.join();
  update.join();
  // Returns what was queued between the update thread's last take and its exit.
  FX_FlushPendingRequests(sys);
  std::set<int32_t> seen;
  int walked = 0;
  // The bound ends the walk if a double release has tied the list into a loop: walked then stops
  // at the limit plus one and the count check fails.
  for (int32_t i = FX_TaggedHeadIndex(sys->requestFreeHead->load()); i >= 0 && walked <= FX_SPAWN_REQUEST_LIMIT;
       i = sys->requests[i].next, ++walked)
    seen.insert(i);
  EXPECT_EQ(walked, FX_SPAWN_REQUEST_LIMIT);
  EXPECT_EQ(seen.size(), static_cast<size_t>(FX_SPAWN_REQUEST_LIMIT));
}

TEST_F(FxSpawnTest, CommandProducersNeedAnOpenSystem) {
  // Clears FX_SYSTEM_QUEUES_OPEN, which FX_InitSystem sets.
  sys->flags.store(0);
  FX_KillLevelEffect(0, 3);
  FX_StopOrKillEffect(0, &sys->effects[0], true);
  FX_QueueRebolt(0, &def, 5, 1, 2);
  for (uint32_t n : sys->cmdCounts->counts[0]) EXPECT_EQ(n, 0u);
}

TEST_F(FxSpawnTest, ProducersWriteTheirEntries) {
  FX_KillEffectOnTag(0, &def, 40, 7);
  FX_StopLevelEffect(0, 9);
  FX_StopPartEffects(0, 12, 33, nullptr, 255);
  FX_StopOrKillEffect(0, nullptr, false);
  FX_KillEffectsOfDefSince(0, &def, -1);
  FX_QueueRebolt(0, &def, 5, 1, 2);
  const uint32_t* n = sys->cmdCounts->counts[0];
  EXPECT_EQ(n[FX_CMDQ_TAG], 1u);
  EXPECT_EQ(n[FX_CMDQ_LEVEL], 1u);
  EXPECT_EQ(n[FX_CMDQ_PART], 1u);
  EXPECT_EQ(n[FX_CMDQ_ONE], 0u) << "a null effect is ignored";
  EXPECT_EQ(n[FX_CMDQ_KILLDEF], 1u);
  EXPECT_EQ(n[FX_CMDQ_REBOLT], 1u);
  const FxCommandQueues& q = sys->cmdQueues[0];
  // Bit 31 marks a kill and the low bits hold the tag, 7; the level stop leaves that bit clear.
  // Below, part 33 is stored as 33 & 31 = 1.
  EXPECT_EQ(q.tag[0].tagAndKill, 0x80000007u);
  EXPECT_EQ(q.level[0].idAndKill, 9u);
  EXPECT_EQ(q.part[0].partNumber, 1);
  EXPECT_EQ(q.killDef[0].time, -1);
  EXPECT_EQ(q.rebolt[0].newTag, 2);
}

TEST_F(FxSpawnTest, FullQueueFlushesUnderTheLockThenAppends) {
  // One entry more than a set holds: 0 to the limit minus one fill set 0, the flush makes set 1
  // current, and the last entry becomes the first of that set.
  for (int i = 0; i <= FX_CMDQ_LEVEL_LIMIT; ++i) FX_StopLevelEffect(0, i);
  EXPECT_EQ(sys->cmdCounts->setIndex, 1u);
  EXPECT_EQ(sys->cmdCounts->counts[1][FX_CMDQ_LEVEL], 1u);
  EXPECT_EQ(sys->cmdQueues[1].level[0].idAndKill, static_cast<uint32_t>(FX_CMDQ_LEVEL_LIMIT));
  EXPECT_EQ(static_cast<uint32_t>(sys->queueLock->load()) & 0xFF, 1u) << "the lock was taken and released";
}

// An update job holds a ticket on the queue lock while it runs; flushing would wait on the
// lock it holds. Its entry goes to the other set instead.
TEST_F(FxSpawnTest, FullQueueInAnUpdateJobAppendsToTheOtherSet) {
  // Plays the part of a running job, which takes both steps: the lock is really held, and the
  // thread is marked as its holder.
  FX_LockQueues(sys->queueLock);
  FX_SetThreadHoldsQueueTicket(true);
  // The last entry overflows into set 1 while setIndex stays 0, so the sets are not switched under
  // the job.
  for (int i = 0; i <= FX_CMDQ_KILLDEF_LIMIT; ++i) FX_KillEffectsOfDefSince(0, &def, i);
  EXPECT_EQ(sys->cmdCounts->setIndex, 0u);
  EXPECT_EQ(sys->cmdCounts->counts[0][FX_CMDQ_KILLDEF], static_cast<uint32_t>(FX_CMDQ_KILLDEF_LIMIT));
  EXPECT_EQ(sys->cmdCounts->counts[1][FX_CMDQ_KILLDEF], 1u);
  EXPECT_EQ(sys->cmdQueues[1].killDef[0].time, FX_CMDQ_KILLDEF_LIMIT);
  FX_UnlockQueues(sys->queueLock);
}

}  // namespace
