// Name lookups of the game: G_GetWeaponForName over 10^5 full names of four attachments
// (camouflage and scope varied, so the 64-name cache mostly misses) against a
// std::unordered_map of the same names to their packed values; and G_FindConfigstringIndex
// over a full model range of 1023 names against a hash index of the script string ids.
// Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "../tests/bgame/weapons/bg_weapon_builder.cpp"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "game/g_configstring.h"
#include "game/g_level.h"
#include "game/g_weapon_name.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "server/server.h"
#include "server/sv_configstring.h"

namespace {

// Two fixtures, WeaponNames and ModelRange, each serve a pair of benchmarks: the game's own lookup
// and a hash map holding the same answers. Each fixture is built once, at its first Get(), before
// the timed loop of the benchmark that asked for it. Both constructors reset the one script string
// list, so work on one fixture has to be over before the other is first touched. The registration
// order at the end, with the weapon pair first, keeps to that.
constexpr int kNames = 100000;
// Bit i of a combination mask stands for entry i. The loops below write the count 8 and the mask
// limit 256 as literals, so a ninth name means changing them too.
const char* const kAttachments[] = {"acog", "eotech", "gl", "grip", "heartbeat", "reflex", "silencer", "xmags"};

struct WeaponNames {
  // Held by pointer so that a builder stays at its address when the vector grows; def() pointers
  // are handed to the weapon code while more builders are added.
  std::vector<std::unique_ptr<WeaponBuilder>> weapons;
  std::vector<std::unique_ptr<AttachmentBuilder>> attachments;
  std::vector<std::string> names;
  std::unordered_map<std::string, WeaponValue> baseline;

  static WeaponNames& Get() {
    static WeaponNames w;
    return w;
  }
  // The steps depend on each other: tables are cleared first, then weapons and attachments are set
  // up, then the combinations that point at the attachments. Only then are the names parsed for
  // the baseline.
  WeaponNames() {
    Sys_InitMainThread();
    Scratch_Init();
    SL_ResetForTest();
    BG_ClearWeaponTable();
    BG_ResetAttachmentCombos();
    const char* const bases[] = {"q7_ar_mp", "q7_smg_mp", "q7_lmg_mp", "q7_dmr_mp"};
    for (const char* b : bases) {
      weapons.push_back(std::make_unique<WeaponBuilder>(b));
      BG_SetupWeaponDef(weapons.back()->def(), nullptr, true);
    }
    for (const char* a : kAttachments) attachments.push_back(std::make_unique<AttachmentBuilder>(a));
    // Every four of the eight, as their combination keys.
    for (int mask = 0; mask < 256; mask++) {
      // 70 of the 256 masks have exactly four bits set, so defs is always filled completely.
      if (__builtin_popcount(mask) != 4) continue;
      const AttachmentDef* defs[4];
      std::string key;
      int n = 0;
      for (int i = 0; i < 8; i++) {
        if (!(mask & (1 << i))) continue;
        defs[n++] = attachments[i]->def();
        // Bits are taken in ascending order and the array is alphabetical, so keys come out
        // sorted: mask 15 gives "acog eotech gl grip".
        key += (key.empty() ? "" : " ") + std::string(kAttachments[i]);
      }
      BG_AddAttachmentCombo(key.c_str(), 4, defs);
    }
    // The fixed seed makes each run look up the same names.
    std::mt19937 rng(7);
    for (int i = 0; i < kNames; i++) {
      std::string name = bases[rng() % 4];
      int picked = 0;
      bool used[8] = {};
      while (picked < 4) {
        const int a = static_cast<int>(rng() % 8);
        // A repeated draw is thrown away without counting, so the four attachments differ. They
        // stay in draw order, unlike the sorted combination keys.
        if (used[a]) continue;
        used[a] = true;
        picked++;
        name += std::string("_") + kAttachments[a];
      }
      // Camouflage runs from 1 to 99 and scope from 0 to 39, as in
      // "q7_ar_mp_gl_acog_xmags_grip_camo57_scope0".
      name += "_camo" + std::to_string(1 + rng() % 99) + "_scope" + std::to_string(rng() % 40);
      names.push_back(name);
    }
    G_GetLevel()->initializing = 0;
    // A name drawn twice keeps its first entry, so the map can be smaller than names.
    for (const std::string& n : names) baseline.emplace(n, G_ParseWeaponName(n.c_str()));
  }
};

void BM_GetWeaponForName(benchmark::State& state) {
  WeaponNames& w = WeaponNames::Get();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const std::string& n : w.names) sum += G_GetWeaponForName(n.c_str());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_UnorderedMapOfPackedValues(benchmark::State& state) {
  WeaponNames& w = WeaponNames::Get();
  for (auto _ : state) {
    uint64_t sum = 0;
    // Every name was put in the map by the constructor, so find() is dereferenced without a test
    // against end().
    for (const std::string& n : w.names) sum += w.baseline.find(n)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}

struct ModelRange {
  std::vector<std::string> names;
  std::vector<int> order;
  std::unordered_map<uint32_t, int> hashIndex;

  static ModelRange& Get() {
    static ModelRange r;
    return r;
  }
  ModelRange() {
    Sys_InitMainThread();
    Scratch_Init();
    SL_ResetForTest();
    std::memset(g_sv.configstrings, 0, sizeof(g_sv.configstrings));
    g_sv.emptyConfigstring = 0;
    SV_InitConfigstrings();
    G_GetLevel()->initializing = 1;
    // Starts at 1, so the name ending in i sits at names[i - 1].
    for (int i = 1; i < G_CS_MODEL_COUNT; i++) {
      names.push_back("vehicle_model_" + std::to_string(i));
      const int index = G_FindModelIndex(names.back().c_str());
      hashIndex.emplace(SL_FindLowercaseString(names.back().c_str()), index);
    }
    G_GetLevel()->initializing = 0;
    std::mt19937 rng(11);
    // These are positions in names, counted from 0, not configstring indices. Drawing them
    // beforehand keeps the random generator out of the timed loops.
    for (int i = 0; i < 4096; i++) order.push_back(static_cast<int>(rng() % names.size()));
  }
};

void BM_FindConfigstringIndex(benchmark::State& state) {
  ModelRange& r = ModelRange::Get();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i : r.order) sum += G_FindModelIndex(r.names[i].c_str());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(r.order.size()));
}

void BM_HashIndexOfModels(benchmark::State& state) {
  ModelRange& r = ModelRange::Get();
  for (auto _ : state) {
    int64_t sum = 0;
    // The map is keyed by string id, so turning the text into an id is part of the measured cost.
    for (int i : r.order) sum += r.hashIndex.find(SL_FindLowercaseString(r.names[i].c_str()))->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(r.order.size()));
}

BENCHMARK(BM_GetWeaponForName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapOfPackedValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindConfigstringIndex)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashIndexOfModels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
