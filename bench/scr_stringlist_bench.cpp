// Script strings against std::unordered_map over the same 20000 names: finding names that
// exist (the common case: every comparison in the game goes through an id), and making and
// freeing them all; compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"

namespace {

// Times the script string table and a reference-counted hash map on the same list of names, which
// is built once and shared by all four benchmarks. One pair first takes a lasting reference to
// every name, so its timed loop only finds names and moves their counts. The other pair starts
// each iteration empty, makes all names and frees them again. Each item is one name taken and
// released.
constexpr int kNames = 20000;

// Names as the game makes them: tags, bones, animations, fields.
const std::vector<std::string>& Names() {
  // The index at the end makes every name different, because at least four letters stand before
  // it. The rest is a prefix and 4 to 16 random letters (4 + 0..12), and the fixed seed gives the
  // same names in each run.
  static const std::vector<std::string> names = [] {
    static const char* const prefixes[] = {"tag_", "j_", "mp_", "weapon_", "anim_", "pb_", "vehicle_"};
    std::mt19937 rng(28);
    std::vector<std::string> out;
    for (int i = 0; i < kNames; i++) {
      std::string name = prefixes[rng() % 7];
      const int letters = 4 + static_cast<int>(rng() % 13);
      for (int j = 0; j < letters; j++) name += static_cast<char>('a' + rng() % 26);
      name += std::to_string(i);
      out.push_back(name);
    }
    return out;
  }();
  return names;
}

// With is_transparent here and in std::equal_to<>, find accepts a string_view, so looking up an
// existing name builds no std::string.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The baseline keeps what an interning table must: the text, an id and a reference count.
struct MapEntry {
  uint32_t id;
  uint32_t refs;
};
using NameMap = std::unordered_map<std::string, MapEntry, NameHash, std::equal_to<>>;

// A new entry starts at 0 references and the increment below makes it 1, so new and known names
// share one path.
uint32_t MapIntern(NameMap* map, const char* text) {
  auto it = map->find(std::string_view(text));
  if (it == map->end()) it = map->emplace(text, MapEntry{static_cast<uint32_t>(map->size() + 1), 0}).first;
  it->second.refs++;
  return it->second.id;
}

// The text must be in the map, as the iterator is used without a test. The last release erases the
// entry.
void MapRelease(NameMap* map, const char* text) {
  auto it = map->find(std::string_view(text));
  if (--it->second.refs == 0) map->erase(it);
}

void BM_SL_GetStringExisting(benchmark::State& state) {
  SL_ResetForTest();
  const std::vector<std::string>& names = Names();
  // These references are never released in the loop, so the timed pairs cannot free a name.
  for (const std::string& n : names) SL_GetString(n.c_str(), SL_USER_GAME);
  for (auto _ : state) {
    for (const std::string& n : names) {
      const uint32_t id = SL_GetString(n.c_str(), 0);
      benchmark::DoNotOptimize(id);
      SL_RemoveRefToString(id);
    }
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_SL_GetStringExisting);

void BM_MapFindExisting(benchmark::State& state) {
  NameMap map;
  const std::vector<std::string>& names = Names();
  for (const std::string& n : names) MapIntern(&map, n.c_str());
  for (auto _ : state) {
    for (const std::string& n : names) {
      const uint32_t id = MapIntern(&map, n.c_str());
      benchmark::DoNotOptimize(id);
      MapRelease(&map, n.c_str());
    }
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_MapFindExisting);

void BM_SL_GetStringCreateAndFree(benchmark::State& state) {
  SL_ResetForTest();
  const std::vector<std::string>& names = Names();
  std::vector<uint32_t> ids(kNames);
  for (auto _ : state) {
    // All names are alive together before the first is freed, so the table fills to 20000 and
    // empties in every iteration.
    for (int i = 0; i < kNames; i++) ids[i] = SL_GetString(names[i].c_str(), 0);
    for (uint32_t id : ids) SL_RemoveRefToString(id);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_SL_GetStringCreateAndFree);

void BM_MapCreateAndFree(benchmark::State& state) {
  NameMap map;
  const std::vector<std::string>& names = Names();
  for (auto _ : state) {
    for (const std::string& n : names) benchmark::DoNotOptimize(MapIntern(&map, n.c_str()));
    for (const std::string& n : names) MapRelease(&map, n.c_str());
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_MapCreateAndFree);

}  // namespace

BENCHMARK_MAIN();
