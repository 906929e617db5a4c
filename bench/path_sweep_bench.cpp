// A node sweep's flood across a 128 x 64 room grid (8192 nodes, four links each) from a corner,
// far enough to reach every node, beside Boost.Graph's dijkstra_shortest_paths over the same
// graph from the same node. Both give every node a path distance from the start; the sweep also
// scores the first 128 nodes it reaches. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <limits>
#include <vector>

#include "ai/path/path_sweep.h"
#include "bench_path_boost.h"
#include "bench_path_grid.h"

namespace {

constexpr int kWidth = 128, kHeight = 64;

benchpath::Grid& TheGrid() {
  static benchpath::Grid grid(kWidth, kHeight);
  return grid;
}

void BM_EngineSweepFlood(benchmark::State& state) {
  benchpath::Grid& grid = TheGrid();
  grid.Use();
  PathNode* start = &grid.nodes.front();
  const float dir[3] = {1.0f, 0.0f, 0.0f};
  NodeSweep sweep = {};
  for (auto _ : state) {
    std::copy(start->origin, start->origin + 3, sweep.origin);
    sweep.startNode = start;
    sweep.nearScale = 20.0f;   // 3400 units: the middle of the room
    sweep.farScale = 1000.0f;  // past its far corner: every node is reached
    Path_SweepBuild(&sweep, dir, 170.0f, 1000, nullptr, false, 0);
    benchmark::DoNotOptimize(sweep.entries[0]);
  }
  int reached = 0;
  for (const PathNode& n : grid.nodes) reached += n.cost > 0.0f;
  state.counters["reached"] = reached;
  state.counters["entries"] = sweep.entryCount;
  Path_ShutdownNodes();
}
BENCHMARK(BM_EngineSweepFlood);

using Graph = benchpath::BoostGraph;
using Vertex = benchpath::BoostVertex;

void BM_BoostDijkstraFlood(benchmark::State& state) {
  benchpath::Grid& grid = TheGrid();
  const size_t count = grid.nodes.size();
  Graph graph = benchpath::ToBoost(grid);
  std::vector<Vertex> parents(count);
  std::vector<float> distances(count);
  for (auto _ : state) {
    boost::dijkstra_shortest_paths(graph, Vertex{0},
                                   boost::predecessor_map(parents.data()).distance_map(distances.data()));
    benchmark::DoNotOptimize(distances.back());
  }
  int reached = 0;
  for (float d : distances) reached += d < std::numeric_limits<float>::max();
  state.counters["reached"] = reached;
}
BENCHMARK(BM_BoostDijkstraFlood);

}  // namespace

BENCHMARK_MAIN();
