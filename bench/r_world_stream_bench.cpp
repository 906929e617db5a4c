// A view's world surfaces over 65536 surfaces on a 256 x 256 grid (a tree's leaves name surfaces
// by 16-bit index, so one tree holds no more): the cell tree pass marks what the view's frustum
// may see and a stream merges the marked runs into draw commands, against a naive loop that
// tests every surface's box against every plane and writes one command per visible surface.
// Line /1 is the stream in index order, /2 the camera worker's stream that the engine's "add bsp"
// command builds (it also walks the visible surfaces for streaming and lights), /0 no stream.
// Counters: visible surfaces, and stream words (commands and their surfaces) per visible surface.
// The same tree also holds 49152 static models, one on each grid point of three of the root's
// four quarters: the tree pass with the camera's static-model selection (distance cull, levels,
// buckets of one model, instance records and draw surfaces) against a naive loop that tests
// every model's box against every plane and then does the selection's per-model work (distance,
// cull distance, level by the same rule, pass key, kind and bucket) and lists the models with
// their buckets, writing no instances or draw surfaces. /0 is the models alone
// (a tree whose nodes list no surfaces), /1 the models and the surfaces, against the naive loop
// over both. Compare the lines of one run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "render/backend/r_light_set.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_cell_static.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "render/frontend/r_frontend_dvars.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_smodel_passes.h"

