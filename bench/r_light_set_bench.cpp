// Finding a light set by its lights: 20000 sets of 2 to 4 distinct lights out of 4096, looked up
// 10^5 times in shuffled order with their lights in a random order, through the renderer's hash
// against a std::unordered_map keyed by the sorted tuple packed into 64 bits. Both sides sort
// the query's lights first; both find every set. Compare the two lines of one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/platform/sys_thread.h"
#include "render/backend/r_light_set.h"

namespace {

constexpr uint32_t kSets = 20000;
constexpr int kQueries = 100000;

struct Query {
  int count;
  uint16_t lights[R_LIGHT_SET_MAX_LIGHTS];
};

struct Tables {
  std::vector<GfxLightSet> sets;  // entry 0 is the empty set
  std::vector<Query> queries;
  std::unordered_map<uint64_t, uint32_t> map;
};

uint64_t PackSorted(int count, const uint16_t* sorted) {
  uint64_t key = uint64_t(count) << 60;
  for (int i = 0; i < count; i++) key |= uint64_t(sorted[i] & 0x7FFF) << (15 * i);
  return key;
}

Tables& SetUp() {
  static Tables t;
  if (!t.sets.empty()) return t;
  Sys_InitMainThread();
  std::mt19937 rng(7);
  std::unordered_map<uint64_t, uint32_t> seen;
  t.sets.push_back({});
  while (t.sets.size() < kSets) {
    GfxLightSet set = {};
    set.count = uint8_t(2 + rng() % 3);
    for (int i = 0; i < set.count; i++) {
      uint16_t light;
      do light = uint16_t(rng() % 4096);
      while (std::find(set.lights, set.lights + i, light) != set.lights + i);
      set.lights[i] = light;
    }
    std::sort(set.lights, set.lights + set.count);
    const uint64_t key = PackSorted(set.count, set.lights);
    if (seen.count(key)) continue;
    seen[key] = uint32_t(t.sets.size());
    t.sets.push_back(set);
  }
  t.map = seen;
  for (int q = 0; q < kQueries; q++) {
    const GfxLightSet& set = t.sets[1 + rng() % (kSets - 1)];
    Query query = {set.count, {}};
    std::copy(set.lights, set.lights + set.count, query.lights);
    std::shuffle(query.lights, query.lights + query.count, rng);
    t.queries.push_back(query);
  }
  R_SetLightSetTable(t.sets.data(), kSets);
  R_BuildLightSetHash();
  return t;
}

void BM_LightSetHash(benchmark::State& state) {
  Tables& t = SetUp();
  uint64_t found = 0;
  for (auto _ : state) {
    for (const Query& q : t.queries) found += R_LookupLightSet(q.count, q.lights) != 0;
  }
  if (found != uint64_t(state.iterations()) * kQueries) state.SkipWithError("a set was not found");
  state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_LightSetHash)->Unit(benchmark::kMillisecond);

void BM_LightSetUnorderedMap(benchmark::State& state) {
  Tables& t = SetUp();
  uint64_t found = 0;
  for (auto _ : state) {
    for (const Query& q : t.queries) {
      // Unused places sort last, so the whole fixed-size tuple is sorted.
      uint16_t sorted[R_LIGHT_SET_MAX_LIGHTS];
      std::fill(sorted, sorted + R_LIGHT_SET_MAX_LIGHTS, UINT16_MAX);
      std::copy(q.lights, q.lights + q.count, sorted);
      std::sort(sorted, sorted + R_LIGHT_SET_MAX_LIGHTS);
      const auto it = t.map.find(PackSorted(q.count, sorted));
      found += it != t.map.end() && it->second != 0;
    }
  }
  if (found != uint64_t(state.iterations()) * kQueries) state.SkipWithError("a set was not found");
  state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_LightSetUnorderedMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
