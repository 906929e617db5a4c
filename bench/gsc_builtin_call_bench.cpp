// A builtin called 10^6 times from an assembled script loop: it reads an integer, a float and a
// vector by the calling convention and pushes a vector. Beside it, stock Lua 5.1 calling a C
// function alike (the vector a table of three numbers, a new table pushed); and the loop
// with no call, to show what the calls cost. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_thread.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_compile.h"
#include "script/scr_exec.h"
#include "script/scr_memory.h"
#include "script/scr_parser.h"
#include "script/scr_thread.h"
#include "script/scr_vm.h"
#include "scriptasm_lib.h"

#if Q7_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

constexpr int kCalls = 1000000;
constexpr uint32_t kWorkId = 5;  // an id no game table uses
constexpr uint32_t kPrintId = 1;

const char* const kProgram = R"(
file bench/calls
function calls
  CreateLocal i
  CheckParamsEnd
  PushZero
  SetLocal i
again:
  PushLocal i
  PushInt 1000000
  Less
  JumpIfFalse done
  PushVector 1 2 3
  PushFloat 0.5
  PushLocal i
  CallBuiltin3 work
  Pop
  EvalLocalRef i
  IncField
  LoopBack again
done:
  PushLocal i
  CallBuiltin1 print
  Pop
  End

function bare
  CreateLocal i
  CheckParamsEnd
  PushZero
  SetLocal i
again:
  PushLocal i
  PushInt 1000000
  Less
  JumpIfFalse done
  EvalLocalRef i
  IncField
  LoopBack again
done:
  PushLocal i
  CallBuiltin1 print
  Pop
  End
)";

int32_t s_printed;
float s_sink;

void Print() { s_printed = Scr_GetInt(0); }

// The builtin under test: v * f + i on each component.
void Work() {
  const int32_t i = Scr_GetInt(0);
  const float f = Scr_GetFloat(1);
  float v[3];
  Scr_GetVector(2, v);
  for (float& c : v) c = c * f + static_cast<float>(i);
  s_sink = v[2];
  Scr_AddVector(v);
}

struct CallBench {
  std::vector<ScriptAsmFile> files;
  std::vector<std::vector<uint8_t>> packed;
  std::vector<ScriptFileAsset> records;
  uint32_t calls = 0;
  uint32_t bare = 0;

  static CallBench& Get() {
    static CallBench b;
    return b;
  }

  CallBench() {
    Sys_InitMainThread();
    VMem_Init();
    Hunk_Init();
    Scratch_Init();
    DB_InitThread();
    std::vector<ScriptAsmBuiltin> builtins = {{"print", kPrintId, false}, {"work", kWorkId, false}};
    std::string error;
    if (!ScriptAsm_Assemble(kProgram, builtins, &files, &error)) {
      fprintf(stderr, "bench script: %s\n", error.c_str());
      abort();
    }
    alignas(16) static ScriptFileAsset defaults;
    defaults = {g_defaultAssetNames[ASSET_TYPE_SCRIPTFILE], 0, 0, 0, nullptr, nullptr};
    AddToZone(2, "code_pre_gfx_mp", 0x1, &defaults);
    VMem_BeginScope("bench_calls", 0);
    packed.resize(files.size());
    records.resize(files.size());
    for (size_t i = 0; i < files.size(); i++) {
      if (!ScriptAsm_Compress(files[i].header, &packed[i])) abort();
      const size_t len = files[i].bytecode.size();
      auto* code = static_cast<uint8_t*>(VMem_AllocByKind(len ? len : 1, 16, false, 5));
      memcpy(code, files[i].bytecode.data(), len);
      records[i] = {files[i].name.c_str(), static_cast<int32_t>(packed[i].size()),
                    static_cast<int32_t>(files[i].header.size()), static_cast<int32_t>(len), packed[i].data(), code};
      AddToZone(1, "bench_zone", 0, &records[i]);
    }
    Scr_InitMemory();
    Scr_SetClassesActive(true);
    Scr_SetLoopCheckClock([]() -> uint32_t { return 0; });
    Scr_BeginLoadScripts();
    Scr_RegisterBuiltin(Print, 0, kPrintId);
    Scr_RegisterBuiltin(Work, 0, kWorkId);
    Scr_LoadScript("bench/calls");
    calls = Scr_GetFunctionHandle("bench/calls", Scr_GetCanonicalId("calls"));
    bare = Scr_GetFunctionHandle("bench/calls", Scr_GetCanonicalId("bare"));
    Scr_EndLoadScripts();
    Scr_StartVm();
  }

  static void AddToZone(uint16_t index, const char* name, uint32_t flags, ScriptFileAsset* asset) {
    ZoneRecord* zone = DB_GetZoneRecord(index);
    if (!zone->name[0]) {
      *zone = ZoneRecord{};
      strcpy(zone->name, name);
      zone->flags = flags;
      g_dbLoad.loadedList[g_dbLoad.loadedCount++] = index;
    }
    g_dbLoad.currentZone = index;
    XAssetHeader header = asset;
    DB_AddXAsset(ASSET_TYPE_SCRIPTFILE, &header);
    g_dbLoad.currentZone = 0;
  }
};

void BM_ScriptBuiltinCalls(benchmark::State& state, bool withCalls) {
  CallBench& b = CallBench::Get();
  for (auto _ : state) {
    s_printed = 0;
    Scr_ExecThread(withCalls ? b.calls : b.bare, 0);
    Scr_ClearOutParams();
    if (s_printed != kCalls) state.SkipWithError("the loop did not finish");
  }
}

BENCHMARK_CAPTURE(BM_ScriptBuiltinCalls, Calls, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptBuiltinCalls, LoopOnly, false)->Unit(benchmark::kMillisecond);

#if Q7_BENCH_LUA

double s_luaSink;

int LuaWork(lua_State* L) {
  const lua_Integer i = luaL_checkinteger(L, 1);
  const lua_Number f = luaL_checknumber(L, 2);
  luaL_checktype(L, 3, LUA_TTABLE);
  float v[3];
  for (int k = 0; k < 3; k++) {
    lua_rawgeti(L, 3, k + 1);
    v[k] = static_cast<float>(luaL_checknumber(L, -1));
    lua_pop(L, 1);
  }
  lua_createtable(L, 3, 0);
  for (int k = 0; k < 3; k++) {
    v[k] = v[k] * static_cast<float>(f) + static_cast<float>(i);
    lua_pushnumber(L, v[k]);
    lua_rawseti(L, -2, k + 1);
  }
  s_luaSink = v[2];
  return 1;
}

const char* const kLuaProgram = R"(
function calls()
  local i = 0
  local v = {1, 2, 3}
  while i < 1000000 do
    work(i, 0.5, v)
    i = i + 1
  end
  return i
end
function bare()
  local i = 0
  while i < 1000000 do
    i = i + 1
  end
  return i
end
)";

void BM_LuaCFunctionCalls(benchmark::State& state, const char* function) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "work", LuaWork);
  if (luaL_dostring(L, kLuaProgram)) abort();
  for (auto _ : state) {
    lua_getglobal(L, function);
    lua_call(L, 0, 1);
    if (lua_tonumber(L, -1) != kCalls) state.SkipWithError("wrong result");
    lua_pop(L, 1);
  }
  lua_close(L);
}

BENCHMARK_CAPTURE(BM_LuaCFunctionCalls, Calls, "calls")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LuaCFunctionCalls, LoopOnly, "bare")->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
