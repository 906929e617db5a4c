// 17 bots among 66 sentients (the bots, 8 and 9 on the two teams, and 49 more of both teams
// between 300 and 3200 units from the centre): the perception stages that open each bot's brain
// step (radar, equipment, view cone with the prioritised sight scan and awareness, enemy upkeep,
// target distance, shield, lock-on candidates), against a sight trace from every bot to every
// other sentient each step, and against the same with the view cone tested before each trace.
// Each step is 50 ms of level time; the counters give the sight traces per step over all bots.
// Compare the lines of one run.
#include <benchmark/benchmark.h>

#include "bench_level.h"

#include <cmath>

#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "collision/sv_world.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_spectator.h"
#include "server/server.h"

namespace {

constexpr int kBots = 17;
constexpr int kOthers = AI_MAX_SENTIENTS - kBots;
constexpr int32_t kStepMs = 50;

BotBrain* s_brains[kBots];
GameEntity* s_sentientEnts[AI_MAX_SENTIENTS];
int s_sentientCount;

void Place(GameEntity* ent, float dist, float angle) {
  const float origin[3] = {dist * std::cos(angle), dist * std::sin(angle), 0.0f};
  G_SetEntityOrigin(ent, origin);
  ent->box = {{0, 0, 35}, {15, 15, 35}};
  SV_LinkEntity(ent);
}

void StartLevel() {
  BenchStartLevel();
  Sentient_InitLevel();
  g_svs.clientCount = SV_MAX_CLIENTS;
  s_sentientCount = 0;
  for (int n = 0; n < kBots; n++) {
    GameEntity* ent = &G_GetEntities()[n];
    G_InitEntity(ent);
    ent->client = G_GetClient(n);
    ent->client->connected = 2;
    ent->client->sessionstate = 0;
    ent->client->follow[0] = -1;
    ent->client->ps.statusFlags |= G_STATUS_IN_WORLD;
    ent->client->ps.viewHeightCurrent = 60.0f;
    ent->health = 100;
    g_svs.clients[n].state = CS_ACTIVE;
    g_svs.clients[n].clientKind = SV_CLIENT_KIND_BOT;
    Place(ent, 400.0f + 150.0f * static_cast<float>(n), 0.37f * static_cast<float>(n));
    for (int i = 0; i < 3; i++) ent->client->ps.origin[i] = ent->currentOrigin[i];
    ent->client->ps.viewAngles[1] = static_cast<float>(n * 47 % 360);
    Sentient* s = Sentient_Alloc(SENTIENT_KIND_PLAYER);
    Sentient_Setup(s, ent, 1 + static_cast<uint32_t>(n % 2));
    s_brains[n] = BotBrain_ForEntity(ent);
    BotBrain_Init(s_brains[n], ent);
    s_brains[n]->settings.difficultyValues[BOT_DV_REACTION_TIME] = 200.0f;
    s_brains[n]->settings.difficultyValues[BOT_DV_AVERAGE_ENEMY_SIGHT_TIME] = 400.0f;
    s_sentientEnts[s_sentientCount++] = ent;
  }
  for (int i = 0; i < kOthers; i++) {
    GameEntity* e = G_Spawn();
    e->health = 100;
    Place(e, 300.0f + static_cast<float>(i) * 60.0f, 0.7f * static_cast<float>(i));
    Sentient* s = Sentient_Alloc(SENTIENT_KIND_PLAYER);
    Sentient_Setup(s, e, 1 + static_cast<uint32_t>(i % 2));
    s_sentientEnts[s_sentientCount++] = e;
  }
}

uint32_t Traces() {
  uint32_t n = 0;
  for (BotBrain* b : s_brains) n += b->sightTraceCount;
  return n;
}

template <typename Step>
void RunSteps(benchmark::State& state, Step step) {
  StartLevel();
  const uint32_t start = Traces();
  int64_t steps = 0;
  for (auto _ : state) {
    G_GetLevel()->time += kStepMs;
    for (BotBrain* b : s_brains) step(b);
    steps++;
  }
  state.counters["traces_per_step"] = static_cast<double>(Traces() - start) / static_cast<double>(steps);
  state.SetItemsProcessed(steps);
  G_ShutdownLevel(true);
}

void BM_PerceptionStages(benchmark::State& state) {
  RunSteps(state, [](BotBrain* b) {
    SV_BotRadarAwareness(b);
    SV_BotScanHardware(b);
    SV_BotUpdatePerception(b, nullptr);
    SV_BotUpdateEnemy(b);
    SV_BotUpdateTargetDist(b);
    SV_BotUpdateShieldTime(b);
    SV_BotUpdateLockCandidates(b);
    SV_BotLockOn(b, nullptr);
  });
}
BENCHMARK(BM_PerceptionStages);

// The baseline: a trace from each bot's eye to every other sentient's eye, every step.
void BM_TraceEverySentientEveryStep(benchmark::State& state) {
  RunSteps(state, [](BotBrain* b) {
    const float* eye = Brain_GetEyePosition(b);
    for (int i = 0; i < s_sentientCount; i++) {
      if (s_sentientEnts[i] == b->ent) continue;
      float to[3];
      Sentient_GetEyePosition(s_sentientEnts[i]->sentient, to);
      benchmark::DoNotOptimize(Brain_SightTrace(b, eye, to, s_sentientEnts[i]->s.number, 0));
    }
  });
}
BENCHMARK(BM_TraceEverySentientEveryStep);

// The same with the view cone tested first: only the sentients in view are traced.
void BM_ConeThenTraceEverySentientEveryStep(benchmark::State& state) {
  RunSteps(state, [](BotBrain* b) {
    for (int i = 0; i < s_sentientCount; i++) {
      if (s_sentientEnts[i] != b->ent) benchmark::DoNotOptimize(Brain_CanSeeEntity(b, s_sentientEnts[i]));
    }
  });
}
BENCHMARK(BM_ConeThenTraceEverySentientEveryStep);

}  // namespace

BENCHMARK_MAIN();
