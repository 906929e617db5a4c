// Material lookups by name (hits, names no zone holds, empty names) against a
// std::unordered_map<std::string, Material*> with the same fallback, and against one that
// matches names without regard to case, as the engine's lookup must.

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/platform/sys_thread.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int kNameCount = 10000;
constexpr int kHits = 6000, kMisses = 2000;  // the rest are empty

// Keys kept lowered (ASCII, as the engine folds); a name is lowered into a buffer of the
// caller's and found as a view.
struct ViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NoCaseMap = std::unordered_map<std::string, Material*, ViewHash, std::equal_to<>>;

std::string_view LowerInto(const std::string& name, char* buffer, size_t size) {
  const size_t length = name.size() < size ? name.size() : size;
  for (size_t i = 0; i < length; i++) {
    const char c = name[i];
    buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  return {buffer, length};
}

struct BenchData {
  std::vector<std::string> names;
  std::vector<Material> records;
  std::unordered_map<std::string, Material*> map;
  NoCaseMap noCaseMap;
  Material* fallback = nullptr;
};

BenchData& Data() {
  static BenchData data;
  static std::once_flag once;
  std::call_once(once, [] {
    Sys_InitMainThread();
    DB_InitPools();
    ZoneRecord* zone = DB_GetZoneRecord(1);
    std::snprintf(zone->name, sizeof(zone->name), "bench_mp");
    zone->flags = 0x4;
    g_dbLoad.currentZone = 1;
    data.records.resize(kHits + 1);
    for (int i = 0; i < kHits; i++) data.names.push_back("m/bench/mtl_surface_" + std::to_string(i));
    for (int i = 0; i < kMisses; i++) data.names.push_back("m/bench/mtl_missing_" + std::to_string(i));
    data.names.resize(kNameCount);  // empty names
    auto add = [](Material* record, const char* name) {
      XAssetHeader slot = record;
      XAsset asset = {ASSET_TYPE_MATERIAL, slot};
      DB_SetXAssetName(&asset, name);
      DB_AddXAsset(ASSET_TYPE_MATERIAL, &slot);
      return static_cast<Material*>(slot);
    };
    data.fallback = add(&data.records[kHits], "$default");
    // The renderer's start: its code materials found (copies of the default), so that lookups
    // reach the database.
    static ComputeShader nothing{};
    XAssetHeader shader = &nothing;
    XAsset shaderAsset = {ASSET_TYPE_COMPUTESHADER, shader};
    DB_SetXAssetName(&shaderAsset, "nodefault");
    DB_AddXAsset(ASSET_TYPE_COMPUTESHADER, &shader);
    R_InitCodeMaterials();
    for (int i = 0; i < kHits; i++) data.map.emplace(data.names[i], add(&data.records[i], data.names[i].c_str()));
    char lowered[64];
    for (const auto& [name, material] : data.map) {
      data.noCaseMap.emplace(LowerInto(name, lowered, sizeof(lowered)), material);
    }
    // Every miss once, so that the timed loop finds the defaults made for them.
    for (const std::string& name : data.names) R_RegisterMaterial(name.c_str(), 0);
  });
  return data;
}

// A shuffled walk over the names: a stride coprime with their count.
constexpr size_t kStride = 7919;

void BM_RegisterMaterial(benchmark::State& state) {
  BenchData& data = Data();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(R_RegisterMaterial(data.names[i].c_str(), 0));
    i = (i + kStride) % kNameCount;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegisterMaterial);

void BM_UnorderedMapMaterial(benchmark::State& state) {
  BenchData& data = Data();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& name = data.names[i];
    Material* found = data.fallback;
    if (!name.empty()) {
      auto it = data.map.find(name);
      if (it != data.map.end()) found = it->second;
    }
    benchmark::DoNotOptimize(found);
    i = (i + kStride) % kNameCount;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapMaterial);

void BM_UnorderedMapNoCaseMaterial(benchmark::State& state) {
  BenchData& data = Data();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& name = data.names[i];
    Material* found = data.fallback;
    if (!name.empty()) {
      char lowered[64];
      auto it = data.noCaseMap.find(LowerInto(name, lowered, sizeof(lowered)));
      if (it != data.noCaseMap.end()) found = it->second;
    }
    benchmark::DoNotOptimize(found);
    i = (i + kStride) % kNameCount;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapNoCaseMaterial);

}  // namespace

BENCHMARK_MAIN();
