#pragma once
// The shared data of the script vehicles on the server: the definition asset as the zone file
// lays it out, the vehicle types and drive states, the per-vehicle record with its path
// position, drive input and helicopter block, the global tables and what other subsystems read
// of a vehicle. Server thread only.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vehicles/veh_camera.h"

#include "ai/ai_enthandle.h"
#include "database/db_rawfile.h"
#include "physics/phys_vehicle.h"
#include "vehicles/veh_camera.h"

struct GameEntity;
struct SndAliasList;
struct Dvar;

constexpr int VEH_MAX_VEHICLES = 8;
constexpr int VEH_MAX_DEFS = 64;  // definition indices 1..63; 0 is never a definition
constexpr int VEH_MAX_STEERING_GRAPHS = 2;
constexpr int VEH_WHEEL_COUNT = 6;
// Tyre sounds by surface type; a type past them has none.
constexpr int VEH_SURFACE_SOUNDS = 53;
constexpr int VEH_FLASH_TAG_COUNT = 5;
constexpr int VEH_MOVE_BLOCK_SIZE = 284;
constexpr int VEH_RECORD_SIZE = 2056;
constexpr int VEH_DEF_SIZE = 2256;
constexpr int VEH_TYPE_COUNT = 16;  // rows of the per-type handler table
constexpr uint16_t VEH_TARGET_NONE = 2047;
constexpr float VEH_MPH_TO_IPS = 17.6f;
constexpr float VEH_SPEED_EPSILON = 1.76f;  // speeds below this read as 0

enum VehicleType : uint32_t {
  VEH_TYPE_GROUND = 0,
  VEH_TYPE_TANK = 1,
  VEH_TYPE_PATH_ONLY = 2,
  VEH_TYPE_BOAT = 3,
  VEH_TYPE_STATIC = 4,
  VEH_TYPE_HELICOPTER = 5,
  VEH_TYPE_GROUND_6 = 6,
  VEH_TYPE_STATIC_7 = 7,
  VEH_TYPE_PHYSICS_DRIVE = 8,
  VEH_TYPE_9 = 9,
  VEH_TYPE_10 = 10,
  VEH_TYPE_GOAL_STEER = 11,
  VEH_TYPE_WAVE_12 = 12,
  VEH_TYPE_13 = 13,
  VEH_TYPE_WAVE_14 = 14,
  VEH_TYPE_WAVE_15 = 15,
};

enum VehicleDriveState : uint32_t {
  VEH_DRIVE_NONE = 0,
  VEH_DRIVE_PATH = 1,
  VEH_DRIVE_PATH_FOLLOW = 2,
  VEH_DRIVE_HOLD = 3,
  VEH_DRIVE_GOAL = 4,
  VEH_DRIVE_PLAYER = 5,
};

// Bits of the entity state's vehicle flags word.
constexpr uint32_t VEH_FLAG_THIRD_PERSON = 0x1;
constexpr uint32_t VEH_FLAG_AIRBORNE = 0x2;
constexpr uint32_t VEH_FLAG_FORWARD = 0x4;
constexpr uint32_t VEH_FLAG_BRAKE = 0x8;
constexpr uint32_t VEH_FLAG_UNLINKED_RIDER = 0x2000000;
// A vehicle without driver steers fully left or right (a wreck set free by script).
constexpr uint32_t VEH_FLAG_IDLE_STEER_LEFT = 1u << 26;
constexpr uint32_t VEH_FLAG_IDLE_STEER_RIGHT = 1u << 27;

// Where a vehicle entity's networked state keeps its words (typeData indices).
constexpr int VEH_ES_MODEL = 0;          // model index
constexpr int VEH_ES_VEHICLE = 1;        // definition index x 8 + slot
constexpr int VEH_ES_BODY_PITCH = 2;     // float bits, degrees
constexpr int VEH_ES_BODY_ROLL = 3;
constexpr int VEH_ES_WHEEL_STEER = 4;
constexpr int VEH_ES_TURRET_PITCH = 5;
constexpr int VEH_ES_TURRET_YAW = 6;
constexpr int VEH_ES_SUSPENSION = 7;     // wheel step height x 1000, an integer
constexpr int VEH_ES_OWNER_CLIENT = 9;   // 8 bits on the wire: every client number
constexpr int VEH_ES_FLAGS = 10;         // the vehicle flags word
constexpr int VEH_WORD_SLOT_BITS = 3;

