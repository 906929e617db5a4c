#include "render/backend/r_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_skip.h"
#include "render/backend/r_zone.h"
#include "render/frontend/r_workers.h"
#include "support/expect_error.h"

void R_SetRenderThreadSpawnerForTest(bool (*spawn)(ThreadSlotEntry entry));

namespace {

// Every wait of the hand-off can hang for ever when it is wrong: a test that takes longer
// than this ends the process with its name instead.
class Watchdog {
 public:
  explicit Watchdog(int seconds) : thread_([this, seconds] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      fprintf(stderr, "watchdog: %s hung for %d s\n", info ? info->name() : "?", seconds);
      std::abort();
    }
  }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

std::atomic<bool> g_gate{true};
std::atomic<bool> g_hookEntered{false};
std::atomic<int> g_hookMode{0};
std::atomic<bool> g_pauseReturned{false};

enum HookMode { HOOK_NONE, HOOK_BLOCK_ONCE, HOOK_PAUSE, HOOK_THROW_ONCE };

void TestHook(GfxBackEndData*) {
  g_hookEntered = true;
  switch (g_hookMode.exchange(HOOK_NONE)) {
    case HOOK_BLOCK_ONCE:
      while (!g_gate) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      break;
    case HOOK_PAUSE:
      R_PauseRenderThread();
      g_pauseReturned = true;
      break;
    case HOOK_THROW_ONCE:
      Com_Error(ERR_DROP, "render thread failure");
    default:
      break;
  }
}

class RenderThreadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One render thread for the process: a repeated run (--gtest_repeat) would start a second.
    static bool started = false;
    if (started) return;
    started = true;
    Sys_InitMainThread();
    Sys_InitCriticalSections();
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", true, 0);
    R_RegisterDvars();
    Sys_CreateRenderWorkEvent();
    Sys_ClearServerBlockedByDatabase();  // every requested zone has loaded
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
    R_InitCommandLists();
    R_InitBackEndData();
    R_SetDeviceStateForTest(true, false);
    R_SetExecHookForTest(TestHook);
    g_clFlags.screenUpdateEnabled = 1;  // as the client's start-up leaves it: the keeper draws
    R_StartRenderThread();
    R_MarkRendererThreaded();
  }

  void SetUp() override {
    SetEarlyHandOff(true);
    R_ClearExecLog();
    g_hookMode = HOOK_NONE;
    g_hookEntered = false;
    g_gate = true;
  }

  void TearDown() override {
    // Leaves the render thread parked with nothing pending, as the next test expects.
    R_PauseRenderThread();
    EXPECT_TRUE(Sys_IsRenderWorkValueEmpty());
  }

  static void SetEarlyHandOff(bool on) { Dvar_SetBool(r_earlyHandOff, on); }

  // A picture at `x`; by default each frame's at a new place, so that no frame draws what the
  // last drew (such a frame is skipped, and then not even handed to the render thread).
  static void WriteAndIssue(float x = NextX()) {
    R_AddCmdDrawPic(x, 0, 1, 1, 0, 0, 1, 1, nullptr, nullptr);
    R_EndCommandList();
    R_IssueFrame();
  }

  static float NextX() {
    static float x = 0;
    return x += 1;
  }

  static GfxBackEndData* RunFrame(uint32_t issueFlags, float x = NextX()) {
    R_BeginFrame();
    R_BeginFrontEndFrame();
    GfxBackEndData* data = R_GetCurrentFrontEndFrame();
    R_HandOffFrameEarly(issueFlags);
    WriteAndIssue(x);
    return data;
  }

  static int ExecCount() {
    const RExecRecord* records;
    return R_GetExecLog(&records);
  }

  static RExecRecord ExecRecord(int index) { return R_GetExecRecord(index); }

  static void WaitForExecCount(int count) {
    while (ExecCount() < count) Sys_Sleep(1);
  }

  Watchdog watchdog_{60};
};

