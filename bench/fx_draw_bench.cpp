// The translucent walk of 2048 effects holding 16384 view-facing sprites into a code-mesh stream,
// against copying 192 bytes per quad (the four vertices' worth) as the floor of any writer; and
// the reciprocal square root estimate with one Newton step against 1 / std::sqrt.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/math/math_vector.h"
#include "core/platform/sys_thread.h"
#include "fx/fx_create.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_sample.h"
#include "fx/fx_spawn.h"
#include "fx/fx_test_stream.h"
#include "render/frontend/r_warnings.h"

namespace {

// Draws one fixed scene into a test code-mesh stream and sets its rate beside a bare copy of as
// many quads; a second pair compares two ways to get a reciprocal square root. The sprite pair
// shares a single SpriteScene, built on first use, and the copy writes into that scene's own
// vertex storage. The draw loop empties the buffers after each pass, so its vertex check sees one
// frame's output.
constexpr int kEffects = 2048;
constexpr int kSpritesPerEffect = 8;
constexpr int kQuads = kEffects * kSpritesPerEffect;
const Mat33 kAxis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

struct SpriteScene {
  float graph[2][FX_SAMPLE_FLOATS] = {};
  EffectElemDef elem{};
  EffectDef def{};
  TestEffectMaterial material;
  std::unique_ptr<TestCodeMeshBuffers> buffers;
  EffectSystem* sys = nullptr;

  SpriteScene() {
    Sys_InitMainThread();
    R_SetWarningSink([](int, const char*) {});
    FX_InitSystem(0);
    sys = FX_GetSystem(0);
    sys->time = 100;
    FxView& v = sys->cullView;
    v = FxView{};
    v.valid = 1;
    v.axis[0][0] = v.axis[1][1] = v.axis[2][2] = 1;
    v.tanHalfFov[0] = v.tanHalfFov[1] = 1;
    // Both rows get the same values, so a blend between them gives the same result at any age.
    for (auto& s : graph) {
      for (int k = 0; k < 7; ++k) s[k] = s[FX_SAMPLE_HALF + k] = 1;
      s[9] = 2;
    }
    elem.type = FX_ELEM_TYPE_SPRITE;
    // Effects start at 100 and are drawn at 200, so a life this long keeps every sprite alive for
    // the whole run.
    elem.lifeBase = 100000000;
    elem.visualCount = 1;
    elem.visual.material = &material.material;
    elem.spawnWords[0] = kSpritesPerEffect;
    elem.flags = FX_ELEM_FRAME_EFFECT;
    elem.lightingMode = 5;
    elem.count200 = 1;
    elem.data200 = reinterpret_cast<uint8_t*>(&graph[0][0]);
    def.name = "bench";
    def.elemCounts[1] = 1;
    def.elems = &elem;
    for (int i = 0; i < kEffects; ++i) {
      // Lays the effects on a grid of 64 by 32, with x from 100 to 163 and y from 0 to 31; effect
      // 130 lands at (102, 2, 0).
      const float origin[3] = {100.0f + static_cast<float>(i % 64), static_cast<float>(i / 64), 0};
      FX_PlayEffect(0, &def, 100, origin, kAxis);
      FX_ProcessPendingRequests(sys, 0, nullptr, 0);
    }
    buffers = std::make_unique<TestCodeMeshBuffers>();
  }
};

SpriteScene* Scene() {
  // Left allocated on purpose of lifetime: def points at elem and elem at graph and material, all
  // inside this object, so it must stay at one address.
  static SpriteScene* scene = new SpriteScene();
  return scene;
}

void BM_DrawSprites16384(benchmark::State& state) {
  SpriteScene* scene = Scene();
  for (auto _ : state) {
    GfxCodeMesh* mesh = nullptr;
    R_BeginCodeMesh(R_CODE_MESH_OWNER_TRANS, 0, &mesh);
    FX_DrawEffectsToStream(mesh, scene->sys, 200);
    R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
    // A full frame gives 4 * 16384 = 65536 vertices. Without this check, a frame that dropped
    // sprites would pass for a faster one.
    if (scene->buffers->VertexCount(0) != 4u * kQuads) {
      state.SkipWithError(("drawn vertices: " + std::to_string(scene->buffers->VertexCount(0)) + " live " + std::to_string(scene->sys->endActive - scene->sys->firstActive)).c_str());
      break;
    }
    // The next frame starts empty.
    scene->buffers->buffers[0].vertexBytes = 0;
    scene->buffers->buffers[0].indexCount = 0;
    R_ResetCodeMeshFrame(nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_DrawSprites16384)->Unit(benchmark::kMicrosecond);

void BM_CopyQuads16384(benchmark::State& state) {
  SpriteScene* scene = Scene();
  uint8_t quad[192];
  std::memset(quad, 1, sizeof(quad));
  uint8_t* out = scene->buffers->vertexData[0].data();
  for (auto _ : state) {
    for (int q = 0; q < kQuads; ++q) {
      quad[0] = static_cast<uint8_t>(q);
      // The last quad ends at 192 * 16384 = 3145728 bytes, so the vertex storage must hold at
      // least that much.
      std::memcpy(out + size_t{192} * q, quad, sizeof(quad));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_CopyQuads16384)->Unit(benchmark::kMicrosecond);

std::vector<float> Inputs() {
  std::vector<float> xs(4096);
  // Values run from 0.5 to about 1515.7, so neither version meets zero or a negative number.
  for (size_t i = 0; i < xs.size(); ++i) xs[i] = 0.5f + static_cast<float>(i) * 0.37f;
  return xs;
}

void BM_InvSqrtEstimate(benchmark::State& state) {
  const std::vector<float> xs = Inputs();
  for (auto _ : state) {
    float sum = 0;
    for (float x : xs) sum += Math_FastInvSqrt(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
}
BENCHMARK(BM_InvSqrtEstimate);

void BM_InvSqrtStd(benchmark::State& state) {
  const std::vector<float> xs = Inputs();
  for (auto _ : state) {
    float sum = 0;
    for (float x : xs) sum += 1.0f / std::sqrt(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
}
BENCHMARK(BM_InvSqrtStd);

}  // namespace

BENCHMARK_MAIN();
