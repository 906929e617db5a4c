// The server physics world full: the 1543 bodies world 35 holds besides its static body, boxes
// of 12 in dropped in three layers onto the map geometry, stepped as the level frame does (three
// substeps per 50 ms tick, 5 s of game time per run). The baseline is the same scene stepped
// straight through the physics library in the same run (same capacities, shapes, filters and
// step options, no game contact listener, no previous poses): the ratio is what the game layer
// adds. A second baseline, when Bullet is installed, is the same scene in btDiscreteDynamicsWorld
// (8 iterations, the same damping, its own sleeping). tick_share is the tick's share of 50 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_body.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"

#ifdef Q7_BENCH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr int kTicks = 100;
constexpr int kSubsteps = 3;
constexpr float kTick = 0.05f;
constexpr float kHalf = 6.0f;
constexpr float kSpacing = 16.0f;
constexpr int kColumns = 26;
constexpr int kRows = 20;
constexpr int kLayers = 3;

struct Ground {
  wqPolytopeData shape;
  PhysCollisionModel model = {0, 1, -1};
  PhysCollisionModels table = {};
  Ground() {
    wqPolytopeData_Init(&shape);
    wqPolytopeData_MakeTransformedBox(&shape, {wqQuat_Identity(), wqVec(0.0f, 0.0f, -10.0f)},
                                      wqVec(2000.0f, 2000.0f, 10.0f));
    shape.tag = 1;
    table = {1, &model, 1, &shape, 0, nullptr};
  }
};

Ground& TheGround() {
  static Ground ground;
  return ground;
}

void Setup() {
  static const bool ready = (Sys_InitMainThread(), Dvar_Init(), Phys_Startup(), true);
  (void)ready;
}

wqVector Place(int i) {
  const int layer = i / (kColumns * kRows);
  const int cell = i % (kColumns * kRows);
  const float x = (cell % kColumns - kColumns / 2) * kSpacing;
  const float y = (cell / kColumns - kRows / 2) * kSpacing;
  return wqVec(x + layer * 2.0f, y, kHalf + 4.0f + layer * (kSpacing + 4.0f));
}

int CountAwake(uint16_t lib) {
  int awake = 0;
  for (wqBodyHandle b = wqWorld_GetFirstBody(lib); b.index != WQ_INVALID_INDEX; b = wqWorld_GetNextBody(b)) {
    awake += wqBody_GetType(b) == WQ_BODY_DYNAMIC && !wqBody_IsAsleep(b);
  }
  return awake;
}