TEST_F(RenderThreadTest, FrameRecordsHoldTheirMeshBuffers) {
  R_PauseRenderThread();
  R_ShutdownBackEndData();
  Gpu_ClearRecords();
  R_InitBackEndData();
  const GfxMeshBuffer& first = R_GetBackEndFrame(0)->meshBuffers[0];
  EXPECT_EQ(first.indexCapacity, 105984u);
  EXPECT_EQ(first.vertexCapacity, 70656u * 48);
  EXPECT_EQ(first.vertexStride, 48u);
  // Per frame: 9 vertex streams and 8 index streams (the eighth buffer has no indices), one
  // deferred context.
  EXPECT_EQ(Gpu_CountRecords("CreateBuffer"), 2 * 17);
  EXPECT_EQ(Gpu_CountRecords("CreateDeferredContext"), 2);
  char line[GPU_RECORD_LINE];
  snprintf(line, sizeof(line), "CreateBuffer kind=0x%x size=%u", GPU_BUFFER_INDEX | GPU_BUFFER_DYNAMIC, 105984u * 2);
  int found = 0;
  for (int i = 0; i < Gpu_GetRecordCount(); i++) found += strcmp(Gpu_GetRecord(i), line) == 0;
  EXPECT_EQ(found, 2);
  EXPECT_NE(R_GetBackEndFrame(1)->computeCmdBlock, nullptr);
}

TEST_F(RenderThreadTest, WithoutEarlyHandOffFramesRunInsideIssueFrame) {
  SetEarlyHandOff(false);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    GfxBackEndData* data = RunFrame(i == 1 ? GFX_ISSUE_PRESENT : 0);
    ASSERT_EQ(ExecCount(), i + 1) << "ran before R_IssueFrame returned";
    RExecRecord r = ExecRecord(i);
    EXPECT_EQ(r.data, data);
    EXPECT_FALSE(r.onRenderThread);
    EXPECT_EQ(r.presented, i == 1);
    EXPECT_TRUE(R_IsRenderThreadPaused()) << "the render thread waits while the main thread draws";
    EXPECT_TRUE(R_IsRendererLockOwner());
    EXPECT_FALSE(R_DoesMainThreadRunBackEnd());
    EXPECT_EQ(R_GetBackEndAvailability(), 1) << "only the parked render thread counts";
  }
}

TEST_F(RenderThreadTest, EarlyHandOffRunsTheFrameOnTheRenderThread) {
  R_BeginFrame();
  R_BeginFrontEndFrame();
  GfxBackEndData* data = R_GetCurrentFrontEndFrame();
  R_HandOffFrameEarly(GFX_ISSUE_PRESENT);
  EXPECT_TRUE(R_WasFrameHandedOffEarly());
  WriteAndIssue();
  WaitForExecCount(1);
  RExecRecord r = ExecRecord(0);
  EXPECT_EQ(r.data, data);
  EXPECT_TRUE(r.onRenderThread);
  // Presented only after the issued frame's command list ran; poll until the present lands.
  while (!ExecRecord(0).presented) Sys_Sleep(1);
  EXPECT_FALSE(R_IsRenderThreadPaused());
}

// A frame that presents takes the next frame slot and frees it with its present: many more
// than three such frames run through, threaded or inline, without the main thread waiting
// for ever. A frame without a present takes no slot.
TEST_F(RenderThreadTest, PresentingFramesTakeFrameSlotsThatTheirPresentsFree) {
  for (bool early : {true, false}) {
    SCOPED_TRACE(early ? "handed off early" : "run inside issue");
    SetEarlyHandOff(early);
    R_ClearExecLog();
    const uint32_t issued = R_GetFramesIssued();
    const uint32_t presented = R_GetFramesPresented();
    for (uint32_t i = 1; i <= 8; i++) EXPECT_EQ(RunFrame(GFX_ISSUE_PRESENT)->presentNumber, issued + i);
    EXPECT_EQ(RunFrame(0)->presentNumber, 0u);
    WaitForExecCount(9);
    while (R_GetFramesPresented() != presented + 8) Sys_Sleep(1);
    EXPECT_EQ(R_GetFramesIssued(), issued + 8);
    R_UpdateCompletedFrames();
    EXPECT_EQ(R_GetFramesCompleted(), R_GetFramesPresented());
  }
}

