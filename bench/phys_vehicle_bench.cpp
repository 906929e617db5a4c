// Eight script vehicles driving on a floor in the server physics world, run as the level frame
// runs them: the input once per 50 ms tick, then three substeps each with the vehicles' update
// before the world step, then the pose read-back and the motion measurement. budget is the
// tick's time over the 0.5 ms the vehicles may take. The baseline is the same eight chassis
// bodies stepped in the same world without their vehicles (they slide on the floor): the ratio
// of the two is what the vehicles add to the world step.
#include <benchmark/benchmark.h>

#include <cstring>

#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "database/db_rawfile.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_polytope_data.h"
#include "physics/phys_body.h"
#include "physics/phys_step.h"
#include "physics/phys_vehicle.h"
#include "physics/phys_world.h"
#include "physics/phys_vehicle_defaults.h"

namespace {

constexpr int kVehicles = 8;
constexpr int kTicks = 20;
constexpr int kSubsteps = 3;
constexpr float kDt = 0.05f / kSubsteps;
constexpr float kBudgetSeconds = 0.0005f;

struct Scene {
  wqPolytopeData floor;
  wqPolytopeData chassis;
  const wqPolytopeData* chassisShapes[1] = {&chassis};
  PhysCollmap collmap = {};
  XModel model = {};
  PhysCollisionModel floorModel = {0, 1, -1};
  PhysCollisionModels table = {};
  PhysPreset preset = {};
  GraphFloat graph = {};
  VehiclePhysicsDef def = {};
  PhysVehicle* vehicles[kVehicles] = {};

  Scene() {
    Sys_InitMainThread();
    Dvar_Init();
    Phys_Startup();
    wqPolytopeData_Init(&floor);
    wqPolytopeData_MakeTransformedBox(&floor, {wqQuat_Identity(), wqVec(0, 0, -25.0f)}, wqVec(4000, 4000, 25));
    floor.tag = 1;
    table = {1, &floorModel, 1, &floor, 0, nullptr};
    wqPolytopeData_Init(&chassis);
    wqPolytopeData_MakeTransformedBox(&chassis, {wqQuat_Identity(), wqVec(0, 0, 25.0f)}, wqVec(60, 35, 10));
    collmap.shapeCount = 1;
    collmap.shapes = chassisShapes;
    model.physCollmap = &collmap;
    model.bounds = {{0, 0, 25.0f}, {60, 35, 10}};
    preset.name = "vehicle";
    preset.mass = 1000.0f;
    preset.friction = 0.5f;
    preset.contentsMask = 1;
    preset.pushStrength = 1.0f;
    PhysTestVehicleDef(&def, &preset, &graph);
    Phys_SetModelSource([](int, int) -> const XModel* { return &TheScene()->model; });
  }
  static Scene* TheScene();

  void Start(bool withVehicles) {
    Phys_DestroyServerWorld();
    Phys_SetCollisionModels(&table);
    Phys_CreateServerWorld();
    PhysVehicle_InitPool();
    for (int i = 0; i < kVehicles; i++) {
      const float origin[3] = {-2000.0f + 500.0f * i, 0.0f, 10.0f}, angles[3] = {0, 0, 0};
      vehicles[i] = PhysVehicle_Create(origin, angles, 1, static_cast<int16_t>(i + 1), &def, &graph);
      const float tags[4][3] = {{50, 30, 0}, {50, -30, 0}, {-50, 30, 0}, {-50, -30, 0}};
      for (int w = 0; w < 4; w++) PhysVehicle_SetWheelTag(vehicles[i], w, tags[w]);
      if (withVehicles) {
        PhysVehicle_SetupFromDef(vehicles[i]);
      } else {
        // The bare chassis: no vehicle, world gravity, pushed along like the driven ones.
        wqBody_SetSleepingAllowed(Phys_ToLibraryBody(vehicles[i]->chassis), 0);
        const float v[3] = {300.0f, 0, 0};
        PhysVehicle_SetVelocity(vehicles[i], v);
      }
    }
  }
  // Back to the start line between measured runs, so the cars never leave the floor.
  void Reset() {
    for (int i = 0; i < kVehicles; i++) {
      const float origin[3] = {-2000.0f + 500.0f * i, 0.0f, 10.0f}, zero[3] = {0, 0, 0};
      const float v[3] = {300.0f, 0, 0};
      PhysVehicle_Teleport(vehicles[i], origin, zero, v, zero);
    }
  }
};

Scene* Scene::TheScene() {
  static Scene* scene = new Scene();
  return scene;
}

void BM_EightVehiclesTick(benchmark::State& state) {
  Scene* scene = Scene::TheScene();
  scene->Start(true);
  PhysVehicleInput input = {};
  input.targetSpeed = 600.0f;
  input.steer = 5.0f;
  uint32_t surfaces[6];
  float fractions[6];
  for (auto _ : state) {
    state.PauseTiming();
    scene->Reset();
    state.ResumeTiming();
    for (int t = 0; t < kTicks; t++) {
      for (PhysVehicle* pv : scene->vehicles) PhysVehicle_ApplyInput(pv, &input);
      for (int s = 0; s < kSubsteps; s++) {
        for (PhysVehicle* pv : scene->vehicles) {
          PhysVehicle_SetFollowEntity(pv, false);
          if (PhysVehicle_IsAwake(pv)) PhysVehicle_Update(pv, kDt, surfaces, fractions);
        }
        Phys_RunWorld(PHYS_WORLD_SERVER, kDt);
      }
      for (PhysVehicle* pv : scene->vehicles) {
        float position[3], angles[3], velocity[3];
        PhysVehicle_GetPose(pv, position, angles, velocity, true);
        PhysVehicle_TrackMotion(pv, 20.0f);
      }
    }
  }
  uint32_t grounded = 0;
  for (PhysVehicle* pv : scene->vehicles) grounded += PhysVehicle_GetWheelsInContact(pv);
  state.counters["wheels_grounded"] = grounded;
  state.counters["budget"] = benchmark::Counter(kTicks * kBudgetSeconds, benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_EightVehiclesTick)->Unit(benchmark::kMicrosecond);

void BM_EightBareChassisBaseline(benchmark::State& state) {
  Scene* scene = Scene::TheScene();
  scene->Start(false);
  for (auto _ : state) {
    state.PauseTiming();
    scene->Reset();
    state.ResumeTiming();
    for (int t = 0; t < kTicks; t++) {
      for (int s = 0; s < kSubsteps; s++) Phys_RunWorld(PHYS_WORLD_SERVER, kDt);
    }
  }
  state.counters["budget"] = benchmark::Counter(kTicks * kBudgetSeconds, benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_EightBareChassisBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
