// Gaussian blurs of sigma 10 and 40 pixels of a 1280 x 720 half-float target into another, drawn
// by the Vulkan device (lavapipe without a GPU) and waited for: the engine's blur (planned passes
// of at most 16 bilinear taps through the filter program) against a single-pass reference shader
// that reads every texel within three sigma on both axes (the 2-D batch's vertex shader drawing one
// triangle over the target). The engine's post targets are a quarter
// of the render size, so the configuration renders at 5120 x 2880 with every optional target off.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench_vulkan.h"
#include "core/config/dvar.h"
#include "core/math/math_half.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_gaussian.h"
#include "render/backend/r_init.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_window.h"
#include "gaussian_reference.frag.h"
#include "tess2d.vert.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr uint32_t kRenderScale = 4;  // the post targets are a quarter of the render size
constexpr GfxRenderTargetId kSource = R_RENDERTARGET_HDR_POSTFX_0;
constexpr GfxRenderTargetId kDestination = R_RENDERTARGET_HDR_POSTFX_1;

struct BlurBench {
  bool ready = false;
  std::string skip;
  GpuShader* vertexShader = nullptr;
  GpuShader* pixelShader = nullptr;
  GpuInputLayout* layout = nullptr;
  GpuBuffer* vertices = nullptr;  // one triangle over the whole target, in clip space
  GpuBuffer* matrix = nullptr;    // the identity
  GpuBuffer* constants = nullptr;
};
BlurBench s_bench;

bool Prepare() {
  if (s_bench.ready || !s_bench.skip.empty()) return s_bench.ready;
  if (!Bench_StartVulkanRenderer(&s_bench.skip)) return false;
  Bench_CreateVulkanTargets(kWidth, kHeight, kWidth * kRenderScale, kHeight * kRenderScale);
  uint16_t w = 0, h = 0;
  R_GetRenderTargetSize(kSource, &w, &h);
  if (w != kWidth || h != kHeight) {
    s_bench.skip = "the post targets were not made at 1280 x 720";
    return false;
  }
  // A pattern of bright dots on a ramp, so that every tap reads something.
  std::vector<uint16_t> texels(size_t{kWidth} * kHeight * 4);
  for (uint32_t y = 0; y < kHeight; y++) {
    for (uint32_t x = 0; x < kWidth; x++) {
      const float v = ((x * 7 + y * 13) % 97 == 0 ? 50.0f : 0.0f) + x / float(kWidth);
      for (int c = 0; c < 4; c++) texels[(size_t{y} * kWidth + x) * 4 + c] = Math_FloatToHalf(v);
    }
  }
  Gpu_UpdateTexture(nullptr, R_TargetImage(kSource)->texture, 0, nullptr, texels.data(), kWidth * 8);
  s_bench.vertexShader = Gpu_CreateShader(GPU_STAGE_VERTEX, q7spv_tess2d_vert, sizeof(q7spv_tess2d_vert));
  s_bench.pixelShader =
      Gpu_CreateShader(GPU_STAGE_PIXEL, q7spv_gaussian_reference_frag, sizeof(q7spv_gaussian_reference_frag));
  static const GpuVertexElement kElements[] = {
      {0, GPU_FORMAT_R32G32B32A32_FLOAT, 0, offsetof(GfxTessVertex, x), 0},
      {1, GPU_FORMAT_R8G8B8A8_UNORM, 0, offsetof(GfxTessVertex, color), 0},
      {2, GPU_FORMAT_R32G32_FLOAT, 0, offsetof(GfxTessVertex, u), 0},
  };
  s_bench.layout = Gpu_CreateInputLayout(kElements, 3, s_bench.vertexShader);
  const GfxTessVertex triangle[3] = {{-1, -1, 0, 1, ~0u, 0, 0, 0}, {3, -1, 0, 1, ~0u, 2, 0, 0}, {-1, 3, 0, 1, ~0u, 0, 2, 0}};
  s_bench.vertices = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, sizeof(triangle), triangle);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  s_bench.matrix = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT, sizeof(identity), identity);
  s_bench.constants = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, 32, nullptr);
  if (!s_bench.vertexShader || !s_bench.pixelShader || !s_bench.layout || !s_bench.vertices || !s_bench.matrix ||
      !s_bench.constants) {
    s_bench.skip = "the reference shader was refused";
    return false;
  }
  Gpu_Flush();
  s_bench.ready = true;
  return true;
}

void BM_GaussianBlurPasses(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError(s_bench.skip.c_str());
    return;
  }
  const float sigma = static_cast<float>(state.range(0));
  // The blur's radius is in 480-line units of the render height.
  const float radius = sigma * 480.0f / (kHeight * kRenderScale);
  R_ResetGpuStateCache(R_GetImmediateStateCache());
  auto blur = [radius] {
    R_GaussianBlur(radius, kSource, kDestination, nullptr, 0);
    Gpu_Flush();
  };
  blur();  // the pipelines are made outside the timing
  for (auto _ : state) blur();
}
BENCHMARK(BM_GaussianBlurPasses)->Arg(10)->Arg(40)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GaussianBlurReference(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError(s_bench.skip.c_str());
    return;
  }
  const float sigma = static_cast<float>(state.range(0));
  struct {
    float parms[4];
    int32_t radius[4];
  } block = {{1.0f / (2.0f * sigma * sigma), 0, 0, 0}, {static_cast<int32_t>(std::ceil(3.0f * sigma)), 0, 0, 0}};
  GpuMapped mapped;
  if (Gpu_MapBuffer(nullptr, s_bench.constants, GPU_MAP_WRITE_DISCARD, &mapped)) {
    memcpy(mapped.data, &block, sizeof(block));
    Gpu_UnmapBuffer(nullptr, s_bench.constants);
  }
  GpuView* target = R_GetRenderTarget(kDestination)->colorView;
  GpuView* source = R_TargetImage(kSource)->shaderView;
  const uint32_t stride = sizeof(GfxTessVertex), offset = 0;
  auto draw = [&] {
    Gpu_SetRenderTargets(nullptr, 1, &target, nullptr);
    Gpu_SetInputLayout(nullptr, s_bench.layout);
    Gpu_SetVertexBuffers(nullptr, 0, 1, &s_bench.vertices, &stride, &offset);
    Gpu_SetConstantBuffers(nullptr, GPU_STAGE_VERTEX, 0, 1, &s_bench.matrix);
    Gpu_SetShader(nullptr, GPU_STAGE_VERTEX, s_bench.vertexShader);
    Gpu_SetShader(nullptr, GPU_STAGE_PIXEL, s_bench.pixelShader);
    Gpu_SetBlendState(nullptr, nullptr, nullptr, 0xFFFFFFFFu);
    Gpu_SetShaderResources(nullptr, GPU_STAGE_PIXEL, 0, 1, &source);
    Gpu_SetConstantBuffers(nullptr, GPU_STAGE_PIXEL, 0, 1, &s_bench.constants);
    const GpuViewport viewport = {0, 0, kWidth, kHeight, 0, 1};
    Gpu_SetViewports(nullptr, 1, &viewport);
    const GpuRect whole = {0, 0, kWidth, kHeight};
    Gpu_SetScissorRects(nullptr, 1, &whole);
    Gpu_Draw(nullptr, 3, 0);
    Gpu_Flush();
  };
  draw();  // the pipeline is made outside the timing
  for (auto _ : state) draw();
  // The engine's records of what is bound no longer hold.
  R_ResetGpuStateCache(R_GetImmediateStateCache());
}
BENCHMARK(BM_GaussianBlurReference)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianBlurReference)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
