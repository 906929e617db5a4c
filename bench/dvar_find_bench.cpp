// Dvar_FindByHash over a full registry (8192 variables in 2048 buckets) against a
// std::unordered_map of the same hashes; compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"

namespace {

// Times hits on registered variable hashes, once through the registry and once through a
// std::unordered_map filled from it. The first call empties the registry, registers DVAR_MAX_COUNT
// integer variables and keeps their hashes in a static vector. Later calls return a copy, so both
// benchmarks look up the same keys in the same order.
std::vector<uint32_t> FullRegistryHashes() {
  static std::vector<uint32_t> hashes;
  if (hashes.empty()) {
    Sys_InitMainThread();
    Dvar_Shutdown();
    for (int i = 0; i < DVAR_MAX_COUNT; i++) {
      char name[32];
      snprintf(name, sizeof(name), "bench_var_%d", i);
      uint32_t hash = Dvar_HashName(name);
      Dvar_RegisterInt(hash, "", i, 0, DVAR_MAX_COUNT, 0);
      hashes.push_back(hash);
    }
  }
  return hashes;
}

void BM_DvarFindByHash(benchmark::State& state) {
  const std::vector<uint32_t> hashes = FullRegistryHashes();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Dvar_FindByHash(hashes[i]));
    // 97 shares no factor with 8192, so the walk reaches each hash once before it repeats.
    i = (i + 97) % hashes.size();
  }
}
BENCHMARK(BM_DvarFindByHash);

void BM_UnorderedMapFind(benchmark::State& state) {
  const std::vector<uint32_t> hashes = FullRegistryHashes();
  std::unordered_map<uint32_t, Dvar*> map;
  for (uint32_t h : hashes) {
    map[h] = Dvar_FindByHash(h);
  }
  size_t i = 0;
  for (auto _ : state) {
    auto it = map.find(hashes[i]);
    benchmark::DoNotOptimize(it->second);
    i = (i + 97) % hashes.size();
  }
}
BENCHMARK(BM_UnorderedMapFind);

}  // namespace

BENCHMARK_MAIN();