// A frame equal to the last drawn one, issued while the render thread rests after skipping such
// a frame, is judged as it is issued: it is never handed over (the render thread neither runs
// nor wakes for it), and its frame slot is given back all the same. A frame that changes is
// handed over again.
TEST_F(RenderThreadTest, AFrameTheBackEndWouldSkipIsNotHandedToIt) {
  const uint32_t presented = R_GetFramesPresented();
  const uint32_t skipped = R_GetSkippedFrameCount();
  const float x = NextX();
  // The first is drawn, the render thread skips the second.
  RunFrame(GFX_ISSUE_PRESENT, x);
  RunFrame(GFX_ISSUE_PRESENT, x);
  WaitForExecCount(2);
  while (R_GetFramesPresented() != presented + 2) Sys_Sleep(1);
  EXPECT_EQ(R_GetSkippedFrameCount(), skipped + 1);
  for (int i = 0; i < 3; i++) {
    RunFrame(GFX_ISSUE_PRESENT, x);
    EXPECT_FALSE(R_WasFrameHandedOffEarly()) << "a frame after a skipped one is handed over once issued";
  }
  EXPECT_EQ(ExecCount(), 2);
  EXPECT_TRUE(Sys_IsRenderWorkValueEmpty());
  EXPECT_EQ(R_GetSkippedFrameCount(), skipped + 4);
  // Each gave back the slot it took: frames go on without waiting for one.
  EXPECT_EQ(R_GetFramesPresented(), presented + 5);
  RunFrame(GFX_ISSUE_PRESENT);
  WaitForExecCount(3);
  while (R_GetFramesPresented() != presented + 6) Sys_Sleep(1);
  EXPECT_EQ(R_GetSkippedFrameCount(), skipped + 4);
}

// A frame that took its slot and was then cut short by an error is never presented; the
// error path's reset gives its slot back, so later frames do not wait for it.
TEST_F(RenderThreadTest, AnAbandonedFrameGivesBackItsSlot) {
  SetEarlyHandOff(false);
  for (int i = 0; i < 3; i++) {
    R_BeginFrame();
    R_BeginFrontEndFrame();
    R_HandOffFrameEarly(GFX_ISSUE_PRESENT);
    R_AbandonFrame();
    R_ResetBackEndOnError(false);
    EXPECT_EQ(R_GetCurrentFrontEndFrame(), nullptr);
    EXPECT_EQ(R_GetFramesCompleted(), R_GetFramesIssued());
  }
  // Nothing was presented, yet the next frames run.
  for (int i = 0; i < 4; i++) RunFrame(GFX_ISSUE_PRESENT);
  // Without the abandon mark there is nothing to reset.
  const uint32_t issued = R_GetFramesIssued();
  R_BeginFrame();
  R_BeginFrontEndFrame();
  R_HandOffFrameEarly(GFX_ISSUE_PRESENT);
  R_ResetBackEndOnError(false);
  EXPECT_NE(R_GetCurrentFrontEndFrame(), nullptr);
  EXPECT_EQ(R_GetFramesIssued(), issued + 1);
  WriteAndIssue();
}

std::atomic<int> g_shadowVertRuns;
void CountShadowVerts(const void*) { g_shadowVertRuns.fetch_add(1); }

