/*
 * Guards the graphics device with a counted, owner-tracked mutex and keeps the counters and the
 * GPU query that pace frames. A frame is issued once a slot is free, counted as presented, and
 * then counted as completed by whichever thread next updates the counters. The fence functions
 * wait on a single shared query. Error recovery joins the two halves: it pauses the render thread,
 * takes the mutex if there is one, drains the GPU and levels the counters.
 */
#include "render/backend/r_device_lock.h"

#include <atomic>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "platform/gpu_device.h"
#include "platform/thread.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device.h"
#include "render/backend/r_init.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_thread.h"
#include "render/frontend/r_workers.h"

// The owner is atomic so that a thread can test whether it holds the lock without taking it. The
// count is plain data and is meaningful only to the holder.
static struct {
  PlatMutex mutex;
  bool created;
  uint32_t count;  // written by the owner only
  std::atomic<uint32_t> owner{R_DEVICE_LOCK_NO_OWNER};
  std::atomic<int32_t> waiters{0};
} s_deviceLock;

// Completed never moves past presented. The counters may wrap, so they are compared by signed
// difference: issued 1 and completed 0xFFFFFFFF are 2 apart.
static struct {
  std::atomic<uint32_t> issued{0};
  std::atomic<uint32_t> presented{0};
  std::atomic<uint32_t> completed{0};
} s_frames;

void R_CreateDeviceMutex() {
  if (s_deviceLock.created) return;
  Plat_MutexInit(&s_deviceLock.mutex);
  s_deviceLock.count = 0;
  s_deviceLock.owner = R_DEVICE_LOCK_NO_OWNER;
  s_deviceLock.created = true;
}

void R_DestroyDeviceMutex() {
  // Destroying a held mutex would strand its owner, so that is fatal.
  if (s_deviceLock.owner.load() != R_DEVICE_LOCK_NO_OWNER)
    Com_Error(ERR_FATAL, "R_DestroyDeviceMutex: the device mutex is still held");
  s_deviceLock.created = false;
}

bool R_HasDeviceMutex() { return s_deviceLock.created; }

// Counted as a waiter while it waits in 1 ms steps; pump: the main thread's window events
// between two waits.
static void R_AcquireDeviceMutex(bool pump) {
  if (!s_deviceLock.created) Com_Error(ERR_FATAL, "R_LockDevice: no device mutex");
  s_deviceLock.waiters.fetch_add(1);
  // The short timeout lets the main thread handle window events between attempts instead of
  // blocking without a break.
  while (!Plat_MutexLockTimeout(&s_deviceLock.mutex, 1)) {
    if (pump) Sys_PumpEventsStub();
  }
  // Runs with the mutex held. Only the outermost lock records the owner; nested locks by the same
  // thread just raise the count, and each needs its own unlock.
  if (s_deviceLock.count == 0) s_deviceLock.owner = Plat_CurrentThreadId();
  s_deviceLock.count++;
}

void R_LockDevice() { R_AcquireDeviceMutex(false); }

void R_LockDeviceAnyThread() { R_AcquireDeviceMutex(Sys_IsMainThread()); }

void R_UnlockDevice() {
  if (s_deviceLock.owner.load() != Plat_CurrentThreadId())
    Com_Error(ERR_FATAL, "R_UnlockDevice: the device mutex is not held by this thread");
  // The owner is cleared before the mutex is released. Done afterwards, it could erase the id of
  // the thread that took the lock next.
  if (--s_deviceLock.count == 0) s_deviceLock.owner = R_DEVICE_LOCK_NO_OWNER;
  Plat_MutexUnlock(&s_deviceLock.mutex);
  // Matches the increment made on acquiring, so the waiter count includes every lock still held,
  // nested ones too: one thread holding it twice counts as 2.
  s_deviceLock.waiters.fetch_sub(1);
}

void R_LockGfxDevice(GfxCmdBufContext context) {
  if (R_HasDeviceMutex()) R_LockDevice();
  // The GPU state is acquired under the mutex and released before it in R_UnlockGfxDevice, so the
  // pair nests.
  R_AcquireGpuState(0, context.cache);
}

void R_UnlockGfxDevice(GfxCmdBufContext context) {
  R_ReleaseGpuState(0, context.cache);
  if (R_HasDeviceMutex()) R_UnlockDevice();
}

void R_ReleaseDeviceMutexFully() {
  // Unlike R_UnlockDevice, a call from a thread that does not hold the lock is quietly ignored.
  if (!s_deviceLock.created || s_deviceLock.owner.load() != Plat_CurrentThreadId()) return;
  while (s_deviceLock.count) R_UnlockDevice();
}

uint32_t R_GetDeviceLockOwner() { return s_deviceLock.owner.load(); }
uint32_t R_GetDeviceLockCount() {
  // Other threads get 0 and do not read the unsynchronized count.
  return s_deviceLock.owner.load() == Plat_CurrentThreadId() ? s_deviceLock.count : 0;
}
int32_t R_GetDeviceLockWaiters() { return s_deviceLock.waiters.load(); }

