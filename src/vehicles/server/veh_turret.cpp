// A vehicle's turret: its driver aims it with the view, it turns toward its target at its rate
// within its arcs and tells the scripts how the aim goes; the bones it and the body turn.
#include <cmath>
#include <cstdint>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "bgame/bg_pmove.h"
#include "collision/cm_trace.h"
#include "core/math/math_angles.h"
#include "core/math/math_interp.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_mover.h"
#include "game/g_records.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "vehicles/veh_damage.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_seat.h"

namespace {

// Either bit in the player's moveFlags holds fire.
constexpr uint32_t PMF_NO_TURRET_FIRE = 0x400 | 0x800;
// Time covered by one aim step: a turretRotateRate of 60 degrees a second turns the turret at most
// 3 degrees a call.
constexpr float STEP_SECONDS = 0.05f;

// A negative bone, meaning a missing tag, falls back to the entity's origin.
void BoneOrigin(GameEntity* ent, int bone, float* out) {
  if (bone >= 0) {
    G_GetEntityBoneOrigin(ent, bone, out);
  } else {
    Vec3_Copy(ent->currentOrigin, out);
  }
}

void Notify(GameEntity* ent, uint32_t name) { Scr_NotifyEntity(ent, name, 0); }

// The wanted turret angles in the base frame.
void RelativeAngles(const float* world, const Mat33 base, float* out) {
  Mat33 aim, baseT, local;
  Math_AnglesToAxis(world, aim);
  // The transpose of a rotation is its inverse, so the product takes the base's turn out: a level
  // base at yaw 90 and a world yaw of 100 leave a turret yaw of 10.
  Mat33_Transpose(base, baseT);
  Mat33_Multiply(aim, baseT, local);
  Math_AxisToAngles(local, out);
}

// Clamps a turret angle into [low, high]; true when it was outside.
bool Clamp(float* angle, float low, float high) {
  // The comparisons are strict, so an angle exactly on a limit does not count as clamped. With
  // limits -10 and 20, 25 becomes 20 and returns true, while 20 returns false.
  if (*angle < low) {
    *angle = low;
    return true;
  }
  if (*angle > high) {
    *angle = high;
    return true;
  }
  return false;
}

}  // namespace

// The pivot comes from the barrel, but the axes come from the turret base, or from the vehicle's
// angles if that tag is missing. The barrel's own axes would not do, since they already contain
// the turret's turn.
void VEH_GetTurretFrame(Vehicle* v, float* barrel, Mat33 base) {
  GameEntity* ent = v->ent;
  BoneOrigin(ent, v->tagBarrel, barrel);
  if (v->tagTurretBase >= 0) {
    Mat43 m;
    G_GetEntityBoneTransform(ent, v->tagTurretBase, m);
    for (int r = 0; r < 3; r++) Vec3_Copy(m[r], base[r]);
  } else {
    Math_AnglesToAxis(v->angles, base);
  }
}

