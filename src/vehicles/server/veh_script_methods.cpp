/*
 * Lets scripts place a vehicle, set its speed and drive state, and push its physics body. A method
 * turns its entity reference into an entity, a vehicle or a vehicle with a body, reads its
 * arguments by position, and writes the vehicle record, the entity state or the body. Record and
 * body hold separate velocities, so code that changes one has to pass the change to the other
 * where both matter. Speeds arrive in miles per hour, are kept in inches per second, and are
 * divided back in the read-outs that are named as speeds. Path methods share pathPos, which must
 * name a node before the vehicle can start along it.
 */
#include "vehicles/veh_script.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_hitloc.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "game/script/gsc_player_methods.h"
#include "physics/phys_body.h"
#include "physics/phys_vehicle.h"
#include "physics/phys_world.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "vehicles/veh_damage.h"
#include "vehicles/veh_control.h"
#include "vehicles/veh_drive.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_seat.h"
#include "vehicles/veh_spawn.h"

namespace {

// VEH_Teleport flips this bit instead of setting it, so each of two teleports in a row still shows
// as a change: 0, then 0x2, then 0 again.
constexpr uint32_t VEH_EF_TELEPORT = 0x2;
// The three script bits live in three different words: this one in the entity state's eFlags,
// VEH_GF_SCRIPT in the game entity's flags, and VEH_FLAG_SCRIPT_BIT5 in the VEH_ES_FLAGS slot of
// typeData.
constexpr uint32_t VEH_EF_SCRIPT_200 = 0x200;
constexpr uint32_t VEH_GF_SCRIPT = 0x4000000;
constexpr uint32_t VEH_FLAG_SCRIPT_BIT5 = 0x20;

// Gate for the methods that hand physVehicle on without testing it again. A vehicle without a body
// raises the script error here and gives null, so callers simply return.
Vehicle* PhysicsSelf(uint32_t entref) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (v && !v->physVehicle) {
    Scr_Error();
    return nullptr;
  }
  return v;
}

// A vector given in the axes of angles, and back.
void ToLocal(const float* angles, const float* v, float* out) {
  float f[3], r[3], u[3];
  Math_AngleVectors(angles, f, r, u);
  // The result is ordered forward, right, up. With angles (0, 90, 0) forward is +y, so v = (0,
  // 100, 0) comes out as about (100, 0, 0). The output must not be the input array, since v is
  // still read after out[0] is written.
  out[0] = Vec3_Dot(v, f);
  out[1] = Vec3_Dot(v, r);
  out[2] = Vec3_Dot(v, u);
}

// Undoes ToLocal for the same angles, because the three axes are unit length and at right angles.
// Given different angles, the pair turns a vector along with the vehicle, which is how
// VEH_Teleport uses it. Here too local and out must be separate arrays, as local[0] is read again
// after out[0] is written.
void FromLocal(const float* angles, const float* local, float* out) {
  float f[3], r[3], u[3];
  Math_AngleVectors(angles, f, r, u);
  for (int i = 0; i < 3; i++) out[i] = local[0] * f[i] + local[1] * r[i] + local[2] * u[i];
}

