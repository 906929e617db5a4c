// Player animation scripts. The level start of one module on the bundled full-size scripts
// (1950 items, 2179 animations): both passes and the tables, against the baseline of only
// tokenizing the same five texts. And BG_FirstValidItem for 18 players (first holding item,
// each item left at its first failing condition) against a naive scan that tests every
// condition of every item and keeps the first item that held.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "anim/xanim.h"
#include "bench_map_zones.h"
#include "bgame/anim/bg_animscript_parse.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_playeranimtypes.h"
#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_assettypes.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"
#include "support/player_anim_tree.h"

namespace {

constexpr int kBundledAnims = 2179;
const char* const kFiles[] = {"mp/playeranim_mp_defines_ng.script", "mp/playeranim_mp_states_0_ng.script",
                              "mp/playeranim_mp_states_1_ng.script", "mp/playeranim_mp_states_2_ng.script",
                              "mp/playeranim_mp_events_ng.script"};

std::vector<PlayerAnimNameRecord> s_names(ANIM_MAX_PLAYER_ANIMS);
GameModuleContext s_context{};

void Ready() {
  static const bool ready = (BenchStartDatabase(), Hunk_Init(), Com_InitParse(), BG_LoadPlayerAnimTypes(),
                             BG_SetPlayerAnimRegisterFunc(TestRegisterBundledPlayerAnim), s_context.module = GAME_MODULE_GAME,
                             BG_SetThreadGameContext(&s_context), true);
  (void)ready;
}

XAnim* ZoneAnim(const char* name) {
  return DB_XAssetExists(ASSET_TYPE_XANIM, name) ? static_cast<XAnim*>(DB_FindXAssetHeader(ASSET_TYPE_XANIM, name, 0))
                                                  : nullptr;
}

// What the script VM does between the passes: a tree of the collected names, the played ones
// first as in the bundled tree.
XAnimSet* BuildTree(int count) {
  return TestBuildPlayerTreeByHandles(s_names.data(), count, [](int size) { return std::calloc(1, size); },
                                      ZoneAnim(s_names[0].name), ZoneAnim);
}

void LoadScripts() {
  TestStartBundledPlayerTree(kBundledAnims);
  int count = 0;
  BG_CollectPlayerAnimNames("mp_testmap", s_names.data(), &count);
  XAnimSet* set = BuildTree(count);
  BG_SetPlayerAnimTree(set);
  BG_FinalizePlayerAnims("mp_testmap", s_names.data(), count);
  std::free(set);
}

void BM_LevelStartScripts(benchmark::State& state) {
  Ready();
  for (auto _ : state) LoadScripts();
  state.counters["items"] = BG_GetScriptData()->numItems;
  state.counters["animations"] = BG_GetScriptData()->numAnimations;
}

// The baseline: the five texts read and split into tokens, twice (one per pass).
void BM_TokenizeOnly(benchmark::State& state) {
  Ready();
  ScratchBuffer buffer{};
  Scratch_Begin(&buffer, ANIM_SCRIPT_FILE_SIZE);
  char* text = static_cast<char*>(Scratch_GetBuffer(&buffer));
  for (auto _ : state) {
    for (int pass = 0; pass < 2; pass++) {
      for (const char* file : kFiles) {
        const char* cursor = DB_ReadRawFile(file, text, ANIM_SCRIPT_FILE_SIZE);
        Com_BeginParseSession(file);
        for (const char* token = Com_ParseToken(&cursor); token[0]; token = Com_ParseToken(&cursor)) {
          benchmark::DoNotOptimize(token);
        }
        Com_EndParseSession();
      }
    }
  }
  Scratch_End(&buffer);
}

bool Holds(const ClientInfo* ci, const AnimScriptCondition& c) {
  const uint64_t value = c.value[0] | (static_cast<uint64_t>(c.value[1]) << 32);
  if (BG_AnimConditionKind(c.type) == ANIM_COND_KIND_BITS) return (value & ci->conditions[c.type]) != 0;
  return static_cast<uint32_t>(ci->conditions[c.type]) == c.value[0];
}

const AnimScriptItem* NaiveFirstValidItem(const ClientInfo* ci, const AnimScript* script) {
  const AnimScriptItem* found = nullptr;
  for (int i = 0; i < script->numItems; i++) {
    bool all = true;
    for (int c = 0; c < script->items[i]->numConditions; c++) all &= Holds(ci, script->items[i]->conditions[c]);
    if (all && !found) found = script->items[i];
  }
  return found;
}

// 18 players over the move types with the most items, each with its own weapon and strafing.
struct Players {
  ClientInfo ci[18]{};
  const AnimScript* script[18]{};
};

Players& MakePlayers() {
  static Players p;
  static bool made = false;
  if (made) return p;
  Ready();
  LoadScripts();
  const int moveTypes[] = {4, 6, 10, 12, 16, 5};  // the strafing move types
  for (int i = 0; i < 18; i++) {
    p.ci[i].conditions[0] = 1ull << (i % 24);
    p.ci[i].conditions[3] = 1ull << moveTypes[i % 6];
    p.ci[i].conditions[8] = static_cast<uint64_t>(i % 3);
    p.script[i] = &BG_GetScriptData()->scripts[0][moveTypes[i % 6]];
  }
  made = true;
  return p;
}

void BM_FirstValidItem(benchmark::State& state) {
  Players& p = MakePlayers();
  for (auto _ : state) {
    for (int i = 0; i < 18; i++) benchmark::DoNotOptimize(BG_FirstValidItem(&p.ci[i], p.script[i]));
  }
  state.SetItemsProcessed(state.iterations() * 18);
}

void BM_NaiveScan(benchmark::State& state) {
  Players& p = MakePlayers();
  for (int i = 0; i < 18; i++) {
    if (NaiveFirstValidItem(&p.ci[i], p.script[i]) != BG_FirstValidItem(&p.ci[i], p.script[i])) {
      state.SkipWithError("the scans disagree");
      return;
    }
  }
  for (auto _ : state) {
    for (int i = 0; i < 18; i++) benchmark::DoNotOptimize(NaiveFirstValidItem(&p.ci[i], p.script[i]));
  }
  state.SetItemsProcessed(state.iterations() * 18);
}

}  // namespace

BENCHMARK(BM_LevelStartScripts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstValidItem);
BENCHMARK(BM_NaiveScan);
BENCHMARK_MAIN();