// Effect shadow casters read whether the frame draws sun shadows, which the frame's sun jobs
// settle: until they start, the casters wait; a frame that never starts them does not hang its
// final wait on them.
TEST_F(RenderThreadTest, EffectShadowVertsWaitForTheFramesSunJobs) {
  const GfxWorkerCmdHandler saved = R_SetWorkerCmdHandler(WRKCMD_FX_SHADOW_VERTS, CountShadowVerts);
  g_shadowVertRuns.store(0);
  R_BeginFrame();
  R_BeginFrontEndFrame();
  GfxBackEndData* data = R_GetCurrentFrontEndFrame();
  ASSERT_NE(data, nullptr);
  // The render thread helps with commands while it waits: either thread may take the command.
  std::atomic_ref<uint8_t> sunJobsStarted(data->sunJobsStarted);
  alignas(16) uint8_t record[WRKCMD_MAX_RECORD_SIZE] = {};
  R_AddWorkerCmd(WRKCMD_FX_SHADOW_VERTS, record);
  EXPECT_EQ(R_DrainWorkerCmdQueue(WRKCMD_FX_SHADOW_VERTS, 1), 0) << "held before the sun jobs start";
  EXPECT_EQ(R_GetWorkerCmdQueue(WRKCMD_FX_SHADOW_VERTS)->pendingCount.load(), 1);
  sunJobsStarted.store(1);  // as the scene's sun jobs leave it
  R_FinishWorkerCmdType(WRKCMD_FX_SHADOW_VERTS);
  EXPECT_EQ(R_GetWorkerCmdQueue(WRKCMD_FX_SHADOW_VERTS)->pendingCount.load(), 0);
  EXPECT_EQ(g_shadowVertRuns.load(), 0) << "dropped: the frame marked no sun light";

  sunJobsStarted.store(0);
  R_AddWorkerCmd(WRKCMD_FX_SHADOW_VERTS, record);
  R_FinishAllWorkerCmds();
  EXPECT_EQ(R_GetWorkerCmdQueue(WRKCMD_FX_SHADOW_VERTS)->pendingCount.load(), 0) << "a frame without a scene";
  WriteAndIssue();
  R_SetWorkerCmdHandler(WRKCMD_FX_SHADOW_VERTS, saved);
}

TEST_F(RenderThreadTest, WhileZonesLoadTheHandOffWaitsForIssueFrame) {
  Sys_ClearZonesFinished();
  R_BeginFrame();
  R_BeginFrontEndFrame();
  R_HandOffFrameEarly(0);
  EXPECT_FALSE(R_WasFrameHandedOffEarly());
  Sys_Sleep(20);
  EXPECT_EQ(ExecCount(), 0);
  WriteAndIssue();
  Sys_ClearServerBlockedByDatabase();
  WaitForExecCount(1);
  EXPECT_TRUE(ExecRecord(0).onRenderThread);
}

TEST_F(RenderThreadTest, BeginFrontEndFrameWaitsWhileTwoFramesArePending) {
  g_gate = false;
  g_hookMode = HOOK_BLOCK_ONCE;
  RunFrame(0);  // taken by the render thread, which holds on to it
  while (!g_hookEntered) Sys_Sleep(1);
  RunFrame(0);  // waits in the hand-off slot
  EXPECT_FALSE(Sys_HasFewPendingFrames());
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    released = true;
    g_gate = true;
  });
  R_BeginFrontEndFrame();
  EXPECT_TRUE(released) << "began a third frame while two were pending";
  R_HandOffFrameEarly(0);
  WriteAndIssue();
  releaser.join();
  WaitForExecCount(3);
}

