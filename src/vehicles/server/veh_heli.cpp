// Scripted helicopter flight: accelerate towards the goal, brake to stop on it or pass through
// it, hover around it, turn the nose and bank with the acceleration; the script's commands, the
// spawn of a helicopter for a player and the idle step.
#include "vehicles/veh_heli.h"

#include <cmath>
#include <cstring>

#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_model.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "game/script/gsc_player_link.h"
#include "script/scr_vm.h"
#include "vehicles/server/veh_heli_local.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_spawn.h"

namespace {

constexpr float DT = VEH_HELI_STEP;

// Notifies the helicopter; false when a script woken by it freed the vehicle.
bool Notify(VehicleHeliState* s, uint32_t name) {
  // The state sits inside the vehicle record, so the entity is read before the notify and the
  // check afterwards goes through the entity.
  GameEntity* ent = s->ownerEnt;
  if (!ent || !ent->vehicle) return false;
  Scr_NotifyEntity(ent, name, 0);
  return ent->vehicle != nullptr;
}

bool Alive(const VehicleHeliState* s) { return s->ownerEnt && s->ownerEnt->vehicle; }

// A definition whose acceleration is not positive would divide the lean by zero: full lean.
float TiltShare(float x, float ref) { return ref > 0.0f ? VEH_HeliClamp(x, 0.0f, ref) / ref : 1.0f; }

}  // namespace

// ---- state from and to the record ----

void VEH_HeliLoadState(VehicleHeliState* s, Vehicle* v) {
  if (GameEntity* look = EntHandle_GetEnt(&v->turretTargetHandle)) {
    s->hasLookAt = 1;
    Vec3_Copy(look->currentOrigin, s->lookAtPos);
  } else {
    s->hasLookAt = 0;
  }
  // These three are reloaded from the record at the start of a scripted step, so a speed set in
  // the state alone lasts until the next load.
  s->desiredSpeed = v->targetSpeed;
  s->acceleration = v->speedAccel;
  s->deceleration = v->speedDecel;
  s->tiltAccelRef = VEH_GetDef(v)->accel;
  Vec3_Copy(v->origin, s->origin);
  Vec3_Copy(v->angles, s->angles);
  Vec3_Copy(v->vel, s->velocity);
  Vec3_Copy(v->angVel, s->angularVelocity);
  // The record's accel holds the smoothed velocity change of one step, not a rate per second; the
  // attitude code divides it by DT.
  Vec3_Copy(v->accel, s->smoothedAccel);
  s->speed = v->speed;
  s->ownerEnt = v->ent;
}

// Writes back the motion only. Goal, mode, yaw orders and hover data live on in the state from
// step to step.
static void StoreState(const VehicleHeliState* s, Vehicle* v) {
  Vec3_Copy(s->origin, v->origin);
  Vec3_Copy(s->angles, v->angles);
  Vec3_Copy(s->velocity, v->vel);
  Vec3_Copy(s->angularVelocity, v->angVel);
  Vec3_Copy(s->smoothedAccel, v->accel);
  v->speed = s->speed;
}

// ---- commands ----

void VEH_HeliSetGoalPos(VehicleHeliState* s, const float* pos, bool stopAtGoal) {
  Vec3_Copy(pos, s->goalPos);
  s->stopAtGoal = stopAtGoal ? 1 : 0;
  s->mode = 1;
  // A flag left from the previous goal, together with speed 0, would make VEH_HeliCheckGoal report
  // arrival at the new goal at once.
  s->braking = 0;
}

static void SetSpeeds(VehicleHeliState* s, float speedMph, float accelMph) {
  s->desiredSpeed = std::fmax(speedMph, 0.0f) * VEH_MPH_TO_IPS;
  s->acceleration = accelMph * VEH_MPH_TO_IPS;
  // The negated test catches zero, negative and NaN alike and falls back to 1 mph per second.
  if (!(s->acceleration > 0.0f)) s->acceleration = VEH_MPH_TO_IPS;
  // When speeding up, the rate is capped so that reaching the speed from rest takes at least a
  // second: 10 mph asked with 40 mph/s gives 10 mph/s.
  if (s->desiredSpeed > s->speed && s->acceleration > s->desiredSpeed) s->acceleration = s->desiredSpeed;
}

