// Collision traces per second through the partition tree against the brute-force reference
// (every brush and triangle), on maps of 1, 100 and 10000 brushes, on 1 and 8 threads.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "../tests/collision/cm_builder.cpp"
#include "../tests/collision/cm_reference.cpp"
#include "collision/cm_load.h"
#include "collision/cm_trace.h"

namespace {

// Builds random box maps and times point traces, capsule traces and sight checks on them, each
// through the tree and through the reference. Maps are made on first use and kept, but only one is
// installed in the collision code at a time, so a run first has its map installed and then traces.
// The threads of a run share that map and read its stored segments; each keeps its own position
// and sum.
constexpr int kSegments = 4096;

struct BenchMap {
  std::unique_ptr<CmMapBuilder> builder;
  std::vector<float> segments;  // 6 per segment
};

BenchMap* GetMap(int brushes) {
  static BenchMap maps[3];
  // Remembers which map the collision code holds, so that it is installed again only when the size
  // changes.
  static int installed = -1;
  const int slot = brushes == 1 ? 0 : brushes == 100 ? 1 : 2;
  BenchMap* m = &maps[slot];
  if (!m->builder) {
    m->builder = std::make_unique<CmMapBuilder>();
    // Seeded with the brush count, so a given size always gets the same brushes and segments.
    std::mt19937 rng(brushes);
    // Brushes spread so that density stays alike: the world grows with the count.
    const float extent = 200.0f * std::cbrt(static_cast<float>(brushes)) + 200.0f;
    std::uniform_real_distribution<float> pos(-extent, extent), size(8, 64);
    m->builder->SetLeafLimits(4, 30);
    for (int i = 0; i < brushes; ++i) {
      float c[3], h[3];
      for (int a = 0; a < 3; ++a) {
        c[a] = pos(rng);
        h[a] = size(rng);
      }
      m->builder->AddBox(c[0] - h[0], c[1] - h[1], c[2] - h[2], c[0] + h[0], c[1] + h[1],
                         c[2] + h[2]);
    }
    std::uniform_real_distribution<float> len(-300, 300);
    for (int i = 0; i < kSegments; ++i) {
      float s[3];
      for (int a = 0; a < 3; ++a) {
        s[a] = pos(rng);
        m->segments.push_back(s[a]);
      }
      for (int a = 0; a < 3; ++a) {
        // The end lies within 300 units of the start on each axis, so traces stay about equally
        // long on all map sizes.
        m->segments.push_back(s[a] + len(rng));
      }
    }
  }
  if (installed != slot) {
    CmInstall(m->builder.get());
    installed = slot;
  }
  return m;
}

enum Kind { POINT, CAPSULE, SIGHT };

void Run(benchmark::State& state, Kind kind, bool reference) {
  static BenchMap* map = nullptr;
  // Only the first thread builds and installs. The others may read `map` only inside the timed
  // loop, because the library holds all threads at its start until each has arrived.
  if (state.thread_index() == 0) {
    map = GetMap(static_cast<int>(state.range(0)));
  }
  const Bounds point{};
  const Bounds player = CmShape(15, 15, 35);
  // Sight checks use the zero-sized shape too, as only CAPSULE selects the player's.
  const Bounds& shape = kind == CAPSULE ? player : point;
  // Threads start 97 segments apart, so they do not trace the same segment in step.
  int i = state.thread_index() * 97;
  float sink = 0;
  for (auto _ : state) {
    const float* s = &map->segments[(i % kSegments) * 6];
    const float* e = s + 3;
    ++i;
    if (kind == SIGHT) {
      sink += reference ? CmReferenceSight(s, e, &shape, 1, nullptr, CM_REFERENCE_WITH_SKIN)
                        : CM_SightTrace(0, s, e, &shape, 0, 1, nullptr);
    } else {
      TraceResult r;
      if (reference) {
        CmReferenceTrace(&r, s, e, &shape, 1, nullptr);
      } else {
        CM_TraceWorld(&r, s, e, &shape, 1, nullptr, nullptr);
      }
      sink += r.fraction;
    }
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations());
}

void BM_PointTree(benchmark::State& s) { Run(s, POINT, false); }
void BM_PointReference(benchmark::State& s) { Run(s, POINT, true); }
void BM_CapsuleTree(benchmark::State& s) { Run(s, CAPSULE, false); }
void BM_CapsuleReference(benchmark::State& s) { Run(s, CAPSULE, true); }
void BM_SightTree(benchmark::State& s) { Run(s, SIGHT, false); }
void BM_SightReference(benchmark::State& s) { Run(s, SIGHT, true); }

// Three map sizes by two thread counts give six runs per function, measured in wall-clock time.
#define CM_BENCH(fn) BENCHMARK(fn)->Arg(1)->Arg(100)->Arg(10000)->Threads(1)->Threads(8)->UseRealTime()
CM_BENCH(BM_PointTree);
CM_BENCH(BM_PointReference);
CM_BENCH(BM_CapsuleTree);
CM_BENCH(BM_CapsuleReference);
CM_BENCH(BM_SightTree);
CM_BENCH(BM_SightReference);

}  // namespace

BENCHMARK_MAIN();
