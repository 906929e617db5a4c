// One server tick's bot frame for 17 bots on a floor with a grid of path nodes (SV_BotClientFrame:
// each bot's brain step built into a command and handed to the client think, which runs it
// through the player movement) against 17 recorded human commands through SV_ClientThink, one
// a tick each. The goal is bots at most 1.2 times the humans' time. The same bot frames with the
// freeze setting at 1 (idle commands) give the bots' added cost; its share of the 50 ms step has
// the goal of 2 % at most. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_floor_server.h"
#include "bench_path_grid.h"
#include "core/config/dvar.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain_step.h"
#include "ai/path/path_nodes.h"
#include "ai/sv_bot.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_records.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "server/sv_client_state.h"

namespace {

constexpr int PLAYERS = 17;
constexpr uint32_t BOT_DVAR_FREEZE = 0xB37EEDEF;
int s_closed;

static_assert(PLAYERS <= BENCH_RECORDED_COMMANDS);

benchpath::Grid& NodeGrid() {
  static benchpath::Grid grid(16, 16);
  return grid;
}

// A player in slot i at the point, in the world and playing on a side.
void Enter(int i, bool bot, const float* origin) {
  GameEntity* ent = BenchEnterPlayer(i, bot, bot ? "Bot" : "Walker", origin);
  ent->health = 100;  // no game type scripts give it
  if (ent->sentient) Sentient_SetTeam(ent->sentient, i & 1 ? 1 : 2);
  if (bot) SV_BotResetClientBrain(i);
}

// The step's two bot frames with the freeze setting at the value: at 1 every bot sends an idle
// command and thinks nothing, which leaves the frames' own walk over the slots.
void BotFrames(benchmark::State& state, int freeze) {
  BenchStartFloorServer();
  if (!Dvar_FindByHash(BOT_DVAR_FREEZE)) Dvar_RegisterInt(BOT_DVAR_FREEZE, "", 0, 0, 2, 0);
  Dvar_SetIntByHash(BOT_DVAR_FREEZE, "", freeze);
  NodeGrid().Use();
  for (int i = 0; i < PLAYERS; i++) {
    const PathNode& node = NodeGrid().nodes[static_cast<size_t>(i) * 13 % NodeGrid().nodes.size()];
    Enter(i, true, node.origin);
  }
  for (auto _ : state) {
    BenchAdvanceTick();
    SV_BotGlobalFrame();
    SV_BotClientFrame();
  }
  // Every bot stood on the node graph and ran the whole brain step, unless frozen.
  s_closed = 0;
  SV_BotSetStepHook([](const BotBrain*, int step) { s_closed += step == BOT_STEP_CLOSING; });
  BenchAdvanceTick();
  SV_BotGlobalFrame();
  SV_BotClientFrame();
  SV_BotSetStepHook(nullptr);
  if (s_closed != (freeze ? 0 : PLAYERS)) state.SkipWithError("a bot was off the node graph or thought while frozen");
  for (int i = 0; !freeze && i < PLAYERS; i++) {
    if (G_GetEntities()[i].client->ps.commandTime != g_svs.time) state.SkipWithError("a bot did not think");
  }
  Dvar_SetIntByHash(BOT_DVAR_FREEZE, "", 0);
  G_ShutdownLevel(true);
  Path_ShutdownNodes();
  Com_LeaveErrorJumpPoint();
}

void BM_BotClientFrame(benchmark::State& state) { BotFrames(state, 0); }
BENCHMARK(BM_BotClientFrame)->Unit(benchmark::kMicrosecond);

void BM_BotClientFrameFrozen(benchmark::State& state) { BotFrames(state, 1); }
BENCHMARK(BM_BotClientFrameFrozen)->Unit(benchmark::kMicrosecond);

void BM_HumanCommands(benchmark::State& state) {
  BenchStartFloorServer();
  NodeGrid().Use();
  for (int i = 0; i < PLAYERS; i++) {
    const PathNode& node = NodeGrid().nodes[static_cast<size_t>(i) * 13 % NodeGrid().nodes.size()];
    Enter(i, false, node.origin);
  }
  for (auto _ : state) {
    BenchAdvanceTick();
    for (int i = 0; i < PLAYERS; i++) {
      UserCmd cmd{};
      cmd.serverTime = g_svs.time + SV_TICK_MSEC;
      BenchFillRecorded(&cmd, kBenchRecordedPlay[i]);
      SV_ClientThink(&g_svs.clients[i], &cmd);
    }
  }
  for (int i = 0; i < PLAYERS; i++) {
    if (G_GetEntities()[i].client->ps.commandTime != g_svs.time) state.SkipWithError("a player did not move");
  }
  G_ShutdownLevel(true);
  Path_ShutdownNodes();
  Com_LeaveErrorJumpPoint();
}
BENCHMARK(BM_HumanCommands)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
