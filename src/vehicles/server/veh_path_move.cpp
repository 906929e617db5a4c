// Path movement: a vehicle in drive state 1 moved exactly along its path, whole path steps at a
// time with the vehicle placed between the last two by the step fraction.

#include <cmath>

#include "core/math/math_angles.h"
#include "core/math/math_interp.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_record.h"

namespace {

// Each call of VEH_PathMoveThink settles the speed, turns it into path steps, advances a copy of
// the path position and fires the node triggers, then writes origin and angles.
// VEH_ComputeDerivatives comes last, because it measures the new pose against the previous one. A
// tank with an active goal yaw takes its yaw from VEH_TurnToGoalYaw instead of the path. Script
// notifies can free the vehicle, so v->ent is tested again after them.
constexpr float VEH_STEP_SECONDS = 0.05f;
// Whole path steps one server step may take: a script speed far above the path's own cannot
// hold the server thread.
constexpr int VEH_MAX_PATH_STEPS_PER_THINK = 1000;

}  // namespace

void VEH_TurnToGoalYaw(Vehicle* v, const VehicleDef* def) {
  const float Y = def->maxYawRate;
  const float a = v->goalYawAccel;
  float w = v->angVel[YAW];
  float& yaw = v->angles[YAW];
  const float d = Math_AngleDelta(v->goalYaw, yaw);
  bool done = false;
  if (d == 0.0f) {
    done = true;
  } else if (a == 0.0f) {
    w = d >= 0.0f ? Y : -Y;
    yaw = Math_AngleApproachConstant(v->goalYaw, yaw, Y, VEH_STEP_SECONDS);
    done = yaw == v->goalYaw;
  } else {
    const float s = d >= 0.0f ? 1.0f : -1.0f;
    // (w/a)^2 * a/2 is the angle needed to brake from rate w. With w = 60 and a = 60 it is 30
    // degrees: 40 degrees to go still accelerates, 20 brakes.
    if (std::fabs(d) > (w / a) * (w / a) * (a * 0.5f)) {
      w = Math_ApproachConstant(s * Y, w, a, VEH_STEP_SECONDS);
      yaw = Math_AngleDelta(yaw + w * VEH_STEP_SECONDS, 0.0f);
    } else {
      // The rate from which deceleration a comes to rest right at the goal: 20 degrees left at a =
      // 60 gives about 49 degrees per second.
      w = std::sqrt(2.0f * std::fabs(d) / a) * a * s;
      yaw = Math_AngleApproachConstant(v->goalYaw, yaw, std::fabs(w), VEH_STEP_SECONDS);
      done = yaw == v->goalYaw || w == 0.0f;
    }
  }
  v->angVel[YAW] = w;
  if (done) {
    // Cleared before the notify, so a goal set by a woken script is not wiped.
    v->goalYawActive = 0;
    Scr_NotifyEntity(v->ent, scr_const.rotatedone, 0);
  }
}