namespace {

constexpr uint32_t kSide = 256;
constexpr uint32_t kSurfaces = kSide * kSide;
constexpr uint32_t kLeafSide = 8;              // 64 surfaces a leaf
constexpr float kSpacing = 16.0f;
constexpr uint32_t kRunLength = 8;  // neighbouring surfaces share a material
constexpr int kPlanes = 5;
constexpr uint32_t kLeafModels = kLeafSide * kLeafSide;
constexpr uint32_t kModels = kSurfaces / 4 * 3;  // the last quarter of the root holds none

struct World {
  std::vector<GfxBspSurface> surfaces;
  std::vector<std::array<uint64_t, 2>> keys;
  std::vector<GfxCullBox> boxes;
  std::vector<GfxCellStaticNode> nodes;
  std::vector<uint16_t> nodeSurfaces;
  std::vector<uint32_t> lightingStates = std::vector<uint32_t>(kSurfaces / 16);  // every state
  std::vector<std::atomic<uint32_t>> bits = std::vector<std::atomic<uint32_t>>((kSurfaces + 31) / 32);
  // Static model m lies at the grid point of depth-first position m of the tree's leaves.
  std::vector<GfxStaticModelInst> insts = std::vector<GfxStaticModelInst>(kModels);
  std::vector<GfxCullBox> modelBoxes = std::vector<GfxCullBox>(kModels);
  std::vector<uint32_t> modelIndices = std::vector<uint32_t>(kModels);
  std::vector<std::atomic<uint32_t>> modelBits = std::vector<std::atomic<uint32_t>>(kModels / 32);
  // The same tree with each node's static-model range, for the static-model lines.
  std::vector<std::array<uint32_t, 2>> modelRanges;
  std::vector<GfxCellStaticNode> modelNodes;
  std::vector<GfxCellStaticNode> modelOnlyNodes;  // the same with no surfaces
  GfxWorldVisData modelVis = {};
  GfxWorldVisData modelOnlyVis = {};
  GfxWorldVisData vis = {};
  GfxBspWorld bsp = {};
  std::vector<uint32_t> joinBits, neverJoinBits;
  float planes[kPlanes][4];
  PackedPlane packed[kPlanes];
  const PackedPlane* planeList[kPlanes];
};

// The depth-first number of leaf (x, y) of a quadtree over side x side leaves whose children go
// row by row.
uint32_t DepthFirstLeaf(uint32_t x, uint32_t y, uint32_t side) {
  uint32_t n = 0;
  for (uint32_t half = side / 2; half; half /= 2) {
    n = n * 4 + (y >= half ? 2 : 0) + (x >= half ? 1 : 0);
    x %= half;
    y %= half;
  }
  return n;
}

// A quadtree over the grid: each node's children follow each other, leaves hold 8 x 8 surfaces.
void BuildTree(World* w) {
  struct Square {
    uint32_t x, y, size;
  };
  std::vector<Square> squares = {{0, 0, kSide}};
  w->nodes.reserve(4 * 4096 + 1);
  w->nodes.push_back({});
  w->modelRanges.assign(4 * 4096 + 1, {0, 0});
  w->nodeSurfaces.reserve(kSurfaces * 7);  // every level of the tree lists its squares' surfaces
  for (size_t i = 0; i < squares.size(); i++) {
    const Square sq = squares[i];
    GfxCellStaticNode& node = w->nodes[i];
    const float lo[2] = {sq.x * kSpacing - 4.0f, sq.y * kSpacing - 4.0f};
    const float size = sq.size * kSpacing;
    node.centre[0] = lo[0] + size * 0.5f;
    node.centre[1] = lo[1] + size * 0.5f;
    node.centre[2] = 0.0f;
    node.halfSize[0] = node.halfSize[1] = size * 0.5f;
    node.halfSize[2] = 4.0f;
    // A node lists every surface of its subtree: one found inside every plane marks them all.
    node.surfaces = w->nodeSurfaces.data() + w->nodeSurfaces.size();
    for (uint32_t y = sq.y; y < sq.y + sq.size && y < kSide; y++) {
      for (uint32_t x = sq.x; x < sq.x + sq.size && x < kSide; x++) {
        w->nodeSurfaces.push_back(static_cast<uint16_t>(y * kSide + x));
        node.surfaceCount++;
      }
    }
    // A square's models are the depth-first positions of its leaves: children in the order
    // below, the points of a leaf row by row.
    const uint32_t start = DepthFirstLeaf(sq.x / kLeafSide, sq.y / kLeafSide, kSide / kLeafSide) * kLeafModels;
    if (start < kModels) {
      w->modelRanges[i] = {start, std::min(kModels - start, sq.size * sq.size)};
    }
    if (sq.size > kLeafSide) {
      const uint32_t half = sq.size / 2;
      node.childOffset = static_cast<int32_t>((w->nodes.size() - i) * sizeof(GfxCellStaticNode));
      node.childCount = 0;
      for (uint32_t cy = 0; cy < 2; cy++) {
        for (uint32_t cx = 0; cx < 2; cx++) {
          const Square child = {sq.x + cx * half, sq.y + cy * half, half};
          if (child.x >= kSide || child.y >= kSide) continue;
          squares.push_back(child);
          w->nodes.push_back({});
          w->nodes[i].childCount++;
        }
      }
    }
  }
}

// One model of two levels (to 1000 and 3000 units) and one surface, in one opaque material.
const char kMaterial = 0;
uint32_t SmodelSortIndex(const Material*) { return 5; }
uint8_t SmodelNoBits(const Material*) { return 0; }
bool SmodelNoHeatMap(const Material*) { return false; }
XModel* SmodelModel() {
  static XModel model = {};
  static XModelSurface surface = {};
  static Material* materials[1] = {reinterpret_cast<Material*>(const_cast<char*>(&kMaterial))};
  if (!model.numLods) {
    model.numLods = 2;
    model.materialCount = 1;
    model.materials = materials;
    for (int l = 0; l < 2; l++) {
      model.lods[l].dist = l ? 3000.0f : 1000.0f;
      model.lods[l].numsurfs = 1;
      model.lods[l].surfaces = &surface;
    }
  }
  return &model;
}

World* MakeWorld() {
  static World* w = nullptr;
  if (w) return w;
  w = new World;
  w->surfaces.resize(kSurfaces);
  w->keys.resize(kSurfaces);
  w->boxes.resize(kSurfaces);
  for (uint32_t s = 0; s < kSurfaces; s++) {
    w->surfaces[s] = {7, 2, 6 * s, nullptr, 3, 0};
    w->keys[s] = {uint64_t{s / kRunLength % 4096} << 50, 2};
    GfxCullBox& b = w->boxes[s];
    b = {};
    b.centre[0] = static_cast<float>(s % kSide) * kSpacing;
    b.centre[1] = static_cast<float>(s / kSide) * kSpacing;
    for (float& h : b.halfSize) h = 4.0f;
  }
  for (uint32_t y = 0; y < kSide; y++) {
    for (uint32_t x = 0; x < kSide; x++) {
      const uint32_t m = DepthFirstLeaf(x / kLeafSide, y / kLeafSide, kSide / kLeafSide) * kLeafModels +
                         (y % kLeafSide) * kLeafSide + x % kLeafSide;
      if (m >= kModels) continue;
      GfxStaticModelInst& inst = w->insts[m];
      inst = {};
      inst.origin[0] = static_cast<float>(x) * kSpacing;
      inst.origin[1] = static_cast<float>(y) * kSpacing;
      inst.scale = 1.0f;
      inst.flags = 6;  // the level-of-detail scale 1
      inst.model = SmodelModel();
      GfxCullBox& b = w->modelBoxes[m];
      b = {};
      std::memcpy(b.centre, inst.origin, sizeof(b.centre));
      for (float& h : b.halfSize) h = 4.0f;
      w->modelIndices[m] = m;
    }
  }
  BuildTree(w);
  w->vis.surfaceCount = kSurfaces;
  w->vis.surfaceBoxes = w->boxes.data();
  w->vis.surfaceLightingStates = w->lightingStates.data();
  w->vis.nodes = w->nodes.data();
  w->vis.nodeCount = static_cast<uint32_t>(w->nodes.size());
  w->vis.surfaceBits[0] = w->bits.data();
  w->modelNodes = w->nodes;
  for (size_t i = 0; i < w->modelNodes.size(); i++) {
    w->modelNodes[i].staticModelStart = w->modelRanges[i][0];
    w->modelNodes[i].staticModelCount = static_cast<uint16_t>(w->modelRanges[i][1]);
  }
  w->modelOnlyNodes = w->modelNodes;
  for (GfxCellStaticNode& node : w->modelOnlyNodes) {
    node.surfaces = nullptr;
    node.surfaceCount = 0;
  }
  w->modelVis = w->vis;
  w->modelVis.nodes = w->modelNodes.data();
  w->modelVis.staticModelCount = kModels;
  w->modelVis.staticModelIndices = w->modelIndices.data();
  w->modelVis.staticModelIndexCount = kModels;
  w->modelVis.staticModelBoxes = w->modelBoxes.data();
  w->modelOnlyVis = w->modelVis;
  w->modelOnlyVis.nodes = w->modelOnlyNodes.data();
  w->bsp.surfaceCount = kSurfaces;
  w->bsp.surfaces = w->surfaces.data();
  w->bsp.materialKeys = reinterpret_cast<const uint64_t(*)[2]>(w->keys.data());
  // As the world load does.
  w->joinBits.resize((kSurfaces + 31) / 32);
  w->neverJoinBits.resize((kSurfaces + 31) / 32);
  R_BuildBspJoinBits(&w->bsp, w->joinBits.data(), w->neverJoinBits.data());
  w->bsp.joinBits = w->joinBits.data();
  w->bsp.neverJoinBits = w->neverJoinBits.data();
  // A 90-degree view from the grid's middle along +x, looking down a little, with a far plane.
  const float mid = kSide * kSpacing * 0.5f;
  const float s = std::sqrt(0.5f);
  const float planes[kPlanes][4] = {{s, s, 0, -s * mid - s * mid},
                                    {s, -s, 0, -s * mid + s * mid},
                                    {0, 0, 1, 64},
                                    {0, 0, -1, 64},
                                    {-1, 0, 0, mid + 2000.0f}};
  std::memcpy(w->planes, planes, sizeof(planes));
  for (int p = 0; p < kPlanes; p++) {
    R_PackCullPlane(w->planes[p], &w->packed[p]);
    w->planeList[p] = &w->packed[p];
  }
  return w;
}

void SetUpSettings() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  Sys_InitMainThread();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  R_RegisterFrontEndDvars();
}

