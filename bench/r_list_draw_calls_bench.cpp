// Device calls per world surface drawn through the list executor on the recording device: one
// list of 256 surfaces of 4 materials drawn with the state caches kept across the list, against
// the same surfaces drawn with every cache forgotten before each surface (each surface its own
// list on a reset state cache). The same surfaces and the same draws on both sides; compare the
// "calls_per_surface" counters of the two lines (the goal is 3x fewer with the caches).

#include <benchmark/benchmark.h>

#include "bench_recording_renderer.h"

#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_state_cache.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_stream_draw.h"
#include "render/frontend/r_cell_static.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

namespace {

// With 4 materials this gives runs of 64 surfaces. The run length is computed as kSurfaces /
// kMaterials, so the first must stay a multiple of the second.
constexpr uint32_t kSurfaces = 256;
constexpr uint32_t kMaterials = 4;
// Used both as the slot the techniques are stored in and as the list's techniqueType; the two must
// match for the list to find them.
constexpr uint32_t kLit = 13;

struct Scene {
  // Raw room for a technique with one pass behind it, aligned because the bytes are accessed as a
  // MaterialTechnique.
  struct TechniqueBytes {
    alignas(8) uint8_t bytes[sizeof(MaterialTechnique) + sizeof(MaterialPass)];
  };
  Material mats[kMaterials] = {};
  TechSet sets[kMaterials] = {};
  TechniqueBytes techniques[kMaterials] = {};
  MaterialStateEntry states[kMaterials] = {};  // each material's one pass
  GfxWorldSurface surfaces[kSurfaces] = {};
  GfxCullBox boxes[kSurfaces] = {};
  GfxModelDrawSurf table[kSurfaces] = {};
  GfxImageResource images[4] = {};
  GfxLightingTexture lightmaps[4] = {};
  GfxDrawWorld world = {};
  // Two words a surface, flags then surface index, and one closing group start: 256 * 2 + 1 = 513.
  std::vector<uint32_t> words;
  std::vector<uint16_t> sorts;
  GpuBuffer* vertices = nullptr;
};
Scene* g_scene;

// An index below the override count makes k wrap around, but the first test already rejects it;
// past the last material the answer is null too.
Material* SceneMaterialAt(uint32_t i) {
  const uint32_t k = i - R_MATERIAL_OVERRIDE_COUNT;
  return i >= R_MATERIAL_OVERRIDE_COUNT && k < kMaterials ? &g_scene->mats[k] : nullptr;
}

// Surfaces of one material lie together; eight share a vertex block and 64 a lightmap.
Scene* SetUpScene() {
  static Scene scene;
  // Both benchmarks call this, so the renderer, buffer and world are set up once and later calls
  // reuse them.
  if (g_scene) return g_scene;
  // Set before the sort below, since SceneMaterialAt reads the scene through this pointer.
  g_scene = &scene;
  Bench_StartRecordingRenderer();
  static const char* const names[kMaterials] = {"m0", "m1", "m2", "m3"};
  for (uint32_t m = 0; m < kMaterials; m++) {
    scene.mats[m].info.name = names[m];
    scene.mats[m].info.bytes9[0] = static_cast<uint8_t>(m + 1);
    auto* t = reinterpret_cast<MaterialTechnique*>(scene.techniques[m].bytes);
    t->passCount = 1;
    t->passes[0].worldTextureFlags = 0x1;  // samples the lightmap
    scene.sets[m].techniques[kLit] = t;
    scene.mats[m].techniqueSet = &scene.sets[m];
    scene.mats[m].stateTable = &scene.states[m];
    scene.mats[m].stateCount = 1;
  }
  const GfxMaterialSortSource source = {SceneMaterialAt, nullptr, nullptr, 0, false, 0};
  R_SetMaterialSortSource(&source);
  R_SortMaterials();
  for (uint32_t i = 0; i < 4; i++) {
    // Made-up, distinct, non-null values that tell the four views apart; there is no view object
    // behind them to read.
    scene.images[i].shaderView = reinterpret_cast<GpuView*>(uintptr_t{0x1000} + i);
    scene.lightmaps[i] = {nullptr, &scene.images[i], 0};
  }
  for (uint32_t i = 0; i < kSurfaces; i++) {
    // Surface 200, for example, gets vertex start 25 * 100 = 2500, index start 1200 and lightmap
    // 3. Lightmap and material both step every 64 surfaces, so they change together.
    scene.surfaces[i] = {0, (i / 8) * 100, 1.0f, 2, 0, i * 6, 0, nullptr, uint64_t{i / 64} << 8};
    scene.table[i] = {uint64_t{i / (kSurfaces / kMaterials)} << 50, 0};
    // Groups open at surfaces 0, 64, 128 and 192, where the material changes.
    scene.words.push_back(i % (kSurfaces / kMaterials) == 0 ? GFX_WORLD_RUN_GROUP_START : 0);
    scene.words.push_back(i);
    scene.sorts.push_back(0);
  }
  scene.words.push_back(GFX_WORLD_RUN_GROUP_START);
  scene.vertices = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, 4096, nullptr);
  scene.world.surfaces = scene.surfaces;
  scene.world.surfaceCount = kSurfaces;
  scene.world.surfaceBoxes = scene.boxes;
  scene.world.vertexBuffer = scene.vertices;
  scene.world.lightmaps = scene.lightmaps;
  scene.world.lightmapCount = 4;
  R_SetDrawWorld(&scene.world);
  R_SetDrawSurfWorldSurfaces(scene.table, kSurfaces);
  return &scene;
}

