/*
 * Runs whole effect frames through the worker command queues and checks which passes ran, in what
 * order, and what they left in the effect system. Wrapped handlers append a letter to a shared
 * string before calling the real pass, so one string comparison covers a frame. A test requests
 * effects, queues a frame, and then either finishes all commands or drains single queues to see
 * which pass is held back by its ticket. The fixture replaces global handlers, so its teardown has
 * to put them back.
 */
#include "fx/fx_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "fx/fx_effect_def.h"
#include "fx/fx_spawn.h"
#include "fx/fx_test_defs.h"
#include "fx/fx_test_dvars.h"
#include "fx/fx_test_frame.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_warnings.h"

namespace {

const float kOrigin[3] = {10, 20, 30};
const Mat33 kAxis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The passes in the order they ran, one letter each.
std::string g_order;
// The letter and the pass are template arguments, so each combination is a separate plain function
// that fits the handler table and needs no state. The letter is added before the pass runs, so the
// string shows the order in which passes start.
template <char Name, GfxWorkerCmdHandler Pass>
void Recorded(const void* record) {
  g_order += Name;
  Pass(record);
}
// Stands in for the real physics step, so a frame leaves just a letter for it.
void PhysicsStep(const void*) { g_order += 'p'; }

class FxFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FxTest_ResetDvars(true);
    R_InitWorkerCmdQueues();
    R_SetWarningSink([](int, const char*) {});
    // The recording handlers are installed after this call, so they are the ones in place when a
    // frame runs.
    FX_InitSystem(0);
    sys = FX_GetSystem(0);
    R_SetWorkerCmdHandler(WRKCMD_FX_PASS_0, Recorded<'0', FX_Pass0Job>);
    R_SetWorkerCmdHandler(WRKCMD_FX_PASS_2, Recorded<'2', FX_RunUpdatePassJob>);
    R_SetWorkerCmdHandler(WRKCMD_FX_PASS_4, Recorded<'4', FX_Pass4Job>);
    R_SetWorkerCmdHandler(WRKCMD_FX_PASS_5, Recorded<'5', FX_Pass5Job>);
    savedPhysics = R_SetWorkerCmdHandler(WRKCMD_PHYSICS, PhysicsStep);
    g_order.clear();
    def.loopingLife = 10000000;  // holds itself alive without elements
  }
  void TearDown() override {
    // Queued passes work on the effect system, so they must finish before it is shut down.
    R_FinishAllWorkerCmds();
    FX_ShutdownSystem(0);
    R_SetWorkerCmdHandler(WRKCMD_PHYSICS, savedPhysics);
    // SetUp saved just the physics handler; the pass handlers are restored by binding the real
    // jobs again.
    FX_BindPassJobs();
    R_InitWorkerCmdQueues();
    R_SetWarningSink(nullptr);
    FxTest_ResetDvars(false);
  }
  // The client game's calls of one frame; the passes stay queued.
  void QueueFrame(int32_t time) { FxTest_QueueFrame(time, kOrigin); }
  void RunFrame(int32_t time) {
    QueueFrame(time);
    R_FinishAllWorkerCmds();
  }
  int Live() const { return sys->endActive - sys->firstActive; }
  // Every ticket drawn has been served and released.
  bool LockIdle() const {
    const uint32_t w = static_cast<uint32_t>(sys->queueLock->load());
    // Compares the lowest byte of the lock word with the byte at bit 16. Equal bytes mean no
    // ticket is outstanding, even after both have wrapped past 255.
    return (w & 0xFF) == ((w >> 16) & 0xFF);
  }
  static int Pending(int type) { return R_GetWorkerCmdQueue(type)->pendingCount.load(); }

  EffectSystem* sys = nullptr;
  EffectDef def{};
  GfxWorkerCmdHandler savedPhysics = nullptr;
};

TEST_F(FxFrameTest, AFrameTurnsRequestsIntoLiveEffectsInPassOrder) {
  FX_PlayEffect(0, &def, 50, kOrigin, kAxis);
  RunFrame(100);
  EXPECT_EQ(Live(), 1);
  // -1 means no request is left: the frame has already turned it into the live effect.
  EXPECT_EQ(FX_TakePendingRequests(sys), -1);
  EXPECT_EQ(g_order, "245555p") << "an empty list A queues no pass 0";
  EXPECT_TRUE(LockIdle());
  EXPECT_EQ(sys->frameTime, 100);
  EXPECT_EQ(sys->cullView.valid, 1u) << "pass 4 culls with the frame's view";

  g_order.clear();
  RunFrame(150);
  EXPECT_EQ(g_order, "0245555p") << "the live free-standing effect is updated in pass 0";
  EXPECT_EQ(FX_EffectFromHandle(sys, sys->ring[sys->firstActive])->lastUpdateTime, 150);
  EXPECT_TRUE(LockIdle());
}

// Draining one command returns 1 if it ran and 0 if it was held back. Pass 4 is tried before pass
// 0, after pass 0 and after pass 2, and runs only the last time. The final string has no extra
// letters, so a refused attempt never enters the handler.
TEST_F(FxFrameTest, LaterPassesWaitForTheirTickets) {
  FX_PlayEffect(0, &def, 50, kOrigin, kAxis);
  RunFrame(100);
  g_order.clear();
  QueueFrame(150);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_GLASS, 1), 1);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_FX_PASS_4, 1), 0);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_FX_PASS_2, 1), 0);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_FX_PASS_5, 1), 0) << "pass 5 waits for pass 4";
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_FX_PASS_0, 1), 1);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_FX_PASS_4, 1), 0);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_FX_PASS_2, 1), 1);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_FX_PASS_4, 1), 1);
  R_FinishAllWorkerCmds();
  EXPECT_EQ(g_order, "0245555p");
  EXPECT_TRUE(LockIdle());
}

