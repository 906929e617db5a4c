// The nearest node to a point on a 128 x 64 room grid (8192 nodes): the node tree's radius walk
// (the candidates of the nearest-node search, 192 units around the point) with the nearest
// taken of them, beside a plain loop over every node. The same scattered points for both.
// Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ai/path/path_query.h"
#include "bench_path_grid.h"

namespace {

constexpr int kWidth = 128, kHeight = 64;
constexpr int kPoints = 1024;

benchpath::Grid& TheGrid() {
  static benchpath::Grid grid(kWidth, kHeight);
  return grid;
}

const std::vector<float>& Points() {
  static const std::vector<float> points = [] {
    std::vector<float> out(3 * kPoints);
    uint32_t seed = 4242;
    for (int i = 0; i < kPoints; i++) {
      seed = seed * 1103515245u + 12345u;
      out[3 * i] = static_cast<float>((seed >> 8) % (kWidth * 64));
      seed = seed * 1103515245u + 12345u;
      out[3 * i + 1] = static_cast<float>((seed >> 8) % (kHeight * 64));
      out[3 * i + 2] = 24.0f;
    }
    return out;
  }();
  return points;
}

void BM_TreeNearest(benchmark::State& state) {
  TheGrid().Use();
  const std::vector<float>& points = Points();
  static NodeHit hits[PATH_NEAREST_CANDIDATES];
  int i = 0;
  for (auto _ : state) {
    const float* p = &points[3 * static_cast<size_t>(i)];
    const uint32_t count = Path_NodesInRadius2D(p, PATH_NEAREST_RADIUS, hits, PATH_NEAREST_CANDIDATES,
                                                static_cast<uint32_t>(PATH_TYPES_ALL_BUT_ERROR));
    PathNode* best = nullptr;
    float bestSq = PATH_NEAREST_RADIUS * PATH_NEAREST_RADIUS;
    for (uint32_t k = 0; k < count; k++) {
      if (hits[k].distSq < bestSq) {
        bestSq = hits[k].distSq;
        best = hits[k].node;
      }
    }
    benchmark::DoNotOptimize(best);
    i = (i + 1) % kPoints;
  }
  Path_ShutdownNodes();
}
BENCHMARK(BM_TreeNearest);

void BM_LinearNearest(benchmark::State& state) {
  TheGrid().Use();
  const std::vector<float>& points = Points();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Path_FindNearestNodeLinear(&points[3 * static_cast<size_t>(i)], PATH_NEAREST_RADIUS));
    i = (i + 1) % kPoints;
  }
  Path_ShutdownNodes();
}
BENCHMARK(BM_LinearNearest);

}  // namespace

BENCHMARK_MAIN();
