// The pair sort of the scene jobs on a full draw-surface list against std::sort and
// std::stable_sort of the same pairs; compare the lines of one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "render/draw/r_sort.h"

static std::vector<GfxSortPair> MakePairs() {
  std::vector<GfxSortPair> pairs(16384);
  uint64_t seed = 0x2545F4914F6CDD1Dull;
  for (GfxSortPair& p : pairs) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    p = {seed, seed % 512};  // draw keys share their high word in runs
  }
  return pairs;
}

static void BM_R_SortPairs(benchmark::State& state) {
  const std::vector<GfxSortPair> source = MakePairs();
  std::vector<GfxSortPair> work(source.size());
  for (auto _ : state) {
    work = source;
    R_SortPairs(work.data(), static_cast<int>(work.size()));
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_R_SortPairs);

static bool PairLess(const GfxSortPair& a, const GfxSortPair& b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; }

static void BM_StdSortPairs(benchmark::State& state) {
  const std::vector<GfxSortPair> source = MakePairs();
  std::vector<GfxSortPair> work(source.size());
  for (auto _ : state) {
    work = source;
    std::sort(work.begin(), work.end(), PairLess);
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_StdSortPairs);

static void BM_StdStableSortPairs(benchmark::State& state) {
  const std::vector<GfxSortPair> source = MakePairs();
  std::vector<GfxSortPair> work(source.size());
  for (auto _ : state) {
    work = source;
    std::stable_sort(work.begin(), work.end(), PairLess);
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_StdStableSortPairs);

BENCHMARK_MAIN();