void BM_ServerWorldGame(benchmark::State& state) {
  Setup();
  Phys_SetCollisionModels(&TheGround().table);
  PhysPreset preset = {};
  preset.mass = 20.0f;
  preset.friction = 0.5f;
  preset.contentsMask = 0xFFFFFFFFu;
  preset.impactSoundClass = PHYS_NO_IMPACT_SOUND;
  const PhysBox box = {{0, 0, 0}, {kHalf, kHalf, kHalf}};
  const float identity[4] = {0, 0, 0, 1};
  const float still[3] = {0, 0, 0};
  int bodies = 0;
  int awake = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Phys_DestroyServerWorld();
    Phys_CreateServerWorld();
    bodies = 1;
    for (int i = 0; i < kColumns * kRows * kLayers; i++) {
      const wqVector p = Place(i);
      const float at[3] = {p.x, p.y, p.z};
      const wqBodyHandle body = Phys_ObjCreate(PHYS_WORLD_SERVER, at, identity, still, &preset, 0);
      if (Phys_IsNullBody(body)) break;
      Phys_ObjAddBoxAxisAligned(PHYS_WORLD_SERVER, body, &box, false);
      bodies++;
    }
    state.ResumeTiming();
    for (int t = 0; t < kTicks; t++) {
      for (int s = 0; s < kSubsteps; s++) Phys_RunWorld(PHYS_WORLD_SERVER, kTick / kSubsteps);
    }
    state.PauseTiming();
    awake = CountAwake(Phys_GetLibraryWorld(PHYS_WORLD_SERVER));
    state.ResumeTiming();
  }
  Phys_DestroyServerWorld();
  Phys_SetCollisionModels(nullptr);
  state.counters["bodies"] = bodies;
  state.counters["awake_at_end"] = awake;
  state.counters["ms_tick"] = benchmark::Counter(kTicks * 0.001, benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
  state.counters["tick_share"] = benchmark::Counter(kTicks * kTick, benchmark::Counter::kIsIterationInvariantRate |
                                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_ServerWorldGame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ServerWorldLibrary(benchmark::State& state) {
  Setup();
  const wqWorldSettings settings = *Phys_GetWorldSettings(PHYS_WORLD_SERVER);
  wqPolytopeData cube;
  wqPolytopeData_Init(&cube);
  wqPolytopeData_MakeBox(&cube, wqVec(kHalf, kHalf, kHalf));
  const float density = 20.0f / cube.volume;
  int bodies = 0;
  int awake = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const uint16_t lib = wqWorld_Create(settings);
    wqBodyDef def = {};
    def.rotation = wqQuat_Identity();
    def.linearDamping = Dvar_GetFloatByHash(PHYS_DVAR_LINEAR_DAMPING);
    def.angularDamping = Dvar_GetFloatByHash(PHYS_DVAR_ANGULAR_DAMPING);
    def.inertiaScale = 1.0f;
    def.gravityScale = 1.0f;
    def.sleepingAllowed = 1;
    def.active = 1;
    def.type = WQ_BODY_STATIC;
    def.asleep = 1;
    const wqBodyHandle ground = wqBody_Create(lib, def);
    wqFixtureDef f = {};
    f.friction = 0.5f;
    f.radiusFactor = 0.2f;
    f.filter = {1, 0xFFFFFFFFu, 0};
    f.shapeKind = WQ_FIXTURE_POLYTOPE;
    f.polytope.data = &TheGround().shape;
    f.polytope.rotation = wqQuat_Identity();
    f.polytope.scale = 1.0f;
    f.polytope.shareData = 1;
    wqFixture_Create(ground, f);
    def.type = WQ_BODY_DYNAMIC;
    def.asleep = 0;
    f.filter = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    f.density = density;
    f.addToMoveBuffer = 1;
    f.updateMass = 1;
    f.polytope.data = &cube;
    f.polytope.shareData = 0;
    bodies = 1;
    for (int i = 0; i < kColumns * kRows * kLayers && bodies < settings.bodyCapacity; i++) {
      def.position = Place(i);
      wqFixture_Create(wqBody_Create(lib, def), f);
      bodies++;
    }
    for (int option = 3; option >= 1; option--) wqWorld_SetStepOption(lib, option, 1);
    wqWorld_SetGravity(lib, wqVec(0.0f, 0.0f, -800.0f));
    state.ResumeTiming();
    for (int t = 0; t < kTicks; t++) {
      for (int s = 0; s < kSubsteps; s++) {
        wqWorld_Step(lib, kTick / kSubsteps, PHYS_VELOCITY_ITERATIONS, PHYS_POSITION_ITERATIONS, 1);
      }
    }
    state.PauseTiming();
    awake = CountAwake(lib);
    wqWorld_Destroy(lib);
    state.ResumeTiming();
  }
  wqPolytopeData_Destroy(&cube);
  state.counters["bodies"] = bodies;
  state.counters["awake_at_end"] = awake;
  state.counters["ms_tick"] = benchmark::Counter(kTicks * 0.001, benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_ServerWorldLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef Q7_BENCH_BULLET
void BM_ServerWorldBullet(benchmark::State& state) {
  Setup();
  btBoxShape box(btVector3(kHalf, kHalf, kHalf));
  btBoxShape slab(btVector3(2000, 2000, 10));
  int bodies = 0;
  int awake = 0;
  for (auto _ : state) {
    state.PauseTiming();
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, -800));
    world.getSolverInfo().m_numIterations = PHYS_VELOCITY_ITERATIONS;
    std::vector<btRigidBody*> all;
    auto add = [&](btCollisionShape* shape, float mass, const wqVector& p) {
      btVector3 inertia(0, 0, 0);
      if (mass > 0) shape->calculateLocalInertia(mass, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
      info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
      info.m_friction = 0.5f;
      info.m_linearDamping = Dvar_GetFloatByHash(PHYS_DVAR_LINEAR_DAMPING);
      info.m_angularDamping = Dvar_GetFloatByHash(PHYS_DVAR_ANGULAR_DAMPING);
      auto* body = new btRigidBody(info);
      world.addRigidBody(body);
      all.push_back(body);
    };
    add(&slab, 0.0f, wqVec(0.0f, 0.0f, -10.0f));
    bodies = 1;
    for (int i = 0; i < kColumns * kRows * kLayers && bodies < Phys_GetMaxBodies(PHYS_WORLD_SERVER); i++) {
      add(&box, 20.0f, Place(i));
      bodies++;
    }
    state.ResumeTiming();
    for (int t = 0; t < kTicks; t++) {
      for (int s = 0; s < kSubsteps; s++) world.stepSimulation(kTick / kSubsteps, 1, kTick / kSubsteps);
    }
    state.PauseTiming();
    awake = 0;
    for (size_t i = 1; i < all.size(); i++) awake += all[i]->isActive();
    for (btRigidBody* body : all) {
      world.removeRigidBody(body);
      delete body;
    }
    state.ResumeTiming();
  }
  state.counters["bodies"] = bodies;
  state.counters["awake_at_end"] = awake;
  state.counters["ms_tick"] = benchmark::Counter(kTicks * 0.001, benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_ServerWorldBullet)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

}  // namespace

BENCHMARK_MAIN();
