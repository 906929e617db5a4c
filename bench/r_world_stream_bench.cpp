// A view's world surfaces over 65536 surfaces on a 256 x 256 grid (a tree's leaves name surfaces
// by 16-bit index, so one tree holds no more): the cell tree pass marks what the view's frustum
// may see and a stream merges the marked runs into draw commands, against a naive loop that
// tests every surface's box against every plane and writes one command per visible surface.
// Line /1 is the stream in index order, /2 the camera worker's stream that the engine's "add bsp"
// command builds (it also walks the visible surfaces for streaming and lights), /0 no stream.
// Counters: visible surfaces, and stream words (commands and their surfaces) per visible surface.
// Compare the lines of one run.

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_frontend_dvars.h"

namespace {

constexpr uint32_t kSide = 256;
constexpr uint32_t kSurfaces = kSide * kSide;
constexpr uint32_t kLeafSide = 8;              // 64 surfaces a leaf
constexpr float kSpacing = 16.0f;
constexpr uint32_t kRunLength = 8;  // neighbouring surfaces share a material
constexpr int kPlanes = 5;

struct World {
  std::vector<GfxBspSurface> surfaces;
  std::vector<std::array<uint64_t, 2>> keys;
  std::vector<GfxCullBox> boxes;
  std::vector<GfxCellStaticNode> nodes;
  std::vector<uint16_t> nodeSurfaces;
  std::vector<uint32_t> lightingStates = std::vector<uint32_t>(kSurfaces / 16);  // every state
  std::vector<std::atomic<uint32_t>> bits = std::vector<std::atomic<uint32_t>>((kSurfaces + 31) / 32);
  GfxWorldVisData vis = {};
  GfxBspWorld bsp = {};
  float planes[kPlanes][4];
  PackedPlane packed[kPlanes];
  const PackedPlane* planeList[kPlanes];
};

// A quadtree over the grid: each node's children follow each other, leaves hold 8 x 8 surfaces.
void BuildTree(World* w) {
  struct Square {
    uint32_t x, y, size;
  };
  std::vector<Square> squares = {{0, 0, kSide}};
  w->nodes.reserve(4 * 4096 + 1);
  w->nodes.push_back({});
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
  BuildTree(w);
  w->vis.surfaceCount = kSurfaces;
  w->vis.surfaceBoxes = w->boxes.data();
  w->vis.surfaceLightingStates = w->lightingStates.data();
  w->vis.nodes = w->nodes.data();
  w->vis.nodeCount = static_cast<uint32_t>(w->nodes.size());
  w->vis.surfaceBits[0] = w->bits.data();
  w->bsp.surfaceCount = kSurfaces;
  w->bsp.surfaces = w->surfaces.data();
  w->bsp.materialKeys = reinterpret_cast<const uint64_t(*)[2]>(w->keys.data());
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

// Every surface against every plane, one command (first index, triangle count, key) each.
void BM_NaivePlaneLoop(benchmark::State& state) {
  World* w = MakeWorld();
  std::vector<uint32_t> commands(3 * kSurfaces);
  uint32_t visible = 0;
  for (auto _ : state) {
    uint32_t n = 0;
    for (uint32_t s = 0; s < kSurfaces; s++) {
      const GfxCullBox& b = w->boxes[s];
      bool inside = true;
      for (int p = 0; p < kPlanes && inside; p++) {
        const float* pl = w->planes[p];
        const float reach = std::fabs(pl[0]) * b.halfSize[0] + std::fabs(pl[1]) * b.halfSize[1] +
                            std::fabs(pl[2]) * b.halfSize[2];
        inside = pl[0] * b.centre[0] + pl[1] * b.centre[1] + pl[2] * b.centre[2] + pl[3] + reach > 0.0f;
      }
      if (!inside) continue;
      commands[3 * n] = w->surfaces[s].firstIndex;
      commands[3 * n + 1] = w->surfaces[s].triCount;
      commands[3 * n + 2] = static_cast<uint32_t>(w->keys[s][0] >> 50);
      n++;
    }
    visible = n;
    benchmark::DoNotOptimize(commands.data());
  }
  state.counters["visible"] = visible;
  state.counters["words_per_visible"] = 3.0;
}

BENCHMARK(BM_TreePassAndStream)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaivePlaneLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
