// The cursor-hint search of 18 players standing among 500 usable items: each player's use
// list (the area query around his eye, the scores, two sorts and the sight lines), against a
// walk of all 2048 entities that only tests each one's type and distance from every player.
// Compare the lines of one run.
#include <benchmark/benchmark.h>

#include "bench_level.h"

#include <cmath>
#include <vector>

#include "collision/sv_world.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_trace.h"
#include "game/g_use.h"

namespace {

constexpr int kItems = 500;

UseCandidate s_list[G_MAX_USE_CANDIDATES];

void StartLevel() {
  BenchStartLevel();
  for (int c = 0; c < MAX_GAME_CLIENTS; c++) {
    GameEntity* e = &G_GetEntities()[c];
    G_InitEntity(e);
    e->client = G_GetClient(c);
    e->client->sessionstate = 0;
    e->client->ps.viewHeightCurrent = 60.0f;
    e->s.eType = 1;
    e->health = 100;
    const float origin[3] = {static_cast<float>(c % 6) * 300.0f, static_cast<float>(c / 6) * 300.0f, 0.0f};
    G_SetEntityOrigin(e, origin);
    std::copy(origin, origin + 3, e->client->ps.origin);
    e->box = {{0, 0, 35}, {15, 15, 35}};
    SV_LinkEntity(e);
  }
  // Items on a grid over the players' square, every 70 units.
  for (int i = 0; i < kItems; i++) {
    GameEntity* item = G_Spawn();
    item->s.eType = 3;
    item->contents = G_CONTENTS_USABLE;
    const float origin[3] = {static_cast<float>(i % 25) * 70.0f, static_cast<float>(i / 25) * 45.0f, 30.0f};
    G_SetEntityOrigin(item, origin);
    item->box = {{0, 0, 0}, {8, 8, 8}};
    SV_LinkEntity(item);
  }
}

void BM_UseListsOfEighteenPlayers(benchmark::State& state) {
  StartLevel();
  for (auto _ : state) {
    for (int c = 0; c < MAX_GAME_CLIENTS; c++) {
      benchmark::DoNotOptimize(Player_GetUseList(&G_GetEntities()[c], s_list, ENTITYNUM_NONE));
    }
  }
  state.SetItemsProcessed(state.iterations() * MAX_GAME_CLIENTS);
  G_ShutdownLevel(true);
}

void BM_ScanOfAllEntities(benchmark::State& state) {
  StartLevel();
  for (auto _ : state) {
    for (int c = 0; c < MAX_GAME_CLIENTS; c++) {
      const GameEntity* player = &G_GetEntities()[c];
      int near = 0;
      for (int n = 0; n < MAX_GENTITIES; n++) {
        const GameEntity* e = &G_GetEntities()[n];
        if (!e->inUse || e == player || (e->s.eType != 3 && !(e->contents & G_CONTENTS_USABLE))) continue;
        const float dx = e->currentOrigin[0] - player->currentOrigin[0];
        const float dy = e->currentOrigin[1] - player->currentOrigin[1];
        const float dz = e->currentOrigin[2] - player->currentOrigin[2] - 60.0f;
        if (dx * dx + dy * dy + dz * dz <= 128.0f * 128.0f) near++;
      }
      benchmark::DoNotOptimize(near);
    }
  }
  state.SetItemsProcessed(state.iterations() * MAX_GAME_CLIENTS);
  G_ShutdownLevel(true);
}

BENCHMARK(BM_UseListsOfEighteenPlayers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanOfAllEntities)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
