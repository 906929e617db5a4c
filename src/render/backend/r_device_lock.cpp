#include "render/backend/r_device_lock.h"

#include <atomic>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "platform/thread.h"

static struct {
  PlatMutex mutex;
  bool created;
  uint32_t count;  // written by the owner only
  std::atomic<uint32_t> owner{R_DEVICE_LOCK_NO_OWNER};
  std::atomic<int32_t> waiters{0};
} s_deviceLock;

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
  if (s_deviceLock.owner.load() != R_DEVICE_LOCK_NO_OWNER)
    Com_Error(ERR_FATAL, "R_DestroyDeviceMutex: the device mutex is still held");
  s_deviceLock.created = false;
}

bool R_HasDeviceMutex() { return s_deviceLock.created; }

void R_LockDevice() {
  if (!s_deviceLock.created) Com_Error(ERR_FATAL, "R_LockDevice: no device mutex");
  s_deviceLock.waiters.fetch_add(1);
  while (!Plat_MutexLockTimeout(&s_deviceLock.mutex, 1)) {
  }
  if (s_deviceLock.count == 0) s_deviceLock.owner = Plat_CurrentThreadId();
  s_deviceLock.count++;
}

// The main thread would pump its window events between two waits; the window thread owns
// them on this platform, so both waits are the same.
void R_LockDeviceAnyThread() { R_LockDevice(); }

void R_UnlockDevice() {
  if (s_deviceLock.owner.load() != Plat_CurrentThreadId())
    Com_Error(ERR_FATAL, "R_UnlockDevice: the device mutex is not held by this thread");
  if (--s_deviceLock.count == 0) s_deviceLock.owner = R_DEVICE_LOCK_NO_OWNER;
  Plat_MutexUnlock(&s_deviceLock.mutex);
  s_deviceLock.waiters.fetch_sub(1);
}

void R_ReleaseDeviceMutexFully() {
  if (!s_deviceLock.created || s_deviceLock.owner.load() != Plat_CurrentThreadId()) return;
  while (s_deviceLock.count) R_UnlockDevice();
}

uint32_t R_GetDeviceLockOwner() { return s_deviceLock.owner.load(); }
uint32_t R_GetDeviceLockCount() {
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
    s_frames.completed.compare_exchange_weak(completed, completed + 1);
  }
}

uint32_t R_WaitForFrameSlot() {
  for (;;) {
    R_UpdateCompletedFrames();
    if (s_frames.issued.load() - s_frames.completed.load() < R_MAX_FRAMES_IN_FLIGHT) break;
    Sys_Sleep(1);
  }
  return s_frames.issued.fetch_add(1) + 1;
}

void R_CountPresentedFrame() { s_frames.presented.fetch_add(1); }

void R_ResetFrameCounters() {
  R_UpdateCompletedFrames();
  uint32_t issued = s_frames.issued.load();
  s_frames.presented = issued;
  s_frames.completed = issued;
}
