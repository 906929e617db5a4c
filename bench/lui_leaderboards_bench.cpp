// Leaderboards.GetValue over a page of 100 rows read from a script, 1,000 pages a run, against
// the same reads through a bare C function that calls the leaderboard's cell getter directly
// (no row convention), and the cell getter called from C alone for scale.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "online/community/leaderboard.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int kPages = 1000;
constexpr int kRows = LB_PAGE_ROWS_MAX;
constexpr int kColumn = 1;
constexpr char kRowReads[] =
    "local get, n = Leaderboards.GetValue, ...; local s = 0; for p = 1, n do for r = 0, 99 do s = s + #get(0, r, 1) "
    "end end; return s";
constexpr char kBareReads[] =
    "local get, n = BareGetCell, ...; local s = 0; for p = 1, n do for r = 0, 99 do s = s + #get(0, r, 1) end end; "
    "return s";

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];
const LeaderboardDef kDef = {"lb_bench", 1, 2, 1, 3};
int64_t s_pageLength;

// A page of 100 rows: ranks and scores of varying length.
void FillPage() {
  LB_ResetForTest();
  LB_SetDefinitionsForTest(&kDef, 1);
  LB_Open("lb_bench", "TRK_ALLTIME");
  LbReadResult* r = LB_GetReadResult();
  r->filter = 0;
  r->rowCount = r->totalCount = kRows;
  s_pageLength = 0;
  for (int k = 0; k < kRows; k++) {
    r->rows[k].playerId = 0x1100000000ull + k;
    snprintf(r->rows[k].cells[0], LB_CELL_TEXT_SIZE, "%d", k + 1);
    snprintf(r->rows[k].cells[1], LB_CELL_TEXT_SIZE, "%d", (kRows - k) * 1379);
    snprintf(r->rows[k].cells[2], LB_CELL_TEXT_SIZE, "player_%d", k);
    s_pageLength += static_cast<int64_t>(strlen(r->rows[k].cells[kColumn]));
  }
}

int BareGetCell(lua_State* L) {
  const Material* icon = nullptr;
  lua_pushstring(L, LB_GetCellText(static_cast<int>(lua_tonumber(L, 1)), static_cast<int>(lua_tonumber(L, 2)),
                                   static_cast<int>(lua_tonumber(L, 3)), &icon));
  return 1;
}

void BM_CCellGetter(benchmark::State& state) {
  FillPage();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int p = 0; p < kPages; p++) {
      for (int row = 0; row < kRows; row++) {
        const Material* icon = nullptr;
        const char* text = LB_GetCellText(0, row, kColumn, &icon);
        benchmark::DoNotOptimize(text);
        sum += static_cast<int64_t>(strlen(text));
      }
    }
    if (sum != s_pageLength * kPages) state.SkipWithError("wrong value");
  }
  state.counters["cells"] = kPages * kRows;
}

void RunScript(benchmark::State& state, const char* script) {
  Sys_InitMainThread();
  Dvar_Init();
  FillPage();
  LUI_SetMainBlockForTest(s_block, sizeof(s_block));
  LUI_CreateRuntime(
      [] {
        lua_State* L = LUI_CreateLuaState();
        luaL_dostring(L, "package.preload['LUI.LUI'] = function() LUI = { UIElement = {}, roots = {} } end");
        lua_pushcfunction(L, BareGetCell);
        lua_setglobal(L, "BareGetCell");
        return L;
      },
      LUI_CloseLuaState);
  lua_State* L = LUI_GetLuaState();
  for (auto _ : state) {
    luaL_loadstring(L, script);
    lua_pushnumber(L, kPages);
    if (LUI_PCall(L, 1, 1) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    if (lua_tonumber(L, -1) != static_cast<double>(s_pageLength * kPages)) state.SkipWithError("wrong value");
    lua_pop(L, 1);
  }
  state.counters["cells"] = kPages * kRows;
  LUI_DestroyState();
  LUI_ClearMemoryFlags();
  Dvar_Shutdown();
}

void BM_LuaBareCellGetter(benchmark::State& state) { RunScript(state, kBareReads); }
void BM_LuiLeaderboardsGetValue(benchmark::State& state) { RunScript(state, kRowReads); }

}  // namespace

BENCHMARK(BM_CCellGetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaBareCellGetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuiLeaderboardsGetValue)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