uint32_t CountBits(const World* w) {
  uint32_t n = 0;
  for (const auto& word : w->bits) n += static_cast<uint32_t>(__builtin_popcount(word.load(std::memory_order_relaxed)));
  return n;
}

// The tree pass, then (argument 1) the stream in index order, (2) the camera worker's stream,
// or (0) nothing. The camera stream has no sun partition active, so every visible surface goes
// to its "outside" half.
void BM_TreePassAndStream(benchmark::State& state) {
  SetUpSettings();
  World* w = MakeWorld();
  const GfxCellStaticNode* root = &w->nodes[0];
  R_SetWorldVisData(&w->vis, &root, 1);
  CellStaticPassContext* ctx = R_GetCellStaticPassContext();
  const auto* bits = reinterpret_cast<const uint32_t*>(w->bits.data());
  GfxBspView view = {};
  view.world = &w->bsp;
  view.cameraBits = bits;
  uint32_t words = 0;
  const int64_t stream = state.range(0);
  for (auto _ : state) {
    for (auto& word : w->bits) word.store(0, std::memory_order_relaxed);
    *ctx = {};
    ctx->surfaceBits = w->bits.data();
    R_CullCellStaticTree(root, w->planeList, kPlanes);
    if (stream == 0) continue;
    R_ResetBspStreamBuffer();
    GfxBspStreamOutput out = {0, nullptr, nullptr}, inside = {0, nullptr, nullptr};
    if (stream == 1) {
      R_BuildBspDrawStream(&w->bsp, 0, kSurfaces, bits, 0, GFX_BSP_STREAM_WORDS / 2, &out);
    } else {
      R_BuildBspDrawStreamCamera(&view, 0, kSurfaces, GFX_BSP_STREAM_WORDS / 4, &inside, &out);
    }
    words = out.wordCount;
    benchmark::DoNotOptimize(out.words);
  }
  const uint32_t visible = CountBits(w);
  R_SetWorldVisData(nullptr, nullptr, 0);
  state.counters["visible"] = visible;
  state.counters["words_per_visible"] = visible ? static_cast<double>(words) / visible : 0.0;
}

