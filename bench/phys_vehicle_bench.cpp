// Eight script vehicles driving on a floor in the server physics world, run as the level frame
// runs them: the input once per 50 ms tick, then three substeps each with the vehicles' update
// before the world step, then the pose read-back and the motion measurement. budget is the
// tick's time over the 0.5 ms the vehicles may take. The baseline is the same eight chassis
// bodies stepped in the same world without their vehicles (they slide on the floor): the ratio
// of the two is what the vehicles add to the world step.
//
// Then a minute of simulated time (1200 ticks) of the same eight cars against Bullet's
// btRaycastVehicle in a btDiscreteDynamicsWorld: the same floor (a box 8000 x 8000), chassis
// box (120 x 70 x 20, 25 above the body origin), mass 1000, wheel places and radius 10, the same
// suspension (travel 4, spring 20000 and damping 3000: Bullet's spring and damping are per unit
// of chassis mass, so 20 and 3), tyre friction 2, the same 5 degrees of front steer, the rear
// wheels driven towards 600 in/s, gravity 800 in/s^2 and three substeps of the 50 ms tick each.
// The ratio of the two minute benchmarks is the goal (the library at most Bullet's time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#ifdef Q7_BENCH_BULLET
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>
#endif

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
constexpr int kMinuteTicks = 1200;
constexpr float kTargetSpeed = 600.0f;
constexpr float kSteerDegrees = 5.0f;
constexpr float kMass = 1000.0f;
constexpr float kGravity = 800.0f;
constexpr float kWheelTags[4][3] = {{50, 30, 0}, {50, -30, 0}, {-50, 30, 0}, {-50, -30, 0}};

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
    preset.mass = kMass;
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
      for (int w = 0; w < 4; w++) PhysVehicle_SetWheelTag(vehicles[i], w, kWheelTags[w]);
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