// A float word of the entity state (its bits as sent).
template <class Ent>
inline float VEH_GetFloatWord(const Ent* ent, int word) {
  float f;
  std::memcpy(&f, &ent->s.typeData[word], sizeof(f));
  return f;
}
template <class Ent>
inline void VEH_SetFloatWord(Ent* ent, int word, float f) {
  std::memcpy(&ent->s.typeData[word], &f, sizeof(f));
}

// The definition asset (type 57); fields no vehicle code reads stay as reserved bytes.
struct VehicleDef {
  const char* name;
  uint32_t type;
  uint8_t reserved12[4];
  const char* useHint;
  int32_t health;
  uint32_t pairedFire;
  uint8_t reserved32[12];
  float treadScrollRate;  // tread texture scroll per 176 units/s; 0 none
  float maxSpeed;
  float accel;
  float maxYawRate;
  float yawAccel;
  float maxBodyPitch;
  float maxBodyRoll;
  uint8_t reserved72[4];
  float pitchFromAccel;
  float rollFromAccel;
  float pitchFromSpeed;
  float rollFromSpeed;
  float pitchFromSideSpeed;
  float pitchSpring;
  float rollSpring;
  float pitchDamping;
  float rollDamping;
  float swayAmplitude;
  float swayPeriod;
  float swayYawPeriod;
  float swayMaxSpeed;
  float bounceThresholdMin;
  float bounceThresholdMax;
  float bounceRate;
  float bounceFullSpeed;
  float bounceSteerScale;
  float touchDamage;
  float touchDamageFullSpeed;
  uint8_t reserved156[12];
  uint32_t protectDriver;
  uint32_t bulletDamage;
  uint32_t penetratingBulletDamage;
  uint32_t grenadeDamage;
  uint32_t projectileDamage;
  uint32_t projectileSplashDamage;
  uint32_t specialGrenadeDamage;
  uint8_t reserved196[4];
  VehiclePhysicsDef physics;
  uint8_t reserved376[28];  // the rest of the physics block
  float collisionLaunchImpulse;
  uint8_t reserved408[56];
  float boostDuration;
  float boostRecharge;
  float boostAccel;
  uint8_t reserved476[4];
  float wheelStepHeight;
  float maxWheelSteer;
  float steerRate;
  float steerReturnRate;
  float highSpeedSteerScale;
  float highSpeedSteerSpeed;
  uint32_t noWheelSteer;  // the model's front wheels are not steered
  uint8_t reserved508[60];
  uint32_t coastWhenEmpty;
  uint8_t reserved572[476];
  const char* steerGraphName;
  int32_t steerGraphIndex;
  uint8_t reserved1060[92];
  uint32_t vehicleCamera;  // non-zero: the camera's free look and recentring run
  uint32_t cameraRelative;
  uint8_t reserved1160[4];
  float cameraLerpRate;  // 0 or less: no smoothing
  uint8_t reserved1168[8];
  float cameraFollowPitch;  // shares of the vehicle's angles the camera follows
  float cameraFollowYaw;
  float cameraFollowRoll;
  float cameraFovAtSpeed;
  float cameraPullBackAtSpeed;
  float cameraFullEffectMph;  // 0 or less: always the full kick and pull-back
  float cameraRecenterSpeed;
  float cameraRecenterRate;
  uint8_t reserved1208[12];
  float shakeMinMph;
  float shakeMaxMph;
  float shakeFreqMin;  // both 0: no shake
  float shakeFreqMax;
  float shakeAngleAmp[3];
  float shakePosAmp[3];
  float shakeLowScale;
  uint8_t reserved1264[8];
  VehicleCamTunables cameraSet0;
  // Set 1: its offset and pitch limit are also the two values scripts can read.
  float cameraSet1AngleOffset[3];
  float extraVector[3];
  float cameraSet1DistanceBase;
  float cameraSet1DistancePerSpeed;
  float cameraSet1PitchRate;
  float extraFloat;
  float cameraSet1YawRate;
  float cameraSet1YawRateBoost;  // added while state bit 7 is set
  float cameraSet1YawLimit;
  uint32_t cameraSet1AnchorMode;
  uint8_t reserved1380[12];
  const char* const* turretWeapon;  // the weapon record: its first field is the name
  float turretYawRight;
  float turretYawLeft;
  float turretPitchUp;
  float turretPitchDown;
  uint8_t reserved1416[16];
  float turretRotateRate;
  uint32_t dualFire;
  const SndAliasList* turretMoveSound;  // the turret motor's loop
  const SndAliasList* turretStopSound;  // once when it stops
  uint32_t interceptEnabled;
  float interceptRadius;
  float interceptRange;
  int32_t interceptCount;
  float interceptInterval;
  uint8_t reserved1476[36];
  const struct Material* mapIconFriendly;  // used when the main icons are null
  const struct Material* mapIconEnemy;
  const struct Material* mapIconFriendlyMain;
  const struct Material* mapIconEnemyMain;
  int32_t mapIconWidth;
  int32_t mapIconHeight;
  const SndAliasList* engineLowSound0;  // the first blend pair
  const SndAliasList* engineLowSound1;
  const SndAliasList* engineHighSound0;  // the second blend pair
  const SndAliasList* engineHighSound1;
  const SndAliasList* boostSound;
  float engineFullSpeed;  // blend fraction 1
  uint8_t reserved1596[60];
  const SndAliasList* startSound;
  uint32_t startTime;  // ms
  uint8_t reserved1668[4];
  const SndAliasList* stopSound;
  const SndAliasList* idleSound;
  const SndAliasList* driveSound;  // pitched by the engine level
  const SndAliasList* revUpSound;
  uint32_t revUpTime;  // ms
  uint8_t reserved1708[4];
  const SndAliasList* revDownSound;
  uint32_t revDownTime;  // ms
  uint8_t reserved1724[4];
  const SndAliasList* softSuspensionEvent;
  float softSuspensionDelta;
  uint8_t reserved1740[4];
  const SndAliasList* hardSuspensionEvent;
  float hardSuspensionDelta;
  uint8_t reserved1756[4];
  const SndAliasList* collisionSound;
  float collisionSoundScale;
  uint8_t reserved1772[4];
  const SndAliasList* motionSound;
  float motionFullSpeed;  // 0 or less: full volume whenever the engine runs or it moves
  uint8_t reserved1788[12];
  const SndAliasList* surfaceSounds[VEH_SURFACE_SOUNDS];  // by surface type; 0 the fall-back
  float surfaceFullSpeed;
  float surfaceSideWeight;
  float surfaceSideFullSpeed;
  float engineRevLevel;  // the engine level while revving
  const char* visionSet;  // applied while the local player rides; null or empty none
  uint8_t visionSetParts[5];  // bits 0..4 of the apply mask
  uint8_t reserved2253[3];
};
static_assert(sizeof(VehicleDef) == VEH_DEF_SIZE);
static_assert(offsetof(VehicleDef, treadScrollRate) == 44 && offsetof(VehicleDef, noWheelSteer) == 504 &&
              offsetof(VehicleDef, mapIconFriendly) == 1512 && offsetof(VehicleDef, mapIconHeight) == 1548 &&
              offsetof(VehicleDef, visionSet) == 2240 && offsetof(VehicleDef, visionSetParts) == 2248);
