// 10^4 surfaces recorded on the Vulkan device (lavapipe without a GPU): the lightmap list split
// over the twelve "draw" workers, each recording its share on a context of the deferred-context
// pool while the render thread runs the finished lists in list order, against one thread
// recording every surface on one context and running it. A surface is recorded as the copy of
// its 64 bytes of constants into its place of the frame's buffer. Both sides record the same
// commands and wait for the GPU. Compare the two lines of one run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bench_vulkan.h"
#include "r_deferred_lists_bench.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_draw_split.h"
#include "render/backend/r_draw_workers.h"
#include "render/backend/r_init.h"

namespace {

constexpr uint32_t kSurfaces = 10000;
constexpr uint32_t kSurfaceBytes = 64;

struct BenchDevice {
  bool ready = false;
  std::string skip;
  GpuCommandBuffer* contexts[R_DEFERRED_CONTEXT_COUNT] = {};
  GpuBuffer* source = nullptr;
  GpuBuffer* frame = nullptr;
  GfxSplitDrawList lists[R_DRAW_WORKER_LISTS] = {};
};
BenchDevice s_bench;

uint16_t InOrder(int, uint32_t, const void*) { return 0; }

bool SetUp() {
  if (s_bench.ready || !s_bench.skip.empty()) return s_bench.ready;
  if (!Bench_StartVulkanRenderer(&s_bench.skip)) return false;
  for (GpuCommandBuffer*& c : s_bench.contexts) c = Gpu_CreateCommandBuffer();
  R_SetDeferredContextsForTest(s_bench.contexts);
  std::vector<uint8_t> constants(kSurfaces * kSurfaceBytes);
  for (size_t i = 0; i < constants.size(); i++) constants[i] = uint8_t(i * 31);
  s_bench.source = Gpu_CreateBuffer(GPU_BUFFER_RAW, uint32_t(constants.size()), constants.data());
  s_bench.frame = Gpu_CreateBuffer(GPU_BUFFER_RAW, uint32_t(constants.size()), nullptr);
  if (!s_bench.source || !s_bench.frame) {
    s_bench.skip = "the buffers were refused";
    return false;
  }
  s_bench.lists[0].streams[0] = {0, kSurfaces};
  R_SplitDrawListsForWorkers(s_bench.lists, R_DRAW_WORKER_LISTS, InOrder, nullptr);
  Gpu_Flush();
  s_bench.ready = true;
  return true;
}

void RecordList(GpuCommandBuffer* context, const GfxSurfaceStream& stream) {
  for (uint32_t i = stream.begin; i < stream.begin + stream.count; i++)
    Gpu_CopyBufferRegion(context, s_bench.frame, i * kSurfaceBytes, s_bench.source, i * kSurfaceBytes, kSurfaceBytes);
}

void Check(benchmark::State& state) {
  if (Gpu_GetValidationMessageCount() != 0) state.SkipWithError(Gpu_GetLastValidationMessage());
  state.SetItemsProcessed(int64_t(state.iterations()) * kSurfaces);
}

void BM_RecordTwelveWorkers(benchmark::State& state) {
  if (!SetUp()) return state.SkipWithError(s_bench.skip.c_str());
  // The scene passes run the lists in order, each once its worker is done.
  for (auto _ : state) {
    q7bench::RecordAndRunTwelveLists(
        [](GpuCommandBuffer* context, int k) { RecordList(context, s_bench.lists[k].streams[0]); });
  }
  Check(state);
}
BENCHMARK(BM_RecordTwelveWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecordOneThread(benchmark::State& state) {
  if (!SetUp()) return state.SkipWithError(s_bench.skip.c_str());
  const GfxSurfaceStream all = {0, kSurfaces};
  for (auto _ : state) {
    GfxDeferredContext context = R_AcquireDeferredContext();
    RecordList(context.context, all);
    GpuCommandBuffer* recorded = nullptr;
    R_ReleaseDeferredContext(context, &recorded);
    q7bench::RunList(recorded);
    Gpu_Flush();
  }
  Check(state);
}
BENCHMARK(BM_RecordOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
