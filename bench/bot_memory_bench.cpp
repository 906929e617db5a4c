// A team's memory walk: eight AI teammates with full rings of 32 records whose times interleave,
// read newest first over the whole team with SV_BotTeamMemoryNext, against copying each ring's
// records newest first and folding the copies together with std::merge. Both visit the same
// 256 records in the same order; compare the two lines of one run.
#include <benchmark/benchmark.h>

#include "bench_level.h"

#include <algorithm>
#include <cstring>

#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_memory.h"
#include "bgame/bg_entity_types.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"

namespace {

constexpr int kMates = 8;
constexpr int kFirstAgent = 18;
constexpr uint32_t kTeam = 1;
constexpr int kRecords = kMates * BOT_MEMORY_RECORDS;

AgentRecord s_agents[kMates];
BotBrain* s_brains[kMates];

void StartLevel() {
  BenchStartLevel();
  Sentient_InitLevel();
  std::memset(s_agents, 0, sizeof(s_agents));
  for (int i = 0; i < kMates; i++) {
    GameEntity* ent = &G_GetEntities()[kFirstAgent + i];
    G_InitEntity(ent);
    ent->agent = &s_agents[i];
    ent->s.eType = ET_AGENT;
    ent->health = 100;
    Sentient_Setup(Sentient_Alloc(SENTIENT_KIND_PLAYER), ent, kTeam);
    BotBrain* brain = BotBrain_ForEntity(ent);
    std::memset(brain, 0, sizeof(*brain));
    brain->ent = ent;
    brain->sentient = ent->sentient;
    brain->team = kTeam;
    s_brains[i] = brain;
  }
  // Each teammate's records in turn, a few brains skipped now and then, so that the merge order
  // changes brain often and not in a fixed cycle.
  int32_t time = 1000;
  int added[kMates] = {};
  for (int n = 0, b = 0; n < kRecords; b = (b * 5 + 3) % kMates) {
    if (added[b] == BOT_MEMORY_RECORDS) {
      b = (b + 1) % kMates;
      continue;
    }
    G_GetLevel()->time = time;
    time += 7;
    const float pos[3] = {static_cast<float>(n), 0.0f, 0.0f};
    SV_BotAddMemory(s_brains[b], BOT_MEMORY_KILL, 0, pos, nullptr, 0);
    added[b]++;
    n++;
  }
}

void StopLevel() { G_ShutdownLevel(true); }

void BM_TeamMemoryWalk(benchmark::State& state) {
  StartLevel();
  const uint32_t mask = 1u << kTeam;
  for (auto _ : state) {
    BotMemoryIterator it;
    SV_BotMemoryIterInit(&it);
    int count = 0;
    while (const BotMemory* m = SV_BotTeamMemoryNext(s_brains[0], mask, 0, 0, &it)) {
      benchmark::DoNotOptimize(m);
      count++;
    }
    if (count != kRecords) state.SkipWithError("the walk missed records");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  StopLevel();
}
BENCHMARK(BM_TeamMemoryWalk);

void BM_SortedCopiesThenStdMerge(benchmark::State& state) {
  StartLevel();
  const auto newer = [](const BotMemory* a, const BotMemory* b) { return a->time > b->time; };
  const BotMemory* copy[BOT_MEMORY_RECORDS];
  const BotMemory* merged[kRecords];
  const BotMemory* scratch[kRecords];
  for (auto _ : state) {
    int count = 0;
    for (BotBrain* brain : s_brains) {
      // The ring newest first, as a sorted copy.
      const BotMemoryRing& ring = brain->memory;
      int n = 0;
      for (int k = 1; k <= BOT_MEMORY_RECORDS; k++) {
        const BotMemory* m = &ring.records[(ring.head - k + BOT_MEMORY_RECORDS) % BOT_MEMORY_RECORDS];
        if (m->time != 0) copy[n++] = m;
      }
      std::merge(merged, merged + count, copy, copy + n, scratch, newer);
      count += n;
      std::copy(scratch, scratch + count, merged);
    }
    benchmark::DoNotOptimize(merged);
    benchmark::ClobberMemory();
    if (count != kRecords) state.SkipWithError("the merge missed records");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  StopLevel();
}
BENCHMARK(BM_SortedCopiesThenStdMerge);

}  // namespace

BENCHMARK_MAIN();