static_assert(offsetof(VehicleDef, type) == 8 && offsetof(VehicleDef, useHint) == 16 &&
              offsetof(VehicleDef, health) == 24 && offsetof(VehicleDef, pairedFire) == 28);
static_assert(offsetof(VehicleDef, maxSpeed) == 48 && offsetof(VehicleDef, maxBodyRoll) == 68 &&
              offsetof(VehicleDef, pitchFromAccel) == 76 && offsetof(VehicleDef, rollDamping) == 108 &&
              offsetof(VehicleDef, swayAmplitude) == 112 && offsetof(VehicleDef, bounceSteerScale) == 144 &&
              offsetof(VehicleDef, touchDamageFullSpeed) == 152);
static_assert(offsetof(VehicleDef, protectDriver) == 168 && offsetof(VehicleDef, specialGrenadeDamage) == 192 &&
              offsetof(VehicleDef, physics) == 200 && offsetof(VehicleDef, physics.preset) == 216 &&
              offsetof(VehicleDef, physics.speedGraphName) == 240 &&
              offsetof(VehicleDef, collisionLaunchImpulse) == 404);
static_assert(offsetof(VehicleDef, boostDuration) == 464 && offsetof(VehicleDef, boostAccel) == 472 &&
              offsetof(VehicleDef, wheelStepHeight) == 480 && offsetof(VehicleDef, highSpeedSteerSpeed) == 500 &&
              offsetof(VehicleDef, coastWhenEmpty) == 568);
