// Hunk temporary memory against malloc for the sizes of whole-file reads; compare the lines of
// one run. The hunk gives whole pages back on every free, so large blocks pay for the system
// calls that malloc's cache avoids.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "core/memory/hunk.h"

namespace {

void BM_HunkTempMemory(benchmark::State& state) {
  Hunk_Init();
  Hunk_Reset();
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* a = Hunk_AllocateTempMemory(size);
    void* b = Hunk_AllocateTempMemory(size / 2);
    std::memset(a, 1, 64);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    Hunk_FreeTempMemory(b);
    Hunk_FreeTempMemory(a);
  }
}
BENCHMARK(BM_HunkTempMemory)->Arg(256)->Arg(4096)->Arg(65536);

void BM_MallocFree(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* a = std::malloc(size);
    void* b = std::malloc(size / 2);
    std::memset(a, 1, 64);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    std::free(b);
    std::free(a);
  }
}
BENCHMARK(BM_MallocFree)->Arg(256)->Arg(4096)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
