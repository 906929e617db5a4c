// Engine.Localize with two parameters (a number and a key) from a script loop, against the same
// translations and substitutions called from C (the parameters, then the key names for the local
// client the row finds outside a frame, 0): a hundred thousand texts each. A row that only pushes
// the same result shows the script side's own share.

#include <benchmark/benchmark.h>

#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_thread.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_bindings.h"

namespace {

constexpr int kTexts = 100000;
constexpr char kCalls[] = "local f = Engine.Localize; for i = 1, 100000 do f('MENU_SCORE', 5, 'MENU_KILLS') end";

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];

const char* Lookup(const char* key) {
  if (strcmp(key, "MENU_SCORE") == 0) return "Score: &&1 of &&2";
  if (strcmp(key, "MENU_KILLS") == 0) return "Kills";
  return nullptr;
}

lua_State* CreateBenchState() {
  lua_State* L = LUI_CreateLuaState();
  luaL_dostring(L, "package.preload['LUI.LUI'] = function() LUI = { UIElement = {}, roots = {} } end");
  return L;
}

void Begin() {
  Sys_InitMainThread();
  Dvar_Init();
  Loc_ResetForTest();
  Loc_RegisterDvars();
  Loc_SetTranslationSourceForTest(Lookup);
}

void End() {
  Loc_SetTranslationSourceForTest(nullptr);
  Dvar_Shutdown();
}

void BM_LocTranslateAndSubstitute(benchmark::State& state) {
  Begin();
  char text[LOC_TEXT_SIZE];
  char named[LOC_TEXT_SIZE];
  for (auto _ : state) {
    for (int i = 0; i < kTexts; i++) {
      const char* translation = Loc_Translate("MENU_SCORE");
      const char* key = Loc_Translate("MENU_KILLS");
      LocParams params = {2, {"5", key ? key : "MENU_KILLS"}};
      Loc_SubstituteParams(translation, &params, text, sizeof(text));
      if (UI_HasKeyBindingGroup(text)) UI_ReplaceKeyBindings(0, text, named, sizeof(named));
      benchmark::DoNotOptimize(text);
      benchmark::DoNotOptimize(named);
    }
  }
  state.counters["texts"] = kTexts;
  End();
}

// The row's result without its work: what the script loop, the call and the result's string cost.
int PushResultRow(lua_State* L) {
  static const char kResult[] = "\x1FScore: 5 of Kills\x1E";
  lua_pushlstring(L, kResult, sizeof(kResult) - 1);
  return 1;
}

// The calls of kCalls, with Engine.Localize replaced by row when there is one.
void ScriptCalls(benchmark::State& state, lua_CFunction row) {
  Begin();
  LUI_SetMainBlockForTest(s_block, sizeof(s_block));
  LUI_CreateRuntime(CreateBenchState, LUI_CloseLuaState);
  lua_State* L = LUI_GetLuaState();
  if (row) {
    lua_getglobal(L, "Engine");
    LUI_PushCFunction(L, row);
    lua_setfield(L, -2, "Localize");
    lua_pop(L, 1);
  }
  for (auto _ : state) {
    luaL_loadstring(L, kCalls);
    if (LUI_PCall(L, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  state.counters["texts"] = kTexts;
  LUI_DestroyState();
  LUI_ClearMemoryFlags();
  End();
}

void BM_LuiEngineLocalize(benchmark::State& state) { ScriptCalls(state, nullptr); }
void BM_LuiRowPushingTheResult(benchmark::State& state) { ScriptCalls(state, PushResultRow); }

}  // namespace

BENCHMARK(BM_LocTranslateAndSubstitute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuiEngineLocalize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuiRowPushingTheResult)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