static_assert(offsetof(VehicleDef, steerGraphName) == 1048 && offsetof(VehicleDef, steerGraphIndex) == 1056 &&
              offsetof(VehicleDef, cameraRelative) == 1156 && offsetof(VehicleDef, extraVector) == 1336 &&
              offsetof(VehicleDef, extraFloat) == 1360);
static_assert(offsetof(VehicleDef, vehicleCamera) == 1152 && offsetof(VehicleDef, cameraLerpRate) == 1164 &&
              offsetof(VehicleDef, cameraFollowPitch) == 1176 && offsetof(VehicleDef, cameraRecenterRate) == 1204 &&
              offsetof(VehicleDef, shakeMinMph) == 1220 && offsetof(VehicleDef, shakeAngleAmp) == 1236 &&
              offsetof(VehicleDef, shakePosAmp) == 1248 && offsetof(VehicleDef, shakeLowScale) == 1260 &&
              offsetof(VehicleDef, cameraSet0) == 1272 && offsetof(VehicleDef, cameraSet1AngleOffset) == 1324 &&
              offsetof(VehicleDef, cameraSet1YawRate) == 1364 && offsetof(VehicleDef, cameraSet1YawLimit) == 1372 &&
              offsetof(VehicleDef, cameraSet1AnchorMode) == 1376);
static_assert(offsetof(VehicleDef, turretWeapon) == 1392 && offsetof(VehicleDef, turretPitchDown) == 1412 &&
              offsetof(VehicleDef, turretRotateRate) == 1432 && offsetof(VehicleDef, dualFire) == 1436 &&
              offsetof(VehicleDef, interceptEnabled) == 1456 && offsetof(VehicleDef, interceptInterval) == 1472);
static_assert(offsetof(VehicleDef, softSuspensionEvent) == 1728 && offsetof(VehicleDef, softSuspensionDelta) == 1736 &&
              offsetof(VehicleDef, hardSuspensionEvent) == 1744 && offsetof(VehicleDef, hardSuspensionDelta) == 1752 &&
              offsetof(VehicleDef, collisionSound) == 1760 && offsetof(VehicleDef, collisionSoundScale) == 1768);
static_assert(offsetof(VehicleDef, turretMoveSound) == 1440 && offsetof(VehicleDef, turretStopSound) == 1448 &&
              offsetof(VehicleDef, engineLowSound0) == 1552 && offsetof(VehicleDef, engineHighSound1) == 1576 &&
              offsetof(VehicleDef, boostSound) == 1584 && offsetof(VehicleDef, engineFullSpeed) == 1592 &&
              offsetof(VehicleDef, startSound) == 1656 && offsetof(VehicleDef, startTime) == 1664 &&
              offsetof(VehicleDef, stopSound) == 1672 && offsetof(VehicleDef, idleSound) == 1680 &&
              offsetof(VehicleDef, driveSound) == 1688 && offsetof(VehicleDef, revUpSound) == 1696 &&
              offsetof(VehicleDef, revUpTime) == 1704 && offsetof(VehicleDef, revDownSound) == 1712 &&
              offsetof(VehicleDef, revDownTime) == 1720 && offsetof(VehicleDef, motionSound) == 1776 &&
              offsetof(VehicleDef, motionFullSpeed) == 1784 && offsetof(VehicleDef, surfaceSounds) == 1800 &&
              offsetof(VehicleDef, surfaceFullSpeed) == 2224 && offsetof(VehicleDef, engineRevLevel) == 2236);

