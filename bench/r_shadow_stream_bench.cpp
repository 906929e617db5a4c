// The sorted copy of a full translucent code-mesh stream (8832 surfaces with random distance sort
// values) into a view list, against copying the same surfaces and ordering them with
// std::stable_sort; both refill the stream the same way first. And the sun's three partitions
// set up for a slowly moving camera with the tile cache against drawing every tile again: the
// "draws_per_frame" counter is the number of tiles rendered per frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "core/platform/sys_thread.h"
#include "render/backend/r_backend_data.h"
#include "render/draw/r_code_mesh.h"
#include "render/frontend/r_frontend_dvars.h"
#include "render/frontend/r_sun_shadow.h"
#include "render/frontend/r_warnings.h"

namespace {

constexpr uint32_t kSurfs = R_CODE_MESH_TRANS_SURFS;

struct StreamScene {
  GfxMeshBuffer buffers[GFX_FRAME_MESH_BUFFER_COUNT] = {};
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  std::vector<uint16_t> sortValues;

  StreamScene() {
    Sys_InitMainThread();
    R_SetWarningSink([](int, const char*) {});
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    R_RegisterFrontEndDvars();
    if (!Dvar_FindByHash(0xA373E220)) Dvar_RegisterBool(0xA373E220, "", true, 0x44);
    vertices.assign(size_t{70656} * R_CODE_MESH_VERTEX_SIZE, 0);
    indices.assign(105984, 0);
    GfxMeshBuffer& b = buffers[0];
    b.indexCapacity = 105984;
    b.indices = indices.data();
    b.vertexCapacity = 70656 * R_CODE_MESH_VERTEX_SIZE;
    b.vertices = vertices.data();
    b.vertexStride = R_CODE_MESH_VERTEX_SIZE;
    R_SetCodeMeshBuffers(buffers);
    std::mt19937 rng(8832);
    sortValues.resize(kSurfs);
    for (auto& v : sortValues) v = static_cast<uint16_t>(rng() % 4096);
  }
  // Lists the stream's surfaces and leaves the stream claimed-and-ended with them.
  GfxCodeMeshSurf* Fill() {
    GfxCodeMesh* mesh = nullptr;
    R_BeginCodeMesh(R_CODE_MESH_OWNER_TRANS, 0, &mesh);
    GfxCodeMeshSurfDesc d{};
    d.indices = indices.data();
    d.indexCount = 6;
    mesh->surfCount = 0;
    for (uint32_t i = 0; i < kSurfs; i++) {
      d.sortValue = sortValues[i];
      d.baseVertex = i;
      R_AddCodeMeshSurf(mesh, &d);
    }
    GfxCodeMeshSurf* surfs = mesh->surfs;
    R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
    return surfs;
  }
};

StreamScene& Scene() {
  static StreamScene scene;
  return scene;
}

void BM_CodeMeshSortedCopy(benchmark::State& state) {
  StreamScene& scene = Scene();
  std::vector<GfxCodeMeshSurf> list(kSurfs);
  for (auto _ : state) {
    scene.Fill();
    benchmark::DoNotOptimize(R_CopyCodeMeshSurfs(list.data(), kSurfs, 0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CodeMeshSortedCopy);

void BM_CodeMeshStableSortBaseline(benchmark::State& state) {
  StreamScene& scene = Scene();
  std::vector<GfxCodeMeshSurf> list(kSurfs);
  for (auto _ : state) {
    const GfxCodeMeshSurf* surfs = scene.Fill();
    std::copy(surfs, surfs + kSurfs, list.begin());
    std::stable_sort(list.begin(), list.end(),
                     [](const GfxCodeMeshSurf& a, const GfxCodeMeshSurf& b) { return a.key < b.key; });
    benchmark::DoNotOptimize(list.data());
    // Empties the stream as the copy does, without sorting it.
    GfxCodeMesh* mesh = nullptr;
    R_BeginCodeMesh(R_CODE_MESH_OWNER_TRANS, 0, &mesh);
    mesh->surfCount = 0;
    R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CodeMeshStableSortBaseline);

// A camera walking 2 units a frame past a 2-unit-texel sun map, one frame per iteration.
void RunSunFrames(benchmark::State& state, uint32_t cacheMode) {
  Scene();
  R_InitSunShadowTileCache();
  GfxViewParms vp = {};
  vp.axis[0][0] = vp.axis[1][1] = vp.axis[2][2] = 1.0f;
  vp.origin[2] = 64.0f;
  vp.tanHalfFovX = 1.0f;
  vp.tanHalfFovY = 0.75f;
  vp.zNear = 4.0f;
  GfxSunShadowInput in = {};
  in.partitionCount = 3;
  in.size = in.resolution = 1024;
  in.rows = 3;
  in.baseTexelSize = 2.0f;
  in.tileResolution = 512;
  Vec3_Set(in.sunDir, -0.4f, -0.3f, 0.866f);
  Math_NormalizeVec3(in.sunDir);
  static GfxSunShadow sun;
  uint64_t frames = 0, draws = 0;
  for (auto _ : state) {
    vp.origin[0] += 2.0f;
    R_SetupSunPartitions(&vp, &in, &sun);
    sun.cacheMode = cacheMode;
    R_AddCachedSunShadowTiles(nullptr, &sun, true);
    for (auto& part : sun.partitions) {
      for (uint32_t j = 0; j < part.tileCount; j++) {
        draws += part.tiles[j].rebuild;
        part.tiles[j].entry->inUse = 0;
      }
    }
    frames++;
  }
  state.counters["draws_per_frame"] = frames ? static_cast<double>(draws) / static_cast<double>(frames) : 0.0;
}

void BM_SunPartitionsWithTileCache(benchmark::State& state) { RunSunFrames(state, 1); }
BENCHMARK(BM_SunPartitionsWithTileCache);

void BM_SunPartitionsFullRedrawBaseline(benchmark::State& state) { RunSunFrames(state, 2); }
BENCHMARK(BM_SunPartitionsFullRedrawBaseline);

}  // namespace

BENCHMARK_MAIN();
