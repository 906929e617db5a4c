#include "render/frontend/r_thread_context.h"

#include "core/platform/sys_thread.h"

// Not built yet: asks the thread slots on every call instead of caching the answer.
int R_GetThreadContextIndex() {
  if (Sys_IsMainThread()) return 0;
  if (Sys_IsServerThread()) return 1;
  if (Sys_IsRenderThread()) return 2;
  if (Sys_IsDatabaseThread()) return 3;
  for (int n = 0; n < THREAD_WORKER_COUNT; n++) {
    if (Sys_IsWorkerThread(n)) return 4 + n;
  }
  return -1;
}
