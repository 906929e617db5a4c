// The helicopter methods scripts call: goals, speeds of the nose and the lean, hover, the look-at
// entity and the jolt wobble. Each argument is checked before anything changes.
#include <cmath>

#include "ai/ai_enthandle.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_scr_fields.h"
#include "script/scr_vm.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_script.h"

namespace {

// Script calls are turned into settings of the vehicle's helicopter state, mostly through the
// VEH_Heli functions. Some methods use HeliSelf and refuse other vehicle types, while others
// accept whatever vehicle the script names. Position goals and following also switch the drive
// state to VEH_DRIVE_GOAL and need commanded speeds first, unless the full goal call supplies its
// own. That call and the follow call load the vehicle's current state into the helicopter state
// before setting the goal.
constexpr int VEH_GOAL_ARG_COUNT = 8 + VEH_HELI_STOP_FLAGS;

// Null means the call must stop; for a vehicle of the wrong type the script error has already been
// raised.
Vehicle* HeliSelf(uint32_t entref) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (v && VEH_GetDef(v)->type != VEH_TYPE_HELICOPTER) {
    Scr_Error();
    return nullptr;
  }
  return v;
}

// An undefined argument counts as not given, so a script can skip one in the middle and still pass
// later ones.
bool Given(uint32_t n) { return n < Scr_GetNumParam() && Scr_GetType(n) != VAR_UNDEFINED; }
bool IsNumber(uint32_t n) {
  const uint32_t t = Scr_GetType(n);
  return t == VAR_INTEGER || t == VAR_FLOAT;
}

// A goal needs a commanded speed to fly at.
bool HasSpeeds(const Vehicle* v) { return v->targetSpeed != 0.0f && v->speedAccel != 0.0f && v->speedDecel != 0.0f; }

}  // namespace

void GScr_VehHeliSetLookAtEnt(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  GameEntity* target = Scr_GetEntityArg(0);
  // Refused while a player drives or once the vehicle has no health left. Clearing the entity has
  // no such condition.
  if (!target || v->driveState == VEH_DRIVE_PLAYER || v->ent->health <= 0) {
    Scr_Error();
    return;
  }
  EntHandle_SetEnt(&v->turretTargetHandle, target);
}

void GScr_VehHeliClearLookAtEnt(uint32_t entref, uint32_t) {
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) EntHandle_SetEnt(&v->turretTargetHandle, nullptr);
}

void GScr_VehSetJolt(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  float amplitude[3];
  Scr_GetVector(0, amplitude);
  const uint32_t n = Scr_GetNumParam();
  const float t1 = n > 1 ? Scr_GetFloat(1) : 0.5f;
  const float t2 = n > 2 ? Scr_GetFloat(2) : 1.0f;
  Vec3_Copy(amplitude, v->jolt.amplitude);
  // Script times are seconds and are stored as whole milliseconds: the defaults 0.5 and 1.0 become
  // 500 and 1000.
  v->jolt.minInterval = static_cast<int32_t>(t1 * 1000.0f);
  v->jolt.maxInterval = static_cast<int32_t>(t2 * 1000.0f);
  // Drops the time planned under the old intervals.
  v->jolt.nextTime = 0;
}

void GScr_VehHeliSetYawSpeed(uint32_t entref, uint32_t) {
  Vehicle* v = HeliSelf(entref);
  if (!v) return;
  const uint32_t n = Scr_GetNumParam();
  const float speed = Scr_GetFloat(0);
  const float accel = Scr_GetFloat(1);
  const float decel = n > 2 ? Scr_GetFloat(2) : accel;
  const float overshoot = n > 3 ? Scr_GetFloat(3) : 0.1f;
  // Acceleration may be zero but deceleration may not. As deceleration defaults to the
  // acceleration, a call with (90, 0) is refused unless a positive third argument is given.
  // Overshoot is a share from 0 to 1.
  if (speed < 0.0f || accel < 0.0f || !(decel > 0.0f) || !(overshoot >= 0.0f && overshoot <= 1.0f)) {
    Scr_Error();
    return;
  }
  VEH_HeliSetYawSpeed(&v->heli, speed, accel, decel, overshoot);
}