// One NaN or infinite component is enough to fail the whole vector.
bool Finite(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Both VEH_Teleport and GScr_VehGetAttachPos ask this, so the pose reported for a node goes
// through the same ground step as the pose an attach produces.
bool FollowsGround(const Vehicle* v) {
  const uint32_t type = VEH_GetDef(v)->type;
  return type == VEH_TYPE_GROUND || type == VEH_TYPE_TANK;
}

// The node's angles as the vehicle would stand there: turned round in reverse.
void NodeStance(const Vehicle* v, int nodeIdx, float* origin, float* angles) {
  // The node is used without a null test, so callers must pass an index that StartNodeArg has
  // accepted.
  const VehicleNode* node = VEH_GetPathNode(nodeIdx);
  Vec3_Copy(node->origin, origin);
  Vec3_Copy(node->angles, angles);
  // Half a turn is added to the yaw and the sum is brought back into the range around zero: a node
  // yaw of 90 becomes 270 and is returned as -90. Pitch and roll stay those of the node.
  if (v->transmission == 1) angles[1] = Math_AngleDelta(angles[1] + 180.0f, 0.0f);
}

// A node argument that is no notify node (the start methods refuse those before any change).
int StartNodeArg(uint32_t n) {
  // The index is the low 16 bits of the argument, so accepted values lie between 0 and 65535 and
  // -1 is free to mean refusal. An index that has no node is caught by the null test below.
  const int idx = static_cast<int>(VEH_GetPathNodeArg(n) & 0xffff);
  const VehicleNode* node = VEH_GetPathNode(idx);
  if (!node || (node->flags & VNF_NOTIFY)) {
    Scr_Error();
    return -1;
  }
  return idx;
}

// A speed argument in mph as inches per second; negative is refused and reads fallback.
float NonNegativeMph(uint32_t n, float fallback) {
  const float mph = Scr_GetFloat(n);
  if (mph < 0.0f) {
    Scr_Error();
    // The fallback is returned without conversion, so it has to be in inches per second already.
    // The caller goes on with it, unlike after a failed SpeedArg.
    return fallback;
  }
  return mph * VEH_MPH_TO_IPS;
}

// A non-negative speed argument in mph as inches per second; false after refusing it.
bool SpeedArg(uint32_t n, float* out) {
  // On refusal out is left unwritten, so the caller must test the result before using it and can
  // return with the vehicle unchanged.
  const float mph = Scr_GetFloat(n);
  if (mph < 0.0f) {
    Scr_Error();
    return false;
  }
  *out = mph * VEH_MPH_TO_IPS;
  return true;
}

// Shared body of the set and add methods. The first argument is the linear velocity; the second,
// angular one is optional, and without it angVel keeps its value. The results go into the vehicle
// record, with no call on the body itself.
void VelocityMethod(uint32_t entref, bool add) {
  Vehicle* v = PhysicsSelf(entref);
  if (!v) return;
  // The angular part starts at zero so that the finite test below also passes when no second
  // argument was given.
  float vel[3], ang[3] = {};
  Scr_GetVector(0, vel);
  const bool withAngular = Scr_GetNumParam() > 1;
  if (withAngular) Scr_GetVector(1, ang);
  // Both vectors are tested before the first write, so a refusal leaves the record as it was.
  if (!Finite(vel) || !Finite(ang)) {
    Scr_Error();
    return;
  }
  ToLocal(v->angles, vel, v->localVel);
  if (add) {
    Vec3_Add(v->vel, vel, v->vel);
    if (withAngular) Vec3_Add(v->angVel, ang, v->angVel);
  } else {
    Vec3_Copy(vel, v->vel);
    if (withAngular) Vec3_Copy(ang, v->angVel);
  }
}

// A velocity added to the body as the impulse that gives its centre of mass that change: a free
// body's impulses are scaled by the tumble mass factor, as its mass is. A held body takes none.
void AddBodyVelocity(PhysVehicle* pv, const float* velocity, const float* point) {
  if (PhysVehicle_IsHeld(pv)) return;
  float impulse[3];
  // Impulse is mass times change of velocity: a mass of 2000 and a change of 176 along x give
  // 352000. Applied away from the centre of mass, the same impulse also sets the body spinning.
  Vec3_Scale(velocity, pv->def->preset->mass, impulse);
  PhysVehicle_ApplyImpulse(pv, impulse, point);
}

// The centre of mass moved by a random offset of length spread.
void SpreadPoint(const PhysVehicle* pv, float spread, float* out) {
  // With a spread of zero the exact centre of mass is the answer, and no random numbers are drawn.
  Phys_ObjGetCentreOfMass(PHYS_WORLD_SERVER, pv->chassis, out);
  if (spread == 0.0f) return;
  float r[3] = {G_RandomFloatSigned(), G_RandomFloatSigned(), G_RandomFloatSigned()};
  const float len = Vec3_Length(r);
  // Dividing by the length makes the offset exactly spread long whatever was drawn: r = (0.3, 0.4,
  // 0) has length 0.5, so a spread of 10 moves the point by (6, 8, 0). A draw of all zeros has no
  // direction and leaves the point at the centre.
  if (len > 0.0f) {
    for (int i = 0; i < 3; i++) out[i] += spread * r[i] / len;
  }
}

}  // namespace

