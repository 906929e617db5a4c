#pragma once
// Helicopters: the kinematic flight to a goal with hover, turning and banking; the operations
// that scripts use to command it; the spawn of a helicopter for a player; the piloted flight of a
// seated or remote pilot. Server thread, in the 50 ms vehicle step.

#include <cstdint>

#include "vehicles/veh_frame.h"  // the per-frame updates and the pilot reset

struct GameEntity;
struct Vehicle;
struct VehicleHeliState;
struct VehicleJolt;

constexpr float VEH_HELI_STEP = 0.05f;
constexpr float VEH_HELI_ARRIVE_SPEED = 35.2f;  // 2 mph
constexpr float VEH_HELI_LEVEL_DIST = 15.0f;    // closer and slower than 176 u/s levels out
constexpr float VEH_HELI_LEVEL_SPEED = 176.0f;
constexpr int VEH_HELI_SPAWN_HEALTH = 99999;
constexpr int VEH_HELI_STOP_FLAGS = 5;

// The options of a goal with options; a member's flag says it was given.
struct VehicleHeliGoal {
  float pos[3];
  bool hasSpeed, hasAccel, hasDecel, hasYawMode, hasYaw, hasTiltSpeed;
  float speed, accel, decel;
  int yawMode;
  float yaw;
  float tiltSpeed;
  bool stop[VEH_HELI_STOP_FLAGS];
};

// State changes for the script methods.
void VEH_HeliLoadState(VehicleHeliState* state, Vehicle* vehicle);
void VEH_HeliSetGoalPos(VehicleHeliState* state, const float* pos, bool stopAtGoal);
void VEH_HeliSetGoal(VehicleHeliState* state, const VehicleHeliGoal* options);
void VEH_HeliSetSpeed(VehicleHeliState* state, float speedMph, float accelMph);
void VEH_HeliSetSpeedDecel(VehicleHeliState* state, float speedMph, float accelMph, float decelMph);
void VEH_HeliSetTiltSpeed(VehicleHeliState* state, float mph);
void VEH_HeliSetGoalYaw(VehicleHeliState* state, float yaw);
void VEH_HeliClearGoalYaw(VehicleHeliState* state);
void VEH_HeliSetTargetYaw(VehicleHeliState* state, float yaw);
void VEH_HeliClearTargetYaw(VehicleHeliState* state);
void VEH_HeliSetTurnRates(VehicleHeliState* state, float pitch, float yaw, float roll);
void VEH_HeliSetYawSpeed(VehicleHeliState* state, float speed, float accel, float decel, float overshoot);
// Exact names "instant", "faster", "fast", "slow"; any other is "fast".
void VEH_HeliSetYawSpeedByName(VehicleHeliState* state, const char* name);

// The steps of the goal flight, in the order one step runs them.
void VEH_HeliFlyToPoint(VehicleHeliState* state, const float* point);
float VEH_HeliBrakeTime(VehicleHeliState* state, float dist);
void VEH_HeliCheckGoal(VehicleHeliState* state, float dist);
void VEH_HeliTurnCorrection(VehicleHeliState* state, const float* d, float a, float* dv);
void VEH_HeliClimbCorrection(VehicleHeliState* state, float dz, float* dv);
void VEH_HeliHover(VehicleHeliState* state);
void VEH_HeliUpdateAttitude(VehicleHeliState* state, const float* dir, float dist);
float VEH_HeliDesiredYaw(const VehicleHeliState* state, const float* dir);
void VEH_HeliTurnYaw(VehicleHeliState* state, float desired);
void VEH_HeliTurnAxis(VehicleHeliState* state, int axis, float target, float accel, float decel, float overshoot);
float VEH_HeliTiltRate(VehicleHeliState* state);
void VEH_HeliSetRiderViewClamp(Vehicle* vehicle);

// Following an entity: a route over the path nodes when far, station keeping when close.
void VEH_HeliFollowEntity(Vehicle* vehicle, VehicleHeliState* state, GameEntity* target, const float* offset);
bool VEH_HeliPlanRoute(Vehicle* vehicle, VehicleHeliState* state);
void VEH_HeliFlyRoute(Vehicle* vehicle, VehicleHeliState* state);
void VEH_HeliKeepStation(Vehicle* vehicle, VehicleHeliState* state);
void VEH_HeliNavStep(Vehicle* vehicle, VehicleHeliState* state, const float* point, bool hovering, float boxHalf);
void VEH_HeliNavBrake(VehicleHeliState* state, const float* d, float a, float* dv, bool force);
void VEH_HeliRedirect(VehicleHeliState* state, const float* point);
// A new level: its reports start again.
void VEH_HeliLevelStart();

// True while a vehicle slot is free (the spawn itself: veh_spawn.h).
bool VEH_CanSpawnVehicle();

// The second vehicle method table: the free method again and the bots' target flags.
void VEH_RegisterHeliMethods();
void VEH_SetBotTargetable(uint32_t entref, uint32_t);

// The piloted flight.
struct VehicleHeliStick {
  int8_t forward, right, up, yaw;
};
struct VehicleHeliShaped {
  float forward, right, up, yaw;
};
struct VehicleHeliAttitude {
  float pitch, yawAccel, roll;
};
void VEH_HeliShapeInput(const VehicleHeliStick* bytes, VehicleHeliShaped* out);
void VEH_HeliPilotControls(GameEntity* ent, GameEntity* pilot, const VehicleHeliStick* input, float* accelOut,
                           VehicleHeliAttitude* attitudeOut);
void VEH_HeliAvoidCollision(GameEntity* ent, float* accel);
bool VEH_HeliProbeMove(GameEntity* ent, float* endOut);
void VEH_HeliUpdateJolt(VehicleJolt* jolt);
void VEH_HeliPredictCollision(GameEntity* ent);

// The helicopter methods.
void GScr_VehHeliSetLookAtEnt(uint32_t entref, uint32_t);
void GScr_VehHeliClearLookAtEnt(uint32_t entref, uint32_t);
void GScr_VehSetJolt(uint32_t entref, uint32_t);
void GScr_VehHeliSetYawSpeed(uint32_t entref, uint32_t);
void GScr_VehHeliSetYawSpeedByName(uint32_t entref, uint32_t);
void GScr_VehHeliSetTurnRates(uint32_t entref, uint32_t);
void GScr_VehHeliSetTiltRate(uint32_t entref, uint32_t);
void GScr_VehHeliSetMaxTilt(uint32_t entref, uint32_t);
void GScr_VehHeliSetTiltSpeed(uint32_t entref, uint32_t);
void GScr_VehHeliSetTurnSlowdown(uint32_t entref, uint32_t);
void GScr_VehHeliSetHover(uint32_t entref, uint32_t);
void GScr_VehHeliSetNearGoalDist(uint32_t entref, uint32_t);
void GScr_VehHeliSetGoalPos(uint32_t entref, uint32_t);
void GScr_VehHeliSetGoalYaw(uint32_t entref, uint32_t);
void GScr_VehHeliClearGoalYaw(uint32_t entref, uint32_t);
void GScr_VehHeliSetTargetYaw(uint32_t entref, uint32_t);
void GScr_VehHeliClearTargetYaw(uint32_t entref, uint32_t);
void GScr_VehHeliSetGoal(uint32_t entref, uint32_t);
void GScr_VehHeliFollow(uint32_t entref, uint32_t);
