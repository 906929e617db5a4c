#pragma once
// The physics of wheeled script vehicles: a dynamic chassis in the server physics world with
// the shapes of its model's physics collision map and a library vehicle set up from the
// vehicle definition and the model's wheel tags; the driving input, the per-substep update,
// motion measurement, impulses, tumbling, the script notifications and the read-back. Server
// thread only, inside the level frame.

#include <cstddef>
#include <cstdint>

#include "core/math/math_types.h"
#include "physics/kestrel/wq_vehicle.h"
#include "physics/phys_preset.h"

struct GraphFloat;
struct MemFile;

constexpr int PHYS_VEHICLE_POOL_SIZE = 8;
constexpr int PHYS_VEHICLE_WHEELS = 6;

// Flags of a physics vehicle.
constexpr uint32_t PHYS_VEHICLE_TUMBLING = 0x04;
constexpr uint32_t PHYS_VEHICLE_HELD = 0x08;
constexpr uint32_t PHYS_VEHICLE_NARROW_STEERING = 0x10;
constexpr uint32_t PHYS_VEHICLE_ARCADE_STEERING = 0x40;
constexpr uint32_t PHYS_VEHICLE_FOLLOW_ENTITY = 0x80;
constexpr uint32_t PHYS_VEHICLE_NO_LIBRARY_STEP12 = 0x100;
constexpr uint32_t PHYS_VEHICLE_NO_LIBRARY_STEP14 = 0x200;
constexpr uint32_t PHYS_VEHICLE_NO_LIBRARY_STEP15 = 0x400;
constexpr uint32_t PHYS_VEHICLE_NO_LIBRARY_STEP = 0x700;

// Contents of the chassis and its wheel rays.
constexpr uint32_t PHYS_VEHICLE_CATEGORY = 0x800000;
constexpr uint32_t PHYS_VEHICLE_MASK = 0x800211;
constexpr uint32_t PHYS_VEHICLE_HELD_MASK = 0x211;
constexpr uint32_t PHYS_VEHICLE_ENTITY_CONTENTS = 0x800211;

// Settings (registered with the physics settings).
constexpr uint32_t PHYS_DVAR_VEHICLE_LIFT = 0x864803cf;
constexpr uint32_t PHYS_DVAR_VEHICLE_SCATTER_RADIUS = 0xb9ede526;
constexpr uint32_t PHYS_DVAR_VEHICLE_CONTACT_THRESHOLD = 0xbc98380c;
// The least collision impulse of a vehicle (mph) and the scale of damage and radius impulses.
constexpr uint32_t PHYS_DVAR_VEHICLE_COLLISION_IMPULSE = 0x8d835fad;
constexpr uint32_t PHYS_DVAR_VEHICLE_EXPLOSION_IMPULSE = 0xa647eeff;

// Speed-graph values are in this many units per second squared per unit.
constexpr float PHYS_VEHICLE_GRAPH_SCALE = 17.6f;
// The f32 nearest 1 / 17.6: read-back vectors are multiplied by it.
constexpr float PHYS_VEHICLE_INV_GRAPH_SCALE = 0.056818184f;
constexpr float PHYS_VEHICLE_FRAME_TIME = 0.05f;
constexpr float PHYS_VEHICLE_LIFT_HEIGHT = 12.0f;
constexpr float PHYS_VEHICLE_MIN_STEER = 0.005f;
constexpr float PHYS_VEHICLE_MIN_SPEED_LIMIT = 0.01f;
constexpr float PHYS_VEHICLE_SIDE_COLLISION_NORMAL_Z = 0.707f;

