// The level frame against its 50 ms tick: 2048 entities (1024 thinking, 256 linked into the
// world) and 18 playing clients; and the server physics world's three substeps with 500 balls
// piled on a ground, on the engine's physics library. The tick share is each frame's time over
// 50 ms (the goal: under 0.1 on one core). Also 200 live grenades per tick against the bare
// traces of their paths, and a 60 s grenade rest prediction.
#include <benchmark/benchmark.h>

#include "bench_level.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bgame/bg_trajectory.h"
#include "collision/cm_area.h"
#include "collision/cm_load.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_local.h"
#include "database/db_thread.h"
#include "database/zone/db_zone.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/phys_step.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"

namespace {

// Times whole ticks of the level, the physics world and a field of grenades, each in a world that
// its own benchmark builds and tears down. The level and grenade runs go through StartLevel, which
// installs a think handler; FillLevel uses that handler, while LaunchBenchGrenades takes it out
// again. The physics run needs no level and steps its world directly. This constant turns
// iterations into game time for the tick_share counters.
constexpr double TICK_SECONDS = 0.05;

// Sets the next think one tick ahead, so an entity with this handler is due again in each
// following frame and the thinking load stays constant.
void Rethink(GameEntity* ent) { ent->nextThink = G_GetLevel()->time + 50; }
EntityCallbackSet s_rows[ENTITY_HANDLER_COUNT];

void StartLevel() {
  // The level start takes the mantle animations from the map's common zone.
  BenchStartLevel();
  // Row 1 matches the handlerId of 1 that FillLevel gives its thinking entities; the other rows
  // stay empty.
  s_rows[1].think = Rethink;
  G_SetEntityHandlers(s_rows);
}

void FillLevel() {
  GameEntity* ents = G_GetEntities();
  for (int c = 0; c < MAX_GAME_CLIENTS; c++) {
    GameEntity* e = &ents[c];
    G_InitEntity(e);
    e->s.number = static_cast<uint16_t>(c);
    const float origin[3] = {static_cast<float>(c * 40), 0, 0};
    // The origin, box and contents are set before SV_LinkEntity, which files the entity in the
    // world by where it is and how large it is.
    G_SetEntityOrigin(e, origin);
    e->box = {{0, 0, 35}, {15, 15, 35}};
    e->contents = 0x2000000;
    SV_LinkEntity(e);
  }
  int spawned = 0;
  while (G_GetLevel()->num_entities < ENTITYNUM_WORLD) {
    GameEntity* e = G_Spawn();
    const int i = spawned++;
    if (i < 1024) {
      e->handlerId = 1;
      e->nextThink = G_GetLevel()->time + 50;
    }
    // Takes every seventh spawn from 0 to 1785, 256 in all, and lays them in a row 16 units apart.
    // The 147 of them below 1024 also think, so the two groups overlap; all 256 exist only if the
    // loop spawns at least 1786 entities.
    if (i % 7 == 0 && i / 7 < 256) {
      const float origin[3] = {static_cast<float>((i / 7) * 16), 200, 0};
      G_SetEntityOrigin(e, origin);
      e->box = {{0, 0, 8}, {8, 8, 8}};
      e->contents = 1;
      SV_LinkEntity(e);
    }
  }
}

void BM_LevelFrame(benchmark::State& state) {
  StartLevel();
  FillLevel();
  int time = G_GetLevel()->time;
  for (auto _ : state) {
    // The step has to equal the 50 in Rethink, or the thinkers would not be due once in each
    // frame.
    time += 50;
    G_RunLevelFrame(time);
  }
  // The inverted rate is measured time over game time. For 1000 frames in 2 s, 1000 * 0.05 = 50 s
  // of game time gives 50 / 2 = 25, inverted 0.04: 2 ms of each 50 ms tick.
  state.counters["tick_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * TICK_SECONDS,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  G_ShutdownLevel(true);
}
BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMillisecond);

void BM_ServerPhysicsFrame(benchmark::State& state) {
  // The library calls this function several times while it settles the iteration count. The static
  // keeps the process-wide setup to the first call, while the world below is built and destroyed
  // on every call.
  static const bool ready = (Sys_InitMainThread(), Scratch_Init(), Dvar_Init(), Phys_Startup(), true);
  (void)ready;
  Phys_Init();
  Phys_CreateServerWorld();
  const uint16_t lib = Phys_GetLibraryWorld(PHYS_WORLD_SERVER);
  wqFixtureDef ground = {};
  ground.filter = {1, 0xFFFFFFFFu, 0};
  ground.friction = 0.6f;
  ground.shapeKind = WQ_SHAPE_SPHERE;
  // A sphere of radius 100000 centred as far below zero has its top at z 0. Under the pile, which
  // reaches 153 units in x and y, the surface drops by less than a quarter of a unit, so it acts
  // as a flat floor.
  ground.sphere.center = wqVec(0, 0, -100000);
  ground.sphere.radius = 100000.0f;
  wqFixture_Create(Phys_GetWorldStaticBody(PHYS_WORLD_SERVER), ground);
  for (int i = 0; i < 500; i++) {
    PhysBodyUserData* data = Phys_AllocBodyUserData(PHYS_WORLD_SERVER);
    *data = {};
    wqBodyDef def = {};
    // Five layers of 10 by 10 balls. At radius 8 and a spacing of 17 they start 1 unit apart, with
    // the lowest layer touching the ground. Ball 234 starts at x 4 * 17 = 68, y 3 * 17 = 51 and z
    // 8 + 2 * 17 = 42.
    def.position = wqVec(static_cast<float>(i % 10) * 17.0f, static_cast<float>((i / 10) % 10) * 17.0f,
                         8.0f + static_cast<float>(i / 100) * 17.0f);
    def.rotation = wqQuat_Identity();
    def.linearDamping = 0.03f;
    def.angularDamping = 0.5f;
    def.inertiaScale = 1.0f;
    def.gravityScale = 1.0f;
    def.sleepingAllowed = 1;
    def.active = 1;
    def.userData = reinterpret_cast<uint64_t>(data);
    const wqBodyHandle b = wqBody_Create(lib, def);
    wqFixtureDef f = {};
    f.density = 1.0f;
    f.friction = 0.6f;
    f.filter = {1, 0xFFFFFFFFu, 0};
    f.updateMass = 1;
    f.shapeKind = WQ_SHAPE_SPHERE;
    f.sphere.radius = 8.0f;
    wqFixture_Create(b, f);
  }
  const int substeps = Dvar_GetIntByHash(PHYS_DVAR_SERVER_SUBSTEPS);
  for (auto _ : state) {
    // The tick is split evenly, so the substeps add up to 0.05 s for any positive setting; three
    // give about 0.0167 s each.
    for (int i = 0; i < substeps; i++) Phys_RunWorld(PHYS_WORLD_SERVER, 0.05f / static_cast<float>(substeps));
  }
  state.counters["tick_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * TICK_SECONDS,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  Phys_DestroyServerWorld();
}
BENCHMARK(BM_ServerPhysicsFrame)->Unit(benchmark::kMillisecond);

// 200 live grenades moved through one tick, against the 200 point traces of the same segments
// that their moves cannot do without.
MissileWeaponDef s_benchGrenade;
constexpr int BENCH_GRENADES = 200;

// Filled by LaunchBenchGrenades and good only for the level they were launched in, so each grenade
// benchmark launches its own set after StartLevel.
GameEntity* s_grenades[BENCH_GRENADES];
void LaunchBenchGrenades() {
  s_benchGrenade.name = "frag_grenade_mp";
  s_benchGrenade.weaponClass = 6;
  s_benchGrenade.spins = true;
  G_RegisterMissileWeapon(1, &s_benchGrenade);
  G_SetEntityHandlers(nullptr);
  for (int i = 0; i < BENCH_GRENADES; i++) {
    // Twenty to a row, 30 units apart, all from z 500: grenade 57 starts at x 17 * 30 = 510, y 2 *
    // 30 = 60.
    const float origin[3] = {static_cast<float>(i % 20) * 30.0f, static_cast<float>(i / 20) * 30.0f, 500.0f};
    const float velocity[3] = {120.0f, 40.0f, 300.0f};
    s_grenades[i] = G_LaunchGrenade(nullptr, origin, velocity, 1, true, 60000);
  }
}

void KeepBenchGrenadesLive(int time) {
  for (GameEntity* g : s_grenades) {
    // The fuse is moved a minute ahead on every tick, so no grenade goes off however many
    // iterations run.
    g->nextThink = time + 60000;
    // A grenade that has fallen this far starts its path again at height 500. The time is reset
    // with the height, or the old fall would be counted from the new base.
    if (g->currentOrigin[2] < -100000.0f) {
      g->s.pos.trBase[2] = 500.0f;
      g->s.pos.trTime = time;
    }
  }
}

void BM_GrenadeTraceBaseline(benchmark::State& state) {
  StartLevel();
  LaunchBenchGrenades();
  GameLevel* level = G_GetLevel();
  for (auto _ : state) {
    // The level time stands still here, so every pass traces the same 200 segments, from each
    // grenade's place to where it would be one tick later.
    const int next = level->time + 50;
    for (GameEntity* g : s_grenades) {
      float end[3];
      BG_EvaluateTrajectory(&g->s.pos, next, end);
      TraceResult tr;
      G_MissileTrace(&tr, g->currentOrigin, end, ENTITYNUM_NONE, g->clipmask, false);
      benchmark::DoNotOptimize(tr.fraction);
    }
  }
  G_ClearMissileWeapons();
  G_ShutdownLevel(true);
}
BENCHMARK(BM_GrenadeTraceBaseline)->Unit(benchmark::kMicrosecond);

void BM_LiveGrenadeTick(benchmark::State& state) {
  StartLevel();
  LaunchBenchGrenades();
  GameLevel* level = G_GetLevel();
  for (auto _ : state) {
    level->previousTime = level->time;
    level->time += 50;
    for (GameEntity* g : s_grenades) G_RunMissile(g, false);
    // This runs on the clock, so one light pass over the grenades is part of the figure.
    KeepBenchGrenadesLive(level->time);
  }
  state.counters["tick_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * TICK_SECONDS,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  G_ClearMissileWeapons();
  G_ShutdownLevel(true);
}
BENCHMARK(BM_LiveGrenadeTick)->Unit(benchmark::kMicrosecond);

// The rest prediction of a grenade with a 60 s fuse in open air (1200 steps, none ends early).
void BM_PredictGrenadePath(benchmark::State& state) {
  StartLevel();
  LaunchBenchGrenades();
  GameEntity* g = s_grenades[0];
  for (auto _ : state) {
    float point[3];
    int time = 0;
    // Nothing here advances the level time. The 60000 ms fuse in steps of 50 ms gives the 1200
    // steps.
    benchmark::DoNotOptimize(G_PredictGrenadePath(g, point, &time));
  }
  G_ClearMissileWeapons();
  G_ShutdownLevel(true);
}
BENCHMARK(BM_PredictGrenadePath)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