// The naive loops' test: the box is not wholly behind any plane.
bool NaiveBoxInside(const World* w, const GfxCullBox& b) {
  for (int p = 0; p < kPlanes; p++) {
    const float* pl = w->planes[p];
    const float reach = std::fabs(pl[0]) * b.halfSize[0] + std::fabs(pl[1]) * b.halfSize[1] + std::fabs(pl[2]) * b.halfSize[2];
    if (pl[0] * b.centre[0] + pl[1] * b.centre[1] + pl[2] * b.centre[2] + pl[3] + reach <= 0.0f) return false;
  }
  return true;
}

// Every surface against every plane, one command (first index, triangle count, key) each;
// returns the count.
uint32_t NaiveSurfaceCommands(const World* w, uint32_t* commands) {
  uint32_t n = 0;
  for (uint32_t s = 0; s < kSurfaces; s++) {
    if (!NaiveBoxInside(w, w->boxes[s])) continue;
    commands[3 * n] = w->surfaces[s].firstIndex;
    commands[3 * n + 1] = w->surfaces[s].triCount;
    commands[3 * n + 2] = static_cast<uint32_t>(w->keys[s][0] >> 50);
    n++;
  }
  return n;
}

void BM_NaivePlaneLoop(benchmark::State& state) {
  World* w = MakeWorld();
  std::vector<uint32_t> commands(3 * kSurfaces);
  uint32_t visible = 0;
  for (auto _ : state) {
    visible = NaiveSurfaceCommands(w, commands.data());
    benchmark::DoNotOptimize(commands.data());
  }
  state.counters["visible"] = visible;
  state.counters["words_per_visible"] = 3.0;
}

uint32_t CountModelBits(const World* w) {
  uint32_t n = 0;
  for (const auto& word : w->modelBits) n += static_cast<uint32_t>(__builtin_popcount(word.load(std::memory_order_relaxed)));
  return n;
}

// The view's level-of-detail parameters: the grid's middle, no scale or bias.
GfxLodParms BenchLodParms() {
  GfxLodParms lod = {};
  lod.origin[0] = lod.origin[1] = kSide * kSpacing * 0.5f;
  lod.lodScale = 1.0f;
  lod.fovFactor = lod.fovFactorClamped = 1.0f;
  return lod;
}

// The tree pass marks the static models (and with argument 1 the surfaces), then the camera pass
// selects and emits the models.
void BM_TreePassAndStaticModels(benchmark::State& state) {
  SetUpSettings();
  World* w = MakeWorld();
  const bool withSurfaces = state.range(0) != 0;
  const GfxCellStaticNode* root = withSurfaces ? &w->modelNodes[0] : &w->modelOnlyNodes[0];
  R_SetWorldVisData(withSurfaces ? &w->modelVis : &w->modelOnlyVis, &root, 1);
  const GfxStaticModelWorld smodels = {w->insts.data(), nullptr, kModels};
  R_SetStaticModelWorld(&smodels);
  const GfxStaticModelMaterialReader reader = {SmodelSortIndex, SmodelNoBits, SmodelNoBits, SmodelNoBits,
                                               SmodelNoHeatMap, 0, 0};
  R_SetStaticModelMaterialReader(&reader);
  const GfxLodParms lod = BenchLodParms();
  auto view = std::make_unique<GfxStaticModelView>();
  *view = {};
  view->lod = &lod;
  view->cameraBits = reinterpret_cast<uint32_t*>(w->modelBits.data());
  CellStaticPassContext* ctx = R_GetCellStaticPassContext();
  for (auto _ : state) {
    for (auto& word : w->bits) word.store(0, std::memory_order_relaxed);
    for (auto& word : w->modelBits) word.store(0, std::memory_order_relaxed);
    *ctx = {};
    ctx->surfaceBits = w->bits.data();
    ctx->staticModelBits = w->modelBits.data();
    R_CullCellStaticTree(root, w->planeList, kPlanes);
    R_ResetStaticModelFrameData();
    R_AddStaticModelCamera(view.get());
    benchmark::DoNotOptimize(view->lists[1][1].length);
  }
  state.counters["selected"] = CountModelBits(w);
  // What the camera pass visits: the tree pass's marks.
  for (auto& word : w->modelBits) word.store(0, std::memory_order_relaxed);
  *ctx = {};
  ctx->surfaceBits = w->bits.data();
  ctx->staticModelBits = w->modelBits.data();
  R_CullCellStaticTree(root, w->planeList, kPlanes);
  state.counters["marked"] = CountModelBits(w);
  R_SetStaticModelMaterialReader(nullptr);
  R_SetStaticModelWorld(nullptr);
  R_SetWorldVisData(nullptr, nullptr, 0);
}

