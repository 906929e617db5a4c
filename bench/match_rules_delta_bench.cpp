// Change records of a 6144-byte match-rules record with 40 scattered changes, against a
// memcmp-driven diff that skips equal 64-byte blocks and writes each differing byte as
// {offset, byte}. Goal: at most 2x the baseline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "playerdata/match_rules.h"

namespace {

// Builds one pair of match-rules buffers, a reference and a copy with scattered byte changes, and
// times two ways of listing the differences. Both benchmarks take the same constant pair from a
// function-local static, so it is generated once, outside the timed loops, and its fixed seed
// gives the same bytes on every run. Neither benchmark decodes or checks the records it writes.
struct Pair {
  std::vector<uint8_t> reference;
  std::vector<uint8_t> data;
};

const Pair& Records() {
  static Pair pair = [] {
    Pair p{std::vector<uint8_t>(MATCH_RULES_DATA_SIZE), {}};
    uint32_t seed = 0x9E3779B9;
    for (auto& b : p.reference) {
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(seed >> 24);
    }
    p.data = p.reference;
    for (int i = 0; i < 40; i++) {
      seed = seed * 1664525u + 1013904223u;
      // XOR with a nonzero constant always alters the byte, but two hits on one offset cancel out,
      // so 40 is an upper limit.
      p.data[(seed >> 8) % MATCH_RULES_DATA_SIZE] ^= 0x5A;
    }
    return p;
  }();
  return pair;
}

void BM_EncodeDelta(benchmark::State& state) {
  const Pair& p = Records();
  static MatchRulesDelta delta;
  for (auto _ : state) {
    MatchRules_EncodeDelta(&delta, p.reference.data(), p.data.data(), MATCH_RULES_DATA_SIZE);
    benchmark::DoNotOptimize(delta.count);
    benchmark::ClobberMemory();
  }
}

void BM_MemcmpDiff(benchmark::State& state) {
  const Pair& p = Records();
  static uint8_t out[MATCH_RULES_DATA_SIZE * 3];
  constexpr int kBlock = 64;
  for (auto _ : state) {
    int used = 0;
    for (int at = 0; at < MATCH_RULES_DATA_SIZE; at += kBlock) {
      // The compare reads a whole block, so the record size must be a multiple of 64: 6144 bytes
      // make 96 blocks.
      if (!memcmp(&p.data[at], &p.reference[at], kBlock)) continue;
      for (int i = at; i < at + kBlock; i++) {
        if (p.data[i] == p.reference[i]) continue;
        const uint16_t offset = static_cast<uint16_t>(i);
        memcpy(out + used, &offset, 2);
        out[used + 2] = p.data[i];
        used += 3;
      }
    }
    benchmark::DoNotOptimize(used);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_MemcmpDiff);
BENCHMARK(BM_EncodeDelta);

}  // namespace

BENCHMARK_MAIN();