// The common entry check of the vehicle methods. The entity must not be a spawner, must carry the
// script_vehicle classname and must still have its record, so a non-null result can have its
// vehicle pointer used at once.
GameEntity* VEH_GetVehicleEntity(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  // A freed record leaves a "script_vehicle" behind: refused like any other non-vehicle.
  if (ent->s.eType == ET_VEHICLE_SPAWNER || ent->classname != scr_const.script_vehicle || !ent->vehicle) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

// For methods that work on the record alone. Null means the reference was turned down, and the
// caller just returns.
Vehicle* VEH_GetVehicleSelf(uint32_t entref) {
  GameEntity* ent = VEH_GetVehicleEntity(entref);
  return ent ? ent->vehicle : nullptr;
}

// The flags act independently. keepVelocity turns the record's velocities with the vehicle;
// without it they keep their world direction. keepPhysicsVelocity decides whether the body is
// given those velocities or zero. keepInterpolation leaves the teleport bit unflipped.
void VEH_Teleport(Vehicle* vehicle, const float* origin, const float* angles, bool keepVelocity,
                  bool keepPhysicsVelocity, bool keepInterpolation) {
  GameEntity* ent = vehicle->ent;
  if (!keepInterpolation) ent->s.eFlags ^= VEH_EF_TELEPORT;
  if (keepVelocity) {
    float localAng[3];
    // This has to run before the new angles are copied in, because the old ones are needed to find
    // the local parts. A vehicle at yaw 0 moving at (100, 0, 0) and teleported to yaw 90 ends up
    // moving at (0, 100, 0).
    ToLocal(vehicle->angles, vehicle->vel, vehicle->localVel);
    ToLocal(vehicle->angles, vehicle->angVel, localAng);
    FromLocal(angles, vehicle->localVel, vehicle->vel);
    FromLocal(angles, localAng, vehicle->angVel);
  }
  Vec3_Copy(origin, vehicle->origin);
  Vec3_Copy(angles, vehicle->angles);
  // The entity is moved before the wheels are sampled, so that the entity and the record handed to
  // the sampler agree on the new place.
  VEH_SetEntityTransform(ent, vehicle->origin, vehicle->angles);
  // Set ahead of the ground step so that the step doesn't see the teleport as distance travelled;
  // it is set again below because the step can move the vehicle.
  Vec3_Copy(vehicle->origin, vehicle->prevOrigin);
  VEH_SampleWheelHeights(ent, vehicle);
  if (FollowsGround(vehicle)) {
    VEH_FollowGround(ent, vehicle, 0);
    // The ground step changes the record's pose, so the entity has to be brought in line a second
    // time.
    VEH_SetEntityTransform(ent, vehicle->origin, vehicle->angles);
  }
  // With previous and current pose equal, the jump doesn't count as motion between two frames.
  Vec3_Copy(vehicle->origin, vehicle->prevOrigin);
  Vec3_Copy(vehicle->angles, vehicle->prevAngles);
  // The body comes last so that it receives the pose after ground following, not the raw
  // arguments.
  if (vehicle->physVehicle) {
    const float zero[3] = {};
    PhysVehicle_Teleport(vehicle->physVehicle, vehicle->origin, vehicle->angles,
                         keepPhysicsVelocity ? vehicle->vel : zero, keepPhysicsVelocity ? vehicle->angVel : zero);
  }
}

void VEH_ScrSetSpeed(Vehicle* vehicle) {
  const uint32_t n = Scr_GetNumParam();
  const float target = NonNegativeMph(0, 0.0f);
  float accel = n > 1 ? Scr_GetFloat(1) * VEH_MPH_TO_IPS : vehicle->speedAccel;
  // The stored acceleration is tested here as well, so a vehicle whose speedAccel is zero must be
  // given one by the call.
  if (accel <= 0.0f) {
    Scr_Error();
    accel = VEH_MPH_TO_IPS;
  }
  // A helicopter speeding up never accelerates by more than its target.
  if (VEH_GetDef(vehicle)->type == VEH_TYPE_HELICOPTER && target > vehicle->speed && accel > target) accel = target;
  // The default is half the acceleration after the helicopter cap. A helicopter at rest given a
  // target of 176 and an acceleration of 352 is cut to 176 and so gets a deceleration of 88.
  float decel = accel * 0.5f;
  if (n > 2) {
    decel = Scr_GetFloat(2) * VEH_MPH_TO_IPS;
    if (decel <= 0.0f) {
      Scr_Error();
      decel = VEH_MPH_TO_IPS;
    }
  }
  // 1 goes with a target speed given by script; GScr_VehResumeSpeed stores 2, which comes without
  // one.
  vehicle->speedChange = 1;
  vehicle->targetSpeed = target;
  vehicle->speedAccel = accel;
  vehicle->speedDecel = decel;
}

void GScr_VehSetVelocity(uint32_t entref, uint32_t) { VelocityMethod(entref, false); }
void GScr_VehAddVelocity(uint32_t entref, uint32_t) { VelocityMethod(entref, true); }

void GScr_VehTeleport(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  float origin[3], angles[3];
  Scr_GetVector(0, origin);
  Scr_GetVector(1, angles);
  const uint32_t n = Scr_GetNumParam();
  // The count is tested first, so an argument that was not passed is not read and its flag stays
  // off.
  const bool keepVel = n > 2 && Scr_GetInt(2) != 0;
  const bool keepPhys = n > 3 && Scr_GetInt(3) != 0;
  const bool keepInterp = n > 4 && Scr_GetInt(4) != 0;
  VEH_Teleport(v, origin, angles, keepVel, keepPhys, keepInterp);
  // A vehicle on a path also keeps its pose in pathPos, which would otherwise still hold the place
  // it left. The copy is taken from the record, so it includes the ground correction.
  if (v->driveState == VEH_DRIVE_PATH || v->driveState == VEH_DRIVE_PATH_FOLLOW) {
    Vec3_Copy(v->origin, v->pathPos.origin);
    Vec3_Copy(v->angles, v->pathPos.angles);
  }
}

void GScr_VehAttachPath(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  const int node = StartNodeArg(0);
  if (node < 0) return;
  // Puts the path position and the vehicle on the node but leaves driveState alone. A later
  // GScr_VehStartPath without arguments then finds a valid node and sets off.
  VEH_PathPosStartAtNode(&v->pathPos, node);
  float origin[3], angles[3];
  NodeStance(v, node, origin, angles);
  VEH_Teleport(v, origin, angles, false, false, false);
}

void GScr_VehGetAttachPos(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  const int node = StartNodeArg(0);
  if (node < 0) return;
  // Worked out on a copy: the vehicle itself does not move.
  static Vehicle s_copy;
  // The buffer is static, so the method is not reentrant; each call first overwrites all of it.
  // Its ent pointer still names the real entity.
  std::memcpy(&s_copy, v, sizeof(s_copy));
  NodeStance(v, node, s_copy.origin, s_copy.angles);
  // The real entity is passed along with the copied record, and the corrected pose is read back
  // from the copy.
  VEH_SampleWheelHeights(v->ent, &s_copy);
  if (FollowsGround(v)) VEH_FollowGround(v->ent, &s_copy, 0);
  // The script receives a two-element array, origin first and angles second.
  Scr_MakeArray();
  Scr_AddVector(s_copy.origin);
  Scr_AppendToArray();
  Scr_AddVector(s_copy.angles);
  Scr_AppendToArray();
}

void GScr_VehStartPath(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  if (Scr_GetNumParam() > 0) {
    const int node = StartNodeArg(0);
    if (node < 0) return;
    // The path position starts at the node but takes the vehicle's present pose, so starting does
    // not make the vehicle jump to the node. GScr_VehAttachPath is the method that moves it there.
    VEH_PathPosStartAtNode(&v->pathPos, node);
    Vec3_Copy(v->origin, v->pathPos.origin);
    Vec3_Copy(v->angles, v->pathPos.angles);
  } else if (!VEH_GetPathNode(v->pathPos.nodeIdx)) {
    // Without an argument the vehicle goes on from the node that pathPos already names, so it is
    // an error if there is none.
    Scr_Error();
    return;
  }
  VEH_PathPosClearEnd(&v->pathPos);
  // Path speed begins at the current speed, so joining the path causes no sudden change.
  v->pathSpeed = v->speed;
  // A vehicle with a body follows the path by its controls, starting with full throttle and no
  // brake, unless pathConstrained is 1. Without a body, or when constrained, it gets the plain
  // path state.
  if (v->pathConstrained != 1 && v->physVehicle) {
    v->driveState = VEH_DRIVE_PATH_FOLLOW;
    v->throttle = 1.0f;
    v->brake = 0.0f;
  } else {
    v->driveState = VEH_DRIVE_PATH;
  }
}

void GScr_VehGetPathNode(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  // With no current node nothing is pushed as a result, and no error is raised.
  if (!v || !VEH_GetPathNode(v->pathPos.nodeIdx)) return;
  Scr_AddEntityNum(static_cast<uint32_t>(v->pathPos.nodeIdx), CLASS_NUM_VEHICLENODE);
}

void GScr_VehJoinPath(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  const int a = static_cast<int>(VEH_GetPathNodeArg(0) & 0xffff);
  const int b = static_cast<int>(VEH_GetPathNodeArg(1) & 0xffff);
  // The nodes are handed on by index, and the vehicle's pose and drive state stay as they are.
  VEH_PathPosJoin(&v->pathPos, a, b);
}

void GScr_VehSetWaitSpeed(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  float speed;
  if (SpeedArg(0, &speed)) v->waitSpeed = speed;
}

void GScr_VehSetSpeed(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (v) VEH_ScrSetSpeed(v);
}

void GScr_VehSetSpeedImmediate(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  VEH_ScrSetSpeed(v);
  // VEH_ScrSetSpeed sets up a gradual change; copying the target into both speeds completes it at
  // once.
  v->speed = v->pathSpeed = v->targetSpeed;
  GameEntity* ent = v->ent;
  float dir[3] = {};
  // A helicopter on its way to a goal is sent towards that goal instead of along its nose.
  // Requiring x or y to differ keeps the length below from being zero.
  const bool towardsGoal = VEH_GetDef(v)->type == VEH_TYPE_HELICOPTER && v->driveState == VEH_DRIVE_GOAL &&
                           (v->goalPos[0] != ent->currentOrigin[0] || v->goalPos[1] != ent->currentOrigin[1]);
  if (towardsGoal) {
    dir[0] = v->goalPos[0] - ent->currentOrigin[0];
    dir[1] = v->goalPos[1] - ent->currentOrigin[1];
    // The direction is level: a goal 30 away in x and 40 in y has length 50, giving (0.6, 0.8, 0),
    // so a speed of 176 becomes (105.6, 140.8, 0).
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
    dir[0] /= len;
    dir[1] /= len;
  } else {
    float r[3], u[3];
    // The forward axis includes pitch, so a vehicle on a slope is given a vertical velocity as
    // well.
    Math_AngleVectors(ent->currentAngles, dir, r, u);
  }
  Vec3_Scale(dir, v->targetSpeed, v->vel);
  // The body holds its own velocity and would carry on at the old one if only the record changed.
  if (v->physVehicle) PhysVehicle_SetVelocity(v->physVehicle, v->vel);
}

void GScr_VehSetGoalYaw(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  const VehicleDef* def = VEH_GetDef(v);
  // A goal yaw is taken for the goal-steer type in any drive state, but for a tank just while it
  // is in the plain path state.
  const bool turns = def->type == VEH_TYPE_GOAL_STEER || (def->type == VEH_TYPE_TANK && v->driveState == VEH_DRIVE_PATH);
  if (!turns) {
    Scr_Error();
    return;
  }
  const float yaw = Scr_GetFloat(0);
  float accel = def->yawAccel;
  if (Scr_GetNumParam() > 1) {
    accel = Scr_GetFloat(1);
    if (accel < 0.0f) {
      Scr_Error();
      return;
    }
  }
  v->goalYawActive = 1;
  // Stored in the range around zero, so a yaw of 270 is kept as -90. All three fields are written
  // after the last check.
  v->goalYaw = Math_AngleDelta(yaw, 0.0f);
  v->goalYawAccel = accel;
}

void GScr_VehGetSpeedMph(uint32_t entref, uint32_t) {
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) Scr_AddFloat(v->speed / VEH_MPH_TO_IPS);
}