void GScr_VehHeliSetYawSpeedByName(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  VEH_HeliSetYawSpeedByName(&v->heli, Scr_GetString(0));
}

void GScr_VehHeliSetTurnRates(uint32_t entref, uint32_t) {
  Vehicle* v = HeliSelf(entref);
  if (!v) return;
  const float p = Scr_GetFloat(0), y = Scr_GetFloat(1), r = Scr_GetFloat(2);
  // Zero is accepted for each rate; one negative value refuses all three.
  if (p < 0.0f || y < 0.0f || r < 0.0f) {
    Scr_Error();
    return;
  }
  VEH_HeliSetTurnRates(&v->heli, p, y, r);
}

void GScr_VehHeliSetTiltRate(uint32_t entref, uint32_t) {
  Vehicle* v = HeliSelf(entref);
  if (!v) return;
  const float rate = Scr_GetFloat(0);
  if (rate < 0.0f) {
    Scr_Error();
    return;
  }
  v->heli.tiltTurnAccel = rate;
}

void GScr_VehHeliSetMaxTilt(uint32_t entref, uint32_t) {
  Vehicle* v = HeliSelf(entref);
  if (!v) return;
  const float pitch = Scr_GetFloat(0), roll = Scr_GetFloat(1);
  if (pitch < 0.0f || roll < 0.0f) {
    Scr_Error();
    return;
  }
  v->heli.maxPitch = pitch;
  v->heli.maxRoll = roll;
}

void GScr_VehHeliSetTiltSpeed(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  float mph = Scr_GetFloat(0);
  // Below 1 the error is raised, and the speed is also lifted to 1, so the call below does not
  // receive a smaller one.
  if (mph < 1.0f) {
    Scr_Error();
    mph = 1.0f;
  }
  VEH_HeliSetTiltSpeed(&v->heli, mph);
}

void GScr_VehHeliSetTurnSlowdown(uint32_t entref, uint32_t) {
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) v->heli.turnSlowdown = Scr_GetFloat(0);
}

void GScr_VehHeliSetHover(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  const uint32_t n = Scr_GetNumParam();
  const float radius = Scr_GetFloat(0);
  // Arguments left out keep the current hover speed and acceleration, so a script can change the
  // radius alone.
  const float speed = n > 1 ? Scr_GetFloat(1) : v->heli.hoverSpeed;
  const float accel = n > 2 ? Scr_GetFloat(2) : v->heli.hoverAccel;
  v->heli.hoverRadius = radius;
  v->heli.hoverSpeed = speed;
  v->heli.hoverAccel = accel;
}

void GScr_VehHeliSetNearGoalDist(uint32_t entref, uint32_t) {
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) v->heli.nearGoalDist = Scr_GetFloat(0);
}

void GScr_VehHeliSetGoalPos(uint32_t entref, uint32_t) {
  Vehicle* v = HeliSelf(entref);
  if (!v) return;
  float goal[3];
  Scr_GetVector(0, goal);
  const bool stop = Scr_GetNumParam() > 1 && Scr_GetInt(1) != 0;
  // Checked after the arguments are read but before the drive state changes, so a refused goal
  // leaves the current movement as it was.
  if (!HasSpeeds(v)) {
    Scr_Error();
    return;
  }
  v->speedChange = 1;
  v->driveState = VEH_DRIVE_GOAL;
  // A fixed position replaces following an entity, so the follow mode is reset before the goal is
  // set.
  v->followMode = 0;
  VEH_HeliSetGoalPos(&v->heli, goal, stop);
}

