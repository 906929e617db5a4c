// 1000 PlayFX calls in a frame, their arguments pushed and their entity pushed back, against
// 1000 bare event entities spawned at the same points; each frame then releases the 1000
// entities, as the end of a server frame does. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include "bench_level.h"

#include <vector>

#include "bgame/bg_entity_types.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/script/gsc_effects.h"
#include "script/scr_class.h"
#include "script/scr_vm.h"

namespace {

constexpr int kEffectsPerFrame = 1000;
constexpr int kFrameMsec = 50;
constexpr int kEffect = 7;

std::vector<GameEntity*> s_spawned;

float Coordinate(int i) { return static_cast<float>(i % 40) * 64.0f - 1280.0f; }

void ReleaseFrame() {
  for (GameEntity* ent : s_spawned) G_ReleaseEntity(ent);
  s_spawned.clear();
  G_GetLevel()->time += kFrameMsec;
}

void BM_PlayFxBuiltin(benchmark::State& state) {
  BenchStartLevel();
  s_spawned.reserve(kEffectsPerFrame);
  for (auto _ : state) {
    for (int i = 0; i < kEffectsPerFrame; i++) {
      const float origin[3] = {Coordinate(i), Coordinate(i / 40), 16.0f};
      Scr_AddVector(origin);
      Scr_AddInt(kEffect);
      g_scrVm.outCount = 2;
      g_scrVm.inCount = 0;
      GScr_PlayFX();
      if (g_scrVm.inCount != 1 || g_scrVm.top->type != VAR_POINTER) {
        state.SkipWithError("no entity pushed");
        return;
      }
      s_spawned.push_back(&G_GetEntities()[Scr_GetEntityRefFromObject(g_scrVm.top->u.pointerValue) & 0xFFFF]);
      Scr_ClearOutParams();
      g_scrVm.outCount = 1;
      Scr_ClearOutParams();
      g_scrVm.inCount = 0;
    }
    ReleaseFrame();
  }
  state.SetItemsProcessed(state.iterations() * kEffectsPerFrame);
}

void BM_BareEventEntity(benchmark::State& state) {
  BenchStartLevel();
  s_spawned.reserve(kEffectsPerFrame);
  for (auto _ : state) {
    for (int i = 0; i < kEffectsPerFrame; i++) {
      const float origin[3] = {Coordinate(i), Coordinate(i / 40), 16.0f};
      s_spawned.push_back(G_SpawnEventEntityAt(origin, EV_PLAY_FX));
    }
    ReleaseFrame();
  }
  state.SetItemsProcessed(state.iterations() * kEffectsPerFrame);
}

BENCHMARK(BM_PlayFxBuiltin);
BENCHMARK(BM_BareEventEntity);

}  // namespace

BENCHMARK_MAIN();