// One vehicle path node.
constexpr int VEH_MAX_PATH_NODES = 4000;
constexpr uint16_t VNF_ROTATE = 2;
constexpr uint16_t VNF_NOTIFY = 4;
constexpr float VEH_NODE_NO_ANGLES = 3.14159265f;  // every component: no angles given

struct VehicleNode {
  uint32_t targetname;  // script strings, counted references
  uint32_t target;
  uint32_t script_linkname;
  uint32_t script_noteworthy;
  uint32_t script_vehicle_anim;
  int16_t index;
  uint16_t flags;
  float speed;      // inches per second; -1 not given
  float lookahead;  // seconds; -1 not given
  float origin[3];
  float dir[3];
  float angles[3];
  float length;
  int16_t nextIdx;
  int16_t prevIdx;
  int16_t notifyIdx;
};
static_assert(sizeof(VehicleNode) == 80 && offsetof(VehicleNode, index) == 20 && offsetof(VehicleNode, speed) == 24 &&
              offsetof(VehicleNode, origin) == 32 && offsetof(VehicleNode, angles) == 56 &&
              offsetof(VehicleNode, length) == 68 && offsetof(VehicleNode, notifyIdx) == 76);

constexpr uint16_t VPP_END = 1;

// A vehicle's position on a path, with the private variant of one node.
struct VehiclePathPos {
  int16_t nodeIdx;
  uint16_t flags;
  float frac;
  float speed;
  float lookahead;
  float origin[3];
  float angles[3];
  float lookPoint[3];
  VehicleNode overrideNode;
  VehicleNode savedNode;
};
static_assert(sizeof(VehiclePathPos) == 212 && offsetof(VehiclePathPos, origin) == 16 &&
              offsetof(VehiclePathPos, lookPoint) == 40 && offsetof(VehiclePathPos, overrideNode) == 52 &&
              offsetof(VehiclePathPos, savedNode) == 132);

// The controls handed to the physics vehicle each step.
struct VehicleDriveInput {
  float steer;
  float forwardSpeed;
  float reverseSpeed;
  float boost;
  float gas;
  float brake;
  float axis2;
  float axis3;
  uint8_t flag;
};
static_assert(sizeof(VehicleDriveInput) == 36 && offsetof(VehicleDriveInput, flag) == 32);

constexpr int VEH_HELI_ROUTE_POINTS = 32;
constexpr int VEH_HELI_WAYPOINTS = 4;

// Flight and path-following state of a helicopter.
struct VehicleHeliState {
  int32_t mode;
  float speed;
  float origin[3];
  float angles[3];
  float velocity[3];
  float angularVelocity[3];
  float smoothedAccel[3];
  float hoverRadius;
  float hoverSpeed;
  float hoverAccel;
  float hoverOffset[3];
  int32_t hoverSettled;
  int32_t followDirect;
  float followJitter[3];
  float followJitterTime;
  int32_t braking;
  int32_t yawOvershot;
  float lastDesiredYaw;
  GameEntity* ownerEnt;
  float goalPos[3];
  int32_t stopAtGoal;
  float desiredSpeed;
  float acceleration;
  float deceleration;
  float tiltSpeed;
  float nearGoalDist;
  float prevOrigin[3];
  int32_t navMode;
  float followOffset[3];
  float directTarget[3];
  float route[VEH_HELI_ROUTE_POINTS][3];
  int32_t routeCount;
  int32_t routeIndex;
  float waypoints[VEH_HELI_WAYPOINTS][3];
  int32_t waypointCount;
  int32_t onLastLeg;
  int32_t waypointIndex;
  int32_t recheckSteps;
  float lastClearPos[3];
  float turnSlowdown;
  float lookAtPos[3];
  uint8_t hasLookAt;
  int32_t hasGoalYaw;
  int32_t hasTargetYaw;
  float goalYaw;
  float targetYaw;
  float yawOvershoot;
  float maxAngularSpeed[3];
  float yawAccel;
  float yawDecel;
  float maxPitch;
  float maxRoll;
  float tiltAccelRef;
  float tiltTurnAccel;
};
static_assert(sizeof(VehicleHeliState) == 760 && offsetof(VehicleHeliState, ownerEnt) == 128 &&
              offsetof(VehicleHeliState, route) == 212 && offsetof(VehicleHeliState, hasLookAt) == 696 &&
              offsetof(VehicleHeliState, tiltTurnAccel) == 752);