// Every static model's box against every plane, then the selection's per-model work as the
// camera pass does it, one model at a time: the distance, the cull distance and the not-drawn
// flag, the level by the same rule, the pass key and its runs, the kind (the subdivision check
// and the multi rule) and the bucket; the selected models listed with their buckets. Argument 1
// adds the naive surface loop.
void BM_NaiveStaticModelLoop(benchmark::State& state) {
  SetUpSettings();
  World* w = MakeWorld();
  const GfxStaticModelWorld smodels = {w->insts.data(), nullptr, kModels};
  R_SetStaticModelWorld(&smodels);
  const GfxLodParms lod = BenchLodParms();
  const bool withSurfaces = state.range(0) != 0;
  std::vector<uint32_t> commands(3 * kSurfaces);
  std::vector<uint32_t> selected(kModels);  // bucket << 16 | model
  uint32_t count = 0, runs = 0;
  for (auto _ : state) {
    if (withSurfaces) {
      NaiveSurfaceCommands(w, commands.data());
      benchmark::DoNotOptimize(commands.data());
    }
    const bool multiInstance = R_MultiInstanceEnabled();
    uint32_t n = 0;
    runs = 0;
    const XModel* runModel = nullptr;
    uint64_t runKey = ~0ull;
    for (uint32_t m = 0; m < kModels; m++) {
      if (!NaiveBoxInside(w, w->modelBoxes[m])) continue;
      const GfxStaticModelInst& inst = w->insts[m];
      const float dx = inst.origin[0] - lod.origin[0], dy = inst.origin[1] - lod.origin[1], dz = inst.origin[2] - lod.origin[2];
      const float D = std::sqrt(dx * dx + dy * dy + dz * dz) * lod.lodScale + lod.lodBias;
      if (inst.cullDist != 0 && lod.fovFactorClamped * D >= static_cast<float>(inst.cullDist)) continue;
      if (!inst.model || (inst.model->flags & 0x0002)) continue;
      const float a = D / (R_StaticModelLodScale(inst.flags) * inst.scale);
      const int level = XModel_GetLodForDist(inst.model, a * lod.fovFactor, a * lod.fovFactorClamped);
      const uint64_t sortField = (inst.model->flags & 0x0200) ? R_ComputeDistanceSortKey(lod.origin, inst.origin, 0) : 0;
      const uint64_t key = inst.slotByte | uint64_t{inst.lightSet} << 8 | sortField << 43;
      if (inst.model != runModel || key != runKey) {
        runs++;
        runModel = inst.model;
        runKey = key;
      }
      if (level < 0) continue;
      const int subdiv = R_StaticModelSubdivKind(inst.model, level, &inst, nullptr);
      const int kind = subdiv ? 2 : R_UseMultiKindWith(multiInstance, m, level) ? 1 : 0;
      selected[n++] = static_cast<uint32_t>(level * 8 + kind * 2) << 16 | m;
    }
    count = n;
    benchmark::DoNotOptimize(selected.data());
  }
  R_SetStaticModelWorld(nullptr);
  state.counters["selected"] = count;
  state.counters["runs"] = runs;
}

BENCHMARK(BM_TreePassAndStream)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreePassAndStaticModels)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveStaticModelLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaivePlaneLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