// Frame counters

uint32_t R_GetFramesIssued() { return s_frames.issued.load(); }
uint32_t R_GetFramesPresented() { return s_frames.presented.load(); }
uint32_t R_GetFramesCompleted() { return s_frames.completed.load(); }

// Any thread may move completed up; it never passes presented.
void R_UpdateCompletedFrames() {
  uint32_t completed = s_frames.completed.load();
  while (static_cast<int32_t>(s_frames.presented.load() - completed) > 0) {
    // A failed exchange reloads the local value. After a success that value is one behind, so the
    // next exchange fails and refreshes it; competing threads therefore cannot push the counter
    // too far.
    s_frames.completed.compare_exchange_weak(completed, completed + 1);
  }
}

uint32_t R_WaitForFrameSlot() {
  for (;;) {
    R_UpdateCompletedFrames();
    if (static_cast<int32_t>(s_frames.issued.load() - s_frames.completed.load()) <
        static_cast<int32_t>(R_MAX_FRAMES_IN_FLIGHT)) {
      break;
    }
    Sys_Sleep(1);
  }
  // Returns the new frame's number, counted from 1. The check and the increment are separate
  // steps, so the limit relies on one thread issuing frames.
  return s_frames.issued.fetch_add(1) + 1;
}

void R_CountPresentedFrame() { s_frames.presented.fetch_add(1); }

void R_ResetFrameCounters() {
  R_UpdateCompletedFrames();
  // Frames still in flight are written off as done. Issued itself is kept, so frame numbers go on
  // rising.
  uint32_t issued = s_frames.issued.load();
  s_frames.presented = issued;
  s_frames.completed = issued;
}

bool R_IsDeviceReady() { return R_IsDeviceCreated(); }

bool R_IsBackEndCaughtUp() {
  R_UpdateCompletedFrames();
  return Sys_HasFewPendingFrames() && static_cast<int32_t>(s_frames.issued.load() - s_frames.completed.load()) < 2;
}

void R_LockGpuWait() { Sys_EnterCriticalSection(CRITSECT_RENDER_TARGETS); }
void R_UnlockGpuWait() { Sys_LeaveCriticalSection(CRITSECT_RENDER_TARGETS); }

// True from the moment the frame query is ended until someone has waited for it.
static bool s_framePending;

void R_ClearFrameFencePending() { s_framePending = false; }

void R_IssueDeviceFence() {
  GpuQuery* query = R_GetFrameEventQuery();
  if (!query) return;
  Gpu_EndQuery(nullptr, query);
  s_framePending = true;
}

// The frame query answers once the GPU has passed it.
static void R_DrainFrameQuery(GpuQuery* query) {
  // Flushing hands queued commands to the GPU; without that the query's end might never reach it.
  // Only the not-ready answer repeats the loop.
  uint64_t answer = 0;
  while (Gpu_GetQueryData(query, &answer) == GPU_NOT_READY) Gpu_Flush();
}

void R_WaitForGpu() {
  GpuQuery* query = R_GetFrameEventQuery();
  if (!s_framePending || !query) return;
  R_DrainFrameQuery(query);
  s_framePending = false;
}

void R_ResetFrameFences() {
  R_LockGpuWait();
  if (GpuQuery* query = R_GetFrameEventQuery()) {
    // The one query is reused, so an outstanding answer is collected before the query is ended
    // again.
    if (s_framePending) R_DrainFrameQuery(query);
    s_framePending = false;
    // A full drain: the query is ended again and waited for.
    R_IssueDeviceFence();
    R_DrainFrameQuery(query);
    s_framePending = false;
  }
  R_UnlockGpuWait();
  R_ResetFrameCounters();
}

void R_ResetBackEndOnError(bool force) {
  if (!force) {
    const GfxBackEndData* data = R_GetCurrentFrontEndFrame();
    // Without force, the reset goes ahead only when the current front-end frame exists and is
    // marked abandoned.
    if (!data || !R_IsFrameFlagSet(data->abandoned)) return;
  }
  R_ClearFrontEndFrame();
  R_PauseRenderThread();
  if (!R_IsDeviceCreated()) return;
  // Remembered so that the unlock below matches the lock; before the mutex exists the drain runs
  // without it.
  const bool locked = R_HasDeviceMutex();
  if (locked) R_LockDevice();
  R_ResetFrameFences();
  if (locked) R_UnlockDevice();
}

static bool R_BackEndCaughtUpCondition() { return R_IsBackEndCaughtUp(); }

void R_WaitForBackEnd(int (*callback)(uint64_t deadline)) {
  if (!R_IsDeviceReady()) return;
  if (callback) {
    for (;;) {
      R_UpdateCompletedFrames();
      if (R_IsBackEndCaughtUp()) break;
      // The callback gets a deadline one second ahead, and returning 0 ends the polling early. The
      // worker-command wait below still follows in either case.
      if (!callback(Sys_GetTimeUs() + 1000000u)) break;
    }
  }
  R_ProcessWorkerCmdsUntil(R_BackEndCaughtUpCondition, 1);
}
