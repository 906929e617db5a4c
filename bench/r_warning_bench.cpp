// A warning held back by its interval against the relaxed load that such a check must at
// least make; compare the two lines of one run.
#include <benchmark/benchmark.h>

#include <atomic>

#include "render/frontend/r_warnings.h"

static uint32_t BenchTime() { return 1000; }
static uint32_t BenchFrame() { return 5; }
static void Silent(int, const char*) {}

static void BM_R_WarnRateLimitedSuppressed(benchmark::State& state) {
  R_SetWarningClock(BenchTime, BenchFrame);
  R_SetWarningSink(Silent);
  R_ClearWarningTimes();
  R_WarnRateLimited(R_WARN_WORKER_CMD_SIZE_EXCEEDED, "glass");  // passes once, then held
  for (auto _ : state) R_WarnRateLimited(R_WARN_WORKER_CMD_SIZE_EXCEEDED, "glass");
  R_SetWarningSink(nullptr);
  R_SetWarningClock(nullptr, nullptr);
}
BENCHMARK(BM_R_WarnRateLimitedSuppressed);

static void BM_RelaxedLoad(benchmark::State& state) {
  static std::atomic<uint32_t> word{7};
  for (auto _ : state) benchmark::DoNotOptimize(word.load(std::memory_order_relaxed));
}
BENCHMARK(BM_RelaxedLoad);

BENCHMARK_MAIN();