// One tick of the driven cars as the level frame runs it.
void VehiclesTick(Scene* scene, const PhysVehicleInput& input) {
  uint32_t surfaces[6];
  float fractions[6];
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

void BM_EightVehiclesTick(benchmark::State& state) {
  Scene* scene = Scene::TheScene();
  scene->Start(true);
  PhysVehicleInput input = {};
  input.targetSpeed = kTargetSpeed;
  input.steer = kSteerDegrees;
  for (auto _ : state) {
    state.PauseTiming();
    scene->Reset();
    state.ResumeTiming();
    for (int t = 0; t < kTicks; t++) VehiclesTick(scene, input);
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

void BM_EightVehiclesMinute(benchmark::State& state) {
  Scene* scene = Scene::TheScene();
  PhysVehicleInput input = {};
  input.targetSpeed = kTargetSpeed;
  input.steer = kSteerDegrees;
  float speed = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    scene->Start(true);
    state.ResumeTiming();
    for (int t = 0; t < kMinuteTicks; t++) VehiclesTick(scene, input);
    state.PauseTiming();
    speed = 0.0f;
    for (PhysVehicle* pv : scene->vehicles) {
      float position[3], angles[3], velocity[3];
      PhysVehicle_GetPose(pv, position, angles, velocity, true);
      speed += std::hypot(velocity[0], velocity[1]) / kVehicles;
    }
    state.ResumeTiming();
  }
  uint32_t grounded = 0;
  for (PhysVehicle* pv : scene->vehicles) grounded += PhysVehicle_GetWheelsInContact(pv);
  state.counters["wheels_grounded"] = grounded;
  state.counters["mean_speed"] = speed;
}
BENCHMARK(BM_EightVehiclesMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef Q7_BENCH_BULLET
// The library's spring acts about the static sag, m g / k a wheel (10 units here), so that it
// holds the chassis at rest whatever its stiffness; Bullet's acts from its rest length, which is
// therefore the travel plus that sag, all of it free to compress.
constexpr float kBulletRestLength = 4.0f + kMass * kGravity / 20000.0f / 4.0f;

// The same eight cars in Bullet.
struct BulletCars {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btDefaultVehicleRaycaster raycaster{&world};
  btBoxShape floorShape{btVector3(4000, 4000, 25)};
  btBoxShape boxShape{btVector3(60, 35, 10)};
  btCompoundShape chassisShape;
  btDefaultMotionState floorState{btTransform(btQuaternion::getIdentity(), btVector3(0, 0, -25))};
  std::unique_ptr<btRigidBody> floor;
  std::vector<std::unique_ptr<btDefaultMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btRaycastVehicle>> cars;
  btRaycastVehicle::btVehicleTuning tuning;

  BulletCars() {
    world.setGravity(btVector3(0, 0, -kGravity));
    floor = std::make_unique<btRigidBody>(0.0f, &floorState, &floorShape);
    world.addRigidBody(floor.get());
    chassisShape.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 25)), &boxShape);
    tuning.m_suspensionStiffness = 20000.0f / kMass;
    tuning.m_suspensionCompression = tuning.m_suspensionDamping = 3000.0f / kMass;
    tuning.m_maxSuspensionTravelCm = kBulletRestLength * 100.0f;  // in the world's units / 100
    tuning.m_frictionSlip = 2.0f;
    tuning.m_maxSuspensionForce = 1.0e9f;
    btVector3 inertia;
    chassisShape.calculateLocalInertia(kMass, inertia);
    for (int i = 0; i < kVehicles; i++) {
      const btTransform start(btQuaternion::getIdentity(), btVector3(-2000.0f + 500.0f * i, 0.0f, 10.0f));
      states.push_back(std::make_unique<btDefaultMotionState>(start));
      bodies.push_back(std::make_unique<btRigidBody>(kMass, states.back().get(), &chassisShape, inertia));
      btRigidBody* body = bodies.back().get();
      body->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(body);
      cars.push_back(std::make_unique<btRaycastVehicle>(tuning, body, &raycaster));
      btRaycastVehicle* car = cars.back().get();
      car->setCoordinateSystem(1, 2, 0);
      for (int w = 0; w < 4; w++) {
        const btVector3 at(kWheelTags[w][0], kWheelTags[w][1], kWheelTags[w][2] + 4.0f);
        car->addWheel(at, btVector3(0, 0, -1), btVector3(0, -1, 0), kBulletRestLength, 10.0f, tuning, w < 2);
      }
      world.addVehicle(car);
    }
  }
  ~BulletCars() {
    for (auto& car : cars) world.removeVehicle(car.get());
    for (auto& body : bodies) world.removeRigidBody(body.get());
    world.removeRigidBody(floor.get());
  }
  // The rear wheels pull towards the target speed as the library's speed control does.
  void Tick() {
    const float steer = kSteerDegrees * 0.017453292f;
    for (auto& car : cars) {
      const float ahead = car->getCurrentSpeedKmHour() / 3.6f;  // the world's units per second
      const float force = std::max(0.0f, (kTargetSpeed - ahead) * kMass);
      for (int w = 0; w < 2; w++) car->setSteeringValue(steer, w);
      for (int w = 2; w < 4; w++) car->applyEngineForce(0.5f * force, w);
    }
    for (int s = 0; s < kSubsteps; s++) world.stepSimulation(kDt, 0, kDt);
    for (auto& car : cars) {
      btTransform pose;
      car->getRigidBody()->getMotionState()->getWorldTransform(pose);
      benchmark::DoNotOptimize(pose);
    }
  }
};
#endif

void BM_EightBulletRaycastVehiclesMinute(benchmark::State& state) {
#ifdef Q7_BENCH_BULLET
  float speed = 0.0f;
  int grounded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto cars = std::make_unique<BulletCars>();
    state.ResumeTiming();
    for (int t = 0; t < kMinuteTicks; t++) cars->Tick();
    state.PauseTiming();
    speed = 0.0f;
    grounded = 0;
    for (auto& car : cars->cars) {
      const btVector3 v = car->getRigidBody()->getLinearVelocity();
      speed += std::hypot(v.x(), v.y()) / kVehicles;
      for (int w = 0; w < 4; w++) grounded += car->getWheelInfo(w).m_raycastInfo.m_isInContact ? 1 : 0;
    }
    cars.reset();
    state.ResumeTiming();
  }
  state.counters["wheels_grounded"] = grounded;
  state.counters["mean_speed"] = speed;
#else
  for (auto _ : state) {
  }
  state.SkipWithError("Bullet is not installed");
#endif
}
BENCHMARK(BM_EightBulletRaycastVehiclesMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