// The physics block of a vehicle definition, as the glue reads it. The preset sits at 16 and
// the speed graph's name at 40, where the definition keeps them.
struct VehiclePhysicsDef {
  uint32_t enabled;  // non-zero: the vehicle gets a physics vehicle
  uint32_t unused4;
  uint64_t unused8;
  const PhysPreset* preset;
  const float* massProperties;  // centre x y z, inertia per mass xx yy zz xy xz yz; or null
  uint32_t steeringAxles;       // 0 front, 1 back, 2 both
  uint32_t driveAxles;          // 0 front, 1 back, 2 all
  const char* speedGraphName;
  float topSpeed;
  float boostTopSpeed;
  float reverseBrakeSpeed;
  float maxSpeed;
  float wheelRadius;
  float frontSuspensionTravel;
  float backSuspensionTravel;
  float frontSpringStiffness;
  float frontDamping;
  float backSpringStiffness;
  float backDamping;
  float coastBrake;
  float frontTyreFriction;
  float backTyreFriction;
  float handbrakeLongGripSteering;
  float handbrakeLatGripSteering;
  float handbrakeLongGripOther;
  float handbrakeLatGripOther;
  float handbrakeBrake;
  float handbrakeYawTorque;
  float handbrakeYawSpeed;
  float driveKnee;
  float centreOfMassLowering;
  float antiRollStiffness;
  float airYawTorque;
  float airPitchTorque;
  float tumblePushFactor;
  float tumbleMassFactor;
  float airborneFriction;
  float joltThreshold;
  float speedGainP;
  float speedGainI;
};
static_assert(sizeof(VehiclePhysicsDef) == 176 && offsetof(VehiclePhysicsDef, preset) == 16 &&
              offsetof(VehiclePhysicsDef, speedGraphName) == 40 && offsetof(VehiclePhysicsDef, speedGainI) == 172);

struct PhysVehicleWheelTag {
  float position[3];
  float radius;
  uint8_t valid;
};
static_assert(sizeof(PhysVehicleWheelTag) == 20);

struct alignas(16) PhysVehicle {
  wqVehicle vehicle;
  wqBodyHandle chassis;
  uint32_t wheelsInContact;
  float targetSpeed;
  float speedIntegral;
  float steerInput;
  float pitchInput;
  float previousVelocity[3];
  float acceleration[3];
  float previousAcceleration[3];
  float localVelocity[3];
  float localAcceleration[3];
  float frontAxleCentre[3];
  float rearAxleCentre[3];
  float pivot[3];
  float wheelbase;
  float halfTrack;
  uint32_t flags;
  PhysVehicleWheelTag wheelTags[PHYS_VEHICLE_WHEELS];
  const VehiclePhysicsDef* def;
  const GraphFloat* graphs;  // the speed graph
  float speedLimit;
  int16_t entity;
  uint16_t model;
  float angles[2];
  float groundVelocity[2];
};
static_assert(sizeof(PhysVehicle) == 2752 && offsetof(PhysVehicle, chassis) == 2448 &&
              offsetof(PhysVehicle, flags) == 2580 && offsetof(PhysVehicle, wheelTags) == 2584 &&
              offsetof(PhysVehicle, def) == 2704 && offsetof(PhysVehicle, groundVelocity) == 2736);

struct PhysVehicleInput {
  float steer;  // degrees; the raw value with narrow steering
  float targetSpeed;
  float reverseTargetSpeed;
  float boost;
  float throttle;
  float brake;
  float pitch;
  float yawRate;  // degrees per second
  uint8_t handbrake;
};
static_assert(sizeof(PhysVehicleInput) == 36);

// Pool and creation.
void PhysVehicle_InitPool();
PhysVehicle* PhysVehicle_Create(const float* origin, const float* angles, uint16_t modelIndex, int16_t entityNum,
                                const VehiclePhysicsDef* def, const GraphFloat* graphs);
void PhysVehicle_Destroy(PhysVehicle* pv);
void PhysVehicle_SetWheelTag(PhysVehicle* pv, int wheel, const float* position);
void PhysVehicle_SetNarrowSteering(PhysVehicle* pv, float angleA, float angleB);
void PhysVehicle_SetArcadeSteering(PhysVehicle* pv);
void PhysVehicle_SetNoLibraryStep12(PhysVehicle* pv);
void PhysVehicle_SetNoLibraryStep14(PhysVehicle* pv);
void PhysVehicle_SetNoLibraryStep15(PhysVehicle* pv);
void PhysVehicle_SetHeld(PhysVehicle* pv);
void PhysVehicle_ClearHeld(PhysVehicle* pv);
bool PhysVehicle_IsHeld(const PhysVehicle* pv);
// False when the wheel layout is wrong (front wheels not in front of the back ones).
bool PhysVehicle_SetupFromDef(PhysVehicle* pv);
void PhysVehicle_SetShapeAndMass(PhysVehicle* pv);
void PhysVehicle_SetContents(PhysVehicle* pv);
void PhysVehicle_SetFollowEntity(PhysVehicle* pv, bool on);
void PhysVehicle_Save(const PhysVehicle* pv, MemFile* file);
// Null when the pool is empty or the stored record is not one a vehicle can be.
PhysVehicle* PhysVehicle_Load(MemFile* file, const VehiclePhysicsDef* def, const GraphFloat* graphs);

