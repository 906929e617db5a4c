// The key names both ways: CL_ParseKeyName over every key name (matched ignoring case) and
// CL_KeyNumToName over every key number, against std::unordered_map lookups of the same
// answers (by the lower-cased name, and by the number); compare the lines of one run.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "client/cl_keys.h"

namespace {

// The names of the name table, as the key-number direction gives them.
const std::vector<std::string>& KeyNames() {
  static std::vector<std::string> names;
  if (names.empty()) {
    for (int key = 0; key < CL_KEY_COUNT; key++) {
      const std::string text = CL_KeyNumToName(key, 0, 0);
      if (text.size() > 1 && text.rfind("0x", 0) != 0) names.push_back(text);
    }
  }
  return names;
}

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return out;
}

void BM_ParseKeyName(benchmark::State& state) {
  const std::vector<std::string>& names = KeyNames();
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(CL_ParseKeyName(name.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_ParseKeyName);

void BM_UnorderedMapParseKeyName(benchmark::State& state) {
  const std::vector<std::string>& names = KeyNames();
  std::unordered_map<std::string, int> map;
  for (const std::string& name : names) map[Lower(name)] = CL_ParseKeyName(name.c_str());
  for (auto _ : state) {
    for (const std::string& name : names) {
      auto it = map.find(Lower(name));
      benchmark::DoNotOptimize(it == map.end() ? -1 : it->second);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_UnorderedMapParseKeyName);

void BM_KeyNumToName(benchmark::State& state) {
  for (auto _ : state) {
    for (int key = 0; key < CL_KEY_COUNT; key++) benchmark::DoNotOptimize(CL_KeyNumToName(key, 0, 0));
  }
  state.SetItemsProcessed(state.iterations() * CL_KEY_COUNT);
}
BENCHMARK(BM_KeyNumToName);

void BM_UnorderedMapKeyNumToName(benchmark::State& state) {
  std::unordered_map<int, std::string> map;
  for (int key = 0; key < CL_KEY_COUNT; key++) map[key] = CL_KeyNumToName(key, 0, 0);
  for (auto _ : state) {
    for (int key = 0; key < CL_KEY_COUNT; key++) benchmark::DoNotOptimize(map.find(key)->second.c_str());
  }
  state.SetItemsProcessed(state.iterations() * CL_KEY_COUNT);
}
BENCHMARK(BM_UnorderedMapKeyNumToName);

}  // namespace

BENCHMARK_MAIN();
