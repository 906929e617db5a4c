// An explosion over the 2048-entity world: G_ApplyRadiusDamage with every slot from 116 on
// linked inside its radius (the gather, the distance and falloff, the damage entry and the glass
// and scriptable passes), against a plain loop that does only the falloff arithmetic and the
// health change for the same entities. The budget is 1 ms per explosion.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#include "../tests/collision/cm_builder.cpp"
#include "collision/cm_area.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "game/g_damage.h"
#include "game/g_glass.h"
#include "game/g_level.h"
#include "game/g_radius.h"
#include "game/g_records.h"
#include "server/server.h"

namespace {

constexpr float kRadius = 512.0f;

struct Scene {
  CmMapBuilder builder;
  int first = FIRST_REUSED_ENTITY;
  Scene() {
    builder.AddBox(-2048, -2048, -16, 2048, 2048, 0);
    CmInstall(&builder);
    CM_InitAreaTree();
    Dvar_Init();
    G_RegisterGlassDvars();
    GameEntity* ents = G_GetEntities();
    std::memset(ents, 0, sizeof(GameEntity) * MAX_GENTITIES);
    g_sv.gentities = ents;
    g_sv.numEntities = MAX_GENTITIES;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-kRadius * 0.6f, kRadius * 0.6f);
    for (int n = first; n < ENTITYNUM_WORLD; n++) {
      GameEntity* e = &ents[n];
      e->inUse = 1;
      e->s.number = static_cast<uint16_t>(n);
      e->takeDamage = 1;
      e->health = 1 << 30;
      for (int a = 0; a < 2; a++) e->currentOrigin[a] = pos(rng);
      e->currentOrigin[2] = 32.0f;
      e->box = {{0, 0, 0}, {8, 8, 16}};
      e->contents = 1;
      SV_LinkEntity(e);
    }
    ents[ENTITYNUM_WORLD].inUse = 1;
    ents[ENTITYNUM_WORLD].s.number = ENTITYNUM_WORLD;
  }
};

Scene* TheScene() {
  static Scene* scene = new Scene();
  return scene;
}

void BM_ApplyRadiusDamage(benchmark::State& state) {
  Scene* scene = TheScene();
  GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  const float origin[3] = {0, 0, 32};
  for (auto _ : state) {
    G_ApplyRadiusDamage(origin, world, world, 200.0f, 20.0f, kRadius, -1.0f, nullptr, nullptr, MOD_GRENADE_SPLASH, 0,
                        false, 1);
  }
  state.counters["entities"] = static_cast<double>(ENTITYNUM_WORLD - scene->first);
}

void BM_FalloffLoopBaseline(benchmark::State& state) {
  Scene* scene = TheScene();
  GameEntity* ents = G_GetEntities();
  const float origin[3] = {0, 0, 32};
  for (auto _ : state) {
    for (int n = scene->first; n < ENTITYNUM_WORLD; n++) {
      GameEntity* e = &ents[n];
      float d2 = 0.0f;
      for (int a = 0; a < 3; a++) {
        const float d = e->currentOrigin[a] - origin[a];
        d2 += d * d;
      }
      const float scale = 1.0f - std::sqrt(d2) / kRadius;
      e->health -= static_cast<int>((200.0f - 20.0f) * scale + 20.0f);
    }
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_ApplyRadiusDamage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FalloffLoopBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
