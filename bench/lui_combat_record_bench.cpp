// The combat record of 60 weapons from a script (Engine.GetCombatRecordWeaponStatsData(0, list))
// against a bare C function making the same seven stat reads per weapon, by the same player-data
// reader, and building the same result for the same script; the reads alone in a C loop for
// scale.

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
// The order is a contract: BareCombatRecord reads these by position, v[0] as shots through v[6] as
// hipfirekills. kStatCount has to match the number of names.
constexpr const char* kStats[] = {"shots", "kills", "timeInUse", "hits", "deaths", "headShots", "hipfirekills"};
constexpr int kStatCount = 7;

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];

// The player data that the three benchmarks read: a definition with one struct of seven 32-bit
// integers per weapon, and a filled buffer. The context is set up over bytes and def, so the whole
// object has to stay alive while the context is in use.
struct BenchData {
  DDLDefBuilder b{"mp/bench_combat_record.ddl", 1};
  DDLDef* def;
  std::vector<std::string> names;
  std::vector<uint8_t> bytes;
  DDLContext context;
  BenchData() {
    // All names are in place before their c_str() pointers are taken below, since a growing vector
    // would move the strings and invalidate those pointers.
    for (int w = 0; w < kWeapons; w++) names.push_back("weapon_" + std::to_string(w));
    // Built from the inside out: a struct's index is needed as externalIndex by the member that
    // uses it, so the weapon record comes first, then the list of weapons, then the root member.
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
        // The state starts again at the root for each stat and walks down by name: weaponStats,
        // the weapon, the stat.
        DDLState state;
        DDL_StateInit(&state, def);
        DDL_MoveToName(&state, &state, "weaponStats");
        DDL_MoveToName(&state, &state, names[static_cast<size_t>(w)].c_str());
        DDL_MoveToName(&state, &state, kStats[s]);
        // Values run from 1 to 50, so no stat is zero and the ratios have real divisors. For
        // weapon_8, shots is 1 + 56 % 50 = 7 and kills is 8.
        DDL_SetInt(&state, &context, 1 + (w * 7 + s) % 50);
      }
    }
  }
};

// Same order as values[] in BareCombatRecord; index 2, the accuracy, is the one marked as a
// percentage.
constexpr const char* kBestFields[] = {"MostLethal",   "MostUsed",         "MostAccurate", "MostHeadshots",
                                       "MostADSKills", "MostHipfireKills", "MostTimeInUse"};
constexpr const char* kTotalFields[] = {"TotalKills", "TotalHeadShots", "TotalAccuracy",
                                        "TotalKD",    "TotalShots",     "TimeInUse"};

// The name is borrowed from the Lua string in the caller's list, which stays on the stack as
// argument 2 until the function returns.
struct Best {
  bool found;
  float value;
  const char* name;
};

