// 10^4 draws whose state is 90 % redundant (every tenth draw changes its target, textures,
// samplers, viewport and scissor), through the GPU state cache and with every binding sent to
// the device; the recording device logs each call, and the "device_calls" counter is the
// calls one pass of 10^4 draws made. Compare the two lines of one run.
#include <benchmark/benchmark.h>

#include "bench_recording_renderer.h"

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_init.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_window.h"

// Runs one sequence of draws through the state cache's functions and again as direct Gpu_ calls,
// and counts what reaches the device's log. The state of a draw follows from its index alone,
// which picks entry 0 or 1 of the tables below, so both loops ask for the same targets, images,
// viewports and scissors. Both rely on BenchSetUp, which has to create the render targets before
// any image can be looked up. The log is emptied during a pass, so each loop carries a running
// total beside it.
constexpr int kDraws = 10000;
constexpr int kChangeEvery = 10;
constexpr int kImageSlots = 4;

static const GfxRenderTargetId kTargets[2] = {R_RENDERTARGET_SCENE, R_RENDERTARGET_FLOAT_Z};
// The two sets share no image, so a change of set replaces all four slots. None of the eight is in
// kTargets either, so no draw samples the target it renders to.
static const GfxRenderTargetId kImageTargets[2][kImageSlots] = {
    {R_RENDERTARGET_SSAO, R_RENDERTARGET_SSAO_MIP1, R_RENDERTARGET_SSAO_MIP2, R_RENDERTARGET_SSAO_MIP3},
    {R_RENDERTARGET_SSAO_BLURRED, R_RENDERTARGET_SSAO_BLURRED_MIP1, R_RENDERTARGET_SSAO_BLURRED_MIP2,
     R_RENDERTARGET_SSAO_BLURRED_MIP3}};
static const GfxViewportRect kViewports[2] = {{0, 0, 640, 480}, {0, 0, 320, 240}};
static const GfxScissor kScissors[2] = {{0, 0, 320, 240}, {10, 10, 100, 100}};

// Both benchmarks call this, and the library may call each of them more than once; the flag keeps
// the device and targets from being made again.
static void BenchSetUp() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  Bench_StartRecordingRenderer();
  GfxWindowParms parms = {};
  parms.displayWidth = parms.sceneWidth = parms.renderWidth = 640;
  parms.displayHeight = parms.sceneHeight = parms.renderHeight = 480;
  parms.aspectRatio = 640.0f / 480.0f;
  parms.spotShadowSize = 8;
  parms.sunShadowSize = 16;
  parms.featureFlags = 0x600;
  R_PublishVidConfig(&parms);
  GpuSwapChainDesc desc = {640, 480, GPU_FORMAT_R8G8B8A8_UNORM, 2, true, nullptr};
  R_GetWindowTarget(0)->swapChain = Gpu_CreateSwapChain(&desc);
  // Comes last: the window sizes are published and the swap chain is in place by now.
  R_CreateRenderTargets();
}

static const GfxImageResource* Image(int set, int slot) {
  return R_GetRenderTarget(kImageTargets[set][slot])->image;
}

static void BM_DrawsThroughTheCache(benchmark::State& state) {
  BenchSetUp();
  // One cache serves all passes of this call. Draw 9999 uses set 1 (9999 / 10 = 999, odd) and draw
  // 0 uses set 0, so every later pass also starts with a change of state.
  GfxGpuStateCache cache = {};
  R_ResetGpuStateCache(&cache);
  GfxCmdBufContext context = {nullptr, &cache};
  int calls = 0;
  for (auto _ : state) {
    Gpu_ClearRecords();
    int before = 0;
    for (int i = 0; i < kDraws; i++) {
      // Draws 0 to 9 use set 0, 10 to 19 set 1, 20 to 29 set 0 again: 1000 runs of ten equal
      // draws.
      const int set = (i / kChangeEvery) & 1;
      R_BindRenderTarget(context, kTargets[set]);
      for (int s = 0; s < kImageSlots; s++) {
        R_SetPixelImage(&cache, s, Image(set, s));
        R_SetPixelSampler(&cache, s, static_cast<uint8_t>(10 + set));
      }
      R_FlushShaderResources(&cache);
      R_SetViewportAndScissorIfChanged(&cache, &kViewports[set], &kScissors[set]);
      R_SetPrimitiveTopology(&cache, R_TOPOLOGY_TRIANGLE_LIST);
      R_DrawIndexedPrims(&cache, 2, 0, 0);
      // The log keeps its newest lines only: count as it goes.
      if (Gpu_GetRecordCount() > GPU_RECORD_CAPACITY / 2) {
        // The count must be added before the log is cleared, or those calls would be lost. Testing
        // after each draw at half the capacity leaves the other half for the next draw's calls.
        before += Gpu_GetRecordCount();
        Gpu_ClearRecords();
      }
    }
    // Overwritten by each pass, so the counter shows the last pass and not a sum over all of them.
    calls = before + Gpu_GetRecordCount();
  }
  state.counters["device_calls"] = calls;
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_DrawsThroughTheCache)->Unit(benchmark::kMillisecond);

static void BM_DrawsBypassingTheCache(benchmark::State& state) {
  BenchSetUp();
  int calls = 0;
  for (auto _ : state) {
    Gpu_ClearRecords();
    int before = 0;
    // Six device calls per draw, whether or not anything changed, make 60,000 in a pass.
    for (int i = 0; i < kDraws; i++) {
      const int set = (i / kChangeEvery) & 1;
      const GfxRenderTarget* target = R_GetRenderTarget(kTargets[set]);
      GpuView* colour = target->colorView;
      Gpu_SetRenderTargets(nullptr, 1, &colour, target->depthView);
      GpuView* views[kImageSlots];
      GpuState* samplers[kImageSlots] = {};
      for (int s = 0; s < kImageSlots; s++) views[s] = Image(set, s)->shaderView;
      Gpu_SetSamplers(nullptr, GPU_STAGE_PIXEL, 0, kImageSlots, samplers);
      Gpu_SetShaderResources(nullptr, GPU_STAGE_PIXEL, 0, kImageSlots, views);
      const GfxViewportRect& r = kViewports[set];
      GpuViewport viewport = {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                              static_cast<float>(r.height), 0.0f, 1.0f};
      Gpu_SetViewports(nullptr, 1, &viewport);
      const GfxScissor& s = kScissors[set];
      // GpuRect takes edges where GfxScissor has a size: {10, 10, 100, 100} becomes 10, 10, 110,
      // 110.
      GpuRect scissor = {s.x, s.y, s.x + s.width, s.y + s.height};
      Gpu_SetScissorRects(nullptr, 1, &scissor);
      // 6 indices are the two triangles that the cached loop asks for as 2 primitives.
      Gpu_DrawIndexed(nullptr, 6, 0, 0);
      if (Gpu_GetRecordCount() > GPU_RECORD_CAPACITY / 2) {
        before += Gpu_GetRecordCount();
        Gpu_ClearRecords();
      }
    }
    calls = before + Gpu_GetRecordCount();
  }
  state.counters["device_calls"] = calls;
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_DrawsBypassingTheCache)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
