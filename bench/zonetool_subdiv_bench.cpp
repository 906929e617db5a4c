// One Catmull-Clark refinement of a torus of 100 x 100 quads (10^4 quads, every vertex of
// valence 4): the subdivision tables applied point by point, as the compute passes apply them,
// against OpenSubdiv's processor evaluator (its primvar refiner) on the same mesh, each with its
// topology prepared beforehand. Compare the two lines of one run; without OpenSubdiv (Debian's
// libosd-dev) its line reports the skip.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "zonetool_subdiv.h"

#include "support/opensubdiv_refine.h"

namespace {

constexpr int kSide = 100;

ZoneSubdivMesh Torus() {
  ZoneSubdivMesh m;
  for (int i = 0; i < kSide; i++) {
    for (int j = 0; j < kSide; j++) {
      const double u = 2 * M_PI * i / kSide, v = 2 * M_PI * j / kSide;
      m.positions.push_back({static_cast<float>((3 + std::cos(v)) * std::cos(u)),
                             static_cast<float>((3 + std::cos(v)) * std::sin(u)), static_cast<float>(std::sin(v))});
    }
  }
  auto at = [](int i, int j) { return static_cast<uint32_t>((i % kSide) * kSide + j % kSide); };
  for (int i = 0; i < kSide; i++) {
    for (int j = 0; j < kSide; j++) m.quads.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
  }
  return m;
}

void BM_SubdivTablesOneLevel(benchmark::State& state) {
  const ZoneSubdivMesh mesh = Torus();
  std::vector<ZoneSubdivLevel> levels;
  std::string error;
  if (!ZoneSubdiv_BuildLevels(mesh, 1, &levels, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    std::vector<std::array<float, 3>> out = ZoneSubdiv_EvaluateLevel(levels[0], mesh.positions);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.quads.size()));
}
BENCHMARK(BM_SubdivTablesOneLevel);

void BM_OpenSubdivOneLevel(benchmark::State& state) {
#if !Q7_HAVE_OPENSUBDIV
  state.SkipWithError("OpenSubdiv (Debian's libosd-dev) is not installed");
  for (auto _ : state) {
  }
#else
  const ZoneSubdivMesh mesh = Torus();
  q7test::OsdRefinement r = q7test::OsdPrepare(mesh, 1);
  OpenSubdiv::Far::PrimvarRefiner primvars(*r.refiner);
  q7test::OsdPoint* input = r.points.data();
  q7test::OsdPoint* output = r.points.data() + mesh.positions.size();
  for (auto _ : state) {
    // Each pass writes the whole output block, as the tables' pass does.
    primvars.Interpolate(1, input, output);
    benchmark::DoNotOptimize(output);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.quads.size()));
#endif
}
BENCHMARK(BM_OpenSubdivOneLevel);

}  // namespace

BENCHMARK_MAIN();