void VEH_HeliSetSpeed(VehicleHeliState* s, float speedMph, float accelMph) {
  SetSpeeds(s, speedMph, accelMph);
  // Half of the acceleration after its cap, so SetSpeeds has to run first: 10 mph with 40 mph/s
  // from rest gives 10 up and 5 down.
  s->deceleration = s->acceleration * 0.5f;
}

void VEH_HeliSetSpeedDecel(VehicleHeliState* s, float speedMph, float accelMph, float decelMph) {
  SetSpeeds(s, speedMph, accelMph);
  s->deceleration = decelMph * VEH_MPH_TO_IPS;
  if (!(s->deceleration > 0.0f)) s->deceleration = VEH_MPH_TO_IPS;
}

// The floor of 1 mph keeps the divisor in VEH_HeliUpdateAttitude above zero.
void VEH_HeliSetTiltSpeed(VehicleHeliState* s, float mph) { s->tiltSpeed = std::fmax(mph, 1.0f) * VEH_MPH_TO_IPS; }

// A goal yaw steers the nose only while braking or hovering, and reaching it is notified. A target
// yaw also applies in flight and ranks below it.
void VEH_HeliSetGoalYaw(VehicleHeliState* s, float yaw) {
  s->goalYaw = yaw;
  s->hasGoalYaw = 1;
}
void VEH_HeliClearGoalYaw(VehicleHeliState* s) {
  s->goalYaw = 0.0f;
  s->hasGoalYaw = 0;
}
void VEH_HeliSetTargetYaw(VehicleHeliState* s, float yaw) {
  s->targetYaw = yaw;
  s->hasTargetYaw = 1;
}
void VEH_HeliClearTargetYaw(VehicleHeliState* s) {
  s->targetYaw = 0.0f;
  s->hasTargetYaw = 0;
}

void VEH_HeliSetTurnRates(VehicleHeliState* s, float pitch, float yaw, float roll) {
  s->maxAngularSpeed[0] = pitch;
  s->maxAngularSpeed[1] = yaw;
  s->maxAngularSpeed[2] = roll;
}

void VEH_HeliSetYawSpeed(VehicleHeliState* s, float speed, float accel, float decel, float overshoot) {
  s->maxAngularSpeed[1] = speed;
  s->yawAccel = accel;
  s->yawDecel = decel;
  // Overshoot shortens the angle at which the turn starts to brake: 0 brakes in time to stop on
  // the yaw, 1 leaves no braking angle at all.
  s->yawOvershoot = VEH_HeliClamp(overshoot, 0.0f, 1.0f);
}

void VEH_HeliSetYawSpeedByName(VehicleHeliState* s, const char* name) {
  struct Preset {
    const char* name;
    float speed, accel, decel;
  };
  static const Preset presets[] = {
      {"instant", 290.0f, 245.0f, 222.5f}, {"faster", 180.0f, 90.0f, 22.5f}, {"slow", 15.0f, 5.0f, 15.0f}};
  // A null or unknown name keeps this preset.
  Preset chosen = {"fast", 90.0f, 45.0f, 22.5f};
  for (const Preset& p : presets) {
    if (name && std::strcmp(name, p.name) == 0) chosen = p;
  }
  VEH_HeliSetYawSpeed(s, chosen.speed, chosen.accel, chosen.decel, 0.0f);
}

