// The vehicles code's creation of a physics vehicle: its three refusals with their texts, and a
// created vehicle updated before each server substep.
#include <gtest/gtest.h>

#include "anim/xmodel_types.h"
#include "database/db_rawfile.h"
#include "physics/kestrel/wq_polytope_data.h"
#include "physics/phys_game_test.h"
#include "physics/phys_step.h"
#include "support/expect_error.h"
#include "game/g_records.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_physics.h"
#include "vehicles/veh_record.h"

namespace {

// A function-local static rather than a fixture member, because the model source set in SetUp is a
// lambda without captures and can reach only what has static storage. It outlives each test, so
// SetUp clears it before pointing it at the new fixture's collmap.
XModel& CarModel() {
  static XModel model = {};
  return model;
}

// Builds a server world with one floor and a spawn record complete enough to create a vehicle.
// Spawn holds pointers to def and graph, and def one to preset, so a test edits those members in
// place and the next create call sees the change.
class VehPhysicsTest : public PhysGameTest {
 protected:
  void SetUp() override {
    PhysGameTest::SetUp();
    wqPolytopeData_Init(&floor);
    // Centred at z -25 with a half height of 25, the floor's top lies at z 0. The wheels have
    // radius 10 and their tags start at z 10, so they just reach it.
    wqPolytopeData_MakeTransformedBox(&floor, {wqQuat_Identity(), wqVec(0, 0, -25.0f)}, wqVec(2000, 2000, 25));
    floor.tag = 1;
    table = {1, &floorModel, 1, &floor, 0, nullptr};
    Phys_SetCollisionModels(&table);
    Phys_CreateServerWorld();
    wqPolytopeData_Init(&chassis);
    wqPolytopeData_MakeTransformedBox(&chassis, {wqQuat_Identity(), wqVec(0, 0, 25.0f)}, wqVec(60, 35, 10));
    collmap.shapeCount = 1;
    collmap.shapes = shapes;
    CarModel() = {};
    CarModel().physCollmap = &collmap;
    // Only index 1 gives a model. Another index gives null, which the second refusal uses.
    Phys_SetModelSource([](int, int index) -> const XModel* { return index == 1 ? &CarModel() : nullptr; });
    VEH_PhysicsReset();
    preset = Preset(1000.0f);
    GraphFloat_ParseBuffer(&graph, "2 0 1 1 1", "speed");
    def.enabled = 1;
    def.preset = &preset;
    def.topSpeed = def.maxSpeed = 1000.0f;
    def.wheelRadius = 10.0f;
    def.frontSuspensionTravel = def.backSuspensionTravel = 4.0f;
    def.frontSpringStiffness = def.backSpringStiffness = 20000.0f;
    def.frontDamping = def.backDamping = 3000.0f;
    def.frontTyreFriction = def.backTyreFriction = 1.0f;
    spawn.entityNum = 5;
    spawn.defName = "jeep";
    spawn.modelIndex = 1;
    spawn.origin[2] = 10.0f;
    spawn.physics = &def;
    spawn.speedGraph = &graph;
    // Front left, front right, back left, back right: the first two rows are the front pair, which
    // the wheel order refusal moves.
    const float tags[4][3] = {{50, 30, 0}, {50, -30, 0}, {-50, 30, 0}, {-50, -30, 0}};
    for (int i = 0; i < 4; i++) {
      for (int k = 0; k < 3; k++) spawn.wheelTags[i][k] = tags[i][k];
      spawn.hasWheelTag[i] = true;
    }
  }
  void TearDown() override {
    VEH_PhysicsReset();
    // The base tear-down comes before the polytopes are destroyed, since the collision table and
    // the collmap still point at them.
    PhysGameTest::TearDown();
    wqPolytopeData_Destroy(&floor);
    wqPolytopeData_Destroy(&chassis);
  }
  int Bodies() { return wqWorld_GetBodyCount(Phys_GetLibraryWorld(PHYS_WORLD_SERVER)); }

