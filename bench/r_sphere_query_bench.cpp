// The world's sphere query over 1024 cells (32 x 32 rooms of 10 units, each with a root and two
// leaves listing two surfaces each): the cell-lookup tree finds the cells a light's sphere
// reaches, their trees mark the candidates and the filter tests their boxes; against the same
// marking and filtering after testing every cell's box (the goal: 5x); and the cells alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/platform/sys_thread.h"
#include "render/frontend/cell_grid_builder.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_smodel_select.h"
#include "render/frontend/r_sphere_query.h"

namespace {

// Times two pairs of loops over the same 256 random spheres: one pair ends in a list of surfaces,
// the other stops at the cells. All four take their data from one world, built on first use, whose
// constructor also hands its tables to the renderer through the R_Set calls. The surface pair
// first compares both ways' results and skips the timing on a mismatch. Marks go into bit arrays
// that belong to the world, so the queries must run one after another. The cells-only lookup
// detaches the visibility data for its run and has to put it back.
constexpr int kSide = 32, kCells = kSide * kSide;
// 4096 surfaces: every index fits the uint16_t lists, and the count is a multiple of 32, so
// surfaceBits has exactly 128 words.
constexpr uint32_t kSurfaces = 4 * kCells;
constexpr int kSpheres = 256;

// The constructor stores raw pointers into these vectors in vis, the nodes and the cell world.
// They are created at full size and must not be resized afterwards; spheres alone grows, and
// nothing points into it.
struct SphereWorld {
  CellGridBuilder grid{kSide, kSide, 0.0f, 1};
  std::vector<GfxCellStaticNode> nodes = std::vector<GfxCellStaticNode>(3 * kCells);
  std::vector<uint16_t> lists = std::vector<uint16_t>(kSurfaces);
  std::vector<GfxCullBox> boxes = std::vector<GfxCullBox>(kSurfaces);
  std::vector<const GfxCellStaticNode*> roots = std::vector<const GfxCellStaticNode*>(kCells);
  GfxWorldVisData vis{};
  GfxStaticModelWorld models{};
  uint32_t surfaceBits[kSurfaces / 32] = {}, modelBits[1] = {};
  // x, y, z and the plain radius; the queries square the fourth value themselves.
  std::vector<std::array<float, 4>> spheres;