TEST_F(RenderThreadTest, PauseIsANoOpOnTheRenderThreadAndWhenPaused) {
  // The hook is armed before the hand-off: the render thread may begin the frame (and run the
  // hook) before the hand-off returns.
  g_pauseReturned = false;
  g_hookMode = HOOK_PAUSE;
  R_BeginFrontEndFrame();
  R_HandOffFrameEarly(0);
  WriteAndIssue();
  WaitForExecCount(1);
  while (!g_pauseReturned) Sys_Sleep(1);
  EXPECT_FALSE(R_IsRenderThreadPaused());

  R_PauseRenderThread();
  EXPECT_TRUE(R_IsRenderThreadPaused());
  EXPECT_TRUE(R_IsRendererLockOwner());
  EXPECT_EQ(R_GetBackEndAvailability(), 1);
  R_PauseRenderThread();  // a second pause must not wait for a thread already parked
  EXPECT_TRUE(R_IsRenderThreadPaused());
  R_ResumeRenderThread();
  EXPECT_FALSE(R_IsRenderThreadPaused());
  EXPECT_FALSE(R_IsRendererLockOwner());
}

TEST_F(RenderThreadTest, AnErrorOnTheRenderThreadStillFinishesTheFrame) {
  g_hookMode = HOOK_THROW_ONCE;
  RunFrame(0);
  while (!Sys_IsRenderWorkValueEmpty() || !g_hookEntered) Sys_Sleep(1);
  // Two more frames begin and finish: neither the pending count nor the pause was left hanging.
  RunFrame(0);
  RunFrame(0);
  WaitForExecCount(2);  // the failed frame ended before the back end recorded it
  R_PauseRenderThread();
  EXPECT_TRUE(R_IsRenderThreadPaused());
  EXPECT_NE(strstr(Com_GetErrorText(), "render thread failure"), nullptr);
  Com_ResetErrorState();
}

TEST_F(RenderThreadTest, NestedBackgroundUpdatesShareOneLoopOfTheRenderThread) {
  uint32_t frames = R_GetFrameCount();
  R_BeginBackgroundScreenUpdate();
  R_BeginBackgroundScreenUpdate();
  R_BeginBackgroundScreenUpdate();
  EXPECT_TRUE(R_IsBackgroundScreenUpdateActive());
  while (!R_IsRenderThreadUpdatingScreen()) Sys_Sleep(1);
  while (R_GetFrameCount() == frames) Sys_Sleep(1);  // the render thread draws the screen
  EXPECT_FALSE(R_IsRenderThreadPaused());
  EXPECT_FALSE(R_YieldRenderer()) << "a background update keeps the render thread going";
  EXPECT_FALSE(R_IsRenderThreadPaused());
  EXPECT_EQ(R_EndBackgroundScreenUpdate(), 3);
  EXPECT_EQ(R_EndBackgroundScreenUpdate(), 2);
  EXPECT_TRUE(R_IsRenderThreadUpdatingScreen()) << "inner levels leave the loop running";
  EXPECT_EQ(R_EndBackgroundScreenUpdate(), 1);
  EXPECT_FALSE(R_IsBackgroundScreenUpdateActive());
  EXPECT_FALSE(R_IsRenderThreadUpdatingScreen());
  EXPECT_EQ(R_EndBackgroundScreenUpdate(), 0);
}

TEST_F(RenderThreadTest, SuspendLeavesEveryLevelAndResumeEntersThemAgain) {
  R_BeginBackgroundScreenUpdate();
  R_BeginBackgroundScreenUpdate();
  EXPECT_EQ(R_SuspendBackgroundScreenUpdate(), 2);
  EXPECT_FALSE(R_IsBackgroundScreenUpdateActive());
  EXPECT_FALSE(R_IsRenderThreadUpdatingScreen());
  EXPECT_EQ(R_SuspendBackgroundScreenUpdate(), 0);
  R_ResumeBackgroundScreenUpdate(2);
  EXPECT_TRUE(R_IsBackgroundScreenUpdateActive());
  EXPECT_EQ(R_EndBackgroundScreenUpdate(), 2);
  EXPECT_EQ(R_EndBackgroundScreenUpdate(), 1);
}

