/*
 * Runs the back end on its own thread and lets the main thread pause, resume and borrow it. The
 * backend lock goes with the use of the renderer: the render thread holds it while it works and
 * gives it up while parked. A frame arrives as a work value, is run, and is reported finished
 * before it is presented. Background screen updates use a two-step handshake through
 * backgroundNesting and acknowledged. After an error, recovery completes the handshake or frame
 * that was cut short, and the loop starts again.
 */
#include "render/backend/r_thread.h"

#include <atomic>

#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_exec.h"
#include "render/frontend/r_workers.h"

// The flags are written by one side and polled by the other with 1 ms sleeps; atomics keep
// those reads well defined.
struct RenderThreadGlobals {
  std::atomic<uint8_t> threaded;
  std::atomic<uint8_t> paused;
  std::atomic<uint32_t> backgroundNesting;
  std::atomic<uint8_t> updatingScreen;
  std::atomic<uint32_t> acknowledged;
  std::atomic<uint32_t> frameRunning;
  std::atomic<int> availability;
  std::atomic<uint32_t> mainRunsBackEnd;
  std::atomic<int> lockWaiters;
};

static RenderThreadGlobals s_rt;
static bool (*s_rtSpawn)(ThreadSlotEntry entry) = Sys_StartRenderThreadSlot;

void R_SetRenderThreadSpawnerForTest(bool (*spawn)(ThreadSlotEntry entry)) {
  s_rtSpawn = spawn ? spawn : Sys_StartRenderThreadSlot;
}

void R_StartRenderThread() {
  // The render thread starts paused, with the main thread holding the renderer lock.
  if (!Sys_IsBackendLockOwner()) Sys_EnterBackendLock();
  // Set before the thread exists, so that the first R_ResumeRenderThread finds it paused; that
  // call does nothing while the flag is clear.
  s_rt.paused = 1;
  if (!s_rtSpawn(R_RenderThread)) Com_Error(ERR_FATAL, "Failed to create render thread");
}

void R_MarkRendererThreaded() { s_rt.threaded = 1; }

void R_ShutdownRenderThread() {
  // Must come before threaded is cleared, because R_PauseRenderThread returns at once when the
  // renderer is not threaded.
  R_PauseRenderThread();
  s_rt.threaded = 0;
}

bool R_IsRendererThreaded() { return s_rt.threaded != 0; }
bool R_IsRenderThreadPaused() { return s_rt.paused != 0; }

// Pausing

void R_PauseRenderThread() {
  if (Sys_IsRenderThread() || !s_rt.threaded || s_rt.paused) return;
  Sys_PauseRenderThreadSync();
  s_rt.paused = 1;
  // R_RenderThreadPark releases the lock before it acknowledges the pause, so the lock is free for
  // the main thread here.
  Sys_EnterBackendLock();
}

void R_ResumeRenderThread() {
  if (!s_rt.threaded || !s_rt.paused) return;
  // The lock goes first, because the woken render thread takes it again before it leaves
  // R_RenderThreadPark.
  if (Sys_IsBackendLockOwner()) Sys_ReleaseBackendLock();
  Sys_NotifyFrameIssued();
  s_rt.paused = 0;
}

bool R_YieldRenderer() {
  if (Sys_IsMainThread() && s_rt.threaded) {
    // During a background update the render thread is the one using the renderer, so the main
    // thread has nothing to give up.
    if (s_rt.backgroundNesting != 0) return false;
    // A running render thread is paused, but unlike in R_PauseRenderThread the lock is not taken,
    // which leaves it to other threads.
    if (!s_rt.paused) {
      Sys_PauseRenderThreadSync();
      s_rt.paused = 1;
      return true;
    }
    if (Sys_IsBackendLockOwner()) Sys_ReleaseBackendLock();
    return true;
  }
  if (Sys_IsBackendLockOwner()) {
    Sys_ReleaseBackendLock();
    return true;
  }
  return false;
}

void R_AcquireRendererLock() {
  s_rt.lockWaiters.fetch_add(1);
  // The render thread may sleep in a worker wait, holding the lock: it lets go once it wakes.
  Sys_WakeWorkWaiters(0);
  Sys_EnterBackendLock();
  s_rt.lockWaiters.fetch_sub(1);
}

