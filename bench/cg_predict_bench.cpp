// The client game's replay of 127 user commands on the predicted player state against the same
// 127 commands run directly through the shared movement, on the same floor from the same start:
// what the prediction adds around the movement (reading the command ring, the item checks).

#include <benchmark/benchmark.h>

#include <cstring>

#include "../tests/collision/cm_builder.cpp"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_pmove.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_usercmd.h"

namespace {

constexpr int kCommands = CG_MAX_REPLAYED_COMMANDS;
constexpr int32_t kStart = 10000;

struct Setup {
  CmMapBuilder builder;
  PlayerState start;
  UserCmd cmds[CL_CMD_BACKUP];
  Setup() {
    CmInitOnce();
    builder.AddBox(-8192, -8192, -16, 8192, 8192, 0);
    CmInstall(&builder);
    memset(&start, 0, sizeof(start));
    start.commandTime = kStart;
    start.gravity = 800;
    start.speed = 190;
    start.moveSpeedScale = 1.0f;
    start.viewHeightTarget = PM_VIEWHEIGHT_STAND;
    start.viewHeightCurrent = 60.0f;
    start.groundEntityNum = BG_ENTITY_NONE;
    start.moverEntityNum = BG_ENTITY_NONE;
    start.usedEntityNum = BG_ENTITY_NONE;
    start.meleeChargeEnt = BG_ENTITY_NONE;
    // The ring holds commands 1..200, the newest 127 of them 16 ms apart after the start; the
    // player walks in a wide circle and jumps now and then.
    ClientInput* in = &g_clInput[0];
    in->cmdNumber = 200;
    for (int n = 200 - CL_CMD_BACKUP + 1; n <= 200; n++) {
      UserCmd c{};
      c.serverTime = kStart + (n - (200 - kCommands)) * 16;
      c.forwardmove = 127;
      c.angles[1] = (n * 3 % 360) * 65536 / 360;
      if (n % 40 == 20) c.buttons = BUTTON_JUMP;
      in->cmds[n & CL_CMD_MASK] = c;
    }
    for (int i = 0; i < CL_CMD_BACKUP; i++) cmds[i] = in->cmds[i];
    ClientGameGlobals* cgs = &cgameGlob[0];
    cgs->currentSnapshot = &cgs->snapshots[0];
    cgs->nextSnapshot = &cgs->snapshots[1];
    CG_GetPredictionState(0)->moverEntity = CG_ENTITY_NONE;
  }
};

Setup* World() {
  static Setup* setup = new Setup();
  return setup;
}

void BM_DirectMoves(benchmark::State& state) {
  Setup* w = World();
  PlayerState ps;
  PlayerMoveState pm;
  for (auto _ : state) {
    ps = w->start;
    for (int n = 200 - kCommands + 1; n <= 200; n++) {
      memset(&pm, 0, sizeof(pm));
      pm.ps = &ps;
      pm.cmd = w->cmds[n & CL_CMD_MASK];
      pm.oldcmd = w->cmds[(n - 1) & CL_CMD_MASK];
      pm.tracemask = MASK_PLAYER_ALIVE;
      pm.gameModule = GAME_MODULE_CGAME;
      BG_PlayerMove(&pm);
    }
    benchmark::DoNotOptimize(ps.origin[0]);
  }
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_DirectMoves);

void BM_Replay127(benchmark::State& state) {
  Setup* w = World();
  ClientGameGlobals* cgs = &cgameGlob[0];
  CgPredictionState* p = CG_GetPredictionState(0);
  for (auto _ : state) {
    cgs->localPredictedState = w->start;
    p->baselineCompared = 1;
    CG_ReplayUserCommands(0, 0);
    benchmark::DoNotOptimize(cgs->localPredictedState.origin[0]);
  }
  if (p->replayed != kCommands) state.SkipWithError("the replay did not run every command");
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_Replay127);

}  // namespace

BENCHMARK_MAIN();
