// A* across a 128 x 64 room grid (8192 nodes, four links each), corner to corner: the engine's
// search of the path graph beside Boost.Graph's astar_search over the same graph with the same
// straight-line heuristic. Neither builds a path record: both end with the goal's parent chain.
// Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <boost/graph/astar_search.hpp>
#include <cmath>
#include <limits>
#include <vector>

#include "ai/path/path_search.h"
#include "bench_path_boost.h"
#include "bench_path_grid.h"

namespace {

constexpr int kWidth = 128, kHeight = 64;

benchpath::Grid& TheGrid() {
  static benchpath::Grid grid(kWidth, kHeight);
  return grid;
}

void BM_EngineAStar(benchmark::State& state) {
  benchpath::Grid& grid = TheGrid();
  grid.Use();
  PathNode* start = &grid.nodes.front();
  PathNode* goal = &grid.nodes.back();
  for (auto _ : state) {
    PathRequest request = {};
    request.startPos = start->origin;
    request.goalPos = goal->origin;
    request.startNode = start;
    request.goalNode = goal;
    request.entNum = PATH_ENTITY_NONE;
    request.badPlaceAvoid = 1.0f;
    if (!Path_FindPath(&request)) state.SkipWithError("no path");
    benchmark::DoNotOptimize(goal->cost);
  }
  // The nodes the last search reached (given a cost), beside the baseline's.
  int reached = 0;
  for (const PathNode& n : grid.nodes) reached += n.searchFrame == goal->searchFrame;
  state.counters["reached"] = reached;
  Path_ShutdownNodes();
}
BENCHMARK(BM_EngineAStar);

using Graph = benchpath::BoostGraph;
using Vertex = benchpath::BoostVertex;

struct FoundGoal {};

class StraightLine : public boost::astar_heuristic<Graph, float> {
 public:
  StraightLine(const std::vector<PathNode>* nodes, Vertex goal) : nodes_(nodes), goal_(goal) {}
  float operator()(Vertex v) const {
    const PathNode& a = (*nodes_)[v];
    const PathNode& b = (*nodes_)[goal_];
    const float d[3] = {b.origin[0] - a.origin[0], b.origin[1] - a.origin[1], b.origin[2] - a.origin[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }

 private:
  const std::vector<PathNode>* nodes_;
  Vertex goal_;
};

class StopAtGoal : public boost::default_astar_visitor {
 public:
  explicit StopAtGoal(Vertex goal) : goal_(goal) {}
  void examine_vertex(Vertex v, const Graph&) const {
    if (v == goal_) throw FoundGoal();
  }

 private:
  Vertex goal_;
};

void BM_BoostAStar(benchmark::State& state) {
  benchpath::Grid& grid = TheGrid();
  const size_t count = grid.nodes.size();
  Graph graph = benchpath::ToBoost(grid);
  const Vertex start = 0, goal = count - 1;
  std::vector<Vertex> parents(count);
  std::vector<float> distances(count), costs(count);
  for (auto _ : state) {
    bool found = false;
    try {
      boost::astar_search(graph, start, StraightLine(&grid.nodes, goal),
                          boost::predecessor_map(parents.data())
                              .distance_map(distances.data())
                              .rank_map(costs.data())
                              .visitor(StopAtGoal(goal)));
    } catch (const FoundGoal&) {
      found = true;
    }
    if (!found) state.SkipWithError("no path");
    benchmark::DoNotOptimize(distances[goal]);
  }
  int reached = 0;
  for (float d : distances) reached += d < std::numeric_limits<float>::max();
  state.counters["reached"] = reached;
}
BENCHMARK(BM_BoostAStar);

}  // namespace

BENCHMARK_MAIN();
