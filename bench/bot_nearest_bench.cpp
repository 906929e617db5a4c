// The nearest living combatants to a point among the 42 client and agent slots, with the 18
// client slots playing, the way a bot's hearing and team checks ask: Bot_FindNearestEntities keeping the k
// nearest as it scans, against the same scan collecting every qualifying entity and then
// std::partial_sort of the k nearest. Compare the lines of one run with the same k.
#include <benchmark/benchmark.h>

#include "bench_level.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_perceive.h"
#include "ai/sv_agent_query.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "server/server.h"

namespace {

constexpr int kEntities = BOT_NEAREST_SCAN_ENTITIES;
constexpr int kPlayers = SV_MAX_CLIENTS;
constexpr uint32_t kMask = BOT_TEAM_MASK_PLAYING;

void StartLevel() {
  BenchStartLevel();
  Sentient_InitLevel();
  g_svs.clientCount = SV_MAX_CLIENTS;
  for (int n = 0; n < kPlayers; n++) {
    GameEntity* ent = &G_GetEntities()[n];
    G_InitEntity(ent);
    ent->client = G_GetClient(n);
    ent->client->connected = 2;
    ent->client->sessionstate = 0;
    ent->client->follow[0] = -1;
    ent->health = 100;
    g_svs.clients[n].state = CS_ACTIVE;
    // Scattered so that the nearest are in no particular slot order.
    const float angle = static_cast<float>(n) * 2.39996f;
    const float dist = 100.0f + static_cast<float>((n * 7) % kPlayers) * 90.0f;
    ent->currentOrigin[0] = dist * std::cos(angle);
    ent->currentOrigin[1] = dist * std::sin(angle);
    Sentient_Setup(Sentient_Alloc(SENTIENT_KIND_PLAYER), ent, 1 + static_cast<uint32_t>(n % 2));
  }
}

void StopLevel() {
  for (int n = 0; n < kPlayers; n++) g_svs.clients[n].state = 0;
  G_ShutdownLevel(true);
}

// What the engine's scan qualifies, checked the same way.
bool Qualifies(const GameEntity* e) {
  if (!BotBrain_IsAIEntity(e) || !(kMask & (1u << e->sentient->team)) || e->health <= 0) return false;
  return !e->client || g_svs.clients[e->s.number].state >= CS_ACTIVE;
}

void BM_FindNearestEntities(benchmark::State& state) {
  StartLevel();
  const int k = static_cast<int>(state.range(0));
  GameEntity* out[kEntities];
  float point[3] = {0, 0, 0};
  for (auto _ : state) {
    point[0] += 1.0f;
    benchmark::DoNotOptimize(Bot_FindNearestEntities(nullptr, point, 0.0f, false, false, false, kMask, out, k));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  StopLevel();
}
BENCHMARK(BM_FindNearestEntities)->Arg(1)->Arg(2)->Arg(8);

void BM_ScanThenPartialSort(benchmark::State& state) {
  StartLevel();
  const int k = static_cast<int>(state.range(0));
  struct Entry {
    float d2;
    GameEntity* ent;
  };
  Entry all[kEntities];
  float point[3] = {0, 0, 0};
  for (auto _ : state) {
    point[0] += 1.0f;
    int count = 0;
    GameEntity* ents = G_GetEntities();
    for (int i = 0; i < kEntities; i++) {
      GameEntity* e = &ents[i];
      if (!Qualifies(e)) continue;
      all[count++] = {Vec3_DistanceSquared(point, e->currentOrigin), e};
    }
    const int kept = std::min(k, count);
    std::partial_sort(all, all + kept, all + count, [](const Entry& a, const Entry& b) { return a.d2 < b.d2; });
    benchmark::DoNotOptimize(all);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  StopLevel();
}
BENCHMARK(BM_ScanThenPartialSort)->Arg(1)->Arg(2)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
