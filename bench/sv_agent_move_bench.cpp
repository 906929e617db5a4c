// The level frame's movement pass of 24 animation-class agents on a floor (each agent's move
// state and motion step: path planning and following over a 16 x 16 grid of path nodes 64 apart,
// sliding 3 units a step under gravity, a new goal across the grid at each arrival) against 24
// recorded human commands through SV_ClientThink (the player movement, BG_PlayerMove, with its
// events): 12 remote players, two commands of 25 ms each a tick. The goal is the agents at most
// 1.5 times the humans' time. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "bench_floor_server.h"
#include "ai/agent/agent_movement.h"
#include "ai/agent/agent_pool.h"
#include "ai/agent_anim.h"
#include "ai/ai_sentient.h"
#include "ai/path/path_nodes.h"
#include "ai/path_graph_fixture.h"  // the tests' in-memory node grid
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "playerdata/match_rules.h"
#include "server/server.h"
#include "server/sv_client.h"

namespace {

constexpr int AGENTS = 24;
constexpr int HUMANS = 12;
constexpr int HUMAN_COMMANDS_PER_TICK = AGENTS / HUMANS;
constexpr int GRID = 16;
constexpr float SPACING = 64.0f;

static_assert(AGENTS <= BENCH_RECORDED_COMMANDS);

void AllowAgents() { MatchRules_GetActiveData()->agents = AGENT_MAX_AGENTS; }

float NodeX(int i) { return static_cast<float>(i % GRID) * SPACING; }
float NodeY(int i) { return static_cast<float>(i / GRID) * SPACING; }

// Agent i walks between node i and the node mirrored across the grid.
int FarNode(int i) { return GRID * GRID - 1 - i * 7; }

std::unique_ptr<GraphData> UseGrid() {
  auto grid = std::make_unique<GraphData>(GRID, GRID);
  Path_UseData("mp_bench", &grid->data);
  for (int i = 0; i < GRID * GRID; i++) Path_SpawnNode();
  Path_InitZoneNodes();
  return grid;
}

bool AddAgents(GameEntity** agents) {
  for (int i = 0; i < AGENTS; i++) {
    GameEntity* ent = SV_AgentSentientInit();
    if (!ent) return false;
    const int start = i * 7;
    const float origin[3] = {NodeX(start), NodeY(start), 0.0f}, angles[3] = {};
    SV_AgentSpawn(ent, origin, angles, nullptr, nullptr, AGENT_ENTITY_NONE, false, false);
    SV_AgentMakeAnimated(ent);
    Sentient_SetTeam(ent->sentient, i & 1 ? 1 : 2);
    AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
    if (!rec) return false;
    rec->goalRadius = 16.0f;
    const int goal = FarNode(i);
    Vec3_Set(rec->goalPos, NodeX(goal), NodeY(goal), 0.0f);
    agents[i] = ent;
  }
  return true;
}

void BM_AnimatedAgentsMovePass(benchmark::State& state) {
  BenchStartFloorServer(AllowAgents);
  const std::unique_ptr<GraphData> grid = UseGrid();
  GameEntity* agents[AGENTS] = {};
  if (!AddAgents(agents)) state.SkipWithError("no agent slot");
  int arrivals = 0;
  for (auto _ : state) {
    BenchAdvanceTick();
    for (GameEntity* ent : agents) {
      AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
      // Entering the move state chooses code_move; the agents' script would slide them.
      rec->animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
      SV_AgentMoveFrame(ent);
      const float dx = ent->currentOrigin[0] - rec->goalPos[0], dy = ent->currentOrigin[1] - rec->goalPos[1];
      if (dx * dx + dy * dy <= rec->goalRadius * rec->goalRadius) {
        // Back across the grid: the mirror of where it stands.
        Vec3_Set(rec->goalPos, NodeX(0) + NodeX(GRID * GRID - 1) - rec->goalPos[0],
                 NodeY(0) + NodeY(GRID * GRID - 1) - rec->goalPos[1], 0.0f);
        arrivals++;
      }
    }
  }
  int moving = 0;
  float travelled = 0.0f;
  for (int i = 0; i < AGENTS; i++) {
    GameEntity* ent = agents[i];
    moving += SV_AgentMoveBlock(ent)->moveState == AGENT_STATE_MOVE ? 1 : 0;
    const float dx = ent->currentOrigin[0] - NodeX(i * 7), dy = ent->currentOrigin[1] - NodeY(i * 7);
    travelled += std::sqrt(dx * dx + dy * dy);
  }
  // Agents in the move state and how far from their start they stand, on average.
  state.counters["moving"] = moving;
  state.counters["away"] = travelled / AGENTS;
  state.counters["arrivals"] = arrivals;
  G_ShutdownLevel(true);
  Path_ShutdownNodes();
  Com_LeaveErrorJumpPoint();
}
BENCHMARK(BM_AnimatedAgentsMovePass)->Unit(benchmark::kMicrosecond);

void BM_HumanCommands(benchmark::State& state) {
  BenchStartFloorServer(AllowAgents);
  for (int i = 0; i < HUMANS; i++) {
    const float origin[3] = {NodeX(i * 7), NodeY(i * 7), 0.0f};
    BenchEnterPlayer(i, false, "Walker", origin);
  }
  BenchMeasureHumanCommands(state, HUMANS, HUMAN_COMMANDS_PER_TICK);
}
BENCHMARK(BM_HumanCommands)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
