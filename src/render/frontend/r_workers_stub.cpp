#include "render/frontend/r_workers.h"

#include "core/platform/sys_thread.h"
#include "physics/phys_step.h"
#include "platform/thread.h"
#include "render/backend/r_thread.h"

// Not built yet: with no jobs queued the caller only waits for its condition, letting a thread
// that waits for the renderer lock in between.
void R_ProcessWorkerCmdsUntil(bool (*condition)(), int) {
  while (!condition()) {
    if (Sys_IsRenderThread() && R_IsRendererLockOwner() && R_IsRendererLockWanted()) {
      R_ReleaseRendererLock();
      Plat_SleepMs(1);
      R_AcquireRendererLock();
      continue;
    }
    Plat_SleepMs(1);
  }
}
void R_FinishAllWorkerCmds() {}
void R_StartWorkerThreads() {}
void R_AddWorkerCmd(int type, const void* record) {
  if (type == R_WORKER_CMD_PHYSICS) Phys_WorldStepJob(static_cast<const PhysStepJob*>(record));
}
void R_FinishWorkerCmdType(int) {}
void R_WaitWorkerCmdType(int) {}