void VEH_UpdateTurretTarget(Vehicle* v) {
  GameEntity* ent = v->ent;
  GameEntity* remote = VEH_GetRemoteController(v);
  GameEntity* driver = VEH_GetOccupant(v);
  // The seated rider comes first here, unlike in VEH_GetDriver: his buttons fire when both exist,
  // though the ray below still follows the remote case.
  if (!driver) driver = remote;
  if (!ent->s.weapon || !driver || v->tagFlash[0] < 0 || v->tagBarrel < 0) return;
  const PlayerState* ps = G_GetClientOrAgentState(driver);
  if (!ps) return;
  // A delay that runs out on this call still holds fire until the next one.
  if (v->turretFireDelay > 0) {
    v->turretFireDelay -= VEH_THINK_INTERVAL;
  } else if (driver->client && (driver->client->cmd.buttons & BUTTON_ATTACK) && !(ps->moveFlags & PMF_NO_TURRET_FIRE)) {
    // Scripts run by the notify may free the vehicle, so the entity and its record are checked
    // again before v is used further.
    const GEntityMark mark = G_MarkEntity(ent);
    Notify(ent, scr_const.turret_fire);
    if (!G_MarkedEntityAlive(mark) || !ent->vehicle) return;
  }
  v->turretTargetActive = 1;
  float start[3], dir[3];
  // Under remote control the ray leaves tag_player along the vehicle's own angles; a seated rider
  // aims with his view.
  if (remote) {
    BoneOrigin(ent, v->tagPlayer, start);
    float right[3], up[3];
    Math_AngleVectors(ent->currentAngles, dir, right, up);
  } else {
    G_GetPlayerViewOrigin(ps, start);
    float right[3], up[3];
    G_GetPlayerViewDirections(driver, dir, right, up);
  }
  Vec3_MA(start, VEH_TURRET_RANGE, dir, v->turretTargetPos);
  TraceResult tr;
  // The trace skips the body it starts from: the vehicle under remote control, otherwise the
  // rider.
  G_PointTrace(&tr, start, v->turretTargetPos, remote ? ent->s.number : driver->s.number, VEH_TURRET_AIM_MASK,
               nullptr);
  if (tr.fraction < 1.0f) {
    float end[3];
    // The aim point moves back to the first hit: from 0 toward 1000 with fraction 0.25 it becomes
    // 250.
    for (int i = 0; i < 3; i++) end[i] = start[i] + (v->turretTargetPos[i] - start[i]) * tr.fraction;
    Vec3_Copy(end, v->turretTargetPos);
  }
  float barrel[3], flash[3];
  BoneOrigin(ent, v->tagBarrel, barrel);
  BoneOrigin(ent, v->tagFlash[0], flash);
  // An obstacle between barrel and muzzle marks the turret blocked; a clear trace leaves the flag
  // as it was.
  if (!G_PointTracePassed(barrel, flash, ent->s.number, ENTITYNUM_NONE, ent->clipmask, nullptr)) v->turretBlocked = 1;
}

