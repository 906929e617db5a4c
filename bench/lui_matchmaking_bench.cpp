// Matchmaking.GetSearchResultCount polled from a script, 100,000 calls a run, against the same
// poll of a bare C function that calls the matchmaking getter directly (no row convention), and
// the getter called from C alone for scale.

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "bench_lui.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "online/party/matchmaking_search.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int kPolls = 100000;
constexpr int kResults = 7;
// The loop does little besides the call and one addition, so the time per poll is close to the
// cost of crossing from Lua to C and back.
constexpr char kRowPolls[] =
    "local get, n = Matchmaking.GetSearchResultCount, ...; local s = 0; for i = 1, n do s = s + get() end; return s";
constexpr char kBarePolls[] =
    "local get, n = BareGetSearchResultCount, ...; local s = 0; for i = 1, n do s = s + get() end; return s";

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];

// Kept out of line so that BM_CGetter's loop makes a real call for each poll, the same call
// BareGetSearchResultCount makes.
__attribute__((noinline)) int GetResultCount() { return Matchmaking_GetResultCount(); }

int BareGetSearchResultCount(lua_State* L) {
  lua_pushnumber(L, static_cast<float>(GetResultCount()));
  return 1;
}

void BM_CGetter(benchmark::State& state) {
  Matchmaking_ResetForTest();
  // Set after the reset, so the reset cannot undo it.
  Matchmaking_GetSearchGlobals()->resultCount = kResults;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < kPolls; i++) {
      sum += GetResultCount();
      benchmark::DoNotOptimize(sum);
    }
    // Expects 7 * 100,000 = 700,000, multiplied in 64 bits to match sum.
    if (sum != int64_t{kResults} * kPolls) state.SkipWithError("wrong value");
  }
  state.counters["polls"] = kPolls;
}

void RunScript(benchmark::State& state, const char* script) {
  Sys_InitMainThread();
  Dvar_Init();
  Matchmaking_ResetForTest();
  Matchmaking_GetSearchGlobals()->resultCount = kResults;
  lua_State* L =
      BenchStartLuiRuntime(s_block, sizeof(s_block), {{nullptr, "BareGetSearchResultCount", BareGetSearchResultCount}});
  for (auto _ : state) {
    // The expected sum, 700,000, is a whole number below 2^24, so the script's additions stay
    // exact even if lua_Number is a float.
    if (!BenchRunLuiScript(state, L, script, {kPolls}, static_cast<double>(kResults) * kPolls)) break;
  }
  state.counters["polls"] = kPolls;
  // Teardown runs in the reverse order of the start: the runtime goes before the dvars.
  BenchStopLuiRuntime();
  Dvar_Shutdown();
}

void BM_LuaBareGetter(benchmark::State& state) { RunScript(state, kBarePolls); }
void BM_LuiGetSearchResultCount(benchmark::State& state) { RunScript(state, kRowPolls); }

}  // namespace

BENCHMARK(BM_CGetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaBareGetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuiGetSearchResultCount)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