TEST_F(FxFrameTest, UpdatesOffOnlyReleaseTheTickets) {
  FX_PlayEffect(0, &def, 50, kOrigin, kAxis);
  RunFrame(100);
  ASSERT_EQ(Live(), 1);
  // Switched off with one effect live and a second request about to be made, so the frame must
  // neither update the first nor start the second.
  Dvar_SetBool(FX_GetDvar(FX_DVAR_HASH_ENABLE), false);
  FX_PlayEffect(0, &def, 120, kOrigin, kAxis);
  const int32_t updated = FX_EffectFromHandle(sys, sys->ring[sys->firstActive])->lastUpdateTime;
  g_order.clear();
  RunFrame(150);
  EXPECT_EQ(sys->frameLists->listA[0], FX_HANDLE_NONE);
  EXPECT_EQ(sys->frameLists->listB[0], FX_HANDLE_NONE);
  // Pass 0 is absent although an effect is live, because list A is empty. The other passes still
  // run, since a ticket left unserved would block every later one.
  EXPECT_EQ(g_order, "245555p");
  EXPECT_EQ(Live(), 1) << "the request waits";
  EXPECT_EQ(FX_EffectFromHandle(sys, sys->ring[sys->firstActive])->lastUpdateTime, updated);
  EXPECT_TRUE(LockIdle());
  Dvar_SetBool(FX_GetDvar(FX_DVAR_HASH_ENABLE), true);
  RunFrame(200);
  EXPECT_EQ(Live(), 2);
}

TEST_F(FxFrameTest, TicketsStayInOrderAcrossTheByteWrap) {
  // Five tickets a frame: 60 frames wrap the ticket byte once.
  FX_PlayEffect(0, &def, 0, kOrigin, kAxis);
  for (int f = 1; f <= 60; ++f) {
    g_order.clear();
    // Time moves on by 50 each frame, so the physics letter appears in every string; five tickets
    // times 60 frames is 300, past the 256 values of a byte.
    RunFrame(f * 50);
    ASSERT_EQ(g_order, f == 1 ? "245555p" : "0245555p") << f;
    ASSERT_TRUE(LockIdle()) << f;
  }
  EXPECT_GE(sys->frameCount, 60);
}

TEST_F(FxFrameTest, WithoutWorkersAFullPassQueueStillServesTicketsInOrder) {
  FX_PlayEffect(0, &def, 0, kOrigin, kAxis);
  RunFrame(50);
  g_order.clear();
  QueueFrame(100);
  // Proves that the frame for time 100 is still queued, which the full-queue case depends on.
  ASSERT_EQ(Pending(WRKCMD_FX_PASS_0), 1);
  // The next frame finds every pass queue full and its lock behind their tickets.
  QueueFrame(150);
  R_FinishAllWorkerCmds();
  std::string passes;
  for (char c : g_order)
    if (c != 'p') passes += c;
  EXPECT_EQ(passes, "02455550245555");
  EXPECT_TRUE(LockIdle());
  EXPECT_EQ(FX_EffectFromHandle(sys, sys->ring[sys->firstActive])->lastUpdateTime, 150);
}

TEST_F(FxFrameTest, NoTimeAdvanceQueuesNoPhysicsStep) {
  RunFrame(100);
  g_order.clear();
  RunFrame(100);
  EXPECT_EQ(g_order.find('p'), std::string::npos);
}

TEST_F(FxFrameTest, EffectsSpawnedInPass4AreUpdatedInThatPass) {
  DefBuilder childB, parentB;
  EffectElemDef& sprite = childB.Add(0, FX_ELEM_TYPE_SPRITE, 100000);
  sprite.spawnWords[0] = 10;
  sprite.spawnWords[1] = 0x7FFFFFFF;
  EffectElemDef& child = parentB.Add(0, FX_ELEM_TYPE_CHILD_EFFECT);
  child.spawnWords[0] = 40;
  child.spawnWords[1] = 2;  // emission 0 at creation, emission 1 at 40 ms by the update
  child.visual.effect = childB.Build(100000);
  FX_PlayEffect(0, parentB.Build(100000), 0, kOrigin, kAxis);
  RunFrame(100);
  // The parent, the child started at 0 and the child started at 40.
  ASSERT_EQ(Live(), 3);
  const FxEffect* late = nullptr;
  for (int p = sys->firstActive; p != sys->endActive; ++p) {
    // The position can run past the end of the ring, so it is reduced to a slot first.
    const FxEffect* e = FX_EffectFromHandle(sys, sys->ring[p % FX_EFFECT_LIMIT]);
    if (e->beginTime == 40) late = e;
  }
  ASSERT_NE(late, nullptr) << "the child the parent's update started";
  // Just one frame has run, so a time of 100 on an effect begun at 40 means the pass that created
  // it also updated it.
  EXPECT_EQ(late->lastUpdateTime, 100);
  EXPECT_NE(late->firstElem[0], FX_HANDLE_NONE) << "its own emission ran";
}

TEST_F(FxFrameTest, AStoppedSystemQueuesNothing) {
  FX_ShutdownSystem(0);
  QueueFrame(100);
  for (int type : {WRKCMD_FX_PASS_0, WRKCMD_FX_PASS_2, WRKCMD_FX_PASS_4, WRKCMD_FX_PASS_5, WRKCMD_PHYSICS})
    EXPECT_EQ(Pending(type), 0) << type;
  // TearDown shuts system 0 down again, so it is started once more to give that call a running
  // system.
  FX_InitSystem(0);
}

}  // namespace
