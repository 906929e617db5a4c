#pragma once
// The UI benchmarks' script state: the runtime's own, with a core module that makes the roots'
// table, and one root of 1920 x 1080 under the identity projection.
//
// A library row is measured against a bare Lua C function doing the row's work: pushed with
// lua_pushcfunction (no trampoline, no argument checks, no row helpers) and called by the same
// script in the same way, so that both sides pay Lua's own call path.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "ui/lui/lui.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_transform.h"
#include "ui/lui/lui_vm.h"

inline lua_State* BenchCreateLuiState() {
  lua_State* L = LUI_CreateLuaState();
  luaL_dostring(L, "package.preload['LUI.LUI'] = function() LUI = { UIElement = {}, roots = {} } end");
  return L;
}

// The root named by the light userdata argument covers the whole 1920 x 1080 picture.
inline int BenchSetLuiRootFn(lua_State* L) {
  float projection[16];
  LUI_MatrixIdentity(projection);
  LUI_SetRootRect(static_cast<const char*>(lua_touserdata(L, 1)), 0, 0, 1920, 1080, projection, 1.0f, L);
  return 0;
}

// A bare C function and the global a script finds it under ("Table.Name" puts it in a table).
struct BenchBareFunction {
  const char* table;  // null: a global of its own
  const char* name;
  lua_CFunction fn;
};

constexpr int BENCH_BARE_FUNCTION_MAX = 8;
inline BenchBareFunction g_benchBareFunctions[BENCH_BARE_FUNCTION_MAX];
inline int g_benchBareFunctionCount;

inline lua_State* BenchCreateLuiStateWithBareFunctions() {
  lua_State* L = BenchCreateLuiState();
  for (int i = 0; i < g_benchBareFunctionCount; i++) {
    const BenchBareFunction& f = g_benchBareFunctions[i];
    if (f.table) {
      lua_getglobal(L, f.table);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, f.table);
      }
      lua_pushcfunction(L, f.fn);
      lua_setfield(L, -2, f.name);
      lua_pop(L, 1);
    } else {
      lua_pushcfunction(L, f.fn);
      lua_setglobal(L, f.name);
    }
  }
  return L;
}

// The runtime started over the benchmark's block, with the bare functions; its state.
inline lua_State* BenchStartLuiRuntime(uint8_t* block, size_t size, std::initializer_list<BenchBareFunction> bare = {}) {
  g_benchBareFunctionCount = 0;
  for (const BenchBareFunction& f : bare) {
    if (g_benchBareFunctionCount < BENCH_BARE_FUNCTION_MAX) g_benchBareFunctions[g_benchBareFunctionCount++] = f;
  }
  LUI_SetMainBlockForTest(block, size);
  LUI_CreateRuntime(BenchCreateLuiStateWithBareFunctions, LUI_CloseLuaState);
  return LUI_GetLuaState();
}

inline void BenchStopLuiRuntime() {
  LUI_DestroyState();
  LUI_ClearMemoryFlags();
}

// Runs the script with its numeric arguments and checks its one result (a number): false, with
// the benchmark skipped, when it fails or answers another.
inline bool BenchRunLuiScript(benchmark::State& state, lua_State* L, const char* script,
                              std::initializer_list<double> args, double expected) {
  luaL_loadstring(L, script);
  for (double a : args) lua_pushnumber(L, static_cast<lua_Number>(a));
  if (LUI_PCall(L, static_cast<int>(args.size()), 1) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_pop(L, 1);
    return false;
  }
  const bool right = lua_tonumber(L, -1) == static_cast<lua_Number>(expected);
  lua_pop(L, 1);
  if (!right) state.SkipWithError("the script's result is wrong");
  return right;
}
