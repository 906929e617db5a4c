// One Engine library row against a bare C function doing its work: a million calls of
// Engine.GetDvarInt from a script loop, and a million of a bare function that finds the variable
// by its name and pushes its value; a million of an empty row behind the rows' trampoline show
// the call's own share.

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "bench_lui.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int kCalls = 1000000;
constexpr char kScript[] = "local f, n, calls = ...; local s = 0; for i = 1, calls do s = s + (f(n) or 0) end; return s";

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];

int EmptyRow(lua_State*) { return 0; }

int BareGetDvarInt(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(Dvar_GetInt(Dvar_FindByName(lua_tostring(L, 1)))));
  return 1;
}

// A million calls of the function pushed by push, each with the variable's name.
void Calls(benchmark::State& state, void (*push)(lua_State*), double perCall) {
  Sys_InitMainThread();
  Dvar_Init();
  Dvar_RegisterInt(Dvar_HashName("bench_int"), "bench_int", 7, 0, 100, 0);
  lua_State* L = BenchStartLuiRuntime(s_block, sizeof(s_block), {{nullptr, "BareGetDvarInt", BareGetDvarInt}});
  for (auto _ : state) {
    luaL_loadstring(L, kScript);
    push(L);
    lua_pushstring(L, "bench_int");
    lua_pushnumber(L, kCalls);
    if (LUI_PCall(L, 3, 1) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    if (lua_tonumber(L, -1) != static_cast<lua_Number>(perCall * kCalls)) state.SkipWithError("wrong value");
    lua_pop(L, 1);
  }
  state.counters["calls"] = kCalls;
  BenchStopLuiRuntime();
  Dvar_Shutdown();
}

void PushGetDvarInt(lua_State* L) {
  lua_getglobal(L, "Engine");
  lua_getfield(L, -1, "GetDvarInt");
  lua_remove(L, -2);
}

void PushBare(lua_State* L) { lua_getglobal(L, "BareGetDvarInt"); }
void PushEmpty(lua_State* L) { LUI_PushCFunction(L, EmptyRow); }

void BM_LuiEmptyRow(benchmark::State& state) { Calls(state, PushEmpty, 0); }
void BM_LuaBareGetDvarInt(benchmark::State& state) { Calls(state, PushBare, 7); }
void BM_LuiEngineGetDvarInt(benchmark::State& state) { Calls(state, PushGetDvarInt, 7); }

}  // namespace

BENCHMARK(BM_LuiEmptyRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaBareGetDvarInt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuiEngineGetDvarInt)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
