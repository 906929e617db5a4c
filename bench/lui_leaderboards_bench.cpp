// Leaderboards.GetValue over a page of 100 rows read from a script, 1,000 pages a run, against
// the same reads through a bare C function doing the row's work (the local client of the
// controller, the page's row count, then the cell) without the row convention, and the cell
// getter called from C alone for scale.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "bench_lui.h"
#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_pools.h"
#include "online/community/leaderboard.h"
#include "render/resources/r_material_types.h"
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
LbColumnDef kColumns[] = {
    {"rank", 0, 0, 0, 0, "", LBCOL_TYPE_NUMBER, 0, 0, 0, 0},
    {"score", 1, 0, 0, 0, "", LBCOL_TYPE_NUMBER, 0, 0, 0, 0},
};
LeaderboardDef kDef = {"lb_bench", 1, 2, 2, -1, -1, kColumns, LB_UPDATE_SERVICE, 0xff};
int64_t s_pageLength;

// A page of 100 rows: ranks and scores of varying length, the definition a loaded zone's.
void FillPage() {
  LB_ResetForTest();
  static const bool added = [] {
    DB_InitPools();
    const uint16_t zone = g_dbLoad.currentZone;
    if (!zone) g_dbLoad.currentZone = 1;
    XAssetHeader slot = &kDef;
    DB_AddXAsset(ASSET_TYPE_LEADERBOARDDEF, &slot);
    g_dbLoad.currentZone = zone;
    return true;
  }();
  (void)added;
  LB_Open("lb_bench", "TRK_ALLTIME");
  LbReadResult* r = LB_GetReadResult();
  r->filter = 0;
  r->rowCount = r->totalCount = kRows;
  // The page stays as filled: no read starts while the bench reads it, and no popup shows.
  Dvar_SetIntByHash(LB_DVAR_READ_DELAY, "", 0);
  r->nextReadTime = INT32_MAX;
  LB_SetUiHooks({});
  for (int k = 0; k < kRows; k++) {
    r->rows[k].entityId = 0x1100000000ull + k;
    r->rows[k].columns[0] = k + 1;
    r->rows[k].columns[1] = (kRows - k) * 1379;
  }
  s_pageLength = 0;
  for (int k = 0; k < kRows; k++) {
    const Material* icon = nullptr;
    s_pageLength += static_cast<int64_t>(strlen(LB_GetValue(0, k, kColumn, &icon)));
  }
}

int BareGetCell(lua_State* L) {
  const int localClient = CL_GetLocalClientForController(static_cast<int>(lua_tonumber(L, 1)));
  const int row = static_cast<int>(lua_tonumber(L, 2));
  if (LB_GetReadResult()->updating || row < 0 || row >= static_cast<int>(LB_GetPlayerCount(localClient))) {
    lua_pushstring(L, "");
    return 1;
  }
  const Material* icon = nullptr;
  const char* text = LB_GetValue(localClient, row, static_cast<int>(lua_tonumber(L, 3)), &icon);
  lua_pushstring(L, icon ? icon->info.name : text);
  return 1;
}

void BM_CCellGetter(benchmark::State& state) {
  FillPage();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int p = 0; p < kPages; p++) {
      for (int row = 0; row < kRows; row++) {
        const Material* icon = nullptr;
        const char* text = LB_GetValue(0, row, kColumn, &icon);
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
  lua_State* L = BenchStartLuiRuntime(s_block, sizeof(s_block), {{nullptr, "BareGetCell", BareGetCell}});
  LB_SetUiHooks({});  // the runtime's rows put the menus' hooks in: the page shows no popup
  for (auto _ : state) {
    if (!BenchRunLuiScript(state, L, script, {kPages}, static_cast<double>(s_pageLength * kPages))) break;
  }
  state.counters["cells"] = kPages * kRows;
  BenchStopLuiRuntime();
  Dvar_Shutdown();
}

void BM_LuaBareCellGetter(benchmark::State& state) { RunScript(state, kBareReads); }
void BM_LuiLeaderboardsGetValue(benchmark::State& state) { RunScript(state, kRowReads); }

}  // namespace

BENCHMARK(BM_CCellGetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaBareCellGetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuiLeaderboardsGetValue)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
