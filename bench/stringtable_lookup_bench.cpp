// StringTable_Lookup (the per-cell hash compared first, the text only on a hash match) against
// a linear scan of the same table that compares every cell's text, ignoring case. Tables of
// the sizes the engine's own tables have: the perk table and a full omnvar table.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"

namespace {

struct BenchTable {
  StringTable* table = nullptr;
  std::vector<std::string> keys;
};

// rows x 6 columns: a key in column 1 that shares its long prefix with every other key.
BenchTable& Table(int rows) {
  static std::vector<std::pair<int, BenchTable*>> made;
  for (auto& m : made) {
    if (m.first == rows) return *m.second;
  }
  static const bool ready = (Sys_InitMainThread(), Com_InitParse(), true);
  (void)ready;
  auto* t = new BenchTable;
  std::string csv;
  for (int r = 0; r < rows; r++) {
    const std::string key = "specialty_bench_key_" + std::to_string(r);
    t->keys.push_back(key);
    csv += std::to_string(100 + r) + "," + key + ",NAME_" + std::to_string(r) + ",DESC,perk1,icon_" + std::to_string(r) + "\n";
  }
  StringTable_ParseCsv(csv.c_str(), &t->table, "bench.csv", [](size_t size) { return calloc(1, size); });
  made.emplace_back(rows, t);
  return *t;
}

// The same answer without the hash: the last matching row's result cell.
const char* LinearLookup(const StringTable* table, int searchColumn, const char* value, int resultColumn) {
  for (int row = table->rowCount - 1; row >= 0; row--) {
    const char* cell = table->values[row * table->columnCount + searchColumn].string;
    if (cell && I_stricmp(cell, value) == 0) {
      const char* result = table->values[row * table->columnCount + resultColumn].string;
      return result ? result : "";
    }
  }
  return "";
}

void BM_StringTableLookup(benchmark::State& state) {
  BenchTable& t = Table(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(StringTable_Lookup(t.table, 1, t.keys[i++ % t.keys.size()].c_str(), 5));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LinearScan(benchmark::State& state) {
  BenchTable& t = Table(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LinearLookup(t.table, 1, t.keys[i++ % t.keys.size()].c_str(), 5));
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_StringTableLookup)->Arg(102)->Arg(330);
BENCHMARK(BM_LinearScan)->Arg(102)->Arg(330);
BENCHMARK_MAIN();