void VEH_HeliSetGoal(VehicleHeliState* s, const VehicleHeliGoal* o) {
  if (o->hasTiltSpeed) VEH_HeliSetTiltSpeed(s, o->tiltSpeed);
  if (o->hasSpeed) {
    // The default is a quarter of the speed, held within 15 to 25 mph/s: 40 mph gives 15, 80 gives
    // 20, 200 gives 25.
    const float accel = o->hasAccel ? o->accel : VEH_HeliClamp(o->speed * 0.25f, 15.0f, 25.0f);
    if (o->hasDecel) {
      VEH_HeliSetSpeedDecel(s, o->speed, accel, o->decel);
    } else {
      VEH_HeliSetSpeed(s, o->speed, accel);
    }
  }
  bool stop = false;
  for (bool f : o->stop) stop = stop || f;
  // At most one yaw order survives: a nonzero mode makes it the goal yaw, neither mode nor yaw
  // clears both, and the rest (mode 0, or a yaw without a mode) makes it the target yaw.
  if (o->hasYawMode && o->yawMode != 0) {
    s->goalYaw = o->yaw;
    s->hasGoalYaw = 1;
    s->hasTargetYaw = 0;
    s->targetYaw = 0.0f;
  } else if (!o->hasYawMode && !o->hasYaw) {
    s->goalYaw = s->targetYaw = 0.0f;
    s->hasGoalYaw = s->hasTargetYaw = 0;
  } else {
    s->targetYaw = o->yaw;
    s->hasTargetYaw = 1;
    s->hasGoalYaw = 0;
    s->goalYaw = 0.0f;
  }
  VEH_HeliSetGoalPos(s, o->pos, stop);
}

// ---- the flight step ----

float VEH_HeliBrakeTime(VehicleHeliState* s, float dist) {
  const float next = VEH_StepTowards(s->speed, s->desiredSpeed, s->acceleration, DT);
  // Distance to stop is v * v / (2 * decel): 100 units/s at 50 units/s² needs 100 units. Without
  // deceleration it is infinite, so a moving helicopter brakes at any distance.
  const float stopDist =
      s->deceleration > 0.0f ? next * next / (2.0f * s->deceleration) : (next > 0.0f ? INFINITY : 0.0f);
  // The comparison is made with the distance left after this step. A helicopter at rest never
  // brakes, otherwise it could not set off.
  if (stopDist < dist - next * DT || s->speed <= 0.0f) {
    s->braking = 0;
    return DT;
  }
  s->braking = 1;
  if (dist <= stopDist) return DT;
  // Braking begins part way through the step. With 2 units to go to the braking point at 100
  // units/s, 0.02 s are coasted and DT - 0.02 is returned. Speed is above zero here because of the
  // test above.
  return VEH_HeliClamp(DT - (dist - stopDist) / s->speed, 0.0f, DT);
}

void VEH_HeliCheckGoal(VehicleHeliState* s, float dist) {
  if (s->mode != 1) return;
  bool arrived;
  if (s->stopAtGoal && s->hoverRadius != 0.0f) {
    // With a hover radius, being inside it and slow enough counts as arrival; no full stop is
    // needed.
    arrived = dist <= s->hoverRadius && s->speed < VEH_HELI_ARRIVE_SPEED;
  } else if (s->stopAtGoal) {
    arrived = s->speed == 0.0f && (s->braking || dist == 0.0f);
  } else {
    // Passing through counts once the distance flown in one step reaches the goal.
    arrived = s->speed * DT >= dist;
  }
  if (!arrived) return;
  if (s->stopAtGoal) {
    // The mode changes before the notify at the end, so a new goal set by a script woken there is
    // not overwritten.
    s->mode = 2;
    if (s->hoverRadius == 0.0f) {
      Vec3_Set(s->velocity, 0, 0, 0);
      Vec3_Set(s->smoothedAccel, 0, 0, 0);
    }
  }
  Notify(s, scr_const.goal);
}

