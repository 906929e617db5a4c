// 18 players standing in 256 overlapping trigger volumes: each frame every player's trigger
// touch (area query, volume test, the touch notifies and the trigger queue, whose overflow
// is notified at once) and the queue's delivery, against the bare "trigger" notifies of the
// same 4608 player and trigger pairs. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include "bench_level.h"

#include <cstring>
#include <vector>

#include "collision/cm_area.h"
#include "collision/cm_load.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_trigger.h"
#include "physics/phys_step.h"
#include "script/scr_class.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"

namespace {

constexpr int kTriggers = 256;

std::vector<GameEntity*> s_triggers;

void StartLevel() {
  BenchStartLevel();
  for (int c = 0; c < MAX_GAME_CLIENTS; c++) {
    GameEntity* e = &G_GetEntities()[c];
    G_InitEntity(e);
    e->client = G_GetClient(c);
    e->client->sessionstate = 0;
    e->client->ps.pm_type = 0;
    const float origin[3] = {static_cast<float>(c * 4), 0, 0};
    G_SetEntityOrigin(e, origin);
    e->box = {{0, 0, 35}, {15, 15, 35}};
    e->contents = 0x2000000;
    SV_LinkEntity(e);
  }
  s_triggers.clear();
  for (int i = 0; i < kTriggers; i++) {
    GameEntity* t = G_Spawn();
    const float origin[3] = {static_cast<float>(i % 16), static_cast<float>(i / 16), 0};
    G_SetEntityOrigin(t, origin);
    t->spawnFlags = 0;
    t->handlerId = 1;
    t->box = {{0, 0, 64}, {512, 512, 64}};
    t->shapeKind = 1;
    t->svFlags = 1;
    t->contents = 0x40000000;
    SV_LinkEntity(t);
    s_triggers.push_back(t);
  }
}

void BM_PlayersTouchTriggers(benchmark::State& state) {
  StartLevel();
  for (auto _ : state) {
    for (int c = 0; c < MAX_GAME_CLIENTS; c++) G_TouchTriggers(&G_GetEntities()[c]);
    G_DeliverTriggerNotifies();
  }
  state.SetItemsProcessed(state.iterations() * MAX_GAME_CLIENTS * kTriggers);
  G_ShutdownLevel(true);
}

void BM_BareTriggerNotifies(benchmark::State& state) {
  StartLevel();
  for (auto _ : state) {
    for (int c = 0; c < MAX_GAME_CLIENTS; c++) {
      for (GameEntity* t : s_triggers) {
        Scr_PushEntity(&G_GetEntities()[c]);
        G_NotifyEntityByName(t, "trigger", 1);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * MAX_GAME_CLIENTS * kTriggers);
  G_ShutdownLevel(true);
}

BENCHMARK(BM_PlayersTouchTriggers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTriggerNotifies)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
