// The server physics world full: the 1543 bodies world 35 holds besides its static body, boxes
// of 12 in dropped in three layers onto the map geometry, stepped as the level frame does (three
// substeps per 50 ms tick, 5 s of game time per run). The baseline is the same scene stepped
// straight through the physics library in the same run (same capacities, shapes, filters and
// step options, no game contact listener, no previous poses): the ratio is what the game layer
// adds. A second baseline, when Bullet is installed, is the same scene in btDiscreteDynamicsWorld
// (8 iterations, the same damping, and the library's sleeping: the same speed tolerances and
// half a second of rest, so that both put the settled boxes to sleep alike; awake_at_end shows
// whether they did). tick_share is the tick's share of 50 ms. Sleeping bodies cost nothing and
// Bullet's boxes still jitter past those tolerances, so the table after the benchmark lines
// also times the ticks before the first box of any of the three slept: the same work in all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_island.h"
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

// The last run of each benchmark: every tick's time and the tick after which a box first slept
// (0 when none did).
struct Ticks {
  std::vector<double> seconds;
  int firstSleep = 0;
};
std::map<std::string, Ticks>& AllTicks() {
  static std::map<std::string, Ticks> ticks;
  return ticks;
}

// Runs the ticks of one iteration, timing each and noting the first sleep outside the timing.
template <class Tick, class AnyAsleep>
void RunTicks(benchmark::State& state, const char* name, Tick tick, AnyAsleep anyAsleep) {
  Ticks& t = AllTicks()[name];
  t = {};
  for (int i = 0; i < kTicks; i++) {
    auto t0 = std::chrono::steady_clock::now();
    tick();
    t.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (t.firstSleep == 0) {
      state.PauseTiming();
      if (anyAsleep()) t.firstSleep = i + 1;
      state.ResumeTiming();
    }
  }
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
    const uint16_t lib = Phys_GetLibraryWorld(PHYS_WORLD_SERVER);
    RunTicks(
        state, "game",
        [] {
          for (int s = 0; s < kSubsteps; s++) Phys_RunWorld(PHYS_WORLD_SERVER, kTick / kSubsteps);
        },
        [&] { return CountAwake(lib) < bodies - 1; });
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
    RunTicks(
        state, "library",
        [&] {
          for (int s = 0; s < kSubsteps; s++) {
            wqWorld_Step(lib, kTick / kSubsteps, PHYS_VELOCITY_ITERATIONS, PHYS_POSITION_ITERATIONS, 1);
          }
        },
        [&] { return CountAwake(lib) < bodies - 1; });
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
    gDeactivationTime = WQ_TIME_TO_SLEEP;
    std::vector<btRigidBody*> all;
    auto add = [&](btCollisionShape* shape, float mass, const wqVector& p) {
      btVector3 inertia(0, 0, 0);
      if (mass > 0) shape->calculateLocalInertia(mass, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
      info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
      info.m_friction = 0.5f;
      info.m_linearDamping = Dvar_GetFloatByHash(PHYS_DVAR_LINEAR_DAMPING);
      info.m_angularDamping = Dvar_GetFloatByHash(PHYS_DVAR_ANGULAR_DAMPING);
      info.m_linearSleepingThreshold = WQ_LINEAR_SLEEP_TOLERANCE;
      info.m_angularSleepingThreshold = WQ_ANGULAR_SLEEP_TOLERANCE;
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
    RunTicks(
        state, "Bullet",
        [&] {
          for (int s = 0; s < kSubsteps; s++) world.stepSimulation(kTick / kSubsteps, 1, kTick / kSubsteps);
        },
        [&] {
          for (size_t i = 1; i < all.size(); i++) {
            if (all[i]->getActivationState() == ISLAND_SLEEPING) return true;
          }
          return false;
        });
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

// ms per tick over the ticks before the first sleep of any run, against the library's.
void PrintTable() {
  int awake = kTicks;
  for (const auto& [name, t] : AllTicks()) {
    if (t.firstSleep > 0) awake = std::min(awake, t.firstSleep - 1);
  }
  auto ms = [&](const Ticks& t) {
    double sum = 0;
    for (int i = 0; i < awake; i++) sum += t.seconds[size_t(i)];
    return awake > 0 ? 1000.0 * sum / awake : 0.0;
  };
  std::printf("\n%-10s %12s %12s %11s\n", "world 35", "awake ms/tick", "vs library", "first sleep");
  auto library = AllTicks().find("library");
  for (const auto& [name, t] : AllTicks()) {
    double ratio = library != AllTicks().end() ? ms(t) / ms(library->second) : 0.0;
    std::printf("%-10s %12.3f %12.3f %11d\n", name.c_str(), ms(t), ratio, t.firstSleep);
  }
  std::printf("over the first %d ticks\n", awake);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