// Adjusts the horizontal part of dv after VEH_HeliVelocityChange has capped it. When stopping it
// enforces enough slowdown; when passing through it slows a turn too tight for the speed.
void VEH_HeliTurnCorrection(VehicleHeliState* s, const float* d, float a, float* dv) {
  const float dxy = VEH_HeliLength2(d);
  if (dxy < 1.0f) return;
  const float* vel = s->velocity;
  const float h = VEH_HeliLength2(vel);
  if (s->stopAtGoal) {
    const float n[2] = {vel[0] + dv[0], vel[1] + dv[1]};
    const float nl = VEH_HeliLength2(n);
    if (nl <= 0.0f) return;
    // Speed to lose in this step for an even stop over dxy: 100 units/s with 200 units left needs
    // 25 units/s², times DT. If dv changes the speed by less, the new velocity keeps its direction
    // and gets length h - b.
    const float b = h * h / (2.0f * dxy) * DT;
    if (b > std::fabs(nl - h)) {
      for (int i = 0; i < 2; i++) dv[i] = n[i] * (h - b) / nl - vel[i];
    }
    return;
  }
  const float c = std::fabs(d[0] * vel[1] - d[1] * vel[0]);
  // c / dxy is the speed across the line to the goal, so up to 1 unit/s counts as on course. Going
  // on also implies h above 1, which the divisions below rely on.
  if (c <= dxy) return;
  const float lateral = c / h;
  const float along = (d[0] * vel[0] + d[1] * vel[1]) / h;
  // Radius of the circle that touches the flight direction and runs through the goal: 300 ahead
  // and 100 aside gives (90000 + 10000) / 200 = 500.
  const float r = (along * along + lateral * lateral) / (2.0f * lateral);
  if (r > 1.0f && h * h > r * a) {
    const float k = -s->turnSlowdown * std::fmin(h, h * h / r) / h * DT;
    dv[0] += vel[0] * k;
    dv[1] += vel[1] * k;
  }
}

// Eases a climb or descent so that it ends at the goal height. It acts only when the helicopter
// moves towards that height and dv already slows the vertical speed.
void VEH_HeliClimbCorrection(VehicleHeliState* s, float dz, float* dv) {
  const float vz = s->velocity[2];
  if (std::fabs(dv[2]) < 0.001f || std::fabs(vz) < 0.001f || dv[2] * vz >= 0.0f || vz * dz <= 0.0f) return;
  // Time to cover dz while the vertical speed falls evenly to zero, at half of it on average: 100
  // units at 20 units/s takes 10 s. If the present change stops the movement within that time, it
  // is left alone.
  const float t = dz / (vz * 0.5f);
  if ((-DT * vz) / dv[2] <= t) return;
  const float r = -DT * vz / t;
  if (r * r > dv[2] * dv[2]) dv[2] = VEH_HeliClamp(r, -0.15f * s->acceleration, 0.15f * s->acceleration);
}

// Fills dv with the step towards the wanted velocity and returns its length limit, which the
// caller reuses for the smoothed acceleration.
float VEH_HeliVelocityChange(VehicleHeliState* s, const float* dir, bool hovering, float t, float* dv) {
  const float target = hovering ? s->hoverSpeed : s->desiredSpeed;
  const float accel = hovering ? s->hoverAccel : s->acceleration;
  const float decel = hovering ? s->hoverAccel * 0.5f : s->deceleration;
  const float speed =
      s->braking ? VEH_StepTowards(s->speed, 0.0f, decel, t) : VEH_StepTowards(s->speed, target, accel, t);
  const float a = s->braking ? decel * t : accel * t;
  const float* vel = s->velocity;
  for (int i = 0; i < 3; i++) dv[i] = dir[i] * speed - vel[i];
  // Keeping speed through a turn: the part of the change that would slow the flight is dropped.
  const float wantDotVel = (dir[0] * vel[0] + dir[1] * vel[1]) * speed;
  const float dvDotVel = dv[0] * vel[0] + dv[1] * vel[1];
  // Flying east at 100 with a goal to the north-east, dv is (-29.3, 70.7); dropping the part along
  // the flight leaves (0, 70.7). A positive wantDotVel rules out zero horizontal velocity, so h
  // can divide.
  if (!s->braking && s->speed <= s->desiredSpeed && wantDotVel > 0.0f && dvDotVel < 0.0f) {
    const float h = VEH_HeliLength2(vel);
    const float u[2] = {vel[0] / h, vel[1] / h};
    const float along = dv[0] * u[0] + dv[1] * u[1];
    dv[0] -= u[0] * along;
    dv[1] -= u[1] * along;
  }
  const float dvLen = Vec3_Length(dv);
  if (dvLen > a) Vec3_Scale(dv, a / dvLen, dv);
  return a;
}