  SphereWorld() {
    Sys_InitMainThread();
    for (int c = 0; c < kCells; c++) {
      const float x0 = 10.0f * (c % kSide), y0 = 10.0f * (c / kSide);
      // Each cell owns three adjacent nodes, the root at 3c and its leaves at 3c + 1 and 3c + 2.
      GfxCellStaticNode* n = &nodes[3 * c];
      Box(n[0].centre, n[0].halfSize, x0 + 5, y0 + 5, 5, 5);
      // A byte distance from the root to its first leaf, one node further on, so the same value
      // serves every cell.
      n[0].childOffset = sizeof(GfxCellStaticNode);
      n[0].childCount = 2;
      for (int side = 0; side < 2; side++) {
        GfxCellStaticNode& leaf = n[1 + side];
        Box(leaf.centre, leaf.halfSize, x0 + (side ? 7.5f : 2.5f), y0 + 5, 2.5f, 5);
        // Four list entries per cell, two per leaf. For c = 1 and side = 1 the list starts at 6
        // and holds surfaces 6 and 7; each entry equals its own position, so no surface is listed
        // by two leaves.
        uint16_t* list = &lists[4 * c + 2 * side];
        for (int k = 0; k < 2; k++) {
          list[k] = static_cast<uint16_t>(4 * c + 2 * side + k);
          Box(boxes[list[k]].centre, boxes[list[k]].halfSize, x0 + (side ? 7.5f : 2.5f), y0 + 2.5f + 5 * k, 1, 1);
        }
        leaf.surfaces = list;
        leaf.surfaceCount = 2;
      }
      roots[c] = n;
    }
    vis.surfaceCount = kSurfaces;
    vis.surfaceBoxes = boxes.data();
    vis.nodes = nodes.data();
    vis.nodeCount = static_cast<uint32_t>(nodes.size());
    R_SetStaticModelWorld(&models);
    R_SetWorldVisData(&vis, roots.data(), kCells);
    GfxCellWorld* w = grid.World();
    // The cell world gets the same root table as R_SetWorldVisData, indexed by cell number, so
    // both ways of querying walk the same trees.
    w->cellStatic = reinterpret_cast<const void* const*>(roots.data());
    R_SetCellWorld(w);
    // Dynamic lights: a few rooms across, anywhere in the map.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> at(0.0f, 10.0f * kSide), radius(5.0f, 25.0f);
    // Values in a braced list are evaluated left to right, so x, y and radius take the generator's
    // numbers in a fixed order. z stays 0, the height at which the boxes are centred.
    for (int i = 0; i < kSpheres; i++) spheres.push_back({at(rng), at(rng), 0.0f, radius(rng)});
  }
  static void Box(float* centre, float* half, float x, float y, float hx, float hz) {
    centre[0] = x, centre[1] = y, centre[2] = 0;
    half[0] = hx, half[1] = hx, half[2] = hz;
  }
};

// A function-local static: the constructor, with its renderer calls, runs when the first benchmark
// asks for the world, not before main.
SphereWorld& World() {
  static SphereWorld world;
  return world;
}

// Returns 1 whatever the surface, so the callback costs both ways the same and the outcome rests
// on the marks and boxes.
int AcceptAll(uint32_t, void*) { return 1; }

// The query takes both the radius and its square, while GfxSphere takes the square alone.
// R_FindCellsInSphere has to come first, since R_SurfacesInSphere reads the surfaceBits it marks.
// The buffer behind out must hold 256 entries.
int QueryThroughTheLookupTree(SphereWorld& w, const std::array<float, 4>& s, uint16_t* out) {
  CellSphereQuery q = {w.modelBits, w.surfaceBits, {s[0], s[1], s[2]}, s[3], s[3] * s[3], {}};
  R_FindCellsInSphere(&q);
  const GfxSphere sphere = {{s[0], s[1], s[2]}, s[3] * s[3]};
  return R_SurfacesInSphere(&sphere, w.surfaceBits, AcceptAll, nullptr, out, 256);
}

int QueryOverEveryCell(SphereWorld& w, const std::array<float, 4>& s, uint16_t* out) {
  CellSphereQuery q = {w.modelBits, w.surfaceBits, {s[0], s[1], s[2]}, s[3], s[3] * s[3], {}};
  // The bit arrays are shared by both ways and by all spheres, so marks from the sphere before
  // must go before this one's are made.
  std::memset(w.surfaceBits, 0, sizeof(w.surfaceBits));
  std::memset(w.modelBits, 0, sizeof(w.modelBits));
  const GfxCell* cells = w.grid.World()->cells;
  for (int c = 0; c < kCells; c++) {
    float d2 = 0.0f;
    for (int k = 0; k < 3; k++) {
      // Distance from the sphere's centre to the box along one axis, 0 when within its span. With
      // s = 12, a centre of 5 and a half size of 5 it is 7 - 5 = 2, adding 4 to d2.
      const float d = std::max(std::fabs(s[k] - cells[c].centre[k]) - cells[c].halfSize[k], 0.0f);
      d2 += d * d;
    }
    // Comparing squares saves a square root, and <= lets a sphere that just touches a cell count
    // as reaching it.
    if (d2 <= q.radiusSq) R_MarkCellTreeInSphere(w.roots[c], &q);
  }
  const GfxSphere sphere = {{s[0], s[1], s[2]}, s[3] * s[3]};
  return R_SurfacesInSphere(&sphere, w.surfaceBits, AcceptAll, nullptr, out, 256);
}

// The ratio compares like with like only when both ways find the same surfaces for every sphere.
bool SameSurfacesBothWays(SphereWorld& w) {
  // A radius below 25 spans at most 6 rooms each way, so at most 36 rooms of 4 surfaces, 144 in
  // all, can be found; 256 entries are enough.
  uint16_t a[256], b[256];
  for (const auto& s : w.spheres) {
    const int n = QueryThroughTheLookupTree(w, s, a);
    // The counts are compared first, so std::equal reads filled entries of both arrays. It
    // compares position by position, which makes the order count too.
    if (n != QueryOverEveryCell(w, s, b) || !std::equal(a, a + n, b)) return false;
  }
  return true;
}

void BM_SphereQueryThroughTheLookupTree(benchmark::State& state) {
  SphereWorld& w = World();
  // The check lies outside the timed loop, so its cost is not in the result.
  if (!SameSurfacesBothWays(w)) return state.SkipWithError("the two ways find different surfaces");
  uint16_t out[256];
  int64_t found = 0;
  for (auto _ : state) {
    for (const auto& s : w.spheres) found += QueryThroughTheLookupTree(w, s, out);
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kSpheres);
}
BENCHMARK(BM_SphereQueryThroughTheLookupTree);

void BM_SphereQueryOverEveryCell(benchmark::State& state) {
  SphereWorld& w = World();
  if (!SameSurfacesBothWays(w)) return state.SkipWithError("the two ways find different surfaces");
  uint16_t out[256];
  int64_t found = 0;
  for (auto _ : state) {
    for (const auto& s : w.spheres) found += QueryOverEveryCell(w, s, out);
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kSpheres);
}
BENCHMARK(BM_SphereQueryOverEveryCell);

// The cells alone, without the marking and filtering both ways share: the lookup tree against
// every cell's box. Without the world's static data the query stops after finding the cells.
void BM_SphereCellsThroughTheLookupTree(benchmark::State& state) {
  SphereWorld& w = World();
  R_SetWorldVisData(nullptr, nullptr, 0);
  int64_t found = 0;
  for (auto _ : state) {
    for (const auto& s : w.spheres) {
      CellSphereQuery q = {w.modelBits, w.surfaceBits, {s[0], s[1], s[2]}, s[3], s[3] * s[3], {}};
      R_FindCellsInSphere(&q);
      found += q.cells[0];
      // found takes in just the first word; passing the whole array here keeps the compiler from
      // dropping the work on the others.
      benchmark::DoNotOptimize(q.cells);
    }
  }
  // The world outlives this function, and the surface benchmarks need its visibility data whenever
  // they run next.
  R_SetWorldVisData(&w.vis, w.roots.data(), kCells);
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kSpheres);
}
BENCHMARK(BM_SphereCellsThroughTheLookupTree);

void BM_SphereCellsOverEveryCell(benchmark::State& state) {
  SphereWorld& w = World();
  int64_t found = 0;
  for (auto _ : state) {
    for (const auto& s : w.spheres) {
      uint32_t cellBits[kCells / 32] = {};
      const GfxCell* cells = w.grid.World()->cells;
      const float radiusSq = s[3] * s[3];
      for (int c = 0; c < kCells; c++) {
        float d2 = 0.0f;
        for (int k = 0; k < 3; k++) {
          const float d = std::max(std::fabs(s[k] - cells[c].centre[k]) - cells[c].halfSize[k], 0.0f);
          d2 += d * d;
        }
        // Cell 0 is the top bit of word 0, and numbering runs downwards: cell 33 sets 0x40000000
        // in word 1.
        if (d2 <= radiusSq) cellBits[c >> 5] |= 0x80000000u >> (c & 31);
      }
      found += cellBits[0];
      benchmark::DoNotOptimize(cellBits);
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kSpheres);
}
BENCHMARK(BM_SphereCellsOverEveryCell);

}  // namespace

BENCHMARK_MAIN();
