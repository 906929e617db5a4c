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

// record(context, k) records list k.
template <typename Record>
void RecordAndRunTwelveLists(Record record) {
  GpuCommandBuffer* recorded[R_DRAW_WORKER_LISTS] = {};
  std::atomic<uint32_t> done[R_DRAW_WORKER_LISTS] = {};
  std::vector<std::thread> workers;
  for (int k = 0; k < R_DRAW_WORKER_LISTS; k++) {
    workers.emplace_back([k, &recorded, &done, &record] {
      GfxDeferredContext context = R_AcquireDeferredContext();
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