  wqPolytopeData floor;
  PhysCollisionModel floorModel = {0, 1, -1};
  PhysCollisionModels table = {};
  wqPolytopeData chassis;
  const wqPolytopeData* shapes[1] = {&chassis};
  PhysCollmap collmap = {};
  PhysPreset preset;
  GraphFloat graph = {};
  VehiclePhysicsDef def = {};
  VehiclePhysicsSpawn spawn = {};
};

TEST_F(VehPhysicsTest, RefusalsAreDropErrorsThatLeaveNoBody) {
  // Taken before the first refusal and compared after the third, so a body left behind by either
  // of the first two also shows.
  const int bodies = Bodies();
  def.preset = nullptr;
  Q7_EXPECT_COM_ERROR(VEH_PhysicsCreateSequence(&spawn), ERR_DROP,
                      "Cannot create a physics vehicle for a vehicle without a physPreset (vehicle: jeep)");
  def.preset = &preset;
  spawn.modelIndex = 2;
  Q7_EXPECT_COM_ERROR(VEH_PhysicsCreateSequence(&spawn), ERR_DROP,
                      "Cannot create a physics vehicle using a model without a phys collmap (model: )");
  spawn.modelIndex = 1;
  // The front wheels half a unit ahead of the back ones.
  spawn.wheelTags[0][0] = spawn.wheelTags[1][0] = -49.5f;
  Q7_EXPECT_COM_ERROR(VEH_PhysicsCreateSequence(&spawn), ERR_DROP,
                      "vehicle (entnum 5) (of type jeep) has front wheels not sufficiently in front of back wheels");
  EXPECT_EQ(Bodies(), bodies);
  // The pool still holds all eight; a ninth has none left.
  spawn.wheelTags[0][0] = spawn.wheelTags[1][0] = 50.0f;
  // A pool slot lost in one of the three refusals would make this loop fail before its eighth
  // vehicle. The vehicles are not destroyed here; the reset in TearDown deals with them.
  for (int i = 0; i < VEH_MAX_PHYSICS_VEHICLES; i++) ASSERT_NE(VEH_PhysicsCreateSequence(&spawn), nullptr);
  Q7_EXPECT_COM_ERROR(VEH_PhysicsCreateSequence(&spawn), ERR_DROP, "Unable to create physics vehicle");
}

// The vehicle step of each sub-step moves the wheels onto the floor; the wave-riding types are
// left to the physics world alone.
TEST_F(VehPhysicsTest, CreatedVehiclesAreSteppedInEachSubstepButTheWaveRidingTypes) {
  struct Case {
    uint32_t type;
    uint32_t wheelsAfterStep;
  };
  // Types 1 and 0 stand on four wheels after one step; 12, 14 and 15 still report none.
  const Case cases[] = {{1, 4}, {0, 4}, {12, 0}, {14, 0}, {15, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    spawn.defType = c.type;
    spawn.maxYawRate = 90.0f;
    PhysVehicle* pv = VEH_PhysicsCreateSequence(&spawn);
    ASSERT_NE(pv, nullptr);
    EXPECT_EQ(c.type == 1, (pv->flags & PHYS_VEHICLE_NARROW_STEERING) != 0);
    VehicleDef vdef = {};
    vdef.type = c.type;
    // The type is given twice: spawn.defType for the creation, and this definition, found through
    // defIndex 1, for the frame.
    g_vehicleDefs[1] = &vdef;
    GameEntity ent = {};
    g_vehicles[0] = {};
    g_vehicles[0].ent = &ent;
    g_vehicles[0].defIndex = 1;
    g_vehicles[0].physVehicle = pv;
    // No contact before the step, so the count read after it is the work of VEH_PhysicsFrame.
    EXPECT_EQ(PhysVehicle_GetWheelsInContact(pv), 0u);
    VEH_PhysicsFrame(0.05f / 3.0f);
    EXPECT_EQ(PhysVehicle_GetWheelsInContact(pv), c.wheelsAfterStep);
    if (c.wheelsAfterStep) {
      EXPECT_EQ(pv->vehicle.rayFilter[1], PHYS_VEHICLE_MASK);
    }
    VEH_PhysicsDestroy(pv);
    // Both globals hold pointers to locals of this pass, so they are cleared before vdef and ent
    // go out of scope.
    g_vehicles[0] = {};
    g_vehicleDefs[1] = nullptr;
    VEH_PhysicsFrame(0.05f / 3.0f);  // nothing left to update
  }
}

}  // namespace
