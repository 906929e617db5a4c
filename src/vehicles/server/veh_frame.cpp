// The vehicle passes of the level frame: the think of each vehicle entity, the drive handlers
// by type and drive state, and the common handlers.
#include "vehicles/veh_frame.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "bgame/bg_entity_types.h"
#include "core/math/math_angles.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "vehicles/veh_control.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_spawn.h"

namespace {

void Nothing(Vehicle*) {}

// Slot 0 unused; slots 1..5 drive states 1..5; slot 6 drive state 0 and any other value.
#define VEH_ROW_GROUND(player, goal)                                                                 \
  { nullptr, VEH_PathThink, VEH_PathFollowThink, Nothing, goal, player, VEH_IdleThink }

void SetVec(float* v, float x) { v[0] = v[1] = v[2] = x; }

bool IsPhysics(const Vehicle* v) { return v->physVehicle != nullptr; }

}  // namespace

// Scales by 1000 and cuts toward zero, so 1.2345 gives 1234. The ends are tested before the cast
// because converting a float outside the integer range is undefined. 2147483520 is the largest
// float below 2^31. A NaN fails both comparisons and comes out as INT32_MIN.
int32_t VEH_Thousandths(float value) {
  const float t = value * 1000.0f;
  // A zone's value past the integer range (or not a number) stays at the range's ends.
  if (!(t > -2147483520.0f)) return t > 0.0f ? INT32_MAX : INT32_MIN;
  if (t >= 2147483520.0f) return INT32_MAX;
  return static_cast<int32_t>(t);
}

// Rows are vehicle types, columns the slots VEH_RunFrame works out from the drive state. An empty
// row is all null and runs nothing. Row 8 calls VEH_PlayerDriveInput directly, without the physics
// test and ground-drive fallback of VEH_PlayerDriveThink.
const VehicleHandler g_vehicleHandlers[VEH_TYPE_COUNT][VEH_HANDLER_SLOTS] = {
    VEH_ROW_GROUND(VEH_PlayerDriveThink, VEH_GoalThink),                        // 0
    VEH_ROW_GROUND(VEH_PlayerDriveThink, VEH_GoalThink),                        // 1
    {nullptr, VEH_PathThink, nullptr, nullptr, Nothing, Nothing, VEH_IdleThink},  // 2 paths only
    VEH_ROW_GROUND(VEH_PlayerDriveThink, VEH_GoalThink),                        // 3 boat
    {},                                                                         // 4
    {nullptr, VEH_PathThink, nullptr, nullptr, VEH_UpdateHeliScripted, VEH_UpdateHeliPiloted,
     VEH_UpdateHeliIdle},                                                       // 5 helicopter
    VEH_ROW_GROUND(VEH_PlayerDriveThink, VEH_GoalThink),                        // 6
    {},                                                                         // 7
    VEH_ROW_GROUND(VEH_PlayerDriveInput, VEH_GoalThink),                        // 8
    VEH_ROW_GROUND(VEH_Type9DriveThink, VEH_GoalThink),                         // 9
    VEH_ROW_GROUND(VEH_Type10DriveThink, VEH_GoalThink),                        // 10
    VEH_ROW_GROUND(VEH_PlayerDriveThink, VEH_GoalSteerThink),                   // 11
    VEH_ROW_GROUND(Nothing, VEH_GoalThink),                                     // 12
    VEH_ROW_GROUND(VEH_Type13DriveThink, VEH_GoalThink),                        // 13
    VEH_ROW_GROUND(Nothing, VEH_GoalThink),                                     // 14
    VEH_ROW_GROUND(Nothing, VEH_GoalThink),                                     // 15
};

void VEH_PathThink(Vehicle* vehicle) { VEH_PathMoveThink(vehicle); }

void VEH_PathFollowThink(Vehicle* vehicle) { VEH_PathDriveInput(vehicle); }

// Without a physics vehicle a goal moves nothing here. With transmission 1 the target speed goes
// in the last speed argument and the final argument is a fixed 1; otherwise it goes in the first
// and the vehicle's own brake value is passed.
void VEH_GoalThink(Vehicle* vehicle) {
  if (!IsPhysics(vehicle)) return;
  if (vehicle->transmission != 1) {
    VEH_SteerToPoint(vehicle, vehicle->goalPos, 0.0f, vehicle->targetSpeed, 0.0f, vehicle->brake);
  } else {
    VEH_SteerToPoint(vehicle, vehicle->goalPos, 0.0f, 0.0f, vehicle->targetSpeed, 1.0f);
  }
}

