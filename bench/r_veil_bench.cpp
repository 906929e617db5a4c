// One 1280 x 720 view's veil chains (six levels down past MIP2, six back up, blurred on the way
// up) and its tonemap draw, drawn by the Vulkan device (lavapipe without a GPU) and waited for,
// against one full-screen copy of the scene into its pair through the same 2-D batch.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_vulkan.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_init.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_window.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_post_frame.h"
#include "render/resources/r_tess.h"
#include "render/resources/r_tonemap.h"
#include "render/resources/r_veil.h"

namespace {

// Uploads a made-up HDR picture to the scene target, fills in one view's settings, and times two
// sequences of passes over them. Prepare does this once for both benchmarks and leaves a reason in
// the shared state if it cannot. Each sequence opens with R_BeginTonemapPass, closes with
// R_EndPostPass and flushes the device, so an iteration covers whole passes. Each runs once
// untimed and then ten times timed.
constexpr uint32_t kWidth = 1280, kHeight = 720;

// A text in skip also marks a failed preparation, which is not tried again. frame owns the view
// that both benchmarks use, so it must live as long as they run.
struct VeilBench {
  bool ready = false;
  std::string skip;
  std::unique_ptr<GfxBackEndData> frame;
};
VeilBench s_bench;

bool Prepare() {
  if (s_bench.ready || !s_bench.skip.empty()) return s_bench.ready;
  if (!Bench_StartVulkanRenderer(&s_bench.skip)) return false;
  Bench_CreateVulkanTargets(kWidth, kHeight, kWidth, kHeight);
  R_InitTonemapping();
  R_UpdateTonemapMeasureLevel();
  if (R_GetSceneMipCount() != 8) {
    s_bench.skip = "the scene mips were not made";
    return false;
  }
  // Bright specks on a dim ramp.
  std::vector<uint32_t> texels(size_t{kWidth} * kHeight);
  for (uint32_t y = 0; y < kHeight; y++) {
    for (uint32_t x = 0; x < kWidth; x++) {
      // 997 is prime and does not divide 7, so any 997 neighbouring pixels of a row hold exactly
      // one speck: one or two in each row of 1280.
      const bool speck = (x * 7 + y * 13) % 997 == 0;
      const uint32_t exponent = speck ? 21 : 13;  // 64 or 0.25 and up
      // Runs from 0 to 62 across the picture. In a channel with 6 mantissa bits the ramp thus
      // climbs from 0.25 to 0.25 * (1 + 62 / 64), about 0.49.
      const uint32_t mantissa = (x * 63) / kWidth;
      const uint32_t channel = exponent << 6 | mantissa;
      // Two 11-bit channels and one of 10 bits. The last has one mantissa bit fewer, hence
      // mantissa / 2: exponent 13 with mantissa 62 gives 894 twice and then 447.
      texels[size_t{y} * kWidth + x] = channel | channel << 11 | (exponent << 5 | mantissa / 2) << 22;
    }
  }
  Gpu_UpdateTexture(nullptr, R_TargetImage(R_RENDERTARGET_SCENE)->texture, 0, nullptr, texels.data(), kWidth * 4);
  s_bench.frame = std::make_unique<GfxBackEndData>();
  GfxViewInfo& view = s_bench.frame->views[0];
  view.sceneTarget = R_RENDERTARGET_SCENE;
  view.pingPong.target[0] = R_RENDERTARGET_SCENE;
  view.pingPong.target[1] = R_RENDERTARGET_SCENE_PINGPONG;
  view.sceneViewport = view.outputViewport = {0, 0, kWidth, kHeight};
  view.veil.veil = 1;
  view.veil.filter = 1;
  view.veil.quality = 1;
  view.veil.radius = 8.0f;
  // These add up to 10; the timed chain calls R_NormalizeViewVeilWeights before it draws with
  // them.
  const float weights[R_VEIL_LEVELS] = {0.25f, 0.75f, 1.5f, 2.0f, 2.5f, 3.0f};
  for (int i = 0; i < R_VEIL_LEVELS; i++) {
    view.veil.weights[i] = weights[i];
    view.veil.radiusScales[i] = 1.0f;
  }
  view.veil.params[0] = view.veil.params[2] = view.veil.params[3] = 1.0f;
  // Hands the upload to the device now, so that it does not fall into the first benchmark's run.
  Gpu_Flush();
  s_bench.ready = true;
  return true;
}

void BM_VeilChainsAndTonemap(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError(s_bench.skip.c_str());
    return;
  }
  GfxViewInfo* view = &s_bench.frame->views[0];
  auto chain = [view] {
    R_BeginTonemapPass(view);
    R_NormalizeViewVeilWeights(view);
    R_VeilDownsampleChain(view, R_RENDERTARGET_SCENE);
    // Has to follow the downsampling, whose levels it builds on.
    R_VeilUpsampleAndGlare(view);
    // Source and destination are different targets, since a draw cannot sample the image it
    // renders to.
    R_DrawTonemap(view, R_RENDERTARGET_SCENE, R_RENDERTARGET_SCENE_PINGPONG);
    R_EndPostPass();
    Gpu_Flush();
  };
  chain();  // the pipelines are made outside the timing
  for (auto _ : state) chain();
}
BENCHMARK(BM_VeilChainsAndTonemap)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullScreenCopy(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError(s_bench.skip.c_str());
    return;
  }
  GfxViewInfo* view = &s_bench.frame->views[0];
  auto copy = [view] {
    R_BeginTonemapPass(view);
    R_MakeTargetCurrent(R_RENDERTARGET_SCENE_PINGPONG);
    R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(R_RENDERTARGET_SCENE));
    R_DrawFullTargetMaterial(R_GetCodeMaterial("feedbackreplace"));
    // The full-target quad waits in the 2-D batch until this flush, which must come before the
    // pass ends.
    R_FlushTess2D();
    R_EndPostPass();
    Gpu_Flush();
  };
  copy();
  for (auto _ : state) copy();
}
// The same fixed count, unit and wall clock as the veil benchmark, so the two lines can be
// compared directly.
BENCHMARK(BM_FullScreenCopy)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
