// The replay window's admission of received data numbers against a std::set of the numbers
// seen, kept to the same 32 behind the highest, on the same stream: mostly in order, with
// duplicates and late arrivals. Goal: the window at most a tenth of the set's time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <set>
#include <vector>

#include "online/peer/qv_sequence.h"

namespace {

constexpr uint32_t kStreamLength = 4096;

// Offsets of one pass: every 8th a duplicate of the one before, every 16th five back.
const std::vector<uint32_t>& Stream() {
  static const std::vector<uint32_t> stream = [] {
    std::vector<uint32_t> s;
    uint32_t n = 0;
    for (uint32_t i = 0; i < kStreamLength; i++) {
      if (i % 16 == 15 && n >= 5) {
        s.push_back(n - 5);
      } else if (i % 8 == 7 && n > 0) {
        s.push_back(n - 1);
      } else {
        s.push_back(n++);
      }
    }
    return s;
  }();
  return stream;
}

void BM_SequenceWindowCheck(benchmark::State& state) {
  const std::vector<uint32_t>& stream = Stream();
  qvSequenceWindow window;
  uint32_t base = 0;
  int64_t admitted = 0;
  for (auto _ : state) {
    for (uint32_t offset : stream) admitted += window.check(qvSequenceNumber(base + offset)) != QV_SEQ_DUPLICATE;
    base += stream.back() + 1;
    benchmark::DoNotOptimize(admitted);
  }
  state.SetItemsProcessed(state.iterations() * kStreamLength);
}
BENCHMARK(BM_SequenceWindowCheck);

void BM_SequenceSetBaseline(benchmark::State& state) {
  const std::vector<uint32_t>& stream = Stream();
  std::set<uint32_t> seen;
  uint32_t base = 0;
  int64_t admitted = 0;
  for (auto _ : state) {
    for (uint32_t offset : stream) {
      const uint32_t n = base + offset;
      if (!seen.empty() && n + QV_SEQUENCE_WINDOW_SIZE <= *seen.rbegin()) continue;  // too old
      admitted += seen.insert(n).second;
      const uint32_t highest = *seen.rbegin();
      while (*seen.begin() + QV_SEQUENCE_WINDOW_SIZE <= highest) seen.erase(seen.begin());
    }
    base += stream.back() + 1;
    benchmark::DoNotOptimize(admitted);
  }
  state.SetItemsProcessed(state.iterations() * kStreamLength);
}
BENCHMARK(BM_SequenceSetBaseline);

}  // namespace

BENCHMARK_MAIN();