void GScr_VehGetMaxSpeed(uint32_t entref, uint32_t) {
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) Scr_AddFloat(VEH_GetDef(v)->maxSpeed / VEH_MPH_TO_IPS);
}

void GScr_VehGetVelocity(uint32_t entref, uint32_t) {
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) Scr_AddVector(v->vel);
}

void GScr_VehGetLocalVelocity(uint32_t entref, uint32_t) {
  // Hands out the stored local velocity; it is not worked out from vel at the time of the call.
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) Scr_AddVector(v->localVel);
}

void GScr_VehGetSteering(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  const float maxSteer = VEH_GetDef(v)->maxWheelSteer;
  float steer;
  // The slot is an integer that holds the bits of a float, so the bits are copied; a plain
  // conversion would give a meaningless number.
  std::memcpy(&steer, &v->ent->s.typeData[VEH_ES_WHEEL_STEER], sizeof(steer));
  // The result is a fraction of full lock: 15 degrees out of 30 reads as 0.5. A definition without
  // steering reads as 0 and avoids a division by zero.
  Scr_AddFloat(maxSteer > 0.0f ? steer / maxSteer : 0.0f);
}

void GScr_VehGetThrottle(uint32_t entref, uint32_t) {
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) Scr_AddFloat(v->throttle);
}