// Turns the turret one step toward its target and reports the outcome to scripts.
// VEH_UpdateTurretTarget supplies the position used when no target entity is set or its handle is
// empty.
void VEH_UpdateTurretAim(Vehicle* v) {
  GameEntity* ent = v->ent;
  if (!v->turretTargetActive || ent->health < 1) {
    v->turretRotating = 0;
    return;
  }
  if (v->tagBarrel < 0) return;
  const VehicleDef* def = VEH_GetDef(v);
  GameEntity* targetEnt = nullptr;
  float target[3];
  if (v->turretTargetEnt != VEH_TARGET_NONE) targetEnt = EntHandle_GetEnt(&v->turretTargetHandle);
  if (targetEnt) {
    Vec3_Add(targetEnt->currentOrigin, v->turretTargetOffset, target);
  } else {
    Vec3_Copy(v->turretTargetPos, target);
  }
  Mat33 base;
  float barrel[3], toTarget[3], world[3];
  VEH_GetTurretFrame(v, barrel, base);
  Vec3_Sub(target, barrel, toTarget);
  Math_VectorToAngles(toTarget, world);
  GameEntity* occupant = VEH_GetOccupant(v);
  // With a rider and no target entity, yaw follows his view directly instead of the line from the
  // barrel; pitch still comes from the aim point.
  if (occupant && !targetEnt) {
    if (const PlayerState* ps = G_GetClientOrAgentState(occupant)) world[1] = ps->viewAngles[1];
    world[2] = 0.0f;
  }
  float wanted[3];
  RelativeAngles(world, base, wanted);
  float pitch = VEH_GetFloatWord(ent, VEH_ES_TURRET_PITCH);
  float yaw = VEH_GetFloatWord(ent, VEH_ES_TURRET_YAW);
  // Errors are measured before the step, so a gap closed by this call is reported as on target
  // only on the next.
  const float ep = std::fabs(Math_AngleDelta(wanted[0], pitch));
  const float ey = std::fabs(Math_AngleDelta(wanted[1], yaw));
  pitch = Math_AngleApproachConstant(wanted[0], pitch, def->turretRotateRate, STEP_SECONDS);
  yaw = Math_AngleApproachConstant(wanted[1], yaw, def->turretRotateRate, STEP_SECONDS);
  const GEntityMark mark = G_MarkEntity(ent);
  // Tested after the notifies that more work follows: a script may have freed the entity or given
  // it another vehicle record.
  auto alive = [&] { return G_MarkedEntityAlive(mark) && ent->vehicle == v; };
  // Negative pitch is up and negative yaw is right of the limits' zero only by sign: 30 up and 10
  // down give a range of -30 to 10.
  const bool pitchClamped = Clamp(&pitch, -def->turretPitchUp, def->turretPitchDown);
  const bool yawClamped = Clamp(&yaw, -def->turretYawLeft, def->turretYawRight);
  // Both angles are stored before the first notify, so scripts see the finished step.
  VEH_SetFloatWord(ent, VEH_ES_TURRET_PITCH, pitch);
  VEH_SetFloatWord(ent, VEH_ES_TURRET_YAW, yaw);
  if (pitchClamped) Notify(ent, scr_const.turret_pitch_clamped);
  if (!alive()) return;
  if (yawClamped) Notify(ent, scr_const.turret_yaw_clamped);
  if (!alive()) return;
  // An axis held at its limit does not count as turning, however large its remaining error.
  const bool turning = (ep >= VEH_TURRET_TURNING && !pitchClamped) || (ey >= VEH_TURRET_TURNING && !yawClamped);
  if (turning) {
    v->turretRotating = 1;
  } else if (v->turretRotating) {
    // Cleared before the notify, so a stop is announced once rather than on each call at rest.
    v->turretRotating = 0;
    Notify(ent, scr_const.turret_rotate_stopped);
    if (!alive()) return;
  }
  if (ep < VEH_TURRET_ON_TARGET && ey < VEH_TURRET_ON_TARGET) {
    Notify(ent, scr_const.turret_on_target);
    if (!alive()) return;
    // The notifies above may have removed the target, hence the inUse test. Without a target
    // entity there is no sight line to test, and scripts get turret_no_vis.
    if (targetEnt && targetEnt->inUse) {
      int32_t hint = 0;
      const bool blocked =
          G_SightTrace(&hint, barrel, target, ent->s.number, targetEnt->s.number, VEH_TURRET_AIM_MASK) != 0;
      v->turretNoSight = blocked ? 1 : 0;
      Notify(ent, blocked ? scr_const.turret_no_vis : scr_const.turret_on_vistarget);
    } else {
      Notify(ent, scr_const.turret_no_vis);
    }
    return;
  }
  Notify(ent, scr_const.turret_not_on_target);
  if (!alive()) return;
  Notify(ent, scr_const.turret_no_vis);
}

// Poses the bones from the entity's typeData words, one part of the motion each: the body takes
// pitch and roll, the turret yaw, the barrel pitch. A bone whose tag is missing is skipped.
void VEH_BoneController(const GameEntity* cent, int* partBits) {
  const Vehicle* v = cent->vehicle;
  if (!v) return;
  DObj* obj = Com_GetServerDObjForEntity(cent);
  if (!obj) return;
  const uint32_t* bones = reinterpret_cast<const uint32_t*>(partBits);
  if (v->tagBody >= 0) {
    const float a[3] = {VEH_GetFloatWord(cent, VEH_ES_BODY_PITCH), 0.0f, VEH_GetFloatWord(cent, VEH_ES_BODY_ROLL)};
    DObj_SetControlRotation(obj, bones, v->tagBody, a);
  }
  if (v->tagTurret >= 0) {
    const float a[3] = {0.0f, VEH_GetFloatWord(cent, VEH_ES_TURRET_YAW), 0.0f};
    DObj_SetControlRotation(obj, bones, v->tagTurret, a);
  }
  if (v->tagBarrel >= 0) {
    const float a[3] = {VEH_GetFloatWord(cent, VEH_ES_TURRET_PITCH), 0.0f, 0.0f};
    DObj_SetControlRotation(obj, bones, v->tagBarrel, a);
  }
}
