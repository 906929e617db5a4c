// The script memory tree against malloc on one fixed pattern of allocations and frees with the
// sizes of its users (strings, vectors, saved thread stacks, animation records); compare the
// lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "script/scr_memtree.h"

namespace {

constexpr int kLive = 1024;
constexpr int kSteps = 8192;

struct Pattern {
  std::vector<int> sizes;
  std::vector<int> slots;
};

const Pattern& GetPattern() {
  static const Pattern pattern = [] {
    Pattern p;
    std::mt19937 rng(28);
    for (int i = 0; i < kSteps; i++) {
      // Mostly vectors and short strings; now and then a saved stack or an animation record.
      const uint32_t r = rng() % 16;
      const int size = r < 6 ? 16 : r < 14 ? 17 + static_cast<int>(rng() % 112) : 128 + static_cast<int>(rng() % 3968);
      p.sizes.push_back(size);
      p.slots.push_back(static_cast<int>(rng() % kLive));
    }
    return p;
  }();
  return pattern;
}

void BM_MT_Alloc(benchmark::State& state) {
  const Pattern& p = GetPattern();
  MT_Init();
  for (auto _ : state) {
    void* live[kLive] = {};
    int liveSize[kLive] = {};
    for (int i = 0; i < kSteps; i++) {
      const int s = p.slots[i];
      if (live[s]) MT_Free(live[s], liveSize[s]);
      live[s] = MT_Alloc(p.sizes[i], MT_TYPE_STRING);
      liveSize[s] = p.sizes[i];
      benchmark::DoNotOptimize(live[s]);
    }
    for (int s = 0; s < kLive; s++) {
      if (live[s]) MT_Free(live[s], liveSize[s]);
    }
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_MT_Alloc);

void BM_Malloc(benchmark::State& state) {
  const Pattern& p = GetPattern();
  for (auto _ : state) {
    void* live[kLive] = {};
    for (int i = 0; i < kSteps; i++) {
      const int s = p.slots[i];
      std::free(live[s]);
      live[s] = std::malloc(static_cast<size_t>(p.sizes[i]));
      benchmark::DoNotOptimize(live[s]);
    }
    for (void* q : live) std::free(q);
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_Malloc);

}  // namespace

BENCHMARK_MAIN();
