// GetEntArray by targetname over 2048 entities, called from an assembled script loop 1000
// times; beside it, stock Lua 5.1 scanning 2048 tables for the same name into a new table.
// 128 of the 2048 carry the name asked for. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "bench_script_vm.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_spawn.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_stringlist.h"

namespace {

constexpr int kScans = 1000;
constexpr int kEntities = 2048;
constexpr int kNamed = 128;  // every 16th entity is a "door"
constexpr uint32_t kPrintId = 1;
constexpr uint32_t kGetEntArrayId = 5;  // an id no other builtin of this program uses

const char* const kProgram = R"(
file bench/scan
function scan
  CreateLocal i
  CreateLocal n
  CheckParamsEnd
  PushZero
  SetLocal i
  PushZero
  SetLocal n
again:
  PushLocal i
  PushInt 1000
  Less
  JumpIfFalse done
  PushString "targetname"
  PushString "door"
  CallBuiltin2 getentarray
  Size
  SetLocal n
  EvalLocalRef i
  IncField
  LoopBack again
done:
  PushLocal n
  CallBuiltin1 print
  Pop
  End
)";

int32_t s_printed;

void Print() { s_printed = Scr_GetInt(0); }

const char* EntityName(int i) {
  static char names[kEntities][16];
  if (i % 16 == 0) return "door";
  std::snprintf(names[i], sizeof(names[i]), "crate_%d", i);
  return names[i];
}

// The game's class arrays and the named entities, before the script loads.
void SetUpEntities() {
  G_InitCanonicalStrings();
  GScr_CreateClassArrays();
  GameEntity* ents = G_GetEntities();
  for (int i = 0; i < kEntities; i++) {
    ents[i].inUse = 1;
    ents[i].s.number = static_cast<uint16_t>(i);
    ents[i].targetname = SL_GetString(EntityName(i), 0);
  }
}

struct ScanBench {
  BenchScriptVm vm;
  uint32_t scan = 0;

  static ScanBench& Get() {
    static ScanBench b;
    return b;
  }

  ScanBench()
      : vm(kProgram, "bench_scan", {{"print", kPrintId, Print}, {"getentarray", kGetEntArrayId, GScr_GetEntArray}},
           SetUpEntities) {
    scan = vm.Handle("scan");
    BenchScriptVm::Start();
  }
};

void BM_ScriptGetEntArray(benchmark::State& state) {
  ScanBench& b = ScanBench::Get();
  for (auto _ : state) {
    s_printed = 0;
    Scr_ExecThread(b.scan, 0);
    Scr_ClearOutParams();
    if (s_printed != kNamed) state.SkipWithError("wrong count");
  }
}

BENCHMARK(BM_ScriptGetEntArray)->Unit(benchmark::kMillisecond);

#if Q7_BENCH_LUA

const char* const kLuaProgram = R"(
function getentarray(value, key)
  local out = {}
  local n = 0
  for i = 1, #ents do
    local e = ents[i]
    if e.inuse and e[key] == value then
      n = n + 1
      out[n] = e
    end
  end
  return out
end
function scan()
  local n = 0
  for i = 1, 1000 do
    n = #getentarray("door", "targetname")
  end
  return n
end
)";

void BM_LuaTableScan(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_createtable(L, kEntities, 0);
  for (int i = 0; i < kEntities; i++) {
    lua_createtable(L, 0, 3);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "inuse");
    lua_pushinteger(L, i);
    lua_setfield(L, -2, "number");
    lua_pushstring(L, EntityName(i));
    lua_setfield(L, -2, "targetname");
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "ents");
  if (luaL_dostring(L, kLuaProgram)) abort();
  for (auto _ : state) {
    lua_getglobal(L, "scan");
    lua_call(L, 0, 1);
    if (lua_tonumber(L, -1) != kNamed) state.SkipWithError("wrong count");
    lua_pop(L, 1);
  }
  lua_close(L);
}

BENCHMARK(BM_LuaTableScan)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