// The random attitude wobble of a piloted helicopter.
struct VehicleJolt {
  int32_t minInterval;  // ms; both 0: off
  int32_t maxInterval;
  int32_t nextTime;
  float amplitude[3];
  float step[3];
  float value[3];
  float smoothed[3];
};
static_assert(sizeof(VehicleJolt) == 60);

// Per-type tuning blocks set by script.
struct VehicleType2Block {
  float override;
  uint32_t overrideSet;
  float aim[3];
  uint32_t aimSet;
  float goalDir[3];  // unit goal direction of the goal drive
};
static_assert(sizeof(VehicleType2Block) == 36);

struct VehicleWaveBlock {  // types 12 and 14
  float swayScale;
  float swayTarget;
  float swayRate;
  float setting;  // set to 1 when the physics vehicle is created
  float values[12];
};
static_assert(sizeof(VehicleWaveBlock) == 64);

struct VehicleType15Block {
  uint32_t flag;
  float setting;
  uint32_t flag2;
  float readouts[2];
  uint8_t reserved[12];
};
static_assert(sizeof(VehicleType15Block) == 32);

struct Vehicle {
  GameEntity* ent;  // null: free slot
  uint32_t driveState;
  uint32_t transmission;  // 0 forward, 1 reverse
  int32_t transmissionTime;
  VehiclePathPos pathPos;
  uint32_t pathReverse;
  // The movement block: origin to prevWheelSuspension and its reserve.
  float origin[3];
  float prevOrigin[3];
  float angles[3];
  float prevAngles[3];
  float boxCenter[3];
  float boxHalfSize[3];
  float vel[3];
  float localVel[3];
  float accel[3];
  float localAccel[3];
  float angVel[3];
  float bodyPitchVel;
  float bodyRollVel;
  float wheelVelZ[VEH_WHEEL_COUNT];
  float wheelZ[VEH_WHEEL_COUNT];
  uint32_t wheelSurface[VEH_WHEEL_COUNT];
  float wheelSuspension[VEH_WHEEL_COUNT];
  float prevWheelSuspension[VEH_WHEEL_COUNT];
  uint8_t moveReserve[24];
  PhysVehicle* physVehicle;
  VehicleDriveInput physControls;
  int32_t boostEndTime;
  int32_t defIndex;
  int32_t team;
  int32_t useHintIndex;
  VehicleHeliState heli;
  float speed;
  float pathSpeed;
  int16_t waitNode;
  float waitSpeed;
  int32_t turretFireDelay;
  uint32_t turretAltFlash;
  float turretPullBack;
  uint32_t turretBlocked;
  uint8_t turretRotating;
  VehicleJolt jolt;
  float swayYaw;
  float bounceAccum;
  float bounceThreshold;
  VehicleType15Block type15Block;
  VehicleType2Block type2Block;
  VehicleWaveBlock type14Block;
  VehicleWaveBlock type12Block;
  uint32_t viewToggle;
  uint32_t scriptStrings[2];
  uint32_t speedChange;  // 0 none, 1 toward targetSpeed, 2 back to the path's speed
  float targetSpeed;
  float speedAccel;
  float speedDecel;
  float pathStepFrac;
  uint32_t goalYawActive;
  float goalYaw;
  float goalYawAccel;
  uint32_t turretTargetActive;
  int32_t turretTargetEnt;  // 2047: a fixed point
  EntHandle turretTargetHandle;
  float turretTargetPos[3];
  float turretTargetOffset[3];
  float goalPos[2];
  float shakeDir[2];
  float shakeTime;
  float shakePhase;
  float shakeMaxSpeed;
  float shakeAccel;
  float throttle;
  float brake;
  float impactRatio;
  int32_t tagPlayer;
  int32_t tagDetach;
  int32_t tagPopout;
  int32_t tagBody;
  int32_t tagTurret;
  int32_t tagTurretBase;
  int32_t tagBarrel;
  int32_t tagFlash[VEH_FLASH_TAG_COUNT];
  int32_t tagWheel[VEH_WHEEL_COUNT];
  uint32_t turretNoSight;
  int32_t interceptsLeft;
  int32_t nextInterceptTime;
  uint32_t pathConstrained;
  uint32_t spawned;
  uint32_t followMode;
  EntHandle ownerHandle;
  uint32_t botTargetSet;
  uint32_t botNoTarget;
  float pilotLean[3];  // the piloted rotor disc's lean in world axes, x and y in [-1, 1]
  float pilotLeanRate[2];
  float pilotLeanSpare;  // cleared with the rates
  uint8_t reserved1904[152];
};
static_assert(sizeof(Vehicle) == VEH_RECORD_SIZE);
static_assert(offsetof(Vehicle, pathPos) == 20 && offsetof(Vehicle, pathReverse) == 232 &&
              offsetof(Vehicle, origin) == 236 && offsetof(Vehicle, prevWheelSuspension) == 472 &&
              offsetof(Vehicle, physVehicle) - offsetof(Vehicle, origin) == VEH_MOVE_BLOCK_SIZE);
