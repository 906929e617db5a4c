// Engine.Localize with two parameters (a number and a key) from a script loop, against the same
// translations and substitutions called from C (the parameters, then the key names for the local
// client the row finds outside a frame, 0): a hundred thousand texts each. A bare C function
// doing the same translations and substitutions for the same script is the row's baseline; a row
// that only pushes the same result shows the script side's own share.

#include <benchmark/benchmark.h>

#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "bench_lui.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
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
constexpr char kResult[] = "\x1FScore: 5 of Kills\x1E";
int PushResultRow(lua_State* L) {
  lua_pushlstring(L, kResult, sizeof(kResult) - 1);
  return 1;
}

// The key, the number and the key parameter translated and substituted as the row does, the
// result between the UI's two marks.
int BareLocalize(lua_State* L) {
  const char* translation = Loc_Translate(lua_tostring(L, 1));
  // The number's digits (a whole number, as the loop passes).
  char number[16];
  char* end = number + sizeof(number) - 1;
  *end = '\0';
  unsigned value = static_cast<unsigned>(lua_tonumber(L, 2));
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  const char* key = Loc_Translate(lua_tostring(L, 3));
  const LocParams params = {2, {end, key ? key : lua_tostring(L, 3)}};
  char marked[LOC_TEXT_SIZE + 2];
  marked[0] = '\x1F';
  int length = Loc_SubstituteParams(translation, &params, marked + 1, LOC_TEXT_SIZE);
  if (UI_HasKeyBindingGroup(marked + 1)) {
    char substituted[LOC_TEXT_SIZE];
    memcpy(substituted, marked + 1, static_cast<size_t>(length) + 1);
    length = UI_ReplaceKeyBindings(0, substituted, marked + 1, LOC_TEXT_SIZE);
  }
  marked[length + 1] = '\x1E';
  lua_pushlstring(L, marked, static_cast<size_t>(length) + 2);
  return 1;
}

// The calls of kCalls, with Engine.Localize replaced by row (behind the rows' trampoline) or by
// a bare function when there is one.
void ScriptCalls(benchmark::State& state, lua_CFunction row, lua_CFunction bare = nullptr) {
  Begin();
  lua_State* L = BenchStartLuiRuntime(s_block, sizeof(s_block));
  if (row || bare) {
    lua_getglobal(L, "Engine");
    if (row) {
      LUI_PushCFunction(L, row);
    } else {
      lua_pushcfunction(L, bare);
    }
    lua_setfield(L, -2, "Localize");
    lua_pop(L, 1);
  }
  luaL_loadstring(L, "return Engine.Localize('MENU_SCORE', 5, 'MENU_KILLS')");
  if (LUI_PCall(L, 0, 1) != 0 || !lua_isstring(L, -1) || strcmp(lua_tostring(L, -1), kResult) != 0) {
    state.SkipWithError("the text is not the row's");
  }
  lua_pop(L, 1);
  for (auto _ : state) {
    luaL_loadstring(L, kCalls);
    if (LUI_PCall(L, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  state.counters["texts"] = kTexts;
  BenchStopLuiRuntime();
  End();
}

void BM_LuaBareLocalize(benchmark::State& state) { ScriptCalls(state, nullptr, BareLocalize); }
void BM_LuiEngineLocalize(benchmark::State& state) { ScriptCalls(state, nullptr); }
void BM_LuiRowPushingTheResult(benchmark::State& state) { ScriptCalls(state, PushResultRow); }

}  // namespace

BENCHMARK(BM_LocTranslateAndSubstitute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaBareLocalize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuiEngineLocalize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuiRowPushingTheResult)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
