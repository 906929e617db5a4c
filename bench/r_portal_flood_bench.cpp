// The portal flood of one view over a 32 x 32 room grid (1024 cells), with the jobs of the cells
// it finds, against testing every cell's box against the view's frustum (with and without the
// jobs of the cells that test finds); and the 2-D hull of 64 clipped points against
// Boost.Geometry's convex_hull. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "render/frontend/cell_grid_builder.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_frontend_dvars.h"
#include "render/frontend/r_portal_clip.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_workers.h"

#if __has_include(<boost/geometry.hpp>)
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#define Q7_BENCH_BOOST_GEOMETRY 1
#endif

namespace {

struct FloodScene {
  std::unique_ptr<CellGridBuilder> grid;
  GfxSceneViewParms view;
  float eye[3] = {155, 155, 0};
};

FloodScene& Scene() {
  static FloodScene* scene = [] {
    Sys_InitMainThread();
    Scratch_Init();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    R_RegisterFrontEndDvars();
    R_InitWorkerCmdQueues();
    auto* s = new FloodScene;
    s->grid = std::make_unique<CellGridBuilder>(32, 32, 1.0f, 9);  // every wall has a doorway
    R_SetCellWorld(s->grid->World());
    auto def = std::make_unique<GfxSceneDef>();
    *def = {};
    for (int k = 0; k < 3; k++) def->viewOrigin[k] = s->eye[k];
    def->viewAxis[0][0] = def->viewAxis[1][1] = def->viewAxis[2][2] = 1.0f;
    def->tanHalfFovX = 1.0f;
    def->tanHalfFovY = 0.75f;
    R_SetupViewParms(def.get(), {0, 0, 640, 480}, 0, &s->view);
    return s;
  }();
  return *scene;
}

void BM_PortalFlood(benchmark::State& state) {
  FloodScene& s = Scene();
  for (auto _ : state) {
    R_SetupViewFrustum(&s.view, 0, 0.0f);
    R_SetupCellVisibility(s.eye, 0);
    R_FinishAllWorkerCmds();  // the queued cell jobs have no work bound: only their records
    benchmark::DoNotOptimize(R_GetViewCellSet(0));
  }
  int marked = 0;
  for (int w = 0; w < GFX_CELL_SET_WORDS; w++) marked += __builtin_popcount(R_GetViewCellSet(0)[w]);
  state.counters["cells"] = marked;
}
BENCHMARK(BM_PortalFlood);

// Every cell's box against the camera frustum, marking the cells in the same kind of set; with
// queueJobs, each cell found gets its jobs queued and run as the flood's cells do (like with
// like: the engine's every-cell path does the same), else only the box tests are timed.
void BruteForceFrustum(benchmark::State& state, bool queueJobs) {
  FloodScene& s = Scene();
  R_SetupViewFrustum(&s.view, 0, 0.0f);
  const ViewFrustum* fr = R_GetViewFrustum(0, 0);
  const GfxCellWorld* w = s.grid->World();
  const int count = static_cast<int>(fr->planeCount);
  uint32_t set[GFX_CELL_SET_WORDS];
  int marked = 0;
  for (auto _ : state) {
    std::fill(set, set + GFX_CELL_SET_WORDS, 0u);
    marked = 0;
    for (uint32_t c = 0; c < w->cellCount; c++) {
      const GfxCell& cell = w->cells[c];
      bool outside = false;
      for (uint32_t p = 0; p < fr->planeCount && !outside; p++) {
        const float* pl = fr->planes[p];
        const float reach = std::fabs(pl[0]) * cell.halfSize[0] + std::fabs(pl[1]) * cell.halfSize[1] +
                            std::fabs(pl[2]) * cell.halfSize[2];
        outside = pl[0] * cell.centre[0] + pl[1] * cell.centre[1] + pl[2] * cell.centre[2] + pl[3] + reach <= 0;
      }
      if (outside) continue;
      set[c >> 5] |= 0x80000000u >> (c & 31);
      marked++;
      if (queueJobs) R_QueueCellJobs(0, static_cast<int>(c), fr->planes, count, count);
    }
    if (queueJobs) R_FinishAllWorkerCmds();
    benchmark::DoNotOptimize(set);
  }
  state.counters["cells"] = marked;
}
void BM_BruteForceFrustum(benchmark::State& state) { BruteForceFrustum(state, true); }
BENCHMARK(BM_BruteForceFrustum);
void BM_BruteForceFrustumTestsOnly(benchmark::State& state) { BruteForceFrustum(state, false); }
BENCHMARK(BM_BruteForceFrustumTestsOnly);

std::vector<float> HullPoints() {
  // 64 points of a clipped portal: a ring with some inside it.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> pts;
  for (int i = 0; i < 64; i++) {
    const float a = 6.2831853f * unit(rng), r = i % 3 ? 10.0f : 10.0f * unit(rng);
    pts.push_back(r * std::cos(a));
    pts.push_back(r * std::sin(a));
  }
  return pts;
}

void BM_ConvexHull2D(benchmark::State& state) {
  const std::vector<float> pts = HullPoints();
  float out[64][2];
  for (auto _ : state) {
    benchmark::DoNotOptimize(R_ConvexHull2D(reinterpret_cast<const float(*)[2]>(pts.data()), 64, out));
  }
}
BENCHMARK(BM_ConvexHull2D);

#ifdef Q7_BENCH_BOOST_GEOMETRY
void BM_BoostConvexHull(benchmark::State& state) {
  namespace bg = boost::geometry;
  using Point = bg::model::d2::point_xy<float>;
  const std::vector<float> flat = HullPoints();
  bg::model::multi_point<Point> pts;
  for (size_t i = 0; i < flat.size(); i += 2) pts.emplace_back(flat[i], flat[i + 1]);
  for (auto _ : state) {
    bg::model::polygon<Point> hull;
    bg::convex_hull(pts, hull);
    benchmark::DoNotOptimize(hull);
  }
}
BENCHMARK(BM_BoostConvexHull);
#endif

}  // namespace

BENCHMARK_MAIN();