bool R_IsRendererLockOwner() { return Sys_IsBackendLockOwner(); }
void R_ReleaseRendererLock() { Sys_ReleaseBackendLock(); }
bool R_IsRendererLockWanted() { return s_rt.lockWaiters.load() > 0; }

int R_GetBackEndAvailability() { return s_rt.availability.load(); }

void R_SetMainThreadRunsBackEnd(bool on) {
  if (!Sys_IsMainThread()) return;
  s_rt.mainRunsBackEnd = on ? 1 : 0;
  // Calls must come in on/off pairs: the count moves by one per call, even when the flag already
  // has that value.
  s_rt.availability.fetch_add(on ? -1 : 1);
}

bool R_DoesMainThreadRunBackEnd() { return s_rt.mainRunsBackEnd != 0; }

// Background screen updates

void R_BeginBackgroundScreenUpdate() {
  if (!Sys_IsMainThread() || !s_rt.threaded) return;
  // fetch_add gives the old count, so only the outermost begin wakes the render thread; inner ones
  // just add a level.
  if (s_rt.backgroundNesting.fetch_add(1) != 0) return;
  R_ResumeRenderThread();
  Sys_WakeRenderThread();
}

static void R_WaitAcknowledged() {
  while (!s_rt.acknowledged.load()) {
    Sys_CheckQuitRequest();
    Sys_Sleep(1);
  }
  // Uses up the acknowledgement, so that the next wait needs a fresh one.
  s_rt.acknowledged = 0;
}

int R_EndBackgroundScreenUpdate() {
  uint32_t nesting = s_rt.backgroundNesting.load();
  if (nesting == 0) return 0;
  // With a nesting of 3 this leaves 2 and returns 3; the update goes on until the last level ends.
  if (nesting > 1) {
    s_rt.backgroundNesting.fetch_sub(1);
    return static_cast<int>(nesting);
  }
  // The first acknowledgement says the render thread has entered the update. Only then may the
  // count drop to 0, which ends its loop, and the second says it has left. Dropping the count
  // earlier could let the render thread miss the update and never answer.
  R_WaitAcknowledged();
  s_rt.backgroundNesting = 0;
  R_WaitAcknowledged();
  return 1;
}

int R_SuspendBackgroundScreenUpdate() {
  uint32_t levels = s_rt.backgroundNesting.load();
  if (levels == 0) return 0;
  // Collapses the levels to one so that the end runs its full handshake. With 3 levels this
  // returns 3, and R_ResumeBackgroundScreenUpdate(3) builds them up again.
  s_rt.backgroundNesting = 1;
  R_EndBackgroundScreenUpdate();
  return static_cast<int>(levels);
}

void R_ResumeBackgroundScreenUpdate(int count) {
  for (int i = 0; i < count; i++) R_BeginBackgroundScreenUpdate();
}

bool R_IsBackgroundScreenUpdateActive() { return s_rt.backgroundNesting.load() != 0; }
bool R_IsRenderThreadUpdatingScreen() { return s_rt.updatingScreen.load() != 0; }

// The render thread

void R_RenderThreadFrame(GfxBackEndData* data) {
  // Tells R_RenderThreadRecover that a frame was cut short. It is cleared before the work is
  // reported finished, so an error while presenting does not report it a second time.
  s_rt.frameRunning = 1;
  bool usable = R_IsDeviceUsable();
  // An unusable device skips the drawing, but the work is still reported finished below.
  uint32_t flags = usable ? R_RunBackEndFrame(data) : 0;
  s_rt.frameRunning = 0;
  Sys_FinishRenderWork();
  if (usable && (flags & GFX_ISSUE_PRESENT)) R_PresentFrame();
}

static void R_RunPendingFrame() {
  auto* data = reinterpret_cast<GfxBackEndData*>(Sys_TakeRenderWorkValue());
  if (data) R_RenderThreadFrame(data);
}

static void R_LeaveBackgroundLoop() {
  s_rt.updatingScreen = 0;
  s_rt.acknowledged = 1;
}

// Gives the same two acknowledgements as R_RenderThreadBackgroundLoop, but sleeps between them
// instead of drawing.
void R_WaitForBackgroundUpdate() {
  if (s_rt.backgroundNesting.load() == 0) return;
  s_rt.acknowledged = 1;
  s_rt.updatingScreen = 1;
  while (s_rt.backgroundNesting.load() != 0) Sys_Sleep(1);
  R_LeaveBackgroundLoop();
}

