// The rank of an experience value: Rank_GetRankForXP's search over a rank table of 1000 ranks
// against a linear scan of the same rows, both reading the cells as text through the same table
// services, over the same 10^6 random experience values. Goal: at most 0.5x the scan.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_stringtable.h"
#include "database/db_thread.h"
#include "playerdata/rank_table.h"

namespace {

constexpr int kRanks = 1000;
constexpr int kWidth = 250;
constexpr int kValues = 1000000;

void Register(const char* name, const std::string& csv) {
  static std::vector<std::unique_ptr<uint8_t[]>> blocks;
  StringTable* table = nullptr;
  StringTable_ParseCsv(csv.c_str(), &table, name, [](size_t size) -> void* {
    blocks.push_back(std::make_unique<uint8_t[]>(size));
    return blocks.back().get();
  });
  XAssetHeader header = table;
  DB_AddXAsset(ASSET_TYPE_STRINGTABLE, &header);
}

// Ranks 0..999, each kWidth wide; the icon table puts the maximum prestige out of reach.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  Sys_InitMainThread();
  Scratch_Init();
  DB_InitThread();
  Register("mp/defaultStringTable.csv", "default\n");
  std::string ranks = "maxrankformaxprestige,1000\nmaxrank,999\n";
  for (int r = 0; r < kRanks; r++) {
    ranks += std::to_string(r) + ",," + std::to_string(r * kWidth) + "," + std::to_string(kWidth) + ",,RANK,," +
             std::to_string((r + 1) * kWidth) + "\n";
  }
  Register(RANK_TABLE_MP, ranks);
  Register(RANK_ICON_TABLE_MP, "maxprestige,30\n");
}

const std::vector<int>& Values() {
  static const std::vector<int> values = [] {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> xp(0, kRanks * kWidth - 1);
    std::vector<int> v(kValues);
    for (int& x : v) x = xp(rng);
    return v;
  }();
  return values;
}

// The same rows from the first rank up, stopping at the first whose next rank's XP is above.
int LinearRank(int xp) {
  const StringTable* table = Rank_FindTable(RANK_TABLE_MP);
  const int last = StringTable_GetRowCount(table) - 1;
  int row = StringTable_LookupRowNum(table, 0, "maxrank") + 1;
  while (row < last && xp >= std::atoi(StringTable_GetColumnValueForRow(table, row, RANK_TABLE_NEXT_XP_COLUMN))) row++;
  return std::atoi(StringTable_GetColumnValueForRow(table, row, 0));
}

void BM_RankForXP(benchmark::State& state) {
  Setup();
  const std::vector<int>& values = Values();
  for (auto _ : state) {
    for (const int xp : values) benchmark::DoNotOptimize(Rank_GetRankForXP(xp, 0));
  }
}

void BM_RankForXPLinearScan(benchmark::State& state) {
  Setup();
  const std::vector<int>& values = Values();
  for (auto _ : state) {
    for (const int xp : values) benchmark::DoNotOptimize(LinearRank(xp));
  }
}

}  // namespace

BENCHMARK(BM_RankForXP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankForXPLinearScan)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
