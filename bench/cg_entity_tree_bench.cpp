// The client entity sector tree with 1024 entities against a loop over every box, on the same
// work: each round moves 64 entities (a relink in the tree, a store in the loop's array) and
// answers 64 box queries. Entities stand over an 8192-unit level, a player's size to a vehicle's;
// queries are 64 to 512 units wide.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "../tests/cgame/entities/cg_entity_tree_query.h"
#include "cgame/entities/cg_entity_tree.h"
#include "collision/cm_trace.h"

namespace {

constexpr int kEntities = 1024;
constexpr int kMoves = 64;
constexpr int kQueries = 64;

struct Scene {
  std::vector<Bounds> boxes;       // the entities' current boxes
  std::vector<Bounds> moves;       // the moves of one round, cycled through
  std::vector<int> movers;
  std::vector<Bounds> queries;
};

const Scene& GetScene() {
  static const Scene scene = [] {
    Scene s;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-4000, 4000), half(16, 200), step(-32, 32), q(32, 256);
    std::uniform_int_distribution<int> pick(0, kEntities - 1);
    for (int n = 0; n < kEntities; n++) {
      const float h = half(rng);
      s.boxes.push_back({{pos(rng), pos(rng), 0}, {h, h, h}});
    }
    for (int i = 0; i < 16 * kMoves; i++) {
      const int n = pick(rng);
      Bounds b = s.boxes[n];
      b.centre[0] += step(rng);
      b.centre[1] += step(rng);
      s.movers.push_back(n);
      s.moves.push_back(b);
    }
    for (int i = 0; i < 16 * kQueries; i++) {
      const float h = q(rng);
      s.queries.push_back({{pos(rng), pos(rng), 0}, {h, h, 64}});
    }
    return s;
  }();
  return scene;
}

void BM_SectorTree(benchmark::State& state) {
  const Scene& s = GetScene();
  const Bounds world = {{0, 0, 0}, {4096, 4096, 512}};
  CG_ResetEntityTree(0, &world);
  // Several passes so that the lazily refined tree reaches the depth it keeps.
  for (int pass = 0; pass < 8; pass++) {
    for (int n = 0; n < kEntities; n++) {
      Bounds b = s.boxes[n];
      b.half[0] += 0.001f * static_cast<float>(pass);
      CG_LinkEntityToTree(0, n, &b);
    }
  }
  size_t m = 0, qi = 0;
  int64_t found = 0;
  std::vector<int> hits;
  for (auto _ : state) {
    for (int i = 0; i < kMoves; i++, m = (m + 1) % s.moves.size()) CG_LinkEntityToTree(0, s.movers[m], &s.moves[m]);
    for (int i = 0; i < kQueries; i++, qi = (qi + 1) % s.queries.size()) {
      const Bounds& q = s.queries[qi];
      const float mins[2] = {q.centre[0] - q.half[0], q.centre[1] - q.half[1]};
      const float maxs[2] = {q.centre[0] + q.half[0], q.centre[1] + q.half[1]};
      hits.clear();
      q7test::EntityTreeQuery(0, mins, maxs, &hits);
      found += static_cast<int64_t>(hits.size());
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
}

void BM_BruteForceBoxes(benchmark::State& state) {
  const Scene& s = GetScene();
  std::vector<float> mins(2 * kEntities), maxs(2 * kEntities);
  auto store = [&](int n, const Bounds& b) {
    for (int a = 0; a < 2; a++) {
      mins[2 * n + a] = b.centre[a] - b.half[a];
      maxs[2 * n + a] = b.centre[a] + b.half[a];
    }
  };
  for (int n = 0; n < kEntities; n++) store(n, s.boxes[n]);
  size_t m = 0, qi = 0;
  int64_t found = 0;
  std::vector<int> hits;
  for (auto _ : state) {
    for (int i = 0; i < kMoves; i++, m = (m + 1) % s.moves.size()) store(s.movers[m], s.moves[m]);
    for (int i = 0; i < kQueries; i++, qi = (qi + 1) % s.queries.size()) {
      const Bounds& q = s.queries[qi];
      const float qMin[2] = {q.centre[0] - q.half[0], q.centre[1] - q.half[1]};
      const float qMax[2] = {q.centre[0] + q.half[0], q.centre[1] + q.half[1]};
      hits.clear();
      for (int n = 0; n < kEntities; n++) {
        if (q7test::EntityTreeBoxesOverlap(&mins[2 * n], &maxs[2 * n], qMin, qMax)) hits.push_back(n);
      }
      found += static_cast<int64_t>(hits.size());
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SectorTree);
BENCHMARK(BM_BruteForceBoxes);

}  // namespace

BENCHMARK_MAIN();
