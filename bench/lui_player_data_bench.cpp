// Player data read by a four-step path from a script (Engine.GetPlayerData(0, 0, "weapons", 2,
// "stats", "kills")) against a bare C function making the same DDL walk and read from the same
// script's arguments, and the walk and read in C for scale, a million reads each.

#include <benchmark/benchmark.h>

#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "../tests/core/text/ddl_test_support.h"
#include "bench_lui.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "playerdata/player_data_sections.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int kReads = 1000000;
// The path takes weapon 2 of the array, then its stats, then kills. BenchData stores 3 there, so
// the script returns 3 * n.
constexpr char kScriptReads[] =
    "local get, n = Engine.GetPlayerData, ...; local s = 0; "
    "for i = 1, n do s = s + get(0, 0, 'weapons', 2, 'stats', 'kills') end; return s";
constexpr char kBareReads[] =
    "local get, n = BareGetPlayerData, ...; local s = 0; "
    "for i = 1, n do s = s + get(0, 0, 'weapons', 2, 'stats', 'kills') end; return s";

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];

// A small player data definition with a buffer laid out by it. The context is set up over bytes
// and def, so the object has to stay alive, and not be copied, while a benchmark reads through it.
struct BenchData {
  DDLDefBuilder b{"mp/bench_playerdata.ddl", 1};
  DDLDef* def;
  std::vector<uint8_t> bytes;
  DDLContext context;
  BenchData() {
    // Structs are added before the members that refer to them, since externalIndex needs the index
    // AddStruct returned: stats first, then weapon, then the root's members, which go to struct 0.
    const int stats = b.AddStruct("stats");
    b.Add(stats, {.name = "shots", .type = DDL_INT_TYPE, .bits = 32});
    b.Add(stats, {.name = "kills", .type = DDL_INT_TYPE, .bits = 32});
    const int weapon = b.AddStruct("weapon");
    b.Add(weapon, {.name = "name", .type = DDL_STRING_TYPE, .bits = 8 * 16});
    b.Add(weapon, {.name = "stats", .type = DDL_STRUCT_TYPE, .externalIndex = stats});
    b.Add(0, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
    b.Add(0, {.name = "weapons", .type = DDL_STRUCT_TYPE, .arraySize = 8, .externalIndex = weapon});
    def = b.Build();
    // The buffer starts as zeros and one integer is then set to 3, so a walk that ends at another
    // weapon or at shots reads 0 and fails the sum check.
    bytes.assign(static_cast<size_t>(def->byteSize), 0);
    DDL_BufferInit(bytes.data(), def->byteSize, def, &context, nullptr, nullptr);
    DDLState state;
    DDL_StateInit(&state, def);
    // Each move passes the state as both source and target, so it walks in place. The index has to
    // come between "weapons" and "stats", because stats is a member of one element and not of the
    // array.
    DDL_MoveToName(&state, &state, "weapons");
    DDL_MoveToIndex(&state, &state, 2);
    DDL_MoveToName(&state, &state, "stats");
    DDL_MoveToName(&state, &state, "kills");
    DDL_SetInt(&state, &context, 3);
  }
};

// Starts at the section's root, as BareGetPlayerData does, so both do the same walk. The names and
// the index are fixed here, which leaves out the cost of fetching them from Lua.
int32_t ReadInC(const BenchData& data) {
  DDLState state;
  LiveStorage_GetSectionRootState(data.def, &state, PLAYERDATA_SECTION_RANKED);
  DDL_StateMoveToName(&state, &state, "weapons");
  DDL_StateMoveToIndex(&state, &state, 2);
  DDL_StateMoveToName(&state, &state, "stats");
  DDL_StateMoveToName(&state, &state, "kills");
  return DDL_GetInt(&state, &data.context);
}

// The controller's data of the section, walked by the path arguments (an index into an array,
// else a member's name) to the integer there.
int BareGetPlayerData(lua_State* L) {
  const int section = static_cast<int>(lua_tonumber(L, 2));
  DDLContext context;
  // Returning no values gives the script nil, and adding nil to s raises an error, so missing data
  // stops the run and does not count as 0.
  if (!LiveStorage_GetPlayerDataRoot(&context, static_cast<int>(lua_tonumber(L, 1)), section)) return 0;
  DDLState state;
  LiveStorage_GetSectionRootState(context.def, &state, section);
  for (int i = 3; i <= lua_gettop(L); i++) {
    // The state decides how an argument is read, not the argument's Lua type. For the benchmark's
    // path, argument 3 is the name "weapons", argument 4 is the index 2 because the state is then
    // at an array, and arguments 5 and 6 are names again.
    if (DDL_StateIsUnindexedArray(&state)) {
      DDL_StateMoveToIndex(&state, &state, static_cast<int>(lua_tonumber(L, i)));
    } else {
      DDL_StateMoveToName(&state, &state, lua_tostring(L, i));
    }
  }
  lua_pushnumber(L, static_cast<lua_Number>(DDL_GetInt(&state, &context)));
  return 1;
}

void BM_DDLPathReadInC(benchmark::State& state) {
  DDL_TestReset(false);
  BenchData data;
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, data.def, 0);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < kReads; i++) {
      sum += ReadInC(data);
      benchmark::DoNotOptimize(sum);
    }
    // Expects 3 * 1,000,000 = 3,000,000, which fits an int.
    if (sum != 3 * kReads) state.SkipWithError("wrong value");
  }
  state.counters["reads"] = kReads;
}

void ScriptReads(benchmark::State& state, const char* script) {
  Sys_InitMainThread();
  Dvar_Init();
  DDL_TestReset(false);
  BenchData data;
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, data.def, 0);
  // The script functions find their data through the controller number, so controller 0 is given
  // this context. ReadInC is handed the data directly and does not need this.
  LiveStorage_SetPlayerDataForTest(0, &data.context);
  lua_State* L = BenchStartLuiRuntime(s_block, sizeof(s_block), {{nullptr, "BareGetPlayerData", BareGetPlayerData}});
  for (auto _ : state) {
    if (!BenchRunLuiScript(state, L, script, {kReads}, 3.0 * kReads)) break;
  }
  state.counters["reads"] = kReads;
  // data is a local, so its context is taken back before the function ends and destroys it.
  LiveStorage_SetPlayerDataForTest(0, nullptr);
  BenchStopLuiRuntime();
  Dvar_Shutdown();
}

void BM_LuaBareGetPlayerData(benchmark::State& state) { ScriptReads(state, kBareReads); }
void BM_LuiGetPlayerData(benchmark::State& state) { ScriptReads(state, kScriptReads); }

}  // namespace

BENCHMARK(BM_DDLPathReadInC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaBareGetPlayerData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuiGetPlayerData)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
