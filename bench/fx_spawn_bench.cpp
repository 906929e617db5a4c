// Spawn requests queued from eight threads at once against a stock lock-free stack doing the same
// pops and pushes, and one update creating 2048 effects of eight elements each.

#include <benchmark/benchmark.h>

#include <boost/lockfree/stack.hpp>
#include <thread>
#include <vector>

#include "core/math/math_quat.h"
#include "fx/fx_create.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_spawn.h"
#include "render/frontend/r_warnings.h"

namespace {

constexpr int kThreads = 8;
constexpr int kPerThread = FX_SPAWN_REQUEST_LIMIT / kThreads;
const float kOrigin[3] = {0, 0, 0};
const Mat33 kAxis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

template <typename Fn>
void RunThreads(Fn fn) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(fn);
  for (std::thread& th : threads) th.join();
}

void BM_FxQueueRequests(benchmark::State& state) {
  FX_InitSystem(0);
  EffectSystem* sys = FX_GetSystem(0);
  EffectDef def{};
  for (auto _ : state) {
    RunThreads([&] {
      for (int i = 0; i < kPerThread; ++i) FX_PlayEffect(0, &def, i, kOrigin, kAxis);
    });
    FX_FlushPendingRequests(sys);
  }
  state.SetItemsProcessed(state.iterations() * FX_SPAWN_REQUEST_LIMIT);
}
BENCHMARK(BM_FxQueueRequests)->UseRealTime();

// The same work through boost: pop a free index, fill the request, push it on the pending stack.
void BM_BoostLockfreeStack(benchmark::State& state) {
  static FxSpawnRequest requests[FX_SPAWN_REQUEST_LIMIT];
  boost::lockfree::stack<int32_t, boost::lockfree::capacity<FX_SPAWN_REQUEST_LIMIT>> freeList, pending;
  for (int32_t i = 0; i < FX_SPAWN_REQUEST_LIMIT; ++i) freeList.push(i);
  EffectDef def{};
  for (auto _ : state) {
    RunThreads([&] {
      for (int i = 0; i < kPerThread; ++i) {
        int32_t index;
        if (!freeList.pop(index)) continue;
        FxSpawnRequest& r = requests[index];
        r = {};
        r.def = &def;
        r.startTime = i;
        Math_AxisToQuat(kAxis, r.spawn.quat);
        pending.push(index);
      }
    });
    int32_t index;
    while (pending.pop(index)) freeList.push(index);
  }
  state.SetItemsProcessed(state.iterations() * FX_SPAWN_REQUEST_LIMIT);
}
BENCHMARK(BM_BoostLockfreeStack)->UseRealTime();

// 2048 effects of eight one-shot sprites each, created by one update.
void BM_FxCreate2048x8(benchmark::State& state) {
  R_SetWarningSink([](int, const char*) {});
  EffectElemDef elem{};
  elem.type = FX_ELEM_TYPE_SPRITE;
  elem.lifeBase = 1000;
  elem.visualCount = 1;
  elem.spawnWords[0] = 8;
  EffectDef def{};
  def.elemCounts[1] = 1;
  def.elems = &elem;
  for (auto _ : state) {
    state.PauseTiming();
    FX_InitSystem(0);
    EffectSystem* sys = FX_GetSystem(0);
    sys->cullView.valid = 1;
    for (int i = 0; i < FX_EFFECT_LIMIT; ++i) FX_PlayEffect(0, &def, 0, kOrigin, kAxis);
    state.ResumeTiming();
    FX_ProcessPendingRequests(sys, 0, nullptr, 0);
    benchmark::DoNotOptimize(sys->endActive);
  }
  R_SetWarningSink(nullptr);
}
BENCHMARK(BM_FxCreate2048x8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