// The count is in words, not surfaces: 513 for the whole scene, 3 for a single surface. SetUpScene
// must have run, as the sorts come from g_scene.
void DrawWorldList(GfxCodeState* state, GfxGpuStateCache* cache, const uint32_t* words, uint64_t count) {
  GfxDrawSurfList list = {};
  list.worldA = {count, words, g_scene->sorts.data()};
  list.pass.techniqueType = kLit;
  GfxDrawSurfContext context = {{state, cache}, nullptr, 0, nullptr, 0, nullptr};
  R_DrawSurfList(&context, &list);
}

// Takes the calls of one pass over the 256 surfaces, not a sum over iterations; only the item
// count scales with those.
void Report(benchmark::State& state, int calls) {
  state.counters["calls_per_surface"] = static_cast<double>(calls) / kSurfaces;
  state.SetItemsProcessed(int64_t(state.iterations()) * kSurfaces);
}

void BM_WorldListWithCaches(benchmark::State& state) {
  Scene* scene = SetUpScene();
  GfxCodeState codeState;
  R_InitCodeState(&codeState, R_GetDefaultCodeStateTemplate(), false);
  GfxGpuStateCache cache;
  int calls = 0;
  for (auto _ : state) {
    cache.context = nullptr;
    R_ResetGpuStateCache(&cache);
    // Cleared after the reset, so that device calls made by the reset stay out of the count.
    Gpu_ClearRecords();
    DrawWorldList(&codeState, &cache, scene->words.data(), scene->words.size());
    calls = Gpu_GetRecordCount();
  }
  Report(state, calls);
}
BENCHMARK(BM_WorldListWithCaches);

void BM_WorldSurfacesCachesForgotten(benchmark::State& state) {
  SetUpScene();
  GfxCodeState codeState;
  R_InitCodeState(&codeState, R_GetDefaultCodeStateTemplate(), false);
  GfxGpuStateCache cache;
  int calls = 0;
  for (auto _ : state) {
    // Restarted each iteration, so the total covers one pass over the surfaces.
    calls = 0;
    for (uint32_t i = 0; i < kSurfaces; i++) {
      // The scene's word layout cut down to one surface: group start, index, closing group start.
      const uint32_t words[3] = {GFX_WORLD_RUN_GROUP_START, i, GFX_WORLD_RUN_GROUP_START};
      cache.context = nullptr;
      R_ResetGpuStateCache(&cache);
      // Comes before the records are cleared, so the cost of forgetting is not counted, only the
      // calls that drawing the surface then needs.
      R_UnbindVertexBuffers(&cache);
      Gpu_ClearRecords();
      DrawWorldList(&codeState, &cache, words, 3);
      calls += Gpu_GetRecordCount();
    }
  }
  Report(state, calls);
}
BENCHMARK(BM_WorldSurfacesCachesForgotten);

}  // namespace

BENCHMARK_MAIN();