bool R_WaitFrameIssuedCondition() {
  GfxBackEndData* data = R_GetBackEndCurrentFrame();
  if (!data || R_IsFrameFlagSet(data->issued) || R_IsFrameFlagSet(data->abandoned)) return true;
  R_WaitForBackgroundUpdate();
  return false;
}

static bool R_PollWake() { return Sys_PollRenderThreadWake(); }
static bool R_MayRun() { return !Sys_IsFrameNotIssued(); }

static void R_RenderThreadWaitForWake() {
  if (Dvar_GetBoolByHash(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD)) {
    // Every wake also wakes the work waiters: between frames the thread sleeps.
    R_ProcessWorkerCmdsUntilWoken(R_PollWake);
    Sys_ParkIfFatal();
  } else {
    Sys_WaitForRenderWake();
  }
}

static void R_RenderThreadPark() {
  // A frame already handed over is run before parking, while the lock is still held.
  R_RunPendingFrame();
  s_rt.availability.fetch_add(1);
  Sys_ReleaseBackendLock();
  // Read before the pause is acknowledged: the pausing thread may change the settings once it is.
  const bool helpWorkers =
      Dvar_GetBoolByHash(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD) && Dvar_GetBoolByHash(R_DVAR_HASH_EARLY_HAND_OFF);
  Sys_AckRenderPause();
  if (helpWorkers) {
    R_ProcessWorkerCmdsUntilWoken(R_MayRun);
  } else {
    Sys_WaitFrameIssued();
  }
  Sys_EnterBackendLock();
  s_rt.availability.fetch_sub(1);
  Sys_MarkRenderThreadRunning();
}

static void R_RenderThreadBackgroundLoop() {
  R_RunPendingFrame();
  // If a wait inside that frame already served the update through R_WaitForBackgroundUpdate, the
  // count is 0 by now, and acknowledging again would leave a stale answer for the next update.
  if (s_rt.backgroundNesting.load() == 0) return;
  s_rt.acknowledged = 1;
  s_rt.updatingScreen = 1;
  while (s_rt.backgroundNesting.load() != 0) {
    Sys_ParkIfFatal();
    CL_UpdateScreen();
    // Opens the lock between two screen updates so that threads waiting for it can get a turn.
    Sys_ReleaseBackendLock();
    Sys_WakeDatabaseThread();
    Sys_EnterBackendLock();
  }
  R_LeaveBackgroundLoop();
}

static void R_RenderThreadLoop() {
  while (!s_rt.threaded) {
    Sys_ReleaseBackendLock();
    Sys_Sleep(1);
    Sys_EnterBackendLock();
  }
  for (;;) {
    R_RenderThreadWaitForWake();
    if (Sys_IsFrameNotIssued()) R_RenderThreadPark();
    if (s_rt.backgroundNesting.load() != 0) R_RenderThreadBackgroundLoop();
    R_RunPendingFrame();
  }
}

// An error leaves no wait of the main thread hanging: the device mutex goes back, a
// background loop is left in order and an interrupted frame counts as done.
static void R_RenderThreadRecover() {
  R_ReleaseDeviceMutexFully();
  if (!Sys_IsBackendLockOwner()) Sys_EnterBackendLock();
  if (s_rt.updatingScreen) {
    // Stays until the main thread drops the count, without drawing, then gives the second
    // acknowledgement that R_EndBackgroundScreenUpdate waits for.
    while (s_rt.backgroundNesting.load() != 0) {
      Sys_ParkIfFatal();
      Sys_ReleaseBackendLock();
      Sys_WakeDatabaseThread();
      Sys_EnterBackendLock();
      Sys_Sleep(1);
    }
    R_LeaveBackgroundLoop();
  }
  if (s_rt.frameRunning) {
    s_rt.frameRunning = 0;
    R_ClearBackEndFrame();
    Sys_FinishRenderWork();
  }
}

void R_RenderThread(unsigned int) {
  Sys_EnterBackendLock();
  for (;;) {
    try {
      // Made anew on each round, since the throw destroys it while unwinding.
      ComErrorJumpPoint jumpPoint;
      R_RenderThreadLoop();
    } catch (const ComErrorJump&) {
      R_RenderThreadRecover();
    }
  }
}
