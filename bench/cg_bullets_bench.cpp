// The client's copy of a firefight tick: 18 remote shotgun shots of 12 pellets each through
// three walls of a collision map built in code, with the view cull on (the local player looks
// away: every pellet is dropped before its trace) and off (every pellet traced and followed
// through the walls), beside the server's bullets of the same scene in the same run.

#include <benchmark/benchmark.h>

#include "bench_bullet_scene.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_bullets.h"
#include "core/platform/sys_time.h"

namespace {

using bench_bullets::kPellets;
using bench_bullets::kShooters;
using bench_bullets::Scene;

Scene* TheScene() {
  static Scene* scene = [] {
    // As the engine does at start: calibrated on first use, the clock the fire sounds read
    // would spend its quarter second inside the first timed shots.
    Sys_InitTimers();
    Scene* s = new Scene();
    CG_RegisterBulletDvars();
    std::memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    cgameGlob[0].time = 1000;
    cgameGlob[0].currentSnapshot = &cgameGlob[0].snapshots[0];
    // The local player stands behind the shooters and looks away from the walls.
    PlayerState* ps = CG_PredictedPlayerState(0);
    ps->origin[0] = -800.0f;
    ps->viewAngles[1] = 180.0f;
    for (int i = 0; i < kShooters; i++) {
      ClientEntity* cent = CG_GetClientEntity(0, i + 1);
      std::memset(cent, 0, sizeof(*cent));
      cent->flags = 1;
      cent->currentState.number = static_cast<uint16_t>(i + 1);
      cent->currentState.eType = ET_PLAYER;
      cent->currentState.weapon = s->weapon;
      cent->lerpOrigin[1] = -400.0f + 45.0f * static_cast<float>(i);
      std::memcpy(cent->prevLerpOrigin, cent->lerpOrigin, sizeof(cent->lerpOrigin));
    }
    return s;
  }();
  return scene;
}

void ClientShots(benchmark::State& state, bool cull) {
  Scene* scene = TheScene();
  Dvar_SetBool(Dvar_FindByHash(CG_DVAR_BULLET_VIEW_CULL), cull);
  for (auto _ : state) {
    for (int s = 0; s < kShooters; s++) {
      CG_FireBullets(0, CG_GetClientEntity(0, s + 1), -1, scene->weapon, false, 0, "tag_flash", false, false, false);
    }
  }
  state.counters["pellets"] = kShooters * kPellets;
}

void BM_ClientShotsCulled(benchmark::State& state) { ClientShots(state, true); }
void BM_ClientShotsUnculled(benchmark::State& state) { ClientShots(state, false); }

void BM_ServerShotsBaseline(benchmark::State& state) {
  Scene* scene = TheScene();
  int shot = 0;
  for (auto _ : state) bench_bullets::FireServerShots(scene, &shot);
  state.counters["pellets"] = kShooters * kPellets;
}

}  // namespace

BENCHMARK(BM_ServerShotsBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClientShotsUnculled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClientShotsCulled)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
