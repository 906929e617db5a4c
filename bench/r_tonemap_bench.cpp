// The exposure metering's log average of a 120 x 67 level (a 1920 x 1080 scene's) against a
// plain average of the same pixels' luminances: the same walk over the same HDR picture, the
// metering adding the clamp, the NaN test and the log taken from the float's bits.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/resources/r_tonemap.h"

namespace {

constexpr uint32_t kPixels = 120 * 67;

const std::vector<float>& Picture() {
  static const std::vector<float> picture = [] {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.0f, 16.0f);
    std::vector<float> p(3 * kPixels);
    for (float& v : p) v = value(random);
    return p;
  }();
  return picture;
}

void BM_PlainAverage(benchmark::State& state) {
  const std::vector<float>& p = Picture();
  for (auto _ : state) {
    float sum = 0.0f;
    for (uint32_t i = 0; i < kPixels; i++) sum += 0.2126f * p[3 * i] + 0.7152f * p[3 * i + 1] + 0.0722f * p[3 * i + 2];
    benchmark::DoNotOptimize(sum / static_cast<float>(kPixels));
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_PlainAverage);

void BM_MeteredLogAverage(benchmark::State& state) {
  const std::vector<float>& p = Picture();
  float lo, hi;
  for (auto _ : state) benchmark::DoNotOptimize(R_AverageSceneLuminance(p.data(), kPixels, &lo, &hi));
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_MeteredLogAverage);

}  // namespace

BENCHMARK_MAIN();
