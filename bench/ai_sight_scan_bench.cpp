// A brain among 66 sentients (itself and 65 enemies between 600 and 3200 units away): the
// prioritised sight scan of each frame, which traces the candidate that waited longest for its
// distance and stops, against checking all 65 every frame. Each frame is 50 ms of level time;
// the counters give the traces per frame. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include "bench_level.h"

#include <cmath>

#include "ai/ai_brain.h"
#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "collision/sv_world.h"
#include "game/g_entity.h"
#include "game/g_level.h"

namespace {

constexpr int kEnemies = AI_MAX_SENTIENTS - 1;
constexpr int32_t kFrameMs = 50;

BotBrain s_brain;
Sentient* s_enemies[kEnemies];

void StartLevel() {
  BenchStartLevel();
  Sentient_InitLevel();
  GameEntity* self = G_Spawn();
  self->health = 100;
  Sentient* own = Sentient_Alloc(SENTIENT_KIND_SCRIPT);
  Sentient_Setup(own, self, 1);
  s_brain = {};
  s_brain.ent = self;
  s_brain.sentient = own;
  s_brain.team = 1;
  s_brain.maxsightdistsqrd = 268435456.0f;
  s_brain.farRecheckMs = 100;
  s_brain.splitSightTrace = 1;
  own->brain = &s_brain;
  for (int i = 0; i < kEnemies; i++) {
    GameEntity* e = G_Spawn();
    e->health = 100;
    const float angle = static_cast<float>(i) * 0.7f;
    const float dist = 600.0f + static_cast<float>(i) * 40.0f;
    const float origin[3] = {dist * std::cos(angle), dist * std::sin(angle), 0.0f};
    G_SetEntityOrigin(e, origin);
    e->box = {{0, 0, 35}, {15, 15, 35}};
    SV_LinkEntity(e);
    s_enemies[i] = Sentient_Alloc(SENTIENT_KIND_PLAYER);  // script sentients stop at 24
    Sentient_Setup(s_enemies[i], e, 2);
  }
}

template <typename Frame>
void RunFrames(benchmark::State& state, Frame frame) {
  StartLevel();
  s_brain.sightTraceCount = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    G_GetLevel()->time += kFrameMs;
    frame();
    frames++;
  }
  state.counters["traces_per_frame"] = static_cast<double>(s_brain.sightTraceCount) / static_cast<double>(frames);
  state.SetItemsProcessed(frames);
  G_ShutdownLevel(true);
}

void BM_PrioritisedSightScan(benchmark::State& state) {
  RunFrames(state, [] { AI_UpdateAwareness(&s_brain); });
}
BENCHMARK(BM_PrioritisedSightScan);

void BM_TraceAllEveryFrame(benchmark::State& state) {
  RunFrames(state, [] {
    for (Sentient* s : s_enemies) benchmark::DoNotOptimize(Brain_CanSeeEntity(&s_brain, s->ent));
  });
}
BENCHMARK(BM_TraceAllEveryFrame);

}  // namespace

BENCHMARK_MAIN();