void GScr_VehSetFlag32(uint32_t entref, uint32_t) {
  if (GameEntity* ent = VEH_GetVehicleEntity(entref)) ent->s.typeData[VEH_ES_FLAGS] |= VEH_FLAG_SCRIPT_BIT5;
}

void GScr_VehClearFlag32(uint32_t entref, uint32_t) {
  if (GameEntity* ent = VEH_GetVehicleEntity(entref)) ent->s.typeData[VEH_ES_FLAGS] &= ~VEH_FLAG_SCRIPT_BIT5;
}

void GScr_VehGetTargetSpeed(uint32_t entref, uint32_t) {
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) Scr_AddFloat(v->targetSpeed / VEH_MPH_TO_IPS);
}

void GScr_VehSetAccel(uint32_t entref, uint32_t) {
  // Also becomes the default for a later VEH_ScrSetSpeed that names no acceleration, where a
  // stored value of zero or less is refused.
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) v->speedAccel = Scr_GetFloat(0) * VEH_MPH_TO_IPS;
}

void GScr_VehSetDecel(uint32_t entref, uint32_t) {
  // Lasts until the next VEH_ScrSetSpeed, which replaces it with its own argument or with half the
  // acceleration.
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) v->speedDecel = Scr_GetFloat(0) * VEH_MPH_TO_IPS;
}

