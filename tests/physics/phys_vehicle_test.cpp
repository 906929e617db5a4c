// Script-vehicle physics in the server world: the set-up from a vehicle definition and wheel
// tags, the driving input, the per-substep update with its notifications, the read-back, and
// a drive over the test map's ramp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "core/memory/mem_file.h"
#include "database/db_rawfile.h"
#include "physics/kestrel/wq_polytope_data.h"
#include "physics/phys_step.h"
#include "physics/phys_vehicle.h"
#include "physics/phys_game_test.h"
#include "physics/phys_testmap_ground.h"
#include "physics/phys_vehicle_defaults.h"
#include "support/expect_error.h"

namespace {

// A third of a 50 ms frame. Frame runs three of these, and the 20 it gives PhysVehicle_TrackMotion
// is the matching frame rate, 1 / 0.05.
constexpr float kDt = 0.05f / 3.0f;
// 800000 / 80000 = 10 units. The tests that need a car resting on its springs create it at this
// height instead of dropping it.
constexpr float kSag = 1000.0f * 800.0f / (4.0f * 20000.0f);  // m g / (n k)
constexpr uint16_t kModel = 1;
constexpr uint16_t kBareModel = 2;

// The handler receives nothing but the note, so the list is a function-local static. It outlives
// each test, which is why SetUp clears it.
std::vector<PhysVehicleNote>& Notes() {
  static std::vector<PhysVehicleNote> notes;
  return notes;
}
void RecordNote(const PhysVehicleNote* note) { Notes().push_back(*note); }
int CountNotes(const char* name) {
  int n = 0;
  for (const PhysVehicleNote& note : Notes()) n += std::strcmp(note.name, name) == 0 ? 1 : 0;
  return n;
}

// A flat or loaded ground, one chassis model and one vehicle definition. A test may change def
// first, then creates the world, then the car, and calls PhysVehicle_SetupFromDef itself, so that
// it can check the result or change the vehicle in between.
class PhysVehicleTest : public PhysGameTest {
 protected:
  void SetUp() override {
    PhysGameTest::SetUp();
    Notes().clear();
    PhysVehicle_SetNoteHandler(RecordNote);
    PhysVehicle_InitPool();
    wqPolytopeData_Init(&chassisShape);
    // The box spans z 15 to 35 above the model's origin, so the chassis clears a floor at z = 0
    // even with the wheel attachments right down on it.
    wqPolytopeData_MakeTransformedBox(&chassisShape, {wqQuat_Identity(), wqVec(0, 0, 25.0f)}, wqVec(60, 35, 10));
    chassisShapes[0] = &chassisShape;
    collmap.shapeCount = 1;
    collmap.shapes = chassisShapes;
    model.physCollmap = &collmap;
    model.bounds = {{0, 0, 25.0f}, {60, 35, 10}};
    // The lambda captures nothing and reaches the running fixture through Self(), so Self() has to
    // be set before a vehicle is created. An index other than the two constants gives no model.
    Phys_SetModelSource([](int, int index) -> const XModel* {
      return index == kModel ? &Self()->model : index == kBareModel ? &Self()->bareModel : nullptr;
    });
    Self() = this;
    preset = Preset(1000.0f, 0.5f);
    preset.pushStrength = 1.0f;
    // This resets the whole definition, so the overrides below have to follow it. The definition
    // keeps a pointer to preset, which is a member for that reason.
    PhysTestVehicleDef(&def, &preset, &graph);
    def.tumblePushFactor = 1.0f;
    def.tumbleMassFactor = 2.0f;
    def.speedGainI = 0.5f;
  }
  void TearDown() override {
    PhysVehicle_SetNoteHandler(nullptr);
    PhysGameTest::TearDown();
    // The collision table points into ground, so the shapes are destroyed after the base class has
    // torn down.
    for (wqPolytopeData& d : ground) wqPolytopeData_Destroy(&d);
    wqPolytopeData_Destroy(&chassisShape);
  }
  static PhysVehicleTest*& Self() {
    static PhysVehicleTest* self;
    return self;
  }