void VEH_PlayerDriveThink(Vehicle* vehicle) {
  if (IsPhysics(vehicle)) {
    VEH_PlayerDriveInput(vehicle);
  } else {
    VEH_CommonDrive(vehicle);
  }
}

// Stops all motion but leaves origin and angles alone, so an idle vehicle without physics stays
// where it stands.
void VEH_ClearMotion(Vehicle* vehicle) {
  vehicle->speed = 0.0f;
  vehicle->pathSpeed = 0.0f;
  for (float* v : {vehicle->vel, vehicle->localVel, vehicle->accel, vehicle->localAccel, vehicle->angVel}) SetVec(v, 0);
}

void VEH_IdleThink(Vehicle* vehicle) {
  if (IsPhysics(vehicle)) {
    VEH_IdleDriveInput(vehicle);
  } else {
    VEH_ClearMotion(vehicle);
  }
}

// The entity must have a vehicle, as the pointer is used unchecked. The state is already none when
// a helicopter's pilot is reset.
void VEH_ClearDriveState(GameEntity* ent) {
  Vehicle* vehicle = ent->vehicle;
  vehicle->driveState = VEH_DRIVE_NONE;
  if (VEH_GetDef(vehicle)->type == VEH_TYPE_HELICOPTER) VEH_HeliResetPilot(vehicle);
}

// For each used slot, stores the old pose, resets the shared state, runs one handler and then sets
// the drive flags. The order matters: the ground drive turns from prevAngles and reads the ground
// state, so both must be ready before the handler.
void VEH_RunFrame() {
  for (int slot = 0; slot < VEH_MAX_VEHICLES; slot++) {
    Vehicle* v = &g_vehicles[slot];
    GameEntity* ent = v->ent;
    if (!ent) continue;
    uint32_t& flags = ent->s.typeData[VEH_ES_FLAGS];
    flags &= ~(VEH_FLAG_FORWARD | VEH_FLAG_BRAKE);
    for (int i = 0; i < 3; i++) {
      v->prevOrigin[i] = ent->currentOrigin[i];
      v->prevAngles[i] = ent->currentAngles[i];
    }
    // One buffer serves all the vehicles and is overwritten per slot, so it describes just the
    // vehicle now being handled.
    g_vehiclePrevState.pathPos = v->pathPos;
    std::memcpy(g_vehiclePrevState.moveBlock, v->origin, VEH_MOVE_BLOCK_SIZE);
    // The ground state is shared as well. Without this reset a vehicle that skips its ground check
    // would slide with the contact of the slot before it.
    std::memset(&g_vehicleGround, 0, sizeof(g_vehicleGround));
    // A dead occupant is unlinked before the drive state is read, so a change of state made there
    // already picks this frame's handler.
    if (GameEntity* occupant = VEH_GetOccupant(v)) {
      if (occupant->health < 1) VEH_UnlinkPlayer(ent, occupant);
    }
    const uint32_t type = VEH_GetDef(v)->type;
    const uint32_t state = v->driveState;
    // States 1 to 5 are their own column; 0, or a value such as 9, becomes 6, so the index stays
    // inside the row.
    const int column = state >= 1 && state <= 5 ? static_cast<int>(state) : 6;
    // A type past the table's rows has no handlers, as types 4 and 7.
    if (VehicleHandler handler = type < VEH_TYPE_COUNT ? g_vehicleHandlers[type][column] : nullptr) handler(v);
    // The state is compared before and after because the handler may have ended the player's
    // drive.
    if (state == VEH_DRIVE_PLAYER && v->driveState == VEH_DRIVE_PLAYER) VEH_UpdateViewToggle(v);
    if (!v->ent) continue;  // the handler's notify may have freed it
    if (IsPhysics(v)) {
      std::memcpy(v->prevWheelSuspension, v->wheelSuspension, sizeof(v->wheelSuspension));
      // Reset here so that VEH_Think raises a collision event just for an impact set after this
      // point.
      v->impactRatio = 0.0f;
      if (v->physControls.forwardSpeed != 0.0f) flags |= VEH_FLAG_FORWARD;
      if (v->physControls.brake != 0.0f) flags |= VEH_FLAG_BRAKE;
    }
  }
}

