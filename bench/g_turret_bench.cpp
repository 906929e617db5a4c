// 64 automatic turrets thinking against 42 sentients (18 players and 24 agents around them):
// each think takes its current target or one new candidate, checks range, arcs and sight and
// turns, against the floor of that work, one sight line from each turret's muzzle to one
// sentient per think. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include "bench_level.h"

#include <cmath>
#include <vector>

#include "ai/ai_sentient.h"
#include "collision/sv_world.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_turret.h"

namespace {

// StartLevel puts the turrets on a circle of radius 200 and the sentients on one of radius 600
// around it. Each benchmark builds its own level, steps its time by 50 per iteration and shuts it
// down at the end. The entity pointers in the two vectors are therefore good only between those
// two calls, and StartLevel refills both.
constexpr int kTurrets = 64;
constexpr int kSentients = MAX_GAME_CLIENTS + MAX_GAME_AGENTS;

std::vector<GameEntity*> s_turrets;
std::vector<GameEntity*> s_targets;

void StartLevel() {
  BenchStartLevel();
  GameLevel* level = G_GetLevel();
  s_targets.clear();
  for (int n = 0; n < kSentients; n++) {
    GameEntity* e = &G_GetEntities()[n];
    G_InitEntity(e);
    if (n < MAX_GAME_CLIENTS) {
      e->client = G_GetClient(n);
      e->client->sessionstate = 0;
      e->s.eType = 1;
    } else {
      e->agent = &level->agents[n - MAX_GAME_CLIENTS];
      e->s.eType = 18;
      e->health = 100;
    }
    const float a = static_cast<float>(n) * 6.2831853f / kSentients;
    // Equal steps around the circle: n = 21 of 42 gives half a turn, near (-600, 0).
    const float origin[3] = {600.0f * std::cos(a), 600.0f * std::sin(a), 0.0f};
    G_SetEntityOrigin(e, origin);
    // A client also carries its position in its player state, which has to match the entity's;
    // agents have no client.
    if (e->client) std::copy(origin, origin + 3, e->client->ps.origin);
    e->box = {{0, 0, 35}, {15, 15, 35}};
    SV_LinkEntity(e);
    // The last argument alternates between 1 and 2, the same two values the turrets get as team.
    Sentient_Setup(Sentient_Alloc(SENTIENT_KIND_PLAYER), e, 1 + n % 2);
    s_targets.push_back(e);
  }
  s_turrets.clear();
  level->initializing = 1;
  for (int i = 0; i < kTurrets; i++) {
    GameEntity* t = G_Spawn();
    const float a = static_cast<float>(i) * 6.2831853f / kTurrets;
    const float origin[3] = {200.0f * std::cos(a), 200.0f * std::sin(a), 0.0f};
    // Radians to degrees, so each turret faces outward to the sentients: i = 16 stands near (0,
    // 200) with a yaw of 90.
    const float angles[3] = {0.0f, a * 57.2957763671875f, 0.0f};
    G_SetEntityOrigin(t, origin);
    G_SetEntityAngles(t, angles);
    G_SetModel(t, "q7_turret");
    G_SpawnTurret(t, "q7_turret_mp", false);
    G_UpdateEntityModel(t);
    G_TurretSetMode(t, TURRET_AUTO);
    // Writes through t->turret, so it has to follow G_SpawnTurret.
    t->turret->team = 1 + i % 2;
    s_turrets.push_back(t);
  }
  level->initializing = 0;
}

void BM_TurretsThink(benchmark::State& state) {
  StartLevel();
  for (auto _ : state) {
    G_GetLevel()->time += 50;
    for (GameEntity* t : s_turrets) G_TurretThink(t);
  }
  state.SetItemsProcessed(state.iterations() * kTurrets);
  G_ShutdownLevel(true);
}

void BM_OneSightLinePerTurret(benchmark::State& state) {
  StartLevel();
  int next = 0;
  for (auto _ : state) {
    G_GetLevel()->time += 50;
    for (GameEntity* t : s_turrets) {
      float muzzle[3];
      G_GetEntityTagOrigin(t, scr_const.tag_aim, muzzle);
      // The counter runs on across frames, so a turret's target changes: turret 0 takes target 0,
      // then 64 % 42 = 22, then 128 % 42 = 2.
      GameEntity* e = s_targets[next++ % kSentients];
      benchmark::DoNotOptimize(
          G_PointTracePassed(muzzle, e->currentOrigin, t->s.number, e->s.number, 0x801803, nullptr));
    }
  }
  state.SetItemsProcessed(state.iterations() * kTurrets);
  G_ShutdownLevel(true);
}

BENCHMARK(BM_TurretsThink)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneSightLinePerTurret)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
