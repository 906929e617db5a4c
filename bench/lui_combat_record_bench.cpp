// The combat record of 60 weapons from a script (Engine.GetCombatRecordWeaponStatsData(0, list))
// against the same seven stat reads per weapon, by the same player-data reader, in a C loop.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "../tests/core/text/ddl_test_support.h"
#include "bench_lui.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/com_helpers.h"
#include "playerdata/live_storage_progress.h"
#include "playerdata/player_data_sections.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int kWeapons = 60;
// The UI's collector runs only when the game asks: it runs between passes, outside the timing.
constexpr int kRecords = 100;
constexpr const char* kStats[] = {"shots", "kills", "timeInUse", "hits", "deaths", "headShots", "hipfirekills"};
constexpr int kStatCount = 7;

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];

struct BenchData {
  DDLDefBuilder b{"mp/bench_combat_record.ddl", 1};
  DDLDef* def;
  std::vector<std::string> names;
  std::vector<uint8_t> bytes;
  DDLContext context;
  BenchData() {
    for (int w = 0; w < kWeapons; w++) names.push_back("weapon_" + std::to_string(w));
    const int record = b.AddStruct("weaponRecord");
    for (const char* stat : kStats) b.Add(record, {.name = stat, .type = DDL_INT_TYPE, .bits = 32});
    const int stats = b.AddStruct("weaponStatsRecord");
    for (const std::string& n : names) b.Add(stats, {.name = n.c_str(), .type = DDL_STRUCT_TYPE, .externalIndex = record});
    b.Add(0, {.name = "weaponStats", .type = DDL_STRUCT_TYPE, .externalIndex = stats});
    def = b.Build();
    bytes.assign(static_cast<size_t>(def->byteSize), 0);
    DDL_BufferInit(bytes.data(), def->byteSize, def, &context, nullptr, nullptr);
    for (int w = 0; w < kWeapons; w++) {
      for (int s = 0; s < kStatCount; s++) {
        DDLState state;
        DDL_StateInit(&state, def);
        DDL_MoveToName(&state, &state, "weaponStats");
        DDL_MoveToName(&state, &state, names[static_cast<size_t>(w)].c_str());
        DDL_MoveToName(&state, &state, kStats[s]);
        DDL_SetInt(&state, &context, 1 + (w * 7 + s) % 50);
      }
    }
  }
};

void BM_WeaponStatReadsInC(benchmark::State& state) {
  DDL_TestReset(false);
  BenchData data;
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, data.def, 0);
  uint32_t statHashes[kStatCount];
  for (int s = 0; s < kStatCount; s++) statHashes[s] = Com_HashString(kStats[s], 0);
  const uint32_t root = Com_HashString("weaponStats", 0);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int r = 0; r < kRecords; r++) {
      for (const std::string& name : data.names) {
        const uint32_t weapon = Com_HashString(name.c_str(), 0);
        for (int s = 0; s < kStatCount; s++) {
          const uint32_t path[3] = {root, weapon, statHashes[s]};
          sum += LiveStorage_GetIntByHashPath(path, 3, &data.context, PLAYERDATA_SECTION_RANKED);
        }
      }
      benchmark::DoNotOptimize(sum);
    }
  }
  state.counters["records"] = kRecords;
}

void BM_LuiCombatRecord(benchmark::State& state) {
  Sys_InitMainThread();
  Dvar_Init();
  DDL_TestReset(false);
  BenchData data;
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, data.def, 0);
  LiveStorage_SetPlayerDataForTest(0, &data.context);
  LUI_SetMainBlockForTest(s_block, sizeof(s_block));
  LUI_CreateRuntime(BenchCreateLuiState, LUI_CloseLuaState);
  lua_State* L = LUI_GetLuaState();
  std::string list = "Weapons = {";
  for (const std::string& n : data.names) list += "'" + n + "',";
  list += "}";
  luaL_dostring(L, list.c_str());
  const char* script =
      "local get, list, n = Engine.GetCombatRecordWeaponStatsData, Weapons, ...; local s = 0; "
      "for i = 1, n do s = s + get(0, list).TotalShots end; return s";
  for (auto _ : state) {
    luaL_loadstring(L, script);
    lua_pushnumber(L, kRecords);
    if (LUI_PCall(L, 1, 1) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    if (lua_tonumber(L, -1) <= 0) state.SkipWithError("no shots");
    lua_pop(L, 1);
    state.PauseTiming();
    lua_gc(L, LUA_GCCOLLECT, 0);
    state.ResumeTiming();
  }
  state.counters["records"] = kRecords;
  LiveStorage_SetPlayerDataForTest(0, nullptr);
  LUI_DestroyState();
  LUI_ClearMemoryFlags();
  Dvar_Shutdown();
}

}  // namespace

BENCHMARK(BM_WeaponStatReadsInC)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuiCombatRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