void VEH_PathMoveThink(Vehicle* v) {
  VehiclePathPos work = v->pathPos;
  if (work.nodeIdx < 0) return;
  GameEntity* ent = v->ent;
  const VehicleDef* def = VEH_GetDef(v);
  const bool reverse = v->pathReverse != 0;
  const float oldSpeed = v->pathSpeed;
  if (v->speedChange == 0) {
    v->pathSpeed = work.speed;
  } else {
    const float wanted = v->speedChange == 2 ? work.speed : v->targetSpeed;
    v->pathSpeed = VEH_StepTowards(v->pathSpeed, wanted, v->speedAccel, VEH_STEP_SECONDS);
    // The exact comparison works when the step lands on the wanted value; from then on the path's
    // own speed rules again.
    if (v->speedChange == 2 && v->pathSpeed == work.speed) v->speedChange = 0;
  }
  if (work.speed > 0.0f) {
    // At path speed 10 and vehicle speed 25 this adds 2.5 steps. With 0.25 left over that makes
    // 2.75: two advances and 0.75 kept for the blend.
    v->pathStepFrac += v->pathSpeed / work.speed;
  } else {
    v->pathStepFrac = 0.0f;
  }
  for (int steps = 0; v->pathStepFrac >= 1.0f; steps++) {
    if (steps == VEH_MAX_PATH_STEPS_PER_THINK) {
      v->pathStepFrac -= std::floor(v->pathStepFrac);
      break;
    }
    VEH_PathPosAdvance(&work, reverse);
    v->pathStepFrac -= 1.0f;
  }
  // Needs the old position in v->pathPos and the new one in work, so it must run before pathPos is
  // overwritten.
  const bool passedWait = VEH_PathPosTriggerNodes(&v->pathPos, &work, ent->s.number, v->waitNode, false, reverse);
  if (!v->ent) return;  // a woken thread removed the vehicle
  // A gear change at this level time, between two steps, restarts from the neighbouring step with
  // the yaw turned round and the fraction mirrored: 0.3 becomes 0.7.
  if (v->transmissionTime == G_GetLevel()->time && v->pathStepFrac > 0.0f) {
    VEH_PathPosAdvance(&work, v->transmission != 1);
    work.angles[YAW] = Math_AngleDelta(work.angles[YAW] + 180.0f, 0.0f);
    v->pathStepFrac = 1.0f - v->pathStepFrac;
  }
  v->pathPos = work;
  // Only the copy moves on, as the far end of the blend; pathPos stays on the last whole step.
  if (v->pathStepFrac > 0.0f) VEH_PathPosAdvance(&work, reverse);
  const bool atEnd = VEH_PathPosAtEnd(&v->pathPos);
  if (atEnd) v->pathSpeed = 0.0f;
  for (int k = 0; k < 3; k++) {
    v->origin[k] = v->pathPos.origin[k] + (work.origin[k] - v->pathPos.origin[k]) * v->pathStepFrac;
  }
  if (def->type == VEH_TYPE_TANK && v->goalYawActive) {
    VEH_TurnToGoalYaw(v, def);
    if (!v->ent) return;
  } else {
    float target[3];
    for (int k = 0; k < 3; k++) {
      // Blending by the wrapped difference takes the short way round: from 350 to 10 degrees is
      // +20, not -340.
      target[k] = v->pathPos.angles[k] + Math_AngleDelta(work.angles[k], v->pathPos.angles[k]) * v->pathStepFrac;
    }
    if (v->transmission == 1) target[YAW] += 180.0f;
    v->angles[PITCH] = Math_AngleLerpTowards(target[PITCH], v->prevAngles[PITCH], 6.0f, VEH_STEP_SECONDS);
    v->angles[YAW] = Math_AngleLerpTowards(target[YAW], v->prevAngles[YAW], 4.0f, VEH_STEP_SECONDS);
    v->angles[ROLL] = Math_AngleLerpTowards(target[ROLL], v->prevAngles[ROLL], 6.0f, VEH_STEP_SECONDS);
  }
  const uint32_t type = def->type;
  if (!v->physVehicle &&
      (type == VEH_TYPE_GROUND || type == VEH_TYPE_TANK || type == VEH_TYPE_9 || type == VEH_TYPE_10)) {
    // Must precede the derivatives, so that they include the ground correction.
    VEH_FollowGround(ent, v, 1);
  }
  VEH_ComputeDerivatives(v);
  if (passedWait && v->waitNode >= 0) Scr_NotifyEntity(ent, scr_const.reached_wait_node, 0);
  if (!v->ent) return;
  if (atEnd) Scr_NotifyEntity(ent, scr_const.reached_end_node, 0);
  if (!v->ent) return;
  const float lo = std::fmin(oldSpeed, v->pathSpeed), hi = std::fmax(oldSpeed, v->pathSpeed);
  // Testing the range between old and new speed catches a wait speed that was stepped over, such
  // as 12 when going from 10 to 14. A negative wait speed means none is set.
  if (v->waitSpeed >= 0.0f && v->waitSpeed >= lo && v->waitSpeed <= hi) {
    Scr_NotifyEntity(ent, scr_const.reached_wait_speed, 0);
  }
}

// The factor 20 is one over the 0.05 second step, so 5 units moved give a velocity of 100.
// prevOrigin and prevAngles must still hold the last step's pose, and the old velocity is saved
// first because the acceleration is taken from it.
void VEH_ComputeDerivatives(Vehicle* v) {
  float old[3], axis[3][3];
  Vec3_Copy(v->vel, old);
  for (int k = 0; k < 3; k++) v->vel[k] = (v->origin[k] - v->prevOrigin[k]) * 20.0f;
  Math_AnglesToAxis(v->angles, axis);
  for (int k = 0; k < 3; k++) {
    v->accel[k] = (v->vel[k] - old[k]) * 20.0f;
    v->angVel[k] = Math_AngleDelta(v->angles[k], v->prevAngles[k]) * 20.0f;
  }
  for (int r = 0; r < 3; r++) {
    v->localVel[r] = Vec3_Dot(v->vel, axis[r]);
    v->localAccel[r] = Vec3_Dot(v->accel, axis[r]);
  }
}