// Each frame maps the next entry of the frame vertex-buffer ring for the front end and unmaps
// it when the frame is issued.
TEST_F(RenderThreadTest, DynamicVertexBufferNearlyFullFromExactlyItsLimit) {
  SetEarlyHandOff(false);
  R_CreateDeviceMutex();
  Dvar_SetIntByHash(0x7B0FAEDC, "", 0);  // a ring of 2 under "FXAA"
  R_InitDynamicVertexBufferRing();
  ASSERT_EQ(R_GetFrameVertexBufferRingSize(), 2);
  const GfxVertexStream* previous = nullptr;
  struct Case {
    uint32_t used;
    bool full;
  } cases[] = {{0, false}, {GFX_DYN_VB_NEARLY_FULL_BYTES - 1, false}, {GFX_DYN_VB_NEARLY_FULL_BYTES, true},
               {GFX_DYN_VB_NEARLY_FULL_BYTES + 4096, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used);
    R_BeginFrontEndFrame();
    GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
    ASSERT_NE(frame->dynamicVb, nullptr);
    EXPECT_NE(frame->dynamicVb, previous) << "the ring moved on";
    if (previous) {
      EXPECT_EQ(frame->prevDynamicVb, previous);
    }
    previous = frame->dynamicVb;
    EXPECT_NE(frame->vertexWrite, nullptr);
    EXPECT_EQ(frame->dynamicVb->mapped, frame->vertexWrite);
    frame->dynamicVb->used = c.used;
    R_HandOffFrameEarly(0);
    WriteAndIssue();
    EXPECT_EQ(R_IsDynamicVertexBufferNearlyFull(), c.full);
    EXPECT_EQ(frame->vertexWrite, nullptr);
    EXPECT_EQ(frame->dynamicVb->mapped, nullptr);
  }
  R_ShutdownDynamicVertexBufferRing();
  R_DestroyDeviceMutex();
}

TEST_F(RenderThreadTest, CommandListsAlternateWithTheFrames) {
  SetEarlyHandOff(false);
  uint32_t index = R_GetCommandListIndex();
  R_BeginFrontEndFrame();
  GfxBackEndData* a = R_GetCurrentFrontEndFrame();
  EXPECT_EQ(a->commandList, R_GetCommandList(static_cast<int>(index)));
  EXPECT_EQ(R_GetCurrentCommandList(), a->commandList);
  R_HandOffFrameEarly(0);
  WriteAndIssue();
  EXPECT_EQ(a->commandList->used, 0u) << "the closed list is reset for its next frame";
  EXPECT_EQ(R_FirstCommand(a->commandList), nullptr);
  EXPECT_EQ(reinterpret_cast<const GfxCmdHeader*>(a->commandList->base)->id, RC_DRAW_PIC) << "its bytes stay";
  // Drawing between the frames (the render thread keeping the screen during a load did) is
  // refused: it would write over the start of the list the render thread is reading.
  const float white[4] = {1, 1, 1, 1};
  EXPECT_EQ(R_AddCmdClearScreen(1, white, 1.0f, 0), nullptr);
  EXPECT_EQ(reinterpret_cast<const GfxCmdHeader*>(a->commandList->base)->id, RC_DRAW_PIC);
  R_BeginFrontEndFrame();
  GfxBackEndData* b = R_GetCurrentFrontEndFrame();
  EXPECT_NE(R_AddCmdClearScreen(1, white, 1.0f, 0), nullptr) << "the next frame's list takes commands";
  EXPECT_NE(a, b);
  EXPECT_EQ(b->commandList, R_GetCommandList(static_cast<int>(index ^ 1)));
  R_HandOffFrameEarly(0);
  WriteAndIssue();
}

TEST_F(RenderThreadTest, AFailedThreadStartIsFatal) {
  R_SetRenderThreadSpawnerForTest([](ThreadSlotEntry) { return false; });
  Q7_EXPECT_COM_ERROR(R_StartRenderThread(), ERR_FATAL, "Failed to create render thread");
  R_SetRenderThreadSpawnerForTest(nullptr);
}

}  // namespace