void GScr_VehResumeSpeed(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  float accel;
  if (!SpeedArg(0, &accel)) return;
  // The argument is an acceleration, not a speed; targetSpeed is left as it was.
  v->speedChange = 2;
  v->speedAccel = accel;
}

void GScr_VehSetGoalPos(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  float goal[3], dir[3] = {};
  Scr_GetVector(0, goal);
  float speed;
  // The speed is checked before anything is stored, so a refusal keeps the old goal and drive
  // state.
  if (!SpeedArg(1, &speed)) return;
  const bool withDir = Scr_GetNumParam() > 2;
  if (withDir) Scr_GetVector(2, dir);
  // Just x and y of the goal are kept; the height given by the script is not used.
  v->goalPos[0] = goal[0];
  v->goalPos[1] = goal[1];
  v->speedChange = 1;
  v->targetSpeed = speed;
  if (withDir) {
    const float len = Vec3_Length(dir);
    // The direction is stored at unit length. A zero vector has none, so the earlier goalDir
    // stays.
    if (len > 0.0f) Vec3_Scale(dir, 1.0f / len, v->type2Block.goalDir);
  }
  v->driveState = VEH_DRIVE_GOAL;
}

void GScr_VehClearDriveState(uint32_t entref, uint32_t) {
  if (GameEntity* ent = VEH_GetVehicleEntity(entref)) VEH_ClearDriveState(ent);
}

void GScr_VehFree(uint32_t entref, uint32_t) {
  GameEntity* ent = VEH_GetVehicleEntity(entref);
  if (!ent) return;
  // A seated or attached player would keep an owner without a vehicle record.
  if (EntHandle_GetEnt(&ent->owner)) {
    Scr_Error();
    return;
  }
  VEH_FreeVehicle(ent);
}

void GScr_VehGetOwner(uint32_t entref, uint32_t) {
  GameEntity* ent = VEH_GetVehicleEntity(entref);
  if (!ent) return;
  // A vehicle without an owner pushes no result and raises no error.
  if (GameEntity* owner = EntHandle_GetEnt(&ent->owner)) Scr_AddEntityNum(owner->s.number, CLASS_NUM_ENTITY);
}

void GScr_VehSetTeam(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  v->team = G_TeamFromString(Scr_GetConstString(0));
}

void GScr_VehPhysicsFlag(uint32_t entref, uint32_t) {
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) Scr_AddInt(v->physControls.flag ? 1 : 0);
}

void GScr_VehBoosting(uint32_t entref, uint32_t) {
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) Scr_AddInt(v->physControls.boost > 0.0f ? 1 : 0);
}

void GScr_VehRefused(uint32_t entref, uint32_t) {
  // No caller succeeds: a vehicle gets the error here, and a non-vehicle already got one from the
  // lookup.
  if (VEH_GetVehicleEntity(entref)) Scr_Error();
}

void GScr_VehSetEntityFlag200(uint32_t entref, uint32_t) {
  GameEntity* ent = VEH_GetVehicleEntity(entref);
  if (!ent) return;
  if (Scr_GetInt(0) != 0) {
    ent->s.eFlags |= VEH_EF_SCRIPT_200;
  } else {
    ent->s.eFlags &= ~VEH_EF_SCRIPT_200;
  }
}

void GScr_VehSetGameFlag(uint32_t entref, uint32_t) {
  // Looks up a plain entity rather than a vehicle, so this flag can be set on entities of other
  // kinds too.
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  if (Scr_GetInt(0) != 0) {
    ent->flags |= VEH_GF_SCRIPT;
  } else {
    ent->flags &= ~VEH_GF_SCRIPT;
  }
}