// The list's weapons read and weighed as the row does: the best of each category and the totals.
int BareCombatRecord(lua_State* L) {
  DDLContext context;
  // With no data for the controller the function returns no values, so the calling script would
  // fail when it indexes the result for TotalShots.
  if (!LiveStorage_GetPlayerDataRoot(&context, static_cast<int>(lua_tonumber(L, 1)), PLAYERDATA_SECTION_RANKED)) {
    return 0;
  }
  static const uint32_t root = Com_HashString("weaponStats", 0);
  static uint32_t statHashes[kStatCount];
  // The stat names are hashed on the first call only, with a zero first hash meaning not yet
  // filled. Weapon names come from the script and are hashed on each call.
  if (!statHashes[0]) {
    for (int s = 0; s < kStatCount; s++) statHashes[s] = Com_HashString(kStats[s], 0);
  }
  Best best[7] = {};
  float kills = 0, deaths = 0, headShots = 0, shots = 0, hits = 0, time = 0;
  for (int i = 1;; i++) {
    lua_rawgeti(L, 2, i);
    const char* name = lua_tostring(L, -1);
    // The list ends at its first nil. The break leaves that nil on the stack, and the pop after
    // the loop removes it.
    if (!name) break;
    const uint32_t weapon = Com_HashString(name, 0);
    float v[kStatCount];
    for (int s = 0; s < kStatCount; s++) {
      const uint32_t path[3] = {root, weapon, statHashes[s]};
      v[s] = static_cast<float>(LiveStorage_GetIntByHashPath(path, 3, &context, PLAYERDATA_SECTION_RANKED));
    }
    // shots, kills, timeInUse, hits, deaths, headShots, hipfirekills
    const float values[7] = {v[1], v[0], v[0] > 0 ? v[3] / v[0] : 0, v[5], v[1] - v[6], v[6], v[2]};
    for (int c = 0; c < 7; c++) {
      // Only positive values compete, and the strict comparison keeps the earlier weapon on a tie.
      if (values[c] > 0 && (!best[c].found || values[c] > best[c].value)) best[c] = {true, values[c], name};
    }
    kills += v[1];
    deaths += v[4];
    headShots += v[5];
    shots += v[0];
    hits += v[3];
    time += v[2];
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  // Sized for the seven best entries and six totals, so the table need not grow while it is
  // filled.
  lua_createtable(L, 0, 13);
  for (int c = 0; c < 7; c++) {
    // A category in which no weapon had a positive value gets no field at all.
    if (!best[c].found) continue;
    lua_createtable(L, 0, 4);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "gotWeapon");
    lua_pushstring(L, best[c].name);
    lua_setfield(L, -2, "name");
    lua_pushnumber(L, best[c].value);
    lua_setfield(L, -2, "val");
    lua_pushboolean(L, c == 2);
    lua_setfield(L, -2, "showValAsPercent");
    lua_setfield(L, -2, kBestFields[c]);
  }
  // Same order as kTotalFields. Zero shots gives an accuracy of 0, and zero deaths gives the kill
  // count itself as the ratio.
  const float totals[6] = {kills, headShots, shots > 0 ? hits / shots : 0, deaths > 0 ? kills / deaths : kills, shots,
                           time};
  for (int t = 0; t < 6; t++) {
    lua_pushnumber(L, totals[t]);
    lua_setfield(L, -2, kTotalFields[t]);
  }
  return 1;
}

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
        // Hashed inside the loop, as the bare function does for each name it is given; only the
        // root and stat hashes are prepared ahead.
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

// The text in get is spliced into the script as the function to call, so the two script benchmarks
// differ in that expression alone.
void ScriptRecords(benchmark::State& state, const char* get) {
  Sys_InitMainThread();
  Dvar_Init();
  DDL_TestReset(false);
  BenchData data;
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, data.def, 0);
  LiveStorage_SetPlayerDataForTest(0, &data.context);
  lua_State* L = BenchStartLuiRuntime(s_block, sizeof(s_block), {{nullptr, "BareCombatRecord", BareCombatRecord}});
  std::string list = "Weapons = {";
  for (const std::string& n : data.names) list += "'" + n + "',";
  list += "}";
  luaL_dostring(L, list.c_str());
  const std::string script = std::string("local get, list, n = ") + get +
                             ", Weapons, ...; local s = 0; for i = 1, n do s = s + get(0, list).TotalShots end; return s";
  int expected = 0;
  // Shots is stat 0, so this repeats the fill formula of BenchData with s = 0. The 60 weapons add
  // up to 1500, and 100 records to 150000, which the script's sum must equal.
  for (int w = 0; w < kWeapons; w++) expected += 1 + (w * 7) % 50;
  for (auto _ : state) {
    if (!BenchRunLuiScript(state, L, script.c_str(), {kRecords}, expected * kRecords)) break;
    state.PauseTiming();
    lua_gc(L, LUA_GCCOLLECT, 0);
    state.ResumeTiming();
  }
  state.counters["records"] = kRecords;
  // The registered context lives in the local data object, so it is withdrawn before that object
  // is destroyed.
  LiveStorage_SetPlayerDataForTest(0, nullptr);
  BenchStopLuiRuntime();
  Dvar_Shutdown();
}

void BM_LuaBareCombatRecord(benchmark::State& state) { ScriptRecords(state, "BareCombatRecord"); }
void BM_LuiCombatRecord(benchmark::State& state) { ScriptRecords(state, "Engine.GetCombatRecordWeaponStatsData"); }

}  // namespace

BENCHMARK(BM_WeaponStatReadsInC)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaBareCombatRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuiCombatRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