void VEH_HeliFlyToPoint(VehicleHeliState* s, const float* point) {
  float d[3];
  Vec3_Sub(point, s->origin, d);
  const float dist = Vec3_Length(d);
  if (s->mode != 2) {
    // Both notifies run scripts that may free the vehicle, so the step ends as soon as that is
    // seen.
    if (s->nearGoalDist != 0.0f && dist < s->nearGoalDist && !Notify(s, scr_const.near_goal)) return;
    VEH_HeliCheckGoal(s, dist);
    if (!Alive(s)) return;
  }
  // Read after VEH_HeliCheckGoal, which may just have switched to hovering. The direction measured
  // above is still used for the rest of this step.
  const bool hovering = s->mode == 2;
  // On the point there is no direction to normalise, and the attitude is left as it is too.
  if (dist == 0.0f) return;
  float dir[3];
  Vec3_Scale(d, 1.0f / dist, dir);
  float t = DT;
  if (s->stopAtGoal || hovering) t = VEH_HeliBrakeTime(s, dist);
  float dv[3];
  const float a = VEH_HeliVelocityChange(s, dir, hovering, t, dv);
  float* vel = s->velocity;
  if (!hovering) {
    VEH_HeliTurnCorrection(s, d, a, dv);
    if (d[2] != 0.0f) VEH_HeliClimbCorrection(s, d[2], dv);
  }
  float old[3];
  Vec3_Copy(vel, old);
  Vec3_Add(vel, dv, vel);
  s->speed = Vec3_Length(vel);
  // Moves half way to the latest change in each step, so the bank follows without jumps: from 0
  // towards 8 it goes 4, 6, 7.
  for (int i = 0; i < 3; i++) s->smoothedAccel[i] += (dv[i] - s->smoothedAccel[i]) * 0.5f;
  const float smoothLen = Vec3_Length(s->smoothedAccel);
  if (!s->stopAtGoal && smoothLen > a) Vec3_Scale(s->smoothedAccel, a / smoothLen, s->smoothedAccel);
  // The time before the braking point is flown at the old velocity; the remaining t uses the mean
  // of old and new velocity.
  if (t < DT) Vec3_MA(s->origin, DT - t, old, s->origin);
  for (int i = 0; i < 3; i++) s->origin[i] += (old[i] + vel[i]) * 0.5f * t;
  VEH_HeliUpdateAttitude(s, dir, dist);
}

void VEH_HeliHover(VehicleHeliState* s) {
  float p[3];
  Vec3_Add(s->goalPos, s->hoverOffset, p);
  VEH_HeliFlyToPoint(s, p);
  if (!Alive(s)) return;
  // A new hover point is drawn only after coming within a quarter of the radius of the current
  // one.
  if (std::sqrt(Vec3_DistanceSquared(p, s->origin)) >= s->hoverRadius * 0.25f) return;
  for (float& o : s->hoverOffset) {
    // Subtracting half the old offset favours the opposite side: radius 100 and old offset 80 draw
    // from -140 to 60. An axis that starts within twice the radius stays within it.
    o = s->hoverRadius == 0.0f ? 0.0f : G_RandomFloatRange(-s->hoverRadius, s->hoverRadius) - o * 0.5f;
  }
}

// ---- attitude ----

