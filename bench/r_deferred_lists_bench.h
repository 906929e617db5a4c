#pragma once
// The draw jobs' shape shared by the draw benchmarks: each of the twelve lists recorded on its
// own thread into a deferred context, the lists run in order, each once its job is done.

#include <atomic>
#include <thread>
#include <vector>

#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_draw_split.h"
#include "render/backend/r_draw_workers.h"

namespace q7bench {

inline void RunList(GpuCommandBuffer* commands) {
  R_LockDevice();
  Gpu_ExecuteCommandList(commands);
  R_FreeDeferredContextList(commands);
  R_UnlockDevice();
}

// record(context, k) records list k. The lists take their contexts in list order, as their jobs
// are queued: with more lists than contexts, a later list that took the last free one first
// would leave an earlier list, which the render thread waits for, none.
template <typename Record>
void RecordAndRunTwelveLists(Record record) {
  GpuCommandBuffer* recorded[R_DRAW_WORKER_LISTS] = {};
  std::atomic<uint32_t> done[R_DRAW_WORKER_LISTS] = {};
  std::atomic<int> nextToAcquire{0};
  std::vector<std::thread> workers;
  for (int k = 0; k < R_DRAW_WORKER_LISTS; k++) {
    workers.emplace_back([k, &recorded, &done, &record, &nextToAcquire] {
      while (nextToAcquire.load(std::memory_order_acquire) != k) std::this_thread::yield();
      GfxDeferredContext context = R_AcquireDeferredContext();
      nextToAcquire.store(k + 1, std::memory_order_release);
      record(context.context, k);
      R_ReleaseDeferredContext(context, &recorded[k]);
      done[k].store(1, std::memory_order_release);
    });
  }
  for (int k = 0; k < R_DRAW_WORKER_LISTS; k++) {
    while (!done[k].load(std::memory_order_acquire)) std::this_thread::yield();
    RunList(recorded[k]);
  }
  for (std::thread& w : workers) w.join();
  Gpu_Flush();
}

}  // namespace q7bench