  // The map's static geometry, then the server world over it.
  void AddGroundBox(float x0, float y0, float z0, float x1, float y1, float z1, uint32_t contents = 1) {
    // Growing the vector can move its elements. Add every box before CreateWorld, which stores
    // ground.data() in the table.
    ground.emplace_back();
    wqPolytopeData_Init(&ground.back());
    // Corners become a centre and half extents: the flat floor from (-4000, -4000, -50) to (4000,
    // 4000, 0) is centred at z = -25 with half height 25, so its top is at 0.
    wqPolytopeData_MakeTransformedBox(&ground.back(), {wqQuat_Identity(), wqVec((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2)},
                                      wqVec((x1 - x0) / 2, (y1 - y0) / 2, (z1 - z0) / 2));
    ground.back().tag = contents;
  }
  void CreateWorld() {
    // One model covers the whole list, from shape 0 for ground.size() shapes; the count has to fit
    // 16 bits.
    models[0] = {0, static_cast<uint16_t>(ground.size()), -1};
    table.modelCount = 1;
    table.models = models;
    table.shapeCount = static_cast<uint32_t>(ground.size());
    table.shapes = ground.data();
    Phys_SetCollisionModels(&table);
    Phys_CreateServerWorld();
  }
  void CreateFlatWorld() {
    AddGroundBox(-4000, -4000, -50, 4000, 4000, 0);
    CreateWorld();
  }

  // A car with wheels at x = +-50, y = +-30 and the attachments at height z.
  PhysVehicle* Car(float z, float frontX = 50.0f, const bool tags[6] = nullptr) {
    // Wheels 0 and 1 are the front pair, 2 and 3 the back pair, the left one (+y) first in each.
    // Without a tags array all four are set; the last two positions are not used. Returns null
    // when the vehicle cannot be created, as with a definition that has no preset.
    const float origin[3] = {0, 0, z}, angles[3] = {0, 0, 0};
    PhysVehicle* pv = PhysVehicle_Create(origin, angles, kModel, 5, &def, &graph);
    if (!pv) return nullptr;
    const float positions[6][3] = {{frontX, 30, 0}, {frontX, -30, 0}, {-50, 30, 0}, {-50, -30, 0}, {0, 30, 0}, {0, -30, 0}};
    for (int i = 0; i < 4; i++) {
      if (!tags || tags[i]) PhysVehicle_SetWheelTag(pv, i, positions[i]);
    }
    return pv;
  }
  // One level frame: the input, the substeps with the update before each, the read-back.
  void Frame(PhysVehicle* pv, const PhysVehicleInput* input = nullptr) {
    // Input goes in once per frame, not per substep, because each call advances the speed
    // controller's integral by a frame. Without an input the vehicle keeps its last one.
    if (input) PhysVehicle_ApplyInput(pv, input);
    for (int s = 0; s < 3; s++) {
      PhysVehicle_SetFollowEntity(pv, false);
      // A sleeping vehicle is not updated, so surfaces and fractions then keep their earlier
      // values.
      if (PhysVehicle_IsAwake(pv)) PhysVehicle_Update(pv, kDt, surfaces, fractions);
      Phys_RunWorld(PHYS_WORLD_SERVER, kDt);
    }
    float position[3], angles[3], velocity[3];
    // The last argument turns the speed cap on, so this read-back can also slow the chassis. It
    // comes before the motion tracking, which then sees the capped speed.
    PhysVehicle_GetPose(pv, position, angles, velocity, true);
    PhysVehicle_TrackMotion(pv, 20.0f);
  }
  void Position(PhysVehicle* pv, float* out) { Phys_ObjGetPosition(PHYS_WORLD_SERVER, pv->chassis, out); }

  std::vector<wqPolytopeData> ground;
  PhysCollisionModel models[1];
  PhysCollisionModels table = {};
  wqPolytopeData chassisShape;
  const wqPolytopeData* chassisShapes[1];
  PhysCollmap collmap = {};
  XModel model = {};
  XModel bareModel = {};
  PhysPreset preset;
  GraphFloat graph = {};
  VehiclePhysicsDef def;
  // Filled by PhysVehicle_Update, with six entries although these cars have at most four wheels.
  uint32_t surfaces[6];
  float fractions[6];
};

// For both axle settings 0 is the front, 1 the back and 2 both. The drive shares add up to 1 over
// the driven wheels: two at 0.5 or four at 0.25. The wheelbase is signed: -100 for front steering,
// 100 for back steering and half of -100 when both axles steer. A travel of 4 gives 20 + 4 bump
// and 4 droop, while 0.5 counts as no travel.
TEST_F(PhysVehicleTest, TheDefinitionChoosesSteeringDriveAndTravelPerAxle) {
  CreateFlatWorld();
  const struct {
    uint32_t steer, drive;
    float travel;
    bool frontSteers, backSteers;
    float frontShare, backShare;
    float wheelbase, bump, droop;
  } cases[] = {
      {0, 1, 4.0f, true, false, 0.0f, 0.5f, -100.0f, 24.0f, 4.0f},
      {2, 2, 0.5f, true, true, 0.25f, 0.25f, -50.0f, 20.0f, 0.0f},
      {1, 0, 4.0f, false, true, 0.5f, 0.0f, 100.0f, 24.0f, 4.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steer);
    def.steeringAxles = c.steer;
    def.driveAxles = c.drive;
    def.frontSuspensionTravel = def.backSuspensionTravel = c.travel;
    PhysVehicle* pv = Car(10.0f);
    ASSERT_NE(pv, nullptr);
    EXPECT_TRUE(PhysVehicle_SetupFromDef(pv));
    const wqVehicle& v = pv->vehicle;
    ASSERT_EQ(v.wheelCount, 4);
    for (int i = 0; i < 4; i++) {
      const bool front = i < 2;
      EXPECT_EQ(v.wheels[i].steers != 0, front ? c.frontSteers : c.backSteers) << i;
      EXPECT_EQ(v.wheels[i].invertedSteering != 0, !front) << i;
      EXPECT_FLOAT_EQ(v.wheels[i].driveShare, front ? c.frontShare : c.backShare) << i;
      EXPECT_FLOAT_EQ(v.wheels[i].latFriction, 3.0f * v.wheels[i].longFriction);
      EXPECT_FLOAT_EQ(v.wheels[i].bumpTravel, c.bump);
      EXPECT_FLOAT_EQ(v.wheels[i].droopTravel, c.droop);
      EXPECT_EQ(v.wheels[i].driveSide, i % 2);
    }
    EXPECT_FLOAT_EQ(PhysVehicle_GetWheelbase(pv), c.wheelbase);
    EXPECT_FLOAT_EQ(PhysVehicle_GetHalfTrack(pv), 30.0f);
    EXPECT_EQ(v.rayFilter[0], 0xFFFFFFFFu);  // the filter call before each update puts the vehicle's back
    PhysVehicle_SetFollowEntity(pv, false);
    EXPECT_EQ(v.rayFilter[0], PHYS_VEHICLE_CATEGORY);
    EXPECT_EQ(v.rayFilter[1], PHYS_VEHICLE_MASK);
    // Each pass gives its vehicle back, so the cases do not use up the pool.
    PhysVehicle_Destroy(pv);
  }
}

TEST_F(PhysVehicleTest, TheTuningComesFromTheDefinitionAndTheWorld) {
  CreateFlatWorld();
  for (bool narrow : {false, true}) {
    PhysVehicle* pv = Car(10.0f);
    // The narrowing is set before the set-up and has to survive it: 45 degrees arrives in the
    // tuning as pi / 4, and 90 degrees in the vehicle's angles as pi / 2.
    if (narrow) PhysVehicle_SetNarrowSteering(pv, 90.0f, 45.0f);
    PhysVehicle_SetupFromDef(pv);
    const wqVehicleTuning& t = pv->vehicle.tuning;
    const float angle = narrow ? 3.14159265f / 4.0f : 3.14159265f;
    EXPECT_FLOAT_EQ(t.steerAngleAtRest, angle);
    EXPECT_FLOAT_EQ(t.steerAngleAtTopSpeed, angle);
    // The speed graph at 0 is 1 x 80, so spare 1 is 1408; n spare1 speed / (G top).
    EXPECT_FLOAT_EQ(t.spare1, 1408.0f);
    // 1126400 / 800000 = 1.408, so this brake can be more than 1.
    EXPECT_NEAR(t.reverseInputBrake, 4.0f * 1408.0f * 200.0f / (800.0f * 1000.0f), 1e-5f);
    EXPECT_FLOAT_EQ(t.topSpeed, 1000.0f);
    EXPECT_FLOAT_EQ(t.boostTopSpeed, 1100.0f);
    EXPECT_FLOAT_EQ(t.handbrakeLongGripOther, 0.1f);
    EXPECT_FLOAT_EQ(t.antiRollFrequency, 0.0f);
    if (narrow) {
      EXPECT_NEAR(pv->angles[0], 3.14159265f / 2.0f, 1e-6f);
    }
    PhysVehicle_Destroy(pv);
  }
}

// The return value and the library vehicle are separate results. Wheels too close along x return
// false yet leave a usable four-wheel vehicle, while a back axle with only its right tag returns
// true and leaves no chassis. A caller has to look at both.
TEST_F(PhysVehicleTest, WheelLayoutsTheLibraryCannotTakeAreRefused) {
  CreateFlatWorld();
  const bool all[6] = {true, true, true, true, false, false};
  const bool rightOnlyBack[6] = {true, true, false, true, false, false};
  const bool leftOnlyBack[6] = {true, true, true, false, false, false};
  const struct {
    const char* what;
    const bool* tags;
    float frontX;
    bool layoutOk;
    int wheels;  // 0: the library vehicle is left without a chassis
  } cases[] = {
      {"front wheels 0.5 ahead", all, -49.5f, false, 4},
      {"a back axle with only its right tag", rightOnlyBack, 50.0f, true, 0},
      {"a back axle with only its left tag", leftOnlyBack, 50.0f, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PhysVehicle* pv = Car(10.0f, c.frontX, c.tags);
    EXPECT_EQ(PhysVehicle_SetupFromDef(pv), c.layoutOk);
    const bool usable = wqBodyHandle_NotEqual(pv->vehicle.chassis, wqHandle_Invalid<wqBodyHandle>());
    EXPECT_EQ(usable, c.wheels != 0);
    // Without a chassis the wheel count is not checked.
    if (usable) {
      EXPECT_EQ(pv->vehicle.wheelCount, c.wheels);
    }
    PhysVehicle_Destroy(pv);
  }
}

TEST_F(PhysVehicleTest, AModelWithoutACollisionListIsADropErrorThatKeepsThePool) {
  CreateFlatWorld();
  const float origin[3] = {0, 0, 10}, angles[3] = {0, 0, 0};
  // Counted before the error, so that a chassis body left behind by the failed creation shows up
  // in the comparison below.
  const int bodies = wqWorld_GetBodyCount(Phys_GetLibraryWorld(PHYS_WORLD_SERVER));
  Q7_EXPECT_COM_ERROR(PhysVehicle_Create(origin, angles, kBareModel, 5, &def, &graph), ERR_DROP,
                      "Vehicle xmodel '' is lacking a phys collmap");
  EXPECT_EQ(wqWorld_GetBodyCount(Phys_GetLibraryWorld(PHYS_WORLD_SERVER)), bodies);
  // Filling the pool to its full size shows that the failed creation did not keep a slot.
  PhysVehicle* cars[PHYS_VEHICLE_POOL_SIZE];
  for (PhysVehicle*& pv : cars) {
    pv = Car(10.0f);
    ASSERT_NE(pv, nullptr);
  }
  for (PhysVehicle* pv : cars) PhysVehicle_Destroy(pv);
  // The pool is empty again here, so the null result comes from the missing preset and not from a
  // lack of slots. Unlike the missing collision list, this raises no error.
  def.preset = nullptr;
  EXPECT_EQ(Car(10.0f), nullptr);
}

// The fraction is (sag + droop - height) / (bump + droop), here (14 - height) / 28, and not below
// 0. At height 10 it is 4 / 28, at 0 it is 14 / 28, and at 100 it stays 0.
TEST_F(PhysVehicleTest, SuspensionFractionsFollowTheExtension) {
  CreateFlatWorld();
  const struct {
    float height;  // of the attachments above the floor: the extension
    float fraction;
  } cases[] = {
      {kSag, 4.0f / 28.0f},
      {kSag + 4.0f, 0.0f},
      {0.0f, (kSag + 4.0f) / 28.0f},
      {100.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    PhysVehicle* pv = Car(c.height);
    PhysVehicle_SetupFromDef(pv);
    // The set-up leaves the ray filter open to everything, so the vehicle's own filter has to be
    // put back before the update.
    PhysVehicle_SetFollowEntity(pv, false);
    PhysVehicle_Update(pv, kDt, surfaces, fractions);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(fractions[i], c.fraction, 1e-3f) << i;
    EXPECT_EQ(fractions[4], 0.0f);
    // At height 14 the fraction is 0 but the wheels still touch at full droop, so a fraction of 0
    // does not mean that a wheel is off the ground.
    EXPECT_EQ(PhysVehicle_GetWheelsInContact(pv), c.height > 50.0f ? 0u : 4u);
    PhysVehicle_Destroy(pv);
  }
}

TEST_F(PhysVehicleTest, LeavingTheGroundAndLandingNotifyOnceEach) {
  CreateFlatWorld();
  PhysVehicle* pv = Car(kSag);
  PhysVehicle_SetupFromDef(pv);
  // One second to settle. The notes are cleared afterwards, so that only the jump is counted.
  for (int f = 0; f < 20; f++) Frame(pv);
  EXPECT_EQ(PhysVehicle_GetWheelsInContact(pv), 4u);
  Notes().clear();
  const float high[3] = {0, 0, 120.0f}, zero[3] = {0, 0, 0};
  // The wheels reach the floor again once the attachments are down to 14: a fall of 106 units,
  // about 0.51 s or 11 of the 60 frames. The rest is time in which a bounce could wrongly notify
  // again.
  PhysVehicle_Teleport(pv, high, zero, zero, zero);
  bool airborne = false;
  for (int f = 0; f < 60; f++) {
    Frame(pv);
    // Remembered from frame to frame, because the car is back on the ground when the loop ends.
    airborne = airborne || PhysVehicle_GetWheelsInContact(pv) == 0;
  }
  EXPECT_TRUE(airborne);
  EXPECT_TRUE(PhysVehicle_FrontWheelsAirborne(pv) == false);
  EXPECT_EQ(CountNotes("veh_leftground"), 1);
  EXPECT_EQ(CountNotes("veh_landed"), 1);
  PhysVehicle_Destroy(pv);
}

TEST_F(PhysVehicleTest, TheSpeedControllerAndTheDriveGraph) {
  CreateFlatWorld();
  PhysVehicle* pv = Car(kSag);
  PhysVehicle_SetupFromDef(pv);
  PhysVehicleInput input = {};
  // A direct throttle wins whatever the target speed; the integral stays.
  input.throttle = 0.7f;
  input.targetSpeed = 300.0f;
  PhysVehicle_ApplyInput(pv, &input);
  EXPECT_FLOAT_EQ(pv->vehicle.throttle, 0.7f);
  EXPECT_FLOAT_EQ(pv->speedIntegral, 0.0f);
  // P = 1, I = 0.5, limit 1000, standing still: (100 - 0) / 1000 + 0.5 * integral.
  input.throttle = 0.0f;
  input.targetSpeed = 100.0f;
  PhysVehicle_ApplyInput(pv, &input);
  // Each call adds the error times 0.05 s to the integral, 100 x 0.05 = 5, so the throttle is 2.6
  // and then 5.1. It is not clamped to 1, and applying the input twice in a frame would count the
  // frame twice.
  EXPECT_NEAR(pv->vehicle.throttle, 0.1f + 0.5f * 5.0f, 1e-4f);
  PhysVehicle_ApplyInput(pv, &input);
  EXPECT_NEAR(pv->vehicle.throttle, 0.1f + 0.5f * 10.0f, 1e-4f);
  // Reverse target: the library only gets a reverse input.
  input.targetSpeed = 0.0f;
  input.reverseTargetSpeed = 50.0f;
  PhysVehicle_ApplyInput(pv, &input);
  EXPECT_FLOAT_EQ(pv->vehicle.throttle, 0.0f);
  // 50 / 1000; the integral of 10 built up by the forward target adds nothing here.
  EXPECT_NEAR(pv->vehicle.reverse, 0.05f, 1e-5f);
  EXPECT_FLOAT_EQ(pv->targetSpeed, -50.0f);

  // The drive force: mass x graph(|u| / limit) x 17.6, none above the limit.
  const struct {
    // The graph falls from 1 to 0.5 over the speed range and is scaled by 80: at 500 of 1000 it
    // gives 0.75 x 80 = 60. Above the limit the tolerance is 0 too, so the force has to be exactly
    // 0.
    float speed, force;
  } speeds[] = {{500.0f, 1000.0f * 60.0f * 17.6f}, {0.0f, 1000.0f * 80.0f * 17.6f}, {1001.0f, 0.0f}};
  // Cleared to show that the drive force is worked out from the speed even when there is no
  // throttle.
  input = {};
  for (const auto& s : speeds) {
    SCOPED_TRACE(s.speed);
    const float v[3] = {s.speed, 0, 0};
    PhysVehicle_SetVelocity(pv, v);
    PhysVehicle_ApplyInput(pv, &input);
    EXPECT_NEAR(pv->vehicle.driveForce, s.force, s.force * 1e-4f);
  }
  // Steering: tiny inputs are none; degrees over a steer angle of pi turn the wheels by as many
  // degrees at any speed.
  input.steer = 0.004f;
  PhysVehicle_ApplyInput(pv, &input);
  EXPECT_FLOAT_EQ(pv->vehicle.steer, 0.0f);
  input.steer = 20.0f;
  for (float speed : {0.0f, 900.0f}) {
    const float v[3] = {speed, 0, 0};
    PhysVehicle_SetVelocity(pv, v);
    PhysVehicle_ApplyInput(pv, &input);
    // The wheel angle is read after an update, not straight after the input. The steer angle is pi
    // both at rest and at top speed, so 20 degrees gives 0.349 rad at either speed.
    PhysVehicle_Update(pv, kDt, surfaces, fractions);
    EXPECT_NEAR(pv->vehicle.wheels[0].steeringAngle, 20.0f * 3.14159265f / 180.0f, 1e-5f) << speed;
  }
  PhysVehicle_Destroy(pv);
}

TEST_F(PhysVehicleTest, ASpeedGraphCarriesTheCarToItsSpeedLimit) {
  CreateFlatWorld();
  PhysVehicle* pv = Car(kSag);
  PhysVehicle_SetupFromDef(pv);
  // The limit replaces the definition's top speed of 1000 as the speed at which the graph ends.
  PhysVehicle_SetSpeedLimit(pv, 600.0f);
  EXPECT_FLOAT_EQ(PhysVehicle_GetSpeedLimit(pv), 600.0f);
  PhysVehicleInput input = {};
  input.throttle = 1.0f;
  float speed = 0.0f, fastest = 0.0f;
  for (int f = 0; f < 80; f++) {
    Frame(pv, &input);
    float v[3];
    PhysVehicle_GetVelocity(pv, v);
    speed = v[0];
    // The highest speed is kept because the final one alone would not show an overshoot. Just
    // below the limit the graph gives 0.5 x 80 x 17.6 = 704 units/s2, about 35 per frame, which
    // fits under the 680 allowed.
    fastest = std::max(fastest, speed);
  }
  // Past the limit the graph gives no drive: the car overshoots by at most a frame's worth.
  EXPECT_GT(speed, 550.0f);
  EXPECT_LT(fastest, 680.0f);
  float local[3];
  PhysVehicle_GetLocalVelocity(pv, local);
  EXPECT_NEAR(local[0], speed, 1.0f);
  PhysVehicle_Destroy(pv);
}

// The cap brings the speed to 1199, one below the definition's maximum of 1200. The velocity is
// set again for each pass, and the world is not stepped, so nothing else changes it.
TEST_F(PhysVehicleTest, TheCapSlowsTheChassisToJustBelowTheMaximumSpeed) {
  CreateFlatWorld();
  PhysVehicle* pv = Car(100.0f);
  PhysVehicle_SetupFromDef(pv);
  for (bool cap : {false, true}) {
    const float fast[3] = {1600.0f, 1200.0f, 0.0f};  // 2000
    PhysVehicle_SetVelocity(pv, fast);
    float position[3], angles[3], v[3];
    PhysVehicle_GetPose(pv, position, angles, v, cap);
    // Read from the chassis again, overwriting what the pose call returned, to show that the cap
    // changed the body itself.
    PhysVehicle_GetVelocity(pv, v);
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), cap ? 1199.0f : 2000.0f, 0.01f);
  }
  PhysVehicle_Destroy(pv);
}

// The threshold is inclusive: 59.9 is silent and 60 notifies. Kinds and vectors share the argument
// index, so the text argument leaves vectors[0] unused; the next three are the normal times 5, the
// normal times 60 and the position.
TEST_F(PhysVehicleTest, ContactsNotifyFromTheThresholdWithTheirArguments) {
  CreateFlatWorld();
  PhysVehicle* pv = Car(100.0f);
  const float position[3] = {1, 2, 3}, normal[3] = {0, 0, 1};
  PhysVehicle_OnContact(pv, -1, position, normal, 59.9f, 5.0f, 0);
  EXPECT_TRUE(Notes().empty());
  PhysVehicle_OnContact(pv, -1, position, normal, 60.0f, 5.0f, 0);
  ASSERT_EQ(Notes().size(), 1u);
  const PhysVehicleNote& n = Notes()[0];
  EXPECT_STREQ(n.name, "veh_contact");
  EXPECT_EQ(n.entity, 5);
  ASSERT_EQ(n.argCount, 5);
  EXPECT_EQ(n.kinds[0], PHYS_NOTE_STRING);
  EXPECT_STREQ(n.text, "none");
  EXPECT_FLOAT_EQ(n.vectors[1][2], 5.0f);
  EXPECT_FLOAT_EQ(n.vectors[2][2], 60.0f);
  EXPECT_FLOAT_EQ(n.vectors[3][1], 2.0f);
  EXPECT_EQ(n.kinds[4], PHYS_NOTE_UNDEFINED);

  // A side collision reports the normal and the velocity in graph units; a held car is not
  // pushed, a free one tumbles with the definition's mass.
  const float v[3] = {176.0f, 0, 0}, side[3] = {0, 1, 0};
  PhysVehicle_SetVelocity(pv, v);
  PhysVehicle_SetHeld(pv);
  PhysVehicle_OnCollision(pv, side);
  EXPECT_FALSE(PhysVehicle_IsTumbling(pv));
  ASSERT_EQ(CountNotes("veh_collision"), 1);
  EXPECT_FLOAT_EQ(Notes().back().vectors[0][1], 1.0f);
  // 176 / 17.6 = 10.
  EXPECT_NEAR(Notes().back().vectors[1][0], 10.0f, 1e-4f);
  PhysVehicle_ClearHeld(pv);
  PhysVehicle_OnCollision(pv, side);
  EXPECT_TRUE(PhysVehicle_IsTumbling(pv));
  // The preset's 1000 times the definition's tumble mass factor of 2. The collision notifies
  // whether the car is held or not; holding it only stops the push.
  EXPECT_FLOAT_EQ(Phys_ObjGetMass(PHYS_WORLD_SERVER, pv->chassis), 2000.0f);
  EXPECT_EQ(CountNotes("veh_collision"), 2);
  PhysVehicle_Destroy(pv);
}

TEST_F(PhysVehicleTest, JoltsFromTheChangeOfAcceleration) {
  CreateFlatWorld();
  // The shared definition sets a threshold of 1e9, which keeps jolts out of the other tests. At 20
  // frames a second a speed change of 10 is an acceleration of 200, and 200 x 20 = 4000 passes; a
  // change of 5 gives 2000 and does not.
  def.joltThreshold = 3000.0f;
  const struct {
    float velocity[3];
    bool jolt;
    float expected[3];  // (change of acceleration x rate) / 17.6
  } cases[] = {
      {{10, 0, 0}, true, {4000.0f / 17.6f, 0, 0}},
      {{5, 0, 0}, false, {}},
      {{0, 0, 10}, true, {0, 0, 4000.0f / 17.6f}},
      {{0, 0, -10}, true, {0, 0, -4000.0f / 17.6f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.velocity[0]);
    PhysVehicle* pv = Car(1000.0f);
    const float still[3] = {0, 0, 0};
    // Starts the tracked motion from rest, so the velocity set next is the whole change. No step
    // runs in between, so gravity adds nothing to the vertical cases.
    PhysVehicle_Teleport(pv, still, still, still, still);
    Notes().clear();
    PhysVehicle_SetVelocity(pv, c.velocity);
    PhysVehicle_TrackMotion(pv, 20.0f);
    ASSERT_EQ(CountNotes("veh_jolt"), c.jolt ? 1 : 0);
    if (c.jolt) {
      for (int k = 0; k < 3; k++) EXPECT_NEAR(Notes()[0].vectors[0][k], c.expected[k], 0.01f);
    }
    PhysVehicle_Destroy(pv);
  }
}

TEST_F(PhysVehicleTest, SaveAndLoadGiveTheRecordBackAndRefuseBadOnes) {
  CreateFlatWorld();
  PhysVehicle* pv = Car(kSag);
  PhysVehicle_SetupFromDef(pv);
  PhysVehicle_SetHeld(pv);
  Frame(pv);
  static uint8_t buffer[1 << 14];
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer), buffer, true, false);
  PhysVehicle_Save(pv, &file);
  // A second record follows the good one, written by hand as the raw vehicle and a 32-bit index,
  // with an axle count that the load has to refuse.
  PhysVehicle bad = *pv;
  bad.vehicle.axleCount = 7;
  MemFile_WriteData(&file, sizeof(bad), &bad);
  const int32_t index = 0;
  MemFile_WriteData(&file, sizeof(index), &index);
  MemFile_StartSegment(&file, -1, 0);
  ASSERT_FALSE(file.failed);
  MemFile_InitForReading(&file, file.size, buffer, false);
  MemFile_BeginSegmentRead(&file, 0);
  PhysVehicle* copy = PhysVehicle_Load(&file, &def, &graph);
  ASSERT_NE(copy, nullptr);
  // Loading takes a new slot from the pool instead of writing over the live vehicle.
  ASSERT_NE(copy, pv);
  // Compared byte for byte, pointers included, which holds because the load is given the same
  // definition and graph as the car.
  EXPECT_EQ(std::memcmp(copy, pv, sizeof(PhysVehicle)), 0);
  EXPECT_TRUE(PhysVehicle_IsHeld(copy));
  EXPECT_EQ(PhysVehicle_Load(&file, &def, &graph), nullptr);
  // Both records hold the same chassis handle, so only one of them is destroyed.
  PhysVehicle_Destroy(copy);
  MemFile_BeginSegmentRead(&file, -1);
  // Ending the segment read has to release the compression lock.
  EXPECT_FALSE(Com_IsCompressionLockHeld());
}

TEST_F(PhysVehicleTest, ACarDrivesOverTheTestMapRamp) {
  ASSERT_TRUE(PhysTestMap_LoadGround(Q7_SOURCE_DIR, &ground));
  // The loader also returns true for a file without any box or brush lines, so the number of
  // pieces is checked as well.
  ASSERT_GT(ground.size(), 10u);
  // Proportional control alone, so no integral builds up on the climb. From rest the throttle is 4
  // x 300 / 1000 = 1.2.
  def.speedGainP = 4.0f;
  def.speedGainI = 0.0f;
  CreateWorld();
  // The ramp rises in +x from (-384, 0) to (-128, 64) between y = -384 and -256.
  const float origin[3] = {-480.0f, -320.0f, kSag}, angles[3] = {0, 0, 0};
  PhysVehicle* pv = PhysVehicle_Create(origin, angles, kModel, 5, &def, &graph);
  ASSERT_NE(pv, nullptr);
  const float tags[4][3] = {{50, 30, 0}, {50, -30, 0}, {-50, 30, 0}, {-50, -30, 0}};
  for (int i = 0; i < 4; i++) PhysVehicle_SetWheelTag(pv, i, tags[i]);
  ASSERT_TRUE(PhysVehicle_SetupFromDef(pv));
  PhysVehicleInput input = {};
  input.targetSpeed = 300.0f;
  float highest = 0.0f, p[3] = {origin[0], origin[1], origin[2]};
  bool frontOverTheEdge = false;
  // Stopped on the floor past the ramp, before the stairs that begin at x = 64.
  for (int f = 0; f < 80 && p[0] < -20.0f; f++) {
    Frame(pv, &input);
    Position(pv, p);
    ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[2]));
    // With the front wheels at the edge, 64 up, the rear ones are at about 39; the middle is 51.5,
    // plus 10 of suspension, which gives about 61.
    if (p[0] < -128.0f) highest = std::max(highest, p[2]);
    // The front wheels pass the edge when the origin is at x = -178, while the rear wheels are
    // still on the ramp.
    if (p[0] > -200.0f && p[0] < -128.0f && PhysVehicle_FrontWheelsAirborne(pv)) frontOverTheEdge = true;
  }
  // Up the ramp the attachments rise with it (the rear wheels are 100 units behind the front).
  EXPECT_GT(highest, 40.0f);
  EXPECT_LT(highest, 64.0f);
  EXPECT_TRUE(frontOverTheEdge);
  EXPECT_GE(p[0], -20.0f);
  EXPECT_LT(p[2], 10.0f);
  EXPECT_EQ(PhysVehicle_GetWheelsInContact(pv), 4u);
  EXPECT_NEAR(p[1], -320.0f, 20.0f);
  PhysVehicle_Destroy(pv);
}

}  // namespace