float VEH_HeliDesiredYaw(const VehicleHeliState* s, const float* dir) {
  if (s->hasLookAt) {
    float to[3];
    Vec3_Sub(s->lookAtPos, s->origin, to);
    return Math_VectorToYaw(to);
  }
  if (s->hasGoalYaw && (s->braking || s->mode == 2)) {
    const float yawSpeed = s->maxAngularSpeed[1];
    // Seconds to reach full yaw speed and come down again, covering yawSpeed * 0.5 * turn degrees.
    // At speed 15 and accel 5 that is 6 s for 45 degrees; with 135 left, the other 90 add 6 s, so
    // the turn starts when the stop is 12 s away or less.
    float turn = 2.0f * yawSpeed / s->yawAccel;
    const float stop = s->speed / s->deceleration;
    const float left = std::fabs(VEH_HeliNormalise180(s->goalYaw - s->angles[1]));
    if (stop > turn && left > yawSpeed * 0.5f * turn) turn += (left - yawSpeed * 0.5f * turn) / yawSpeed;
    // Turning to the goal yaw starts once the stop is no further off than the turn.
    if (turn >= stop) return s->goalYaw;
  }
  if (s->hasTargetYaw) return s->targetYaw;
  if (s->mode == 2) return s->angles[1];
  return Math_VectorToYaw(dir);
}

// Turns one axis the short way round with limited speed and rate. Yaw, pitch and roll all go
// through it.
void VEH_HeliTurnAxis(VehicleHeliState* s, int axis, float target, float accel, float decel, float overshoot) {
  float& angle = s->angles[axis];
  float& w = s->angularVelocity[axis];
  const float diff = VEH_HeliNormalise180(target - angle);
  // Within 0.01 degrees and 0.05 degrees per second the axis snaps to the target and rests, which
  // ends endless small corrections.
  if (diff * diff < 0.0001f && w * w < 0.0025f) {
    angle = target;
    w = 0.0f;
    return;
  }
  float wanted = s->maxAngularSpeed[axis];
  float rate = accel;
  const float aw = std::fabs(w);
  // Braking angle is w * w / (2 * decel): 30 degrees/s at 22.5 takes 20 degrees, or 10 with an
  // overshoot of 0.5. A turn heading away from the target is not braked here but driven back with
  // accel.
  if (w * diff >= 0.0f && std::fabs(diff) <= (aw / decel) * aw * 0.5f * (1.0f - overshoot)) {
    wanted = 0.0f;
    rate = decel;
  }
  wanted = std::copysign(wanted, diff);
  // One step could stop this turn and would also carry it past the target, so it ends exactly
  // there.
  if (rate * DT > aw && aw * DT > std::fabs(diff)) {
    angle = target;
    w = 0.0f;
    return;
  }
  w = VEH_StepTowards(w, wanted, rate, DT);
  angle = VEH_HeliNormalise180(angle + w * DT);
}

void VEH_HeliTurnYaw(VehicleHeliState* s, float desired) {
  // A changed order starts afresh without the damping that an earlier overshoot left behind.
  if (std::fabs(desired - s->lastDesiredYaw) > 0.001f) {
    s->lastDesiredYaw = desired;
    s->yawOvershot = 0;
  }
  const float slow = s->yawOvershot ? 0.2f : 1.0f;
  const float overshoot = (s->hasGoalYaw || s->hasTargetYaw) ? s->yawOvershoot : 0.0f;
  const float before = VEH_HeliNormalise180(s->angles[1] - s->goalYaw);
  const float wBefore = s->angularVelocity[1];
  VEH_HeliTurnAxis(s, 1, desired, s->yawAccel * slow, s->yawDecel * slow, overshoot);
  if (!s->hasGoalYaw) return;
  // A reversed turn speed means the nose swung past; from the next step accel and decel drop to a
  // fifth until the desired yaw changes.
  if (wBefore * s->angularVelocity[1] < 0.0f) s->yawOvershot = 1;
  // Already on the goal yaw before the step, so it is not notified again.
  if (std::fabs(before) <= 0.001f) return;
  const float after = VEH_HeliNormalise180(s->angles[1] - s->goalYaw);
  // A sign change across the far side (180 from the goal yaw) is no crossing of the goal yaw.
  const bool crossed = before * after < 0.0f && std::fabs(before - after) < 180.0f;
  if (crossed || std::fabs(after) < 0.001f) Notify(s, scr_const.goal_yaw);
}

