// A helicopter flown by a player: stick shaping, accelerations that bring the velocity to the
// stick's, a yaw rate, a rotor lean on a damped spring that gives pitch and roll, the slide move
// with its collision reports, and the random wobble at low speed.
#include <cmath>

#include "bgame/bg_pmove.h"
#include "collision/cm_trace.h"
#include "core/math/math_angles.h"
#include "core/math/math_interp.h"
#include "core/math/math_vector.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "script/scr_vm.h"
#include "vehicles/server/veh_heli_local.h"
#include "vehicles/veh_drive.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_seat.h"

namespace {

// Turns a player's input into one step of helicopter flight. VEH_UpdateHeliPiloted picks the pilot
// and reads the stick, and VEH_HeliPilotControls answers with an acceleration in the yaw frame
// (forward, right, up) plus pitch, roll and yaw acceleration. The acceleration is turned into
// world axes, optionally bent away from obstacles, added to v->vel and used up by the slide move,
// after which collisions are reported to the script. The controls read v->prevAngles while results
// go to v->angles; the lean and its rate stay in the Vehicle from step to step.
constexpr float DT = VEH_HELI_STEP;

// The target comes first and the current value second.
float Lerp(float target, float x, float rate) { return Math_LerpTowardsClamped(target, x, rate, DT); }

// Pitch and roll are left at zero, so both axes stay horizontal however far the helicopter leans.
void YawAxes(float yaw, float* forward, float* right) {
  const float angles[3] = {0.0f, yaw, 0.0f};
  Math_AngleVectors(angles, forward, right, nullptr);
}

bool IsZero(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// Gives divisors a usable value when a setting or a shake limit is zero or negative.
float PositiveOr(float x, float fallback) { return x > 0.0f ? x : fallback; }

// The pilot's bytes: only a remote controller's movement counts; the yaw byte is the stick's
// turn, the up byte the climb and dive buttons.
VehicleHeliStick ReadStick(GameEntity* pilot, bool remote) {
  VehicleHeliStick in = {};
  // Without a remote controller the stick reads as all zero; the turn then comes from the pilot's
  // view in VEH_HeliPilotControls.
  if (!remote || !pilot->client) return in;
  const UserCmd& cmd = pilot->client->cmd;
  in.forward = cmd.forwardmove;
  in.right = cmd.rightmove;
  in.up = static_cast<int8_t>(cmd.remoteControl[4]);
  in.yaw = static_cast<int8_t>(cmd.remoteControl[1]);
  return in;
}

// The velocity in the yaw frame as forward, right, up.
void YawFrame(float yaw, const float* vel, float* out) {
  float f[3], r[3];
  YawAxes(yaw, f, r);
  out[0] = Vec3_Dot(f, vel);
  out[1] = Vec3_Dot(r, vel);
  out[2] = vel[2];
}

}  // namespace

// Forward has no dead zone of its own. The right one is applied before the suppression, so a small
// sideways push is gone before the axes are compared.
void VEH_HeliShapeInput(const VehicleHeliStick* b, VehicleHeliShaped* out) {
  float f = b->forward / 127.0f;
  float r = b->right / 127.0f;
  if (b->forward != 0 || b->right != 0) {
    const float fb = static_cast<float>(b->forward);
    const float rb = static_cast<float>(b->right);
    // A full diagonal is as long as a full stick.
    const float k = std::fmax(std::fabs(fb), std::fabs(rb)) / std::sqrt(fb * fb + rb * rb);
    // With both bytes at 127, k is 127 / 179.6, about 0.707, and each axis ends at 0.707; with one
    // axis at rest k is 1. The test for zero above avoids 0 / 0.
    f *= k;
    r *= k;
  }
  if (std::fabs(r) < VEH_HeliSetting(VEH_HS_RIGHT_DEAD_ZONE)) r = 0.0f;
  if (Dvar_GetBool(g_vehicleSettings[VEH_HS_SUPPRESS])) {
    if (std::fabs(f) > std::fabs(r)) {
      // The weaker axis shrinks by the gap between the two: forward 0.8 and right 0.3 multiply
      // right by 0.5, giving 0.15. Equal axes stay as they are.
      r *= 1.0f - (std::fabs(f) - std::fabs(r));
    } else {
      f *= 1.0f - (std::fabs(r) - std::fabs(f));
    }
  }
  const float dead = VEH_HeliSetting(VEH_HS_DEAD_ZONE);
  float u = b->up / 127.0f;
  float y = b->yaw / 127.0f;
  if (std::fabs(u) < dead) u = 0.0f;
  if (std::fabs(y) < dead) y = 0.0f;
  *out = {f, r, u, y};
}

void VEH_HeliUpdateJolt(VehicleJolt* j) {
  // Two zero intervals switch the wobble off.
  if (j->minInterval == 0 && j->maxInterval == 0) return;
  const int32_t now = G_GetLevel()->time;
  if (now > j->nextTime) {
    // A shortest interval of 0 or less counts as 50. Raising the upper end to lo keeps the range
    // in order, and the floor of 1 protects the division by d.
    const int32_t lo = j->minInterval < 0.05f ? 50 : j->minInterval;
    const int32_t d = std::max(G_RandomIntRange(lo, std::max(lo, j->maxInterval)), 1);
    j->nextTime = now + d;
    for (int i = 0; i < 3; i++) {
      const float target = G_RandomFloatRange(-j->amplitude[i], j->amplitude[i]);
      // The step carries the value from where it is to the new target over d milliseconds in 50 ms
      // shares, so there is no jump: 0 to 2 over 500 gives 0.2 a step.
      j->step[i] = (target - j->value[i]) * 50.0f / static_cast<float>(d);
    }
  }
  const float rate = VEH_HeliSetting(VEH_HS_JOLT_RATE);
  for (int i = 0; i < 3; i++) {
    j->value[i] += j->step[i];
    j->smoothed[i] = Lerp(j->value[i], j->smoothed[i], rate);
  }
}

void VEH_HeliPilotControls(GameEntity* ent, GameEntity* pilot, const VehicleHeliStick* input, float* accelOut,
                           VehicleHeliAttitude* att) {
  Vehicle* v = ent->vehicle;
  const float setMaxH = VEH_HeliSetting(VEH_HS_MAX_SPEED) * VEH_MPH_TO_IPS;
  const float setMaxV = VEH_HeliSetting(VEH_HS_MAX_VSPEED) * VEH_MPH_TO_IPS;
  const float setAccH = VEH_HeliSetting(VEH_HS_ACCEL) * VEH_MPH_TO_IPS;
  const float setAccV = VEH_HeliSetting(VEH_HS_VACCEL) * VEH_MPH_TO_IPS;
  // 1. Limits: a body shake caps them.
  const bool shaking = v->shakeTime > 0.0f;
  const float maxH = shaking ? v->shakeMaxSpeed : setMaxH;
  const float maxV = shaking ? v->shakeMaxSpeed : setMaxV;
  const float accH = shaking ? v->shakeAccel : setAccH;
  const float accV = shaking ? v->shakeAccel : setAccV;
  // Rates are acceleration over top speed: 50 over 200 gives 0.25. A top speed of 0 would divide
  // by zero and gets 1.
  const float kH = maxH != 0.0f ? accH / maxH : 1.0f;
  const float kV = maxV != 0.0f ? accV / maxV : 1.0f;
  // 2, 3. The wanted velocity in the yaw frame; the climb follows the disc's tilt.
  VehicleHeliShaped s;
  VEH_HeliShapeInput(input, &s);
  const float offset = VEH_HeliSetting(VEH_HS_PITCH_OFFSET);
  // The resting pitch offset is taken off first, since step 10 adds it to the pitch; a helicopter
  // at rest then counts as level and climbs straight up.
  const float tilt[3] = {v->prevAngles[0] - offset, 0.0f, v->prevAngles[2]};
  float up[3];
  Math_AngleVectors(tilt, nullptr, nullptr, up);
  const float upRight = -up[1];  // the world's y is to the left at yaw 0
  const float w[3] = {s.forward * maxH + up[0] * s.up * maxV, s.right * maxH + upRight * s.up * maxV,
                      up[2] * s.up * maxV};
  float m = Vec3_Length(w);
  if (!(m > 0.0f)) m = 1.0f;
  const float n[3] = {w[0] / m, w[1] / m, w[2] / m};
  // 4. The current velocity along and across the wanted one.
  const float yaw = v->prevAngles[1];
  float L[3];
  YawFrame(yaw, v->vel, L);
  float along = 0.0f, par[3] = {}, perp[3];
  Vec3_Copy(L, perp);
  // Below a wanted speed of 1 there is no direction to split by. All the velocity then counts as
  // across, and with m and along both 0 the loop below only brakes.
  if (m >= 1.0f) {
    along = Vec3_Dot(n, L);
    for (int i = 0; i < 3; i++) par[i] = n[i] * along, perp[i] = L[i] - par[i];
  } else {
    m = 0.0f;
  }
  // 5. Forward and right: braking across, driving or braking along.
  const float factors[2] = {VEH_HeliSetting(VEH_HS_BRAKE_FORWARD), VEH_HeliSetting(VEH_HS_BRAKE_RIGHT)};
  float brake[2], drive[2];
  for (int i = 0; i < 2; i++) {
    const float c = kH * factors[i];
    brake[i] = (Lerp(0.0f, perp[i], c) - perp[i]) / DT;
    // Faster along the wanted direction than asked means braking; slower, or flying the other way,
    // means driving. With 200 wanted, 260 brakes and 150 drives.
    if (m <= along) {
      brake[i] += (Lerp(w[i], par[i], c) - par[i]) / DT;
      drive[i] = 0.0f;
    } else {
      drive[i] = (Lerp(w[i], par[i], kH) - par[i]) / DT;
    }
    // The output clamps the sum, and the two parts are clamped separately afterwards because the
    // lean weighs braking and driving by different settings.
    accelOut[i] = VEH_HeliClamp(brake[i] + drive[i], -accH, accH);
    brake[i] = VEH_HeliClamp(brake[i], -accH, accH);
    drive[i] = VEH_HeliClamp(drive[i], -accH, accH);
  }
  // 6. Vertical.
  float rate = kV;
  // Slowing a climb or a descent uses the vertical brake factor; speeding one up doesn't.
  if ((w[2] < L[2] && L[2] > 0.0f) || (w[2] > L[2] && L[2] < 0.0f)) rate *= VEH_HeliSetting(VEH_HS_BRAKE_VERTICAL);
  accelOut[2] = VEH_HeliClamp((Lerp(w[2], L[2], rate) - L[2]) / DT, -accV, accV);
  // 7. Yaw: the remote stick, else the pilot's view.
  const float Y = VEH_HeliSetting(VEH_HS_YAW_RATE);
  const float A = VEH_HeliSetting(VEH_HS_YAW_ACCEL);
  float wanted;
  if (!VEH_GetRemoteController(v)) {
    const PlayerState* ps = G_GetClientOrAgentState(pilot);
    const float viewYaw = ps ? ps->viewAngles[1] : yaw;
    // The difference is wrapped to the short way round: from yaw -179 to 179 it is 358, which
    // becomes -2. A pilot without a player state gets his own yaw back and so no turn.
    wanted = VEH_HeliNormalise180(Math_AngleLerpTowards(viewYaw, yaw, A / Y, DT) - yaw) * 20.0f;
  } else {
    wanted = input->yaw / 127.0f * Y;
  }
  wanted = VEH_HeliClamp(wanted, -Y, Y);
  const float yawVel = v->angVel[1];
  // Only gaining turn speed is eased. Slowing down aims straight at the wanted rate, held back by
  // the clamp to A below.
  if (std::fabs(yawVel) < std::fabs(wanted)) wanted = Lerp(wanted, yawVel, A / Y);
  att->yawAccel = VEH_HeliClamp((wanted - yawVel) / DT, -A, A);
  // 8. Lean targets.
  const float mh = PositiveOr(maxH, setMaxH);
  const float ah = PositiveOr(accH, setAccH);
  const float wv = VEH_HeliSetting(VEH_HS_LEAN_VELOCITY);
  const float ww = VEH_HeliSetting(VEH_HS_LEAN_WANTED);
  const float wd = VEH_HeliSetting(VEH_HS_LEAN_DRIVE);
  const float wb = VEH_HeliSetting(VEH_HS_LEAN_BRAKE);
  float target[2];
  for (int i = 0; i < 2; i++) target[i] = L[i] / mh * wv + w[i] / mh * ww + drive[i] / ah * wd + brake[i] / ah * wb;
  target[0] = VEH_HeliClamp(target[0], -1.0f, 1.0f);
  if (L[0] > 0.0f && yawVel != 0.0f) {
    const float full = VEH_HeliSetting(VEH_HS_TURN_ROLL_SPEED);
    // The bank in a turn grows with forward speed: at half the top speed with full at 0.8, g is
    // 0.5 / 0.8 = 0.625.
    const float g = full > 0.0f ? std::fmin(1.0f, (L[0] / mh) / full) : 1.0f;
    target[1] += -(yawVel / Y) * g * VEH_HeliSetting(VEH_HS_TURN_ROLL);
  }
  target[1] = VEH_HeliClamp(target[1], -1.0f, 1.0f);
  float f[3], r[3];
  YawAxes(yaw, f, r);
  // The lean is kept in world axes, so a turn of the body doesn't swing it round; step 10 projects
  // it back onto forward and right.
  const float worldTarget[2] = {f[0] * target[0] + r[0] * target[1], f[1] * target[0] + r[1] * target[1]};
  // 9. The lean spring; the lean stops at +-1 and no longer pushes outwards there.
  const float time = VEH_HeliSetting(VEH_HS_SPRING_TIME);
  const float k = VEH_HeliSetting(VEH_HS_SPRING) / time;
  const float d = 1.0f / time;
  for (int i = 0; i < 2; i++) {
    float& lean = v->pilotLean[i];
    float& lr = v->pilotLeanRate[i];
    const float old = lr;
    lr += ((worldTarget[i] - lean) * k - lr * d) * DT;
    // The lean moves by the mean of the old and the new rate, so the old one is saved before the
    // spring changes it.
    lean += (old + lr) * 0.5f * DT;
    if (lean > 1.0f || lean < -1.0f) {
      lean = lean > 0.0f ? 1.0f : -1.0f;
      if (lr * lean > 0.0f) lr = 0.0f;
    }
  }
  // 10. Pitch and roll from the lean.
  const float pl = v->pilotLean[0] * f[0] + v->pilotLean[1] * f[1];
  const float ql = v->pilotLean[0] * r[0] + v->pilotLean[1] * r[1];
  att->pitch = pl * VEH_HeliSetting(VEH_HS_MAX_PITCH) + offset;
  att->roll = ql * VEH_HeliSetting(VEH_HS_MAX_ROLL);
  // 11. The wobble fades out as the horizontal speed rises.
  const float S = VEH_HeliSetting(VEH_HS_JOLT_SPEED);
  const float hs = VEH_HeliLength2(L);
  // A limit of 0 never passes this test, which also keeps it out of the division. At 25 with a
  // limit of 100 the share is 0.75. Above the limit the wobble stands still.
  if (hs < S) {
    VEH_HeliUpdateJolt(&v->jolt);
    const float share = (S - hs) / S;
    att->pitch += share * v->jolt.smoothed[0];
    att->roll += share * v->jolt.smoothed[2];
  }
}

// Makes a real slide move to learn where it would end, then puts back the origin and the velocity.
// The end and whether anything was hit are all the caller gets.
bool VEH_HeliProbeMove(GameEntity* ent, float* endOut) {
  Vehicle* v = ent->vehicle;
  float origin[3], vel[3];
  Vec3_Copy(v->origin, origin);
  Vec3_Copy(v->vel, vel);
  const bool hit = VEH_SlideMoveReport(ent, false, DT, nullptr);
  Vec3_Copy(v->origin, endOut);
  Vec3_Copy(origin, v->origin);
  Vec3_Copy(vel, v->vel);
  return hit;
}

void VEH_HeliAvoidCollision(GameEntity* ent, float* accel) {
  Vehicle* v = ent->vehicle;
  if (IsZero(v->vel)) return;
  const float T = VEH_HeliSetting(VEH_HS_LOOK_AHEAD);
  float vel[3];
  Vec3_Copy(v->vel, vel);
  // The probe moves for one step of DT, so scaling the velocity by T / DT makes it cover T
  // seconds. The true velocity is put back right after.
  Vec3_Scale(vel, T / DT, v->vel);
  float end[3];
  const bool hit = VEH_HeliProbeMove(ent, end);
  Vec3_Copy(vel, v->vel);
  if (!hit) return;
  float D[3];
  // D is the part of the intended path that the obstacle took away. Acceleration along it is
  // removed: with D (10, 0, 0) and accel (50, 20, 0), a is 5 and (0, 20, 0) remains. Acceleration
  // away from the obstacle is kept.
  for (int i = 0; i < 3; i++) D[i] = v->origin[i] + vel[i] * T - end[i];
  const float dd = Vec3_LengthSquared(D);
  if (dd >= 1.0f) {
    const float a = Vec3_Dot(accel, D) / dd;
    if (a > 0.0f) Vec3_MA(accel, -a, D, accel);
  }
  // Also steers towards the velocity that would reach the probe's end in T seconds.
  for (int i = 0; i < 3; i++) accel[i] += ((end[i] - v->origin[i]) / T - vel[i]) * 20.0f;
}

void VEH_HeliPredictCollision(GameEntity* ent) {
  Vehicle* v = ent->vehicle;
  const float T = VEH_HeliSetting(VEH_HS_LOOK_AHEAD);
  // A look-ahead of 0 turns the warning off, and a helicopter at rest has no path to trace.
  if (T == 0.0f || IsZero(v->vel)) return;
  float end[3];
  Vec3_MA(v->origin, T, v->vel, end);
  Bounds box;
  Vec3_Copy(v->boxCenter, box.centre);
  Vec3_Copy(v->boxHalfSize, box.half);
  TraceResult tr;
  G_TraceBox(&tr, v->origin, end, &box, ent->s.number, ent->clipmask);
  if (tr.fraction >= 1.0f) return;
  Scr_AddVector(tr.normal);
  Scr_AddVector(v->vel);
  Scr_NotifyEntity(ent, scr_const.veh_predictedcollision, 2);
}

void VEH_UpdateHeliPiloted(Vehicle* v) {
  GameEntity* ent = v->ent;
  // 1, 2. The occupant flies, else the remote controller; only a remote stick moves it.
  GameEntity* remote = VEH_GetRemoteController(v);
  GameEntity* pilot = VEH_GetOccupant(v);
  if (!pilot) pilot = remote;
  // With nobody flying, the step ends here and nothing is changed.
  if (!pilot) return;
  const VehicleHeliStick input = ReadStick(pilot, remote != nullptr);
  // 3, 4.
  float accel[3];
  VehicleHeliAttitude att;
  VEH_HeliPilotControls(ent, pilot, &input, accel, &att);
  v->angVel[1] += att.yawAccel * DT;
  // The yaw is built on prevAngles and the turn rate just updated, so the acceleration below is
  // turned with this step's heading.
  v->angles[1] = VEH_HeliNormalise180(v->prevAngles[1] + v->angVel[1] * DT);
  v->angles[0] = att.pitch;
  v->angles[2] = att.roll;
  // 5. The yaw frame's acceleration in the world.
  float f[3], r[3];
  YawAxes(v->angles[1], f, r);
  float world[3];
  for (int i = 0; i < 3; i++) world[i] = f[i] * accel[0] + r[i] * accel[1];
  // Both yaw axes are horizontal, so the height comes from accel[2] alone.
  world[2] += accel[2];
  if (Dvar_GetBool(g_vehicleSettings[VEH_HS_AVOID])) VEH_HeliAvoidCollision(ent, world);
  // 6. Move; a shortened move tells the script what it ran into.
  Vec3_MA(v->vel, DT, world, v->vel);
  if (!IsZero(v->vel)) {
    float expected[3], vel[3];
    Vec3_Copy(v->vel, vel);
    Vec3_MA(v->origin, DT, v->vel, expected);
    VEH_ClearGroundFlag();
    int hitEnt = ENTITYNUM_NONE;
    const bool hit = VEH_SlideMoveReport(ent, false, DT, &hitEnt);
    float lost[3];
    // What is missing from the free path gives the direction of the impact. A hit that cost no
    // distance isn't reported.
    Vec3_Sub(expected, v->origin, lost);
    const float lostLen = Vec3_Length(lost);
    if (hit && lostLen > 0.0f) {
      // World and none lie outside this range, and the script gets undefined for them, as for an
      // entity not in use. Three values are pushed either way, to match the count in the notify.
      GameEntity* other = hitEnt >= 0 && hitEnt < ENTITYNUM_WORLD ? &G_GetEntities()[hitEnt] : nullptr;
      if (other && other->inUse) {
        Scr_AddEntityNum(other->s.number, 0);
      } else {
        Scr_AddUndefined();
      }
      Vec3_Scale(lost, 1.0f / lostLen, lost);
      Scr_AddVector(lost);
      Scr_AddVector(v->vel);
      Scr_NotifyEntity(ent, scr_const.veh_collision, 3);
      if (!v->ent) return;
    }
  }
  // 7.
  VEH_HeliPredictCollision(ent);
  // The script may have removed the vehicle during the notify, so nothing more is written then.
  if (!v->ent) return;
  float fl[3], right[3], upv[3];
  const float yawAngles[3] = {0.0f, v->angles[1], 0.0f};
  Math_AngleVectors(yawAngles, fl, right, upv);
  v->localVel[0] = Vec3_Dot(fl, v->vel);
  v->localVel[1] = -Vec3_Dot(right, v->vel);  // the record keeps forward, left, up
  v->localVel[2] = v->vel[2];
  v->speed = Vec3_Length(v->vel);
}

// Starts the lean from the present pitch and roll as shares of their largest angles, turned into
// the world axes that VEH_HeliPilotControls works in. The rates start at 0, so no old swing is
// carried over.
void VEH_HeliResetPilot(Vehicle* v) {
  float f[3], r[3];
  YawAxes(v->angles[1], f, r);
  const float p = v->angles[0] / PositiveOr(VEH_HeliSetting(VEH_HS_MAX_PITCH), 1.0f);
  const float q = v->angles[2] / PositiveOr(VEH_HeliSetting(VEH_HS_MAX_ROLL), 1.0f);
  for (int i = 0; i < 3; i++) v->pilotLean[i] = f[i] * p + r[i] * q;
  v->pilotLean[2] = 0.0f;
  v->pilotLeanRate[0] = v->pilotLeanRate[1] = 0.0f;
  v->pilotLeanSpare = 0.0f;
}
