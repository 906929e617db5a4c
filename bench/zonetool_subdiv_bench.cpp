// One Catmull-Clark refinement of a torus of 100 x 100 quads (10^4 quads, every vertex of
// valence 4): the subdivision tables applied point by point, as the compute passes apply them,
// against OpenSubdiv's processor evaluator (its primvar refiner) on the same mesh, each with its
// topology prepared beforehand. Compare the two lines of one run; without OpenSubdiv (Debian's
// libosd-dev) its line reports the skip.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "zonetool_subdiv.h"

#if Q7_HAVE_OPENSUBDIV
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#endif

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

#if Q7_HAVE_OPENSUBDIV
struct OsdPoint {
  float p[3];
  void Clear(void* = nullptr) { p[0] = p[1] = p[2] = 0.0f; }
  void AddWithWeight(const OsdPoint& src, float w) {
    for (int k = 0; k < 3; k++) p[k] += w * src.p[k];
  }
};
#endif

void BM_OpenSubdivOneLevel(benchmark::State& state) {
#if !Q7_HAVE_OPENSUBDIV
  state.SkipWithError("OpenSubdiv (Debian's libosd-dev) is not installed");
  for (auto _ : state) {
  }
#else
  using namespace OpenSubdiv;
  using Descriptor = Far::TopologyDescriptor;
  const ZoneSubdivMesh mesh = Torus();
  std::vector<int> counts(mesh.quads.size(), 4), indices;
  for (const auto& q : mesh.quads) indices.insert(indices.end(), q.begin(), q.end());
  Descriptor desc;
  desc.numVertices = static_cast<int>(mesh.positions.size());
  desc.numFaces = static_cast<int>(mesh.quads.size());
  desc.numVertsPerFace = counts.data();
  desc.vertIndicesPerFace = indices.data();
  Sdc::Options options;
  options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER);
  std::unique_ptr<Far::TopologyRefiner> refiner(Far::TopologyRefinerFactory<Descriptor>::Create(
      desc, Far::TopologyRefinerFactory<Descriptor>::Options(Sdc::SCHEME_CATMARK, options)));
  refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(1));
  std::vector<OsdPoint> points(refiner->GetNumVerticesTotal());
  for (size_t v = 0; v < mesh.positions.size(); v++) {
    for (int k = 0; k < 3; k++) points[v].p[k] = mesh.positions[v][k];
  }
  Far::PrimvarRefiner primvars(*refiner);
  OsdPoint* input = points.data();
  OsdPoint* output = points.data() + mesh.positions.size();
  for (auto _ : state) {
    // Each pass writes the whole output block, as the tables' pass does.
    primvars.Interpolate(1, input, output);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.quads.size()));
#endif
}
BENCHMARK(BM_OpenSubdivOneLevel);

}  // namespace

BENCHMARK_MAIN();
