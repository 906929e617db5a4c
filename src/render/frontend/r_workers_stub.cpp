#include "render/frontend/r_workers.h"

#include "platform/thread.h"

// Not built yet: with no jobs queued the caller only waits for its condition.
void R_ProcessWorkerCmdsUntil(bool (*condition)(), int) {
  while (!condition()) Plat_SleepMs(1);
}
void R_FinishAllWorkerCmds() {}
void R_StartWorkerThreads() {}
