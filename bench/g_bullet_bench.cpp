// A firefight tick: 18 shotgun shots of 12 pellets each, every pellet through three walls of a
// collision map built in code, against the same pellets as bare collision traces from muzzle to
// end (what the bullet code needs at the least). The budget is 2 ms for the 216 pellets.

#include <benchmark/benchmark.h>

#include "bench_bullet_scene.h"

namespace {

using bench_bullets::kPellets;
using bench_bullets::kShooters;
using bench_bullets::Scene;

Scene* TheScene() {
  static Scene* scene = new Scene();
  return scene;
}

void BM_FireThroughThreeWalls(benchmark::State& state) {
  Scene* scene = TheScene();
  int shot = 0;
  for (auto _ : state) bench_bullets::FireServerShots(scene, &shot);
  state.counters["pellets"] = kShooters * kPellets;
}

void BM_BareTracesBaseline(benchmark::State& state) {
  Scene* scene = TheScene();
  int shot = 0;
  for (auto _ : state) {
    for (int s = 0; s < kShooters; s++) {
      const WeaponFireParams wp = scene->Params(s);
      uint32_t seed = static_cast<uint32_t>(1000 + 50 * (shot++ & 1023));
      for (int p = 0; p < kPellets; p++) {
        float end[3];
        Bullet_GetEndPos(&seed, 0.0f, 6.0f, end, nullptr, 0.0f, 360.0f, &wp, 1200.0f);
        TraceResult trace;
        G_PointTraceSkipOption(&trace, wp.muzzle, end, ENTITYNUM_WORLD, BULLET_CONTENTS, g_rifleHitLocPriority, 1);
        benchmark::DoNotOptimize(trace.fraction);
      }
    }
  }
}

}  // namespace

BENCHMARK(BM_FireThroughThreeWalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTracesBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