// Picks the acceleration that sets how briskly pitch and roll move. On entering a hover the flight
// value stays until the tilt has calmed down, then the hover value holds until the mode changes.
float VEH_HeliTiltRate(VehicleHeliState* s) {
  if (s->mode != 2) {
    s->hoverSettled = 0;
    return s->acceleration;
  }
  if (!s->hoverSettled) {
    const bool moving = std::fabs(s->angles[0]) > 5.0f || std::fabs(s->angles[2]) > 5.0f ||
                        std::fabs(s->angularVelocity[0]) > 3.0f || std::fabs(s->angularVelocity[2]) > 3.0f;
    if (moving) return s->acceleration;
    s->hoverSettled = 1;
  }
  return s->hoverAccel;
}

void VEH_HeliUpdateAttitude(VehicleHeliState* s, const float* dir, float dist) {
  // Yaw comes first because pitch and roll below are worked out against the new heading; its
  // notify may also free the vehicle.
  VEH_HeliTurnYaw(s, VEH_HeliDesiredYaw(s, dir));
  if (!Alive(s)) return;
  const float* v = s->velocity;
  const float vLen = VEH_HeliLength2(v);
  float acc[3];
  Vec3_Copy(s->smoothedAccel, acc);
  // Adds a lean along the flight that grows with the square of speed: half of tiltSpeed adds 0.25
  // * 5 = 1.25, full speed and above adds 5.
  const float share = std::fmin(vLen, s->tiltSpeed) / s->tiltSpeed;
  const float lean = share * share * 5.0f;
  if (vLen > 0.0f) {
    acc[0] += v[0] / vLen * lean;
    acc[1] += v[1] / vLen * lean;
  }
  const float g = VEH_HeliLength2(acc) / DT;
  float len = Vec3_Length(acc);
  // A zero vector is divided by 1 instead, giving level flight.
  if (!(len > 0.0f)) len = 1.0f;
  const float n[2] = {acc[0] / len, acc[1] / len};
  float pitch = 0.0f;
  float roll = 0.0f;
  const bool levelOut =
      s->hoverRadius == 0.0f && s->stopAtGoal && dist < VEH_HELI_LEVEL_DIST && s->speed < VEH_HELI_LEVEL_SPEED;
  if (!levelOut) {
    const float f = TiltShare(g, s->tiltAccelRef);
    float k = 1.0f;
    if (s->braking && g > 0.0f) {
      // Seconds until a stop at the present rate. Below 2.5 to 3.5 s, depending on f, the tilt
      // fades so the helicopter is nearly level when it stops: 1 s left with f = 1 gives k = 0.4.
      const float q = vLen / g;
      const float m = f * 2.5f + (1.0f - f) * 3.5f;
      if (q < m) k = q / m;
    }
    const float w = (1.0f - f) * 0.1f + f;
    const float yaw = s->angles[1] * MATH_DEG2RAD;
    const float c = std::cos(yaw);
    const float sn = std::sin(yaw);
    // The dot products with the nose and right directions split the acceleration into pitch and
    // roll.
    pitch = (c * n[0] + sn * n[1]) * k * s->maxPitch * w;
    roll = (sn * n[0] - c * n[1]) * k * s->maxRoll * w;
  }
  const float h = TiltShare(VEH_HeliTiltRate(s), s->tiltAccelRef);
  // Blends from 1 up to tiltTurnAccel, so the tilt can still move when h is zero.
  const float rate = h * s->tiltTurnAccel + (1.0f - h);
  VEH_HeliTurnAxis(s, 0, pitch, rate, rate * 0.4f, 0.0f);
  VEH_HeliTurnAxis(s, 2, roll, rate, rate * 0.4f, 0.0f);
}

// ---- the per-frame updates ----

