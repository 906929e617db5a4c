// A node query over 512 candidates keeping the best 3: scoring every node ("node_traffic", the
// node's extra exposure byte, set at random) and picking one of the best three, against the same
// scoring followed by std::sort of all 512 and the same pick. The second pair leaves the scoring
// out: the best-3 selection against std::sort of the scored table. Compare the lines of a pair.
#include <benchmark/benchmark.h>

#include "bench_level.h"
#include "bench_path_grid.h"

#include <algorithm>
#include <vector>

#include "ai/bot/bot_node_query.h"
#include "ai/path/path_nodes.h"
#include "game/g_utils.h"

namespace {

constexpr int kWidth = 32, kHeight = 16, kCandidates = kWidth * kHeight, kKeep = 3;
constexpr uint32_t kExposureStride = 33;

benchpath::Grid& TheGrid() {
  static benchpath::Grid grid(kWidth, kHeight);
  return grid;
}

// Built once and never resized, so the pointer StartLevel puts into the grid data stays valid for
// every run.
std::vector<uint8_t>& Exposure() {
  static std::vector<uint8_t> bytes = [] {
    // One 33-byte record per node plus a zeroed tail: 512 * 33 = 16896, and (512 + 7) >> 2 = 129,
    // so 17025 bytes.
    std::vector<uint8_t> e(kCandidates * kExposureStride + ((kCandidates + 7) >> 2), 0);
    // The xorshift state must start nonzero, since zero would only ever yield zero. The fixed seed
    // gives the same bytes in each process.
    uint32_t x = 2463534242u;
    for (int i = 0; i < kCandidates; i++) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      // Only the last byte of each record is set, from the low byte of x; node 2 writes index 2 *
      // 33 + 32 = 98.
      e[static_cast<size_t>(i) * kExposureStride + 32] = static_cast<uint8_t>(x);
    }
    return e;
  }();
  return bytes;
}

// The level starts once per process, but the grid is put in use on each call because both query
// benchmarks end with Path_ShutdownNodes. Reseeding gives both the same random sequence to start
// from.
void StartLevel() {
  static const bool started = [] {
    BenchStartLevel();
    return true;
  }();
  (void)started;
  benchpath::Grid& grid = TheGrid();
  grid.data.exposure = Exposure().data();
  grid.data.exposureBytes = static_cast<int32_t>(Exposure().size());
  grid.Use();
  G_SeedRandom(1);
}

std::vector<BotScoredNode> Candidates() {
  std::vector<BotScoredNode> t;
  for (int i = 0; i < kCandidates; i++) t.push_back({i, 0});
  return t;
}

BotNodeQuery Traffic() {
  BotNodeQuery q;
  SV_BotNodeQueryInit(nullptr, &q, BOT_NODE_TRAFFIC);
  return q;
}

void BM_QueryKeep3(benchmark::State& state) {
  StartLevel();
  const std::vector<BotScoredNode> fresh = Candidates();
  std::vector<BotScoredNode> table;
  BotNodeQuery q = Traffic();
  int32_t out = -1;
  for (auto _ : state) {
    // Scoring and selection change the table in place, so each pass needs a fresh copy. All four
    // benchmarks pay for this copy, and after the first pass it reuses the vector's storage.
    table = fresh;
    benchmark::DoNotOptimize(SV_BotPickNodes(nullptr, table.data(), kCandidates, kKeep, &q, 1, &out));
    benchmark::DoNotOptimize(out);
  }
  Path_ShutdownNodes();
}
BENCHMARK(BM_QueryKeep3);

void BM_QuerySortAll(benchmark::State& state) {
  StartLevel();
  const std::vector<BotScoredNode> fresh = Candidates();
  std::vector<BotScoredNode> table;
  BotNodeQuery q = Traffic();
  int32_t out = -1;
  for (auto _ : state) {
    table = fresh;
    SV_BotScoreNodes(table.data(), kCandidates, &q);
    std::sort(table.begin(), table.end(), SV_BotNodeScoreGreater);
    // Scores are in descending order here, so trimming from the end leaves just the positive ones:
    // 9, 4, 0 gives m = 2. With m = 0 the pick is skipped and out keeps its earlier value.
    int m = kKeep;
    while (m > 0 && table[static_cast<size_t>(m - 1)].score <= 0) m--;
    if (m) SV_BotPickWeightedDistinct(table.data(), m, 1, &out);
    benchmark::DoNotOptimize(out);
  }
  Path_ShutdownNodes();
}
BENCHMARK(BM_QuerySortAll);

std::vector<BotScoredNode> Scored() {
  std::vector<BotScoredNode> t = Candidates();
  uint32_t x = 88172645u;
  for (BotScoredNode& e : t) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // Scores run from 0 to 999 and may repeat. The fixed seed hands both selection benchmarks the
    // same table.
    e.score = static_cast<int32_t>(x % 1000);
  }
  return t;
}

// Works on the scored table alone, so no level or grid is set up.
void BM_SelectKeep3(benchmark::State& state) {
  const std::vector<BotScoredNode> fresh = Scored();
  std::vector<BotScoredNode> table;
  for (auto _ : state) {
    table = fresh;
    SV_BotSelectBestNodes(table.data(), kCandidates, kKeep);
    benchmark::DoNotOptimize(table.data());
  }
}
BENCHMARK(BM_SelectKeep3);

void BM_SortAll(benchmark::State& state) {
  const std::vector<BotScoredNode> fresh = Scored();
  std::vector<BotScoredNode> table;
  for (auto _ : state) {
    table = fresh;
    std::sort(table.begin(), table.end(), SV_BotNodeScoreGreater);
    benchmark::DoNotOptimize(table.data());
  }
}
BENCHMARK(BM_SortAll);

}  // namespace

BENCHMARK_MAIN();
