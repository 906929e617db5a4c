// One server tick's think of 24 player-like agents on a floor (SV_AgentsFrame: the brain's
// command built, run through the player movement, its events handled) against 24 recorded human
// commands through SV_ClientThink: 12 remote players, two commands of 25 ms each a tick (the
// server has 18 client slots). Both sides move by the same recorded stick and view values; the
// goal is agents at most 1.3 times the humans' time. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "bench_floor_server.h"
#include "ai/agent/agent_pool.h"
#include "ai/agent_frame.h"
#include "ai/ai_sentient.h"
#include "collision/cm_builder.h"  // the tests' map builder
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_time.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_records.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "physics/phys_world.h"
#include "playerdata/match_rules.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "server/sv_client_state.h"
#include "server/sv_configstring.h"
#include "server/sv_init.h"
#include "server/sv_main.h"
#include "server/sv_migration.h"

namespace {

constexpr int COMMANDS = 24;
constexpr int HUMANS = 12;
constexpr int HUMAN_COMMANDS_PER_TICK = COMMANDS / HUMANS;

static_assert(COMMANDS <= BENCH_RECORDED_COMMANDS);

// The match lets the whole pool of agents play.
void AllowAgents() { MatchRules_GetActiveData()->agents = AGENT_MAX_AGENTS; }


float SpreadX(int i) { return static_cast<float>(i % 6) * 200.0f; }
float SpreadY(int i) { return static_cast<float>(i / 6) * 200.0f; }

void AddHumans() {
  for (int i = 0; i < HUMANS; i++) {
    const float origin[3] = {SpreadX(i), SpreadY(i), 0.0f};
    BenchEnterPlayer(i, false, "Walker", origin);
  }
}

bool AddAgents() {
  for (int i = 0; i < COMMANDS; i++) {
    GameEntity* ent = SV_AgentSentientInit();
    if (!ent) return false;
    const float origin[3] = {SpreadX(i), 2000.0f + SpreadY(i), 0.0f}, angles[3] = {};
    SV_AgentSpawn(ent, origin, angles, nullptr, nullptr, AGENT_ENTITY_NONE, false, false);
    Sentient_SetTeam(ent->sentient, i & 1 ? 1 : 2);
    // The brain keeps no movement of its own yet: each agent plays one recorded command, which
    // the frame carries over from tick to tick as it does the brain's.
    BenchFillRecorded(&SV_AgentSlotByIndex(i)->cmd, kBenchRecordedPlay[i]);
  }
  return true;
}

void BM_AgentsFrame(benchmark::State& state) {
  BenchStartFloorServer(AllowAgents);
  if (!AddAgents()) state.SkipWithError("no agent slot");
  for (auto _ : state) {
    BenchAdvanceTick();
    SV_AgentsFrame();
  }
  for (int i = 0; i < COMMANDS; i++) {
    const GameEntity* ent = SV_AgentSlotByIndex(i)->ent;
    if (!ent || ent->agent->ps.commandTime != g_svs.time) state.SkipWithError("an agent did not think");
  }
  G_ShutdownLevel(true);
  Com_LeaveErrorJumpPoint();
}
BENCHMARK(BM_AgentsFrame)->Unit(benchmark::kMicrosecond);

void BM_HumanCommands(benchmark::State& state) {
  BenchStartFloorServer(AllowAgents);
  AddHumans();
  BenchMeasureHumanCommands(state, HUMANS, HUMAN_COMMANDS_PER_TICK);
}
BENCHMARK(BM_HumanCommands)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
