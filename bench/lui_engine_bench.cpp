// One Engine library row against an empty C function behind the same trampoline: a million calls
// of Engine.GetDvarInt from a script loop, and a million of a row that does nothing.

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr char kCalls[] = "local f, n = ...; for i = 1, 1000000 do f(n) end";

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];

lua_State* CreateBenchState() {
  lua_State* L = LUI_CreateLuaState();
  luaL_dostring(L, "package.preload['LUI.LUI'] = function() LUI = { UIElement = {}, roots = {} } end");
  return L;
}

int EmptyRow(lua_State*) { return 0; }

// A million calls of the function pushed by push, each with the variable's name.
void Calls(benchmark::State& state, void (*push)(lua_State*)) {
  Sys_InitMainThread();
  Dvar_Init();
  Dvar_RegisterInt(Dvar_HashName("bench_int"), "bench_int", 7, 0, 100, 0);
  LUI_SetMainBlockForTest(s_block, sizeof(s_block));
  LUI_CreateRuntime(CreateBenchState, LUI_CloseLuaState);
  lua_State* L = LUI_GetLuaState();
  for (auto _ : state) {
    luaL_loadstring(L, kCalls);
    push(L);
    lua_pushstring(L, "bench_int");
    if (LUI_PCall(L, 2, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  state.counters["calls"] = 1000000;
  LUI_DestroyState();
  LUI_ClearMemoryFlags();
  Dvar_Shutdown();
}

void PushGetDvarInt(lua_State* L) {
  lua_getglobal(L, "Engine");
  lua_getfield(L, -1, "GetDvarInt");
  lua_remove(L, -2);
}

void PushEmpty(lua_State* L) { LUI_PushCFunction(L, EmptyRow); }

void BM_LuiEngineGetDvarInt(benchmark::State& state) { Calls(state, PushGetDvarInt); }
void BM_LuiEmptyRow(benchmark::State& state) { Calls(state, PushEmpty); }

}  // namespace

BENCHMARK(BM_LuiEmptyRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuiEngineGetDvarInt)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
