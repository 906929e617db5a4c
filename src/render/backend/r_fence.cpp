#include "render/backend/r_fence.h"

#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_init.h"

struct FenceGlobals {
  GpuQuery* queries[R_EVENT_QUERY_COUNT];
  int next;
};
static FenceGlobals s_fence;

void R_SetFenceQueries(GpuQuery* const* queries) {
  for (int i = 0; i < R_EVENT_QUERY_COUNT; i++) s_fence.queries[i] = queries ? queries[i] : nullptr;
  s_fence.next = 0;
}

void R_IssueGpuFence(GpuQuery** out) {
  // The main thread (a present without a render thread) keeps its window answering meanwhile.
  const bool locked = R_HasDeviceMutex();
  if (locked) R_LockDeviceAnyThread();
  GpuQuery* query = s_fence.queries[s_fence.next];
  s_fence.next = (s_fence.next + 1) % R_EVENT_QUERY_COUNT;
  *out = query;
  if (query) {
    uint64_t done = 0;
    // Not ready means the GPU has not reached the query's last end: the pending commands go
    // out, so that the wait always ends.
    while (Gpu_GetQueryData(query, &done) == GPU_NOT_READY) Gpu_Flush();
    Gpu_EndQuery(nullptr, query);
  }
  if (locked) R_UnlockDevice();
}

int R_GetGpuFenceIndex() { return s_fence.next; }