void VEH_HeliSetRiderViewClamp(Vehicle* v) {
  GameEntity* rider = VEH_GetOccupant(v);
  if (!rider) return;
  const VehicleDef* def = VEH_GetDef(v);
  PlayerViewClamp* c = &G_GetPlayerLinkView(rider)->clamp;
  c->target[0][0] = -def->turretPitchUp;
  c->target[0][1] = -def->turretYawLeft;
  c->target[1][0] = def->turretPitchDown;
  c->target[1][1] = def->turretYawRight;
  // Start and current equal the target and the times are zero, so the new limits need no blend.
  std::memcpy(c->start, c->target, sizeof(c->target));
  std::memcpy(c->current, c->target, sizeof(c->target));
  c->accel = c->decel = c->duration = c->startTime = 0.0f;
}

void VEH_UpdateHeliScripted(Vehicle* v) {
  VehicleHeliState* s = &v->heli;
  VEH_HeliLoadState(s, v);
  const bool following = v->followMode != 0;
  if (following && s->mode == 1) {
    VEH_HeliFlyRoute(v, s);
  } else if (following && s->mode == 2) {
    VEH_HeliKeepStation(v, s);
  } else if (s->mode == 1) {
    VEH_HeliFlyToPoint(s, s->goalPos);
  } else if (s->mode == 2) {
    VEH_HeliHover(s);
  }
  // A script woken during the step may have freed the vehicle; its record must not be written
  // then.
  if (!v->ent) return;
  StoreState(s, v);
  if (!following) VEH_HeliSetRiderViewClamp(v);
}

void VEH_UpdateHeliIdle(Vehicle* v) {
  if (v->physVehicle) {
    VEH_IdleDriveInput(v);
    return;
  }
  // An empty vehicle whose definition allows it drifts on at unchanged velocity; otherwise it
  // stops dead.
  if (!VEH_GetOccupant(v) && VEH_GetDef(v)->coastWhenEmpty == 1) {
    Vec3_MA(v->origin, DT, v->vel, v->origin);
  } else {
    v->speed = 0.0f;
    Vec3_Set(v->vel, 0, 0, 0);
  }
  Vec3_Set(v->accel, 0, 0, 0);
  Vec3_Set(v->angVel, 0, 0, 0);
}

// ---- spawning ----

bool VEH_CanSpawnVehicle() { return VEH_HasFreeSlot() != 0; }

void VEH_SpawnHelicopter(GameEntity* ent, GameEntity* owner, const char* vehicleType, const char* model) {
  G_SetModel(ent, model);
  VEH_SpawnVehicle(ent, vehicleType, owner, 0);
  Vehicle* v = ent->vehicle;
  if (!v) return;
  if (VEH_GetDef(v)->type != VEH_TYPE_HELICOPTER) {
    Com_Error(ERR_DROP, "Invalid vehicle type.  Can't spawn a helicopter of vehicletype [%s]\n", vehicleType);
  }
  Vec3_Set(v->boxCenter, 0, 0, 0);
  const float half = VEH_HeliSetting(VEH_HS_SPAWN_BOX);
  Vec3_Set(v->boxHalfSize, half, half, half);
  for (int i = 0; i < VEH_WHEEL_COUNT; i++) {
    // A negative tag marks a wheel the model does not have.
    if (v->tagWheel[i] < 0) continue;
    float at[3];
    VEH_GetWheelTagPos(ent, i, at);
    v->wheelZ[i] = at[2];
  }
  Vec3_Copy(ent->currentOrigin, v->origin);
  Vec3_Copy(ent->currentAngles, v->angles);
  VEH_SetEntityTransform(ent, v->origin, v->angles);
  // Previous and current transform start equal, so the first step sees no movement from an old
  // position.
  Vec3_Copy(v->origin, v->prevOrigin);
  Vec3_Copy(v->angles, v->prevAngles);
  ent->health = VEH_HELI_SPAWN_HEALTH;
}

// ---- the second method table ----

void VEH_SetBotTargetable(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  if (Scr_GetInt(0) >= 1) {
    v->botTargetSet = 1;
    v->botNoTarget = 0;
  } else {
    v->botNoTarget = 1;
  }
}
