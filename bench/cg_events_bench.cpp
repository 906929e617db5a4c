// The entity-event dispatch floor: 10^4 events whose handlers do nothing, through the client
// game's handler, against the same 10^4 calls made straight to an empty function in the same
// run. The ratio is what deriving the event's context and finding its row costs.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_events.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"

namespace {

constexpr int kEvents = 10000;
// The rows of the table that do nothing, spread over its ends and middle.
constexpr int kEmptyRows[] = {EV_OFFHAND_END_NOTIFY,     EV_RELOAD_START_NOTIFY,      EV_RELOAD_ADDAMMO,
                              EV_WEAPON_SWITCH_STARTED_OFFHAND, EV_STARTDEPLOY_RIOTSHIELD, EV_GRENADE_SUICIDE,
                              EV_SOUND_FOCUS,            EV_PLAY_FX_ON_TAG_OBJ_SPACE};
constexpr int kRows = sizeof(kEmptyRows) / sizeof(kEmptyRows[0]);

void SetUpProcess() {
  static const bool s_ready = [] {
    Sys_InitMainThread();
    Scratch_Init();
    Dvar_Init();
    Com_InitDvars();
    CL_InitClient();
    return true;
  }();
  (void)s_ready;
}

ClientEntity* Entity() {
  ClientEntity* cent = CG_GetClientEntity(0, 5);
  memset(cent, 0, sizeof(*cent));
  cent->currentState.number = 5;
  cent->currentState.eType = ET_PLAYER;
  return cent;
}

__attribute__((noinline)) void EmptyHandler(int localClientNum, ClientEntity* cent, int event, int flags) {
  benchmark::DoNotOptimize(localClientNum);
  benchmark::DoNotOptimize(cent);
  benchmark::DoNotOptimize(event);
  benchmark::DoNotOptimize(flags);
}

void BM_CallEmptyHandler(benchmark::State& state) {
  SetUpProcess();
  ClientEntity* cent = Entity();
  void (*volatile handler)(int, ClientEntity*, int, int) = EmptyHandler;
  for (auto _ : state) {
    for (int i = 0; i < kEvents; i++) handler(0, cent, kEmptyRows[i % kRows], 0);
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_DispatchEmptyEvents(benchmark::State& state) {
  SetUpProcess();
  ClientEntity* cent = Entity();
  for (auto _ : state) {
    for (int i = 0; i < kEvents; i++) CG_HandleEntityEvent(0, cent, kEmptyRows[i % kRows], 0);
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}

BENCHMARK(BM_CallEmptyHandler);
BENCHMARK(BM_DispatchEmptyEvents);

}  // namespace

BENCHMARK_MAIN();