void GScr_VehSetPhysicsForwardSpeed(uint32_t entref, uint32_t) {
  Vehicle* v = PhysicsSelf(entref);
  if (!v) return;
  PhysVehicle_SetForwardSpeed(v->physVehicle, NonNegativeMph(0, 0.0f));
}

void GScr_VehSetGroundDrift(uint32_t entref, uint32_t) {
  Vehicle* v = PhysicsSelf(entref);
  if (!v) return;
  const float yaw = Scr_GetFloat(0) * (3.14159265f / 180.0f);
  const float speed = NonNegativeMph(1, 0.0f);
  // Yaw is in degrees and speed in miles per hour: 90 and 10 give about (0, 176). No vertical part
  // is passed.
  PhysVehicle_SetGroundVelocity(v->physVehicle, std::cos(yaw) * speed, std::sin(yaw) * speed);
}

void GScr_VehGetPhysicsVelocity(uint32_t entref, uint32_t) {
  Vehicle* v = PhysicsSelf(entref);
  if (!v) return;
  float vel[3];
  // Asks the body itself, whereas GScr_VehGetVelocity returns the velocity in the record; the two
  // can differ.
  PhysVehicle_GetVelocity(v->physVehicle, vel);
  Scr_AddVector(vel);
}

void GScr_VehIsAirborne(uint32_t entref, uint32_t) {
  // Airborne means that no wheel touches, so a vehicle lying on its roof counts as well.
  if (Vehicle* v = PhysicsSelf(entref)) Scr_AddInt(PhysVehicle_GetWheelsInContact(v->physVehicle) == 0 ? 1 : 0);
}

void GScr_VehSetNames(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  const bool withText = Scr_GetNumParam() > 1;
  // The type is checked before either string is stored, so the two change together or not at all.
  if (withText && Scr_GetType(1) != VAR_ISTRING) {
    Scr_Error();
    return;
  }
  Scr_SetString(&v->scriptStrings[0], Scr_GetConstString(0));
  // Leaving out the second argument clears its slot, so an older text does not stay behind.
  Scr_SetString(&v->scriptStrings[1], withText ? Scr_GetConstIString(1) : 0);
}

void GScr_VehFinishDamage(uint32_t entref, uint32_t) {
  GameEntity* ent = VEH_GetVehicleEntity(entref);
  if (!ent) return;
  const int damage = Scr_GetInt(2);
  // Damage of zero or less ends the call quietly, before the remaining arguments are looked at.
  if (damage <= 0) return;
  GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  // The type is tested first so that undefined is accepted; the world entity then stands in for a
  // missing inflictor or attacker in the call below.
  GameEntity* inflictor = Scr_GetType(0) == VAR_POINTER ? Scr_GetEntityArgOrNull(0) : nullptr;
  GameEntity* attacker = Scr_GetType(1) == VAR_POINTER ? Scr_GetEntityArgOrNull(1) : nullptr;
  const uint32_t flags = static_cast<uint32_t>(Scr_GetInt(3));
  const uint32_t mod = Scr_GetMeansOfDeathArg(4);
  ScrWeaponArg weapon{};
  // The damage callback hands on no weapon as undefined.
  const char* weaponName = Scr_GetType(5) != VAR_UNDEFINED ? Scr_GetString(5) : nullptr;
  if (weaponName && weaponName[0]) {
    Scr_GetWeaponArg(5, false, &weapon);
    // Index 0 means no weapon, which is accepted for the name none; any other name that leads to
    // it is refused.
    if (BG_GetWeaponIndex(weapon.weapon) == 0 && Scr_GetConstString(5) != scr_const.none) {
      Scr_Error();
      return;
    }
  }
  float point[3] = {}, dir[3] = {};
  const bool hasPoint = Scr_GetType(6) != VAR_UNDEFINED;
  if (hasPoint) Scr_GetVector(6, point);
  const bool hasDir = Scr_GetType(7) != VAR_UNDEFINED;
  if (hasDir) Scr_GetVector(7, dir);
  const uint32_t hitLoc = G_HitLocationFromString(Scr_GetConstString(8));
  // Arguments 9 and 10 are read but not passed on; a negative argument 10 still refuses the call.
  Scr_GetInt(9);
  if (Scr_GetInt(10) < 0) {
    Scr_Error();
    return;
  }
  const uint32_t name = Scr_GetConstString(11);
  // A missing point or direction is passed as null, so that it can be told apart from a real zero
  // vector.
  VEH_FinishDamage(ent, inflictor ? inflictor : world, attacker ? attacker : world, hasDir ? dir : nullptr,
                   hasPoint ? point : nullptr, damage, flags, mod, weapon.weapon, weapon.alt, hitLoc, name);
}

