// 10^4 prints through the game-message windows (two wrapped lines each, colour carried over,
// into every window that shows the channel) against appending the same lines to a
// std::deque<std::string> kept at the window's line count; compare the lines of one run.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "client/con_channels.h"
#include "core/config/dvar.h"
#include "core/platform/sys_terminal.h"

namespace {

constexpr int kPrints = 10000;
const char kText[] = "^2Player^7 captured the flag at the\n^3north bunker^7 for the team\n";

void SetUp() {
  static bool done = false;
  if (done) return;
  done = true;
  Dvar_Init();
  Dvar_RegisterBool(CL_DVAR_NO_GAME_MESSAGES, "", false, 0);
  Dvar_RegisterBool(CL_DVAR_SUPPRESS_CHANNEL_27, "", true, 0);
  Sys_RegisterTerminalDvars();
  Con_InitChannels();
  CL_RegisterConsoleDvars();
}

void BM_GameMessagePrints(benchmark::State& state) {
  SetUp();
  for (auto _ : state) {
    CL_ClearGameMessageWindows(0);
    for (int i = 0; i < kPrints; i++) {
      g_clCGameTime[0].serverTime = i;
      CL_ConsolePrint(0, CON_CHANNEL_GAMENOTIFY, kText, 0, 0, 0);
    }
    benchmark::DoNotOptimize(CL_GetGameMsgWindow(0, 0)->activeLines);
  }
  state.SetItemsProcessed(state.iterations() * kPrints);
}
BENCHMARK(BM_GameMessagePrints);

void BM_DequeAppends(benchmark::State& state) {
  for (auto _ : state) {
    std::deque<std::string> lines;
    for (int i = 0; i < kPrints; i++) {
      lines.emplace_back("^2Player^7 captured the flag at the");
      lines.emplace_back("^3north bunker^7 for the team");
      while (lines.size() > 7) lines.pop_front();
    }
    benchmark::DoNotOptimize(lines.size());
  }
  state.SetItemsProcessed(state.iterations() * kPrints);
}
BENCHMARK(BM_DequeAppends);

}  // namespace

BENCHMARK_MAIN();