static_assert(offsetof(Vehicle, physControls) == 528 && offsetof(Vehicle, defIndex) == 568 &&
              offsetof(Vehicle, heli) == 584 && offsetof(Vehicle, speed) == 1344 && offsetof(Vehicle, waitNode) == 1352 &&
              offsetof(Vehicle, jolt) == 1380 && offsetof(Vehicle, type15Block) == 1452);
static_assert(offsetof(Vehicle, scriptStrings) == 1652 && offsetof(Vehicle, turretTargetHandle) == 1700 &&
              offsetof(Vehicle, tagPlayer) == 1772 && offsetof(Vehicle, tagFlash) == 1800 &&
              offsetof(Vehicle, tagWheel) == 1820 && offsetof(Vehicle, ownerHandle) == 1868 &&
              offsetof(Vehicle, botNoTarget) == 1876 && offsetof(Vehicle, pilotLean) == 1880);

// The result of the last ground trace of the common drive.
struct VehicleGround {
  uint8_t trace[48];
  uint8_t onGround;
  uint8_t walkable;
};

// A vehicle's path position and movement block as its step began.
struct VehiclePrevState {
  VehiclePathPos pathPos;
  uint8_t moveBlock[VEH_MOVE_BLOCK_SIZE];
};

extern Vehicle g_vehicles[VEH_MAX_VEHICLES];
extern const VehicleDef* g_vehicleDefs[VEH_MAX_DEFS];
extern GraphFloat g_vehicleSpeedGraphs[VEH_MAX_DEFS];
extern GraphFloat g_vehicleSteerGraphs[VEH_MAX_STEERING_GRAPHS];
extern int32_t g_vehicleSteerGraphCount;
extern VehicleGround g_vehicleGround;
extern VehiclePrevState g_vehiclePrevState;

// The cached definition of a definition index (no check: the index of a live record).
const VehicleDef* VEH_GetDefByIndex(int defIndex);
// The record of slot 0..7.
Vehicle* VEH_GetVehicleSlot(int slot);
// The slot number of a live record.
int VEH_SlotOf(const Vehicle* vehicle);
// The definition of a live record.
const VehicleDef* VEH_GetDef(const Vehicle* vehicle);

// Settings, registered at level start in this order: g_vehicleSettings[i] is the i-th
// registration (the 35th finds the 7th's variable again).
constexpr int VEH_SETTING_COUNT = 39;
extern Dvar* g_vehicleSettings[VEH_SETTING_COUNT];
void VEH_RegisterSettings();

// What other subsystems read of a vehicle.
// Whether the vehicle keeps no kinematic body in the server's physics world: a physics vehicle
// moves its own dynamic body.
bool Veh_HasNoKinematicBody(const Vehicle* vehicle);
void Veh_GetVelocity(const Vehicle* vehicle, float* out);
