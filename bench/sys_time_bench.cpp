// Sys_GetTimeMs against a direct CLOCK_MONOTONIC read; compare the two lines of one run.
#include <benchmark/benchmark.h>
#include <time.h>

#include "core/platform/sys_time.h"

static void BM_Sys_GetTimeMs(benchmark::State& state) {
  Sys_InitTimers();
  for (auto _ : state) benchmark::DoNotOptimize(Sys_GetTimeMs());
}
BENCHMARK(BM_Sys_GetTimeMs);

static void BM_ClockGettimeMonotonic(benchmark::State& state) {
  for (auto _ : state) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    benchmark::DoNotOptimize(ts);
  }
}
BENCHMARK(BM_ClockGettimeMonotonic);

BENCHMARK_MAIN();