// Per substep and per frame.
bool PhysVehicle_IsAwake(const PhysVehicle* pv);
void PhysVehicle_Update(PhysVehicle* pv, float dt, uint32_t* surfaceTypes, float* fractions);
void PhysVehicle_ApplyInput(PhysVehicle* pv, const PhysVehicleInput* input);
void PhysVehicle_GetPose(PhysVehicle* pv, float* position, float* angles, float* velocity, bool cap);
void PhysVehicle_TrackMotion(PhysVehicle* pv, float rate);

// Impulses and events.
void PhysVehicle_ApplyImpulse(PhysVehicle* pv, const float* impulse, const float* point);
void PhysVehicle_ApplyForce(PhysVehicle* pv, const float* force, const float* point);
void PhysVehicle_EnterTumble(PhysVehicle* pv);
void PhysVehicle_TumblePush(PhysVehicle* pv);
void PhysVehicle_Launch(PhysVehicle* pv, const float* velocity, float scatterRadius);
void PhysVehicle_OnCollision(PhysVehicle* pv, const float* normal);
// otherEntity: the entity touched, negative for none.
void PhysVehicle_OnContact(PhysVehicle* pv, int otherEntity, const float* position, const float* normal,
                           float normalImpulse, float tangentImpulse, int surfaceType);

// Setters.
void PhysVehicle_SetForwardSpeed(PhysVehicle* pv, float speed);
void PhysVehicle_Teleport(PhysVehicle* pv, const float* position, const float* angles, const float* velocity,
                          const float* angularRates);
void PhysVehicle_SetGroundVelocity(PhysVehicle* pv, float x, float y);
void PhysVehicle_SetSpeedLimit(PhysVehicle* pv, float value);
void PhysVehicle_SetVelocity(PhysVehicle* pv, const float* velocity);

// Read-back.
void PhysVehicle_GetForward(const PhysVehicle* pv, float* out);
void PhysVehicle_GetFrontAxleWorld(const PhysVehicle* pv, float* out);
void PhysVehicle_GetRearAxleWorld(const PhysVehicle* pv, float* out);
void PhysVehicle_GetPivotWorld(const PhysVehicle* pv, float* out);
void PhysVehicle_GetLocalVelocity(const PhysVehicle* pv, float* out);
void PhysVehicle_GetLocalAcceleration(const PhysVehicle* pv, float* out);
float PhysVehicle_GetReverseBrakeSpeed(const PhysVehicle* pv);
float PhysVehicle_GetWheelbase(const PhysVehicle* pv);
float PhysVehicle_GetHalfTrack(const PhysVehicle* pv);
float PhysVehicle_GetSpeedLimit(const PhysVehicle* pv);
uint32_t PhysVehicle_GetWheelsInContact(const PhysVehicle* pv);
void PhysVehicle_GetVelocity(const PhysVehicle* pv, float* out);
bool PhysVehicle_IsWheelSliding(const PhysVehicle* pv, int wheel);
bool PhysVehicle_IsTumbling(const PhysVehicle* pv);
bool PhysVehicle_FrontWheelsAirborne(const PhysVehicle* pv);
// Neither the front nor the back wheels touch anything.
bool PhysVehicle_ContactFlagsClear(const PhysVehicle* pv);

// A script notification on the vehicle's entity, its arguments in push order.
constexpr int PHYS_VEHICLE_NOTE_MAX_ARGS = 5;
enum PhysVehicleNoteArg : uint8_t { PHYS_NOTE_VECTOR, PHYS_NOTE_STRING, PHYS_NOTE_ENTITY, PHYS_NOTE_UNDEFINED };
struct PhysVehicleNote {
  int entity;
  const char* name;
  int argCount;
  PhysVehicleNoteArg kinds[PHYS_VEHICLE_NOTE_MAX_ARGS];
  float vectors[PHYS_VEHICLE_NOTE_MAX_ARGS][3];
  const char* text;
  int otherEntity;
};
// Null (the default) sends notifications to the entity's scripts while the script system runs.
using PhysVehicleNoteHandler = void (*)(const PhysVehicleNote* note);
void PhysVehicle_SetNoteHandler(PhysVehicleNoteHandler handler);
