// One effects frame of 2048 looping effects holding 16384 falling elements, its passes run by 1,
// 4 or 8 worker threads beside the main thread; the 1-worker run is the baseline.

#include <benchmark/benchmark.h>

#include <mutex>

#include "core/platform/sys_thread.h"
#include "fx/fx_create.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_frame.h"
#include "fx/fx_move.h"
#include "fx/fx_spawn.h"
#include "fx/fx_test_frame.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"

namespace {

const float kOrigin[3] = {0, 0, 1000};
const Mat33 kAxis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

void NoJob(const void*) {}

void Ready() {
  static std::once_flag once;
  std::call_once(once, [] {
    Sys_InitMainThread();
    R_InitWorkerCmdQueues();
    R_EnsureWorkerThreads(THREAD_WORKER_COUNT);
    R_SetWarningSink([](int, const char*) {});
  });
}

// Runs only the first `count` workers.
void UseWorkers(int count) {
  for (int n = 0; n < THREAD_WORKER_COUNT; ++n) {
    if (n < count) Sys_ResumeThreadSlot(THREAD_SLOT_WORKER0 + n);
    else Sys_SuspendThreadSlot(THREAD_SLOT_WORKER0 + n);
  }
}

void RunFrame(int32_t time) {
  FxTest_QueueFrame(time, kOrigin);
  R_FinishAllWorkerCmds();
}

void BM_FxFrame2048x8(benchmark::State& state) {
  Ready();
  R_SetWorkerCmdHandler(WRKCMD_GLASS, NoJob);
  R_SetWorkerCmdHandler(WRKCMD_PHYSICS, NoJob);
  // Eight one-shot elements of a long life each, falling under gravity, in effects that loop.
  EffectElemDef elem{};
  elem.type = FX_ELEM_TYPE_SPRITE;
  elem.lifeBase = 100000000;
  elem.visualCount = 1;
  elem.spawnWords[0] = 8;
  elem.flags = FX_ELEM_INTEGRATE;
  elem.gravity[0] = 0.01f;
  EffectDef def{};
  def.elemCounts[1] = 1;
  def.elems = &elem;
  def.loopingLife = 100000000;
  FX_InitSystem(0);
  EffectSystem* sys = FX_GetSystem(0);
  int32_t time = 0;
  RunFrame(time);
  for (int i = 0; i < FX_EFFECT_LIMIT; ++i) FX_PlayEffect(0, &def, time, kOrigin, kAxis);
  RunFrame(time += 50);
  UseWorkers(static_cast<int>(state.range(0)));
  for (auto _ : state) RunFrame(time += 50);
  state.counters["effects"] = sys->endActive - sys->firstActive;
  int freeElems = 0;
  for (uint32_t e = sys->freeElem; e != FX_HANDLE_NONE && freeElems < FX_ELEM_LIMIT; e = sys->elems[e].nextFree)
    ++freeElems;
  state.counters["elements"] = FX_ELEM_LIMIT - freeElems;
  UseWorkers(THREAD_WORKER_COUNT);
  FX_ShutdownSystem(0);
}
BENCHMARK(BM_FxFrame2048x8)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