void GScr_VehHeliSetGoalYaw(uint32_t entref, uint32_t) {
  if (Vehicle* v = HeliSelf(entref)) VEH_HeliSetGoalYaw(&v->heli, Scr_GetFloat(0));
}
void GScr_VehHeliClearGoalYaw(uint32_t entref, uint32_t) {
  if (Vehicle* v = HeliSelf(entref)) VEH_HeliClearGoalYaw(&v->heli);
}
void GScr_VehHeliSetTargetYaw(uint32_t entref, uint32_t) {
  if (Vehicle* v = HeliSelf(entref)) VEH_HeliSetTargetYaw(&v->heli, Scr_GetFloat(0));
}
void GScr_VehHeliClearTargetYaw(uint32_t entref, uint32_t) {
  if (Vehicle* v = HeliSelf(entref)) VEH_HeliClearTargetYaw(&v->heli);
}

// Argument 0 is the position, 1 to 3 are speed, acceleration and deceleration, 4 the yaw mode, 5
// and 6 the yaw, 7 the tilt speed, and from 8 on come the stop flags. What is left out is marked
// by its has flag, so VEH_HeliSetGoal can tell a missing value from a zero.
void GScr_VehHeliSetGoal(uint32_t entref, uint32_t) {
  Vehicle* v = HeliSelf(entref);
  if (!v) return;
  VehicleHeliGoal o = {};
  Scr_GetVector(0, o.pos);
  const uint32_t n = Scr_GetNumParam();
  for (uint32_t i = 6; i < VEH_GOAL_ARG_COUNT && i < n; i++) {
    // Argument 7 is passed over because it may be undefined as a way to skip it; 6 and the stop
    // flags must be numbers once they are present. This runs before the vehicle is touched.
    if ((i == 6 || i >= 8) && !IsNumber(i)) {
      Scr_Error();
      return;
    }
  }
  if ((o.hasSpeed = Given(1))) o.speed = Scr_GetFloat(1);
  if ((o.hasAccel = Given(2))) o.accel = Scr_GetFloat(2);
  if ((o.hasDecel = Given(3))) o.decel = Scr_GetFloat(3);
  if ((o.hasYawMode = Given(4))) o.yawMode = Scr_GetInt(4);
  // Argument 5 counts by being given, whatever its value; the angle itself comes from argument 6
  // and is 0 when left out.
  o.hasYaw = Given(5);
  o.yaw = n > 6 ? Scr_GetFloat(6) : 0.0f;
  if ((o.hasTiltSpeed = Given(7))) o.tiltSpeed = Scr_GetFloat(7);
  for (int i = 0; i < VEH_HELI_STOP_FLAGS; i++) {
    const uint32_t at = 8 + static_cast<uint32_t>(i);
    // A missing flag is false, and a non-zero number sets it.
    o.stop[i] = at < n && Scr_GetFloat(at) != 0.0f;
  }
  VehicleHeliState* s = &v->heli;
  // Must come before the goal is set, so that values the script left out rest on the vehicle's
  // present state.
  VEH_HeliLoadState(s, v);
  v->speedChange = 1;
  v->driveState = VEH_DRIVE_GOAL;
  VEH_HeliSetGoal(s, &o);
  // The speeds the goal settled on are copied back to the vehicle. HasSpeeds reads them there, so
  // a later position goal or follow call can use them.
  v->targetSpeed = s->desiredSpeed;
  v->speedAccel = s->acceleration;
  v->speedDecel = s->deceleration;
}

void GScr_VehHeliFollow(uint32_t entref, uint32_t) {
  Vehicle* v = HeliSelf(entref);
  if (!v) return;
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  GameEntity* target = Scr_GetEntityArg(0);
  float offset[3];
  Scr_GetVector(1, offset);
  // Tested before the state changes, so a bad target or missing speeds leave the present goal in
  // force.
  if (!target || !HasSpeeds(v)) {
    Scr_Error();
    return;
  }
  v->speedChange = 1;
  v->driveState = VEH_DRIVE_GOAL;
  VEH_HeliLoadState(&v->heli, v);
  VEH_HeliFollowEntity(v, &v->heli, target, offset);
}