// Publishes the vehicle's result: reads the physics pose, writes it to the entity, then runs
// touch, turret, sway and wheel updates on it. It reschedules itself on its last line, so a return
// before that ends the thinking unless something else sets nextThink.
void VEH_Think(GameEntity* ent) {
  Vehicle* v = ent->vehicle;
  if (!v) return;
  const VehicleDef* def = VEH_GetDef(v);
  uint32_t& flags = ent->s.typeData[VEH_ES_FLAGS];
  flags &= ~VEH_FLAG_AIRBORNE;
  if (PhysVehicle* pv = v->physVehicle) {
    PhysVehicle_TrackMotion(pv, 20.0f);
    const uint32_t s = v->driveState;
    const bool capped = s == VEH_DRIVE_NONE || s == VEH_DRIVE_HOLD || s == VEH_DRIVE_GOAL || s == VEH_DRIVE_PLAYER;
    PhysVehicle_GetPose(pv, v->origin, v->angles, v->vel, capped);
    PhysVehicle_GetLocalVelocity(pv, v->localVel);
    PhysVehicle_GetLocalAcceleration(pv, v->localAccel);
    if (def->type == VEH_TYPE_TANK && def->cameraRelative) {
      for (int i = 0; i < 3; i++) v->angVel[i] = Math_AngleDelta(v->angles[i], v->prevAngles[i]);
    }
    if (def->type == VEH_TYPE_BOAT && s == VEH_DRIVE_PATH) v->localVel[1] = -v->localVel[1];
    // Speed is the size of the forward part alone: sideways slip does not count and reversing
    // gives a positive value. Tiny values become exactly zero.
    const float forward = std::fabs(v->localVel[0]);
    v->speed = forward < VEH_SPEED_EPSILON ? 0.0f : forward;
    if (def->collisionSound && v->impactRatio > 0.0f) {
      // The impact is scaled into one byte: ratio 3 with scale 4 gives 0.75 and sends 191. A zero
      // scale avoids the division and sends 255.
      float r = def->collisionSoundScale != 0.0f ? v->impactRatio / def->collisionSoundScale : 1.0f;
      r = r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
      G_AddEvent(ent, EV_VEHICLE_COLLISION, static_cast<uint32_t>(r * 255.0f));
    }
    if (PhysVehicle_GetWheelsInContact(pv) == 0) flags |= VEH_FLAG_AIRBORNE;
    if (s == VEH_DRIVE_PATH_FOLLOW) {
      // The old position is kept so that the nodes between it and the newly projected one can be
      // triggered.
      const VehiclePathPos before = v->pathPos;
      float ref[3];
      if (v->transmission == 1) {
        PhysVehicle_GetRearAxleWorld(pv, ref);
      } else {
        PhysVehicle_GetFrontAxleWorld(pv, ref);
      }
      VEH_PathPosProject(&v->pathPos, ref, v->angles, v->pathReverse);
      VEH_PathPosTriggerNodes(&before, &v->pathPos, ent->s.number, v->waitNode, false, v->pathReverse);
      // Triggers and notifies can free the vehicle, so its entity is tested again after each
      // before anything more is touched.
      if (!v->ent) return;
      if (VEH_PathPosAtEnd(&v->pathPos)) Scr_NotifyEntity(ent, scr_const.reached_end_node, 0);
      if (!v->ent) return;
    }
  } else if (v->driveState == VEH_DRIVE_PATH) {
    // Without physics a path mover shows its path speed; in other states the speed set by the
    // drive handler stands.
    v->speed = v->pathSpeed;
  }
  VEH_SetEntityTransform(ent, v->origin, v->angles);
  if (def->type == VEH_TYPE_HELICOPTER && v->driveState == VEH_DRIVE_GOAL) VEH_CheckFlightCollision(v);
  if (GameEntity* occupant = VEH_GetOccupant(v)) {
    if (PlayerState* ps = G_GetClientOrAgentState(occupant); ps && !(ps->moveFlags & 4)) {
      for (int i = 0; i < 3; i++) ps->velocity[i] = v->vel[i];
    }
  }
  VEH_TouchEntities(v);
  v->turretBlocked = 0;
  VEH_UpdateTurretTarget(v);
  VEH_UpdateTurretAim(v);
  VEH_UpdateBodySway(v);
  VEH_UpdateWheelSteer(v);
  VEH_SuspensionEvents(v);
  // The float travels in an integer slot as thousandths: a step height of 12.5 is stored as 12500.
  ent->s.typeData[VEH_ES_SUSPENSION] = static_cast<uint32_t>(VEH_Thousandths(def->wheelStepHeight));
  ent->nextThink = G_GetLevel()->time + VEH_THINK_INTERVAL;
}
