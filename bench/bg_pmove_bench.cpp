// Player moves per second and traces per move on the flat floor, the stairs and a corner of
// the movement test world, beside the cost of one player-box trace of the same world. The
// budget to hold them against: the server moves 18 clients x 20 commands a second, and the
// client's prediction replays up to 32 commands every client frame (the Replay32 case).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "../tests/bgame/bg_pmove_moves_scene.cpp"
#include "../tests/bgame/bg_pmove_scene.cpp"
#include "../tests/collision/cm_builder.cpp"
#include "bgame/bg_pmove.h"
#include "collision/cm_trace.h"

namespace {

enum Scene { FLAT, STAIRS, CORNER };

struct Setup {
  CmMapBuilder builder;
  Setup() {
    PmBuildScene(&builder);
    CmInstall(&builder);
    PmInstallRows();
  }
};

void EnsureWorld() {
  static Setup* setup = new Setup();
  (void)setup;
}

void StartPlayer(PlayerState* ps, Scene scene) {
  std::memset(ps, 0, sizeof(PlayerState));
  ps->commandTime = 10000;
  ps->gravity = 800;
  ps->speed = 190;
  ps->moveSpeedScale = 1.0f;
  ps->viewHeightTarget = PM_VIEWHEIGHT_STAND;
  ps->viewHeightCurrent = 60.0f;
  ps->groundEntityNum = BG_ENTITY_NONE;
  ps->moverEntityNum = BG_ENTITY_NONE;
  ps->usedEntityNum = BG_ENTITY_NONE;
  ps->meleeChargeEnt = BG_ENTITY_NONE;
  const float start[3][2] = {{0.0f, 0.0f},
                             {kPmStairsFront - 40.0f, kPmStairsY},
                             {kPmCornerX - 40.0f, kPmCornerY - 40.0f}};
  ps->origin[0] = start[scene][0];
  ps->origin[1] = start[scene][1];
  ps->origin[2] = PmRestZ(0.0f);
}

// The command of move i: the flat scene turns in a wide circle, the stairs go up and down the
// staircase, the corner pushes into it.
UserCmd CommandFor(Scene scene, int i, int32_t serverTime) {
  UserCmd c{};
  c.serverTime = serverTime;
  c.forwardmove = 127;
  float yaw = 0.0f;
  switch (scene) {
    case FLAT:
      yaw = static_cast<float>(i % 360);
      if (i % 50 == 25) c.buttons = BUTTON_JUMP;
      break;
    case STAIRS:
      yaw = (i / 30) % 2 ? 180.0f : 0.0f;
      break;
    case CORNER:
      yaw = 45.0f;
      break;
  }
  c.angles[1] = static_cast<int32_t>(yaw * 65536.0f / 360.0f);
  return c;
}

void Move(PlayerMoveState* pm, PlayerState* ps, const UserCmd& cmd, const UserCmd& old) {
  std::memset(pm, 0, sizeof(*pm));
  pm->ps = ps;
  pm->cmd = cmd;
  pm->oldcmd = old;
  pm->tracemask = MASK_PLAYER_ALIVE;
  pm->gameModule = GAME_MODULE_GAME;
  BG_PlayerMove(pm);
}

void BM_Move(benchmark::State& state) {
  EnsureWorld();
  const Scene scene = static_cast<Scene>(state.range(0));
  PlayerState* ps = static_cast<PlayerState*>(std::calloc(1, sizeof(PlayerState)));
  StartPlayer(ps, scene);
  PlayerMoveState pm;
  UserCmd old{};
  int i = 0;
  const uint64_t tracesBefore = PmWorld()->traces;
  for (auto _ : state) {
    // Every 60 moves the player starts over, so that each scene stays what it is.
    if (i % 60 == 0) StartPlayer(ps, scene);
    const UserCmd cmd = CommandFor(scene, i, ps->commandTime + 50);
    Move(&pm, ps, cmd, old);
    old = cmd;
    ++i;
  }
  benchmark::DoNotOptimize(ps->origin[0]);
  state.SetItemsProcessed(state.iterations());
  state.counters["traces/move"] = static_cast<double>(PmWorld()->traces - tracesBefore) /
                                  static_cast<double>(state.iterations());
  std::free(ps);
}

// One client frame of prediction: 32 commands replayed from the last acknowledged state, with
// the record kept across them as the client game keeps it.
void BM_Replay32(benchmark::State& state) {
  EnsureWorld();
  const Scene scene = static_cast<Scene>(state.range(0));
  PlayerState* acked = static_cast<PlayerState*>(std::calloc(1, sizeof(PlayerState)));
  PlayerState* ps = static_cast<PlayerState*>(std::calloc(1, sizeof(PlayerState)));
  StartPlayer(acked, scene);
  UserCmd cmds[33];
  for (int i = 0; i < 33; ++i) cmds[i] = CommandFor(scene, i, acked->commandTime + 50 * i);
  PlayerMoveState pm;
  for (auto _ : state) {
    std::memcpy(ps, acked, sizeof(PlayerState));
    std::memset(&pm, 0, sizeof(pm));
    pm.ps = ps;
    pm.gameModule = GAME_MODULE_CGAME;
    pm.lastHitEntity = BG_ENTITY_NONE;
    for (int i = 1; i <= 32; ++i) {
      pm.tracemask = MASK_PLAYER_ALIVE;
      pm.cmd = cmds[i];
      pm.oldcmd = cmds[i - 1];
      BG_PlayerMove(&pm);
    }
    benchmark::DoNotOptimize(ps->origin[0]);
  }
  state.SetItemsProcessed(state.iterations() * 32);
  std::free(ps);
  std::free(acked);
}

// The baseline: one standing-box trace a step long across the floor.
void BM_PlayerBoxTrace(benchmark::State& state) {
  EnsureWorld();
  const Bounds box = {{0, 0, 35}, {15, 15, 35}};
  int i = 0;
  float sink = 0.0f;
  for (auto _ : state) {
    const float x = static_cast<float>(i++ % 512);
    const float start[3] = {x, 0.0f, PmRestZ(0.0f)};
    const float end[3] = {x + 9.5f, 0.0f, PmRestZ(0.0f)};
    TraceResult tr;
    CM_TraceWorld(&tr, start, end, &box, MASK_PLAYER_ALIVE, nullptr, nullptr);
    sink += tr.fraction;
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PlayerBoxTrace);
BENCHMARK(BM_Move)->ArgName("scene")->Arg(FLAT)->Arg(STAIRS)->Arg(CORNER);
BENCHMARK(BM_Replay32)->ArgName("scene")->Arg(FLAT)->Arg(STAIRS)->Arg(CORNER);

}  // namespace

BENCHMARK_MAIN();
