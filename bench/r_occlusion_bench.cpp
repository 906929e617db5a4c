// The "OccQueries" pass of one view with 127 slots: each a 16-pixel sprite counted by a Vulkan
// occlusion query (lavapipe without a GPU, the frame submitted and the four-frame-old answers
// read), against the trace fallback of a device without query objects, which traces each slot
// through the test map's collision from the middle of its room. Milliseconds per frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench_map_zones.h"
#include "bench_vulkan.h"
#include "collision/cm_load.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_scene_passes.h"
#include "render/resources/r_occlusion.h"

namespace {

constexpr uint32_t kSize = 640;
constexpr int kSlots = 127;

// The test map's zones over the engine's permanent ones, and its collision installed.
void LoadTestMap() {
  BenchStartDatabase();
  DB_LoadMapZones("mp_testmap", 0);
  DB_WaitForZoneLoads();
  uint32_t checksum = 0;
  CM_LoadMap("maps/mp/mp_testmap.d3dbsp", &checksum);
}

struct OcclusionScene {
  std::string skip;
  std::unique_ptr<GfxViewInfo> view = std::make_unique<GfxViewInfo>();
  bool ready = false;
  OcclusionScene() {
    LoadTestMap();
    if (!Bench_StartVulkanRenderer(&skip)) return;
    Bench_CreateVulkanTargets(kSize, kSize, kSize, kSize);
    // Nothing drawn in front of the sprites: the scene's depth is far everywhere (0, reversed).
    static const float kBlack[4] = {};
    R_MakeTargetCurrent(R_RENDERTARGET_SCENE);
    R_SetViewportFullTarget(&R_GetBackEndState()->codeState);
    R_ClearBoundTargets(R_BackEndContext(), 7, kBlack, 0.0f, 0);
    view->sceneViewport = {0, 0, static_cast<int16_t>(kSize), static_cast<int16_t>(kSize)};
    view->pingPong.target[0] = R_RENDERTARGET_SCENE;
    GfxViewParms& p = view->viewParms;
    // Looking along +x from above the floor; directions go to depth 0 (far: depth is reversed).
    p.viewProjectionMatrix.m[1][0] = p.viewProjectionMatrix.m[2][1] = p.viewProjectionMatrix.m[0][3] = 1;
    p.axis[0][0] = p.axis[1][1] = p.axis[2][2] = 1;
    p.origin[2] = 40.0f;
    R_InitOcclusionQueries();
    for (int i = 0; i < kSlots; i++) {
      const float a = 6.2831853f * static_cast<float>(i) / kSlots;
      const float d[3] = {1.0f, 0.8f * std::cos(a), 0.8f * std::sin(a)};
      R_AllocOcclusionQuery(0, d, 0, 0, 0);
    }
    ready = true;
  }
  void Frame() {
    R_BeginViewPass(view.get(), "OccQueries");
    R_IssueOcclusionQueries(view.get());
    R_EndViewPass();
    Gpu_Flush();
    R_GetBackEndState()->frameCount++;
  }
};

OcclusionScene& Scene() {
  static OcclusionScene scene;
  return scene;
}

void BM_OcclusionQueries127(benchmark::State& state) {
  OcclusionScene& s = Scene();
  if (!s.ready) return state.SkipWithError(s.skip.c_str());
  R_CreateOcclusionQueries();
  for (int i = 0; i < 4; i++) s.Frame();  // every frame slot issued once: the reads wait from here
  for (auto _ : state) s.Frame();
  int seen = 0;
  for (uint16_t i = 0; i < kSlots; i++) seen += R_GetOcclusionQueryVisibility(i) > 0.0f;
  state.counters["seen"] = seen;
  R_ReleaseOcclusionQueries();
  // Every sprite lies in the open: one counted as hidden was not drawn, and the figure would time
  // the pass without its sprites.
  if (seen != kSlots) {
    const std::string error = "the queries saw " + std::to_string(seen) + " of " + std::to_string(kSlots) + " sprites";
    state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_OcclusionQueries127)->Unit(benchmark::kMillisecond);

void BM_OcclusionTraceFallback127(benchmark::State& state) {
  OcclusionScene& s = Scene();
  if (!s.ready) return state.SkipWithError(s.skip.c_str());
  R_ReleaseOcclusionQueries();
  for (auto _ : state) s.Frame();
  int seen = 0, hit = 0;
  for (uint16_t i = 0; i < kSlots; i++) {
    seen += R_GetOcclusionQueryVisibility(i) > 0.0f;
    hit += R_GetOcclusionQuery(i)->lastTraceHit != 0;
  }
  state.counters["seen"] = seen;
  state.counters["traced hits"] = hit;
}
BENCHMARK(BM_OcclusionTraceFallback127)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