void GScr_VehBodyShake(uint32_t entref, uint32_t) {
  GameEntity* ent = VEH_GetVehicleEntity(entref);
  if (!ent) return;
  const uint32_t n = Scr_GetNumParam();
  float point[3];
  Scr_GetVector(0, point);
  const float strength = Scr_GetFloat(1);
  const float fraction = n > 2 ? Scr_GetFloat(2) : 0.0f;
  const float rate = n > 3 ? Scr_GetFloat(3) : 0.0f;
  // Each test is written as the negation of the accepted range, so a NaN fails it too.
  if (!(fraction >= 0.0f && fraction <= 1.0f) || !(rate >= 0.0f)) {
    Scr_Error();
    return;
  }
  float dir[3];
  // The direction runs from the point to the vehicle, so the shake pushes away from the point. If
  // both coincide it stays zero.
  Vec3_Sub(ent->currentOrigin, point, dir);
  const float len = Vec3_Length(dir);
  if (len > 0.0f) Vec3_Scale(dir, 1.0f / len, dir);
  VEH_BodyShake(ent, dir, strength, fraction, rate * VEH_MPH_TO_IPS);
}

void GScr_VehAttachOwner(uint32_t entref, uint32_t) {
  GameEntity* ent = VEH_GetVehicleEntity(entref);
  if (!ent) return;
  // The seat code reads the player's client.
  if (GameEntity* player = Scr_GetPlayerEntityArg(0)) VEH_AttachPlayer(ent, player);
}

void GScr_VehUnlinkPlayer(uint32_t entref, uint32_t) {
  GameEntity* ent = VEH_GetVehicleEntity(entref);
  if (!ent) return;
  if (GameEntity* player = Scr_GetPlayerEntityArg(0)) VEH_UnlinkPlayer(ent, player);
}

void GScr_VehSetFree(uint32_t entref, uint32_t) {
  Vehicle* v = PhysicsSelf(entref);
  if (!v) return;
  // A non-zero argument picks the tumble push; zero or no argument just enters the tumble.
  if (Scr_GetNumParam() > 0 && Scr_GetInt(0) != 0) {
    PhysVehicle_TumblePush(v->physVehicle);
  } else {
    PhysVehicle_EnterTumble(v->physVehicle);
  }
  // Only one way: both bits would read as left.
  uint32_t& flags = v->ent->s.typeData[VEH_ES_FLAGS];
  flags &= ~(VEH_FLAG_IDLE_STEER_LEFT | VEH_FLAG_IDLE_STEER_RIGHT);
  flags |= (G_RandomInt() & 1) ? VEH_FLAG_IDLE_STEER_RIGHT : VEH_FLAG_IDLE_STEER_LEFT;
  // Ends any path, goal or player drive state, so none of them goes on for a vehicle that has been
  // let go.
  v->driveState = VEH_DRIVE_NONE;
}

void GScr_VehAddBodyVelocity(uint32_t entref, uint32_t) {
  Vehicle* v = PhysicsSelf(entref);
  if (!v) return;
  const uint32_t n = Scr_GetNumParam();
  float vel[3], point[3] = {};
  Scr_GetVector(0, vel);
  // The argument count selects the mode: one argument pushes at the centre of mass, two add a
  // random spread around it, and three or more use argument 2 as the point and ignore argument 1.
  const float spread = n == 2 ? Scr_GetFloat(1) : 0.0f;
  if (n > 2) Scr_GetVector(2, point);
  // Nothing that is not finite reaches the body.
  if (!Finite(vel) || !Finite(point) || !std::isfinite(spread)) {
    Scr_Error();
    return;
  }
  if (n <= 2) SpreadPoint(v->physVehicle, spread, point);
  Vec3_Scale(vel, VEH_MPH_TO_IPS, vel);
  AddBodyVelocity(v->physVehicle, vel, point);
}

void GScr_VehHoldBody(uint32_t entref, uint32_t) {
  Vehicle* v = PhysicsSelf(entref);
  if (!v) return;
  // A tumbling body cannot be held. While a body is held, AddBodyVelocity returns without applying
  // anything.
  if (PhysVehicle_IsTumbling(v->physVehicle)) {
    Scr_Error();
    return;
  }
  PhysVehicle_SetHeld(v->physVehicle);
}

void GScr_VehReleaseBody(uint32_t entref, uint32_t) {
  if (Vehicle* v = PhysicsSelf(entref)) PhysVehicle_ClearHeld(v->physVehicle);
}
