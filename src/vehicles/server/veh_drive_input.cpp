// The drive input of a physics vehicle: from its driver's user command, from its path's
// look-ahead point or a script goal, or the idle controls; handed to the physics vehicle once a
// server step.
#include <cmath>
#include <cstddef>

#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_interp.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "vehicles/veh_drive.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_seat.h"

namespace {

constexpr float STEP = 0.05f;  // seconds of one server step
constexpr uint32_t BUTTON_BOOST = 1u << 1;
constexpr uint32_t BUTTON_HANDBRAKE = 1u << 11;
constexpr uint32_t BUTTON_ALT_MOVE = 1u << 20;
constexpr uint32_t BUTTON_GAS = 1u << 24;
constexpr uint32_t BUTTON_BRAKE = 1u << 25;
constexpr uint32_t BUTTON_DRIVE_BY_BUTTONS = 1u << 29;
constexpr int VEH_SETTING_PATH_STEER_FACTOR = 1;  // 0xB9B739A4
constexpr float VEH_AT_SPEED_BOOST = 600.0f;
constexpr size_t VEH_ALT_MOVE_OFFSET = 12;
// The alternate movement bytes are read by raw offset, so this checks that both still lie inside
// UserCmd.
static_assert(offsetof(UserCmd, forwardmove) + VEH_ALT_MOVE_OFFSET + 2 <= sizeof(UserCmd));

float Approach(float target, float value, float rate) { return Math_LerpTowardsClamped(target, value, rate, STEP); }
float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }
float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
// [-180, 180)
float Normalize(float a) { return Math_AngleDelta(a, 0.0f); }

struct StickDrive {
  float rel;    // the stick's direction against the heading, degrees
  float ratio;  // forward speed against the maximum
  float m;      // stick magnitude 0..1
  bool ahead;
};

// Positive angles are to the left, while a stick pushed fully right has a yaw of 90, so that yaw
// is subtracted: with the view at 30 and the heading at 0, rel is 30 - 90 = -60.
StickDrive StickRelative(const Vehicle* v, const PlayerState* ps, int f, int r, float maxForward) {
  StickDrive d;
  const float stick[3] = {static_cast<float>(f), static_cast<float>(r), 0.0f};
  const float stickYaw = Math_VectorToYawSigned(stick);
  d.rel = Normalize(ps->viewAngles[1] - stickYaw - v->prevAngles[1]);
  d.ratio = maxForward != 0.0f ? Clamp(v->localVel[0] / maxForward, -1.0f, 1.0f) : 0.0f;
  // The border between ahead and behind moves with speed: 90 degrees at rest, 105 at full forward
  // speed, 75 at full reverse. A stick held near the side thus tends to keep the present direction
  // of travel.
  d.ahead = std::fabs(d.rel) < d.ratio * 15.0f + 90.0f;
  // The two axes are added, not combined as a length: 64 and 64 already give full magnitude.
  d.m = Clamp(std::fabs(static_cast<float>(r)) / 127.0f + std::fabs(static_cast<float>(f)) / 127.0f, 0.0f, 1.0f);
  return d;
}

// Steers by yaw rate: the difference between the wanted turn and the present angVel[1] sets sign
// and strength. With the stick behind, the tail is aimed instead, so rel 170 becomes -10 and the
// vehicle backs up rather than turning round.
void StickSteer(Vehicle* v, const VehicleDef* def, const StickDrive& d) {
  float rel = d.ahead ? d.rel : Normalize(d.rel - 180.0f);
  const float t = d.m * Clamp(rel, -def->maxYawRate, def->maxYawRate) - v->angVel[1];
  const float c = Clamp(t, -def->maxWheelSteer, def->maxWheelSteer);
  float u = def->maxWheelSteer != 0.0f ? std::fabs(c / def->maxWheelSteer) * def->steerRate : 0.0f;
  if (def->highSpeedSteerSpeed > 0.0f) {
    // Here highSpeedSteerScale is the share taken away: 0.6 at highSpeedSteerSpeed leaves 0.4. The
    // wheel steering in VEH_PlayerDriveInput uses the same field as the share kept.
    u *= Clamp(1.0f - Clamp(v->speed / def->highSpeedSteerSpeed, 0.0f, 1.0f) * def->highSpeedSteerScale, 0.0f, 1.0f);
  }
  // Differences under 1 are ignored so that the steering settles; larger ones get at least 0.1 so
  // that small corrections still have an effect.
  if (std::fabs(c) < 1.0f) {
    u = 0.0f;
  } else if (u < 0.1f) {
    u = 0.1f;
  }
  v->physControls.steer = c < 0.0f ? -u : u;
}

// The target speed moves from the present speed by one step of acceleration, 20 times as much when
// braking. At 200 with accel 100 and the stick fully back, it is 200 - 100 * 20 * 0.05 = 100, so
// the vehicle slows before it reverses.
void StickThrottle(Vehicle* v, const VehicleDef* def, const StickDrive& d, float maxForward) {
  VehicleDriveInput& in = v->physControls;
  const float fwd = v->localVel[0];
  float a = def->accel;
  const bool braking = std::fabs(fwd) > 10.0f && (fwd < 0.0f ? d.ahead : !d.ahead);
  if (braking) a *= 20.0f;
  float target = d.ahead ? fwd + a * STEP : fwd - a * STEP;
  target = Clamp(target * d.m, -maxForward, maxForward);
  if (target > 0.0f) {
    v->throttle = d.m;
    in.forwardSpeed = target;
    v->brake = 0.0f;
    in.reverseSpeed = 0.0f;
  } else {
    v->throttle = 0.0f;
    v->brake = d.m;
    in.forwardSpeed = 0.0f;
    in.reverseSpeed = -target;
  }
  // Reversing sets v->brake to the stick's magnitude, but the physics brake follows the braking
  // test alone.
  in.brake = braking ? d.m : 0.0f;
}

bool AtSpeed(const Vehicle* v, const StickDrive& d, float maxForward) {
  const float fwd = std::fabs(v->localVel[0]);
  float w = std::fabs(v->physControls.forwardSpeed);
  if (w == 0.0f) w = std::fabs(v->physControls.reverseSpeed);
  return d.m >= 0.9f && std::fabs(fwd - maxForward) <= 100.0f && std::fabs(fwd - w) <= 100.0f;
}

void Boost(Vehicle* v, const VehicleDef* def, uint32_t buttons, const StickDrive& d, float maxForward) {
  VehicleDriveInput& in = v->physControls;
  const GameLevel* level = G_GetLevel();
  const int32_t now = level->time;
  if (now >= v->boostEndTime && def->boostDuration > 0.0f && (in.forwardSpeed != 0.0f || in.reverseSpeed != 0.0f) &&
      (buttons & BUTTON_BOOST)) {
    // boostEndTime covers boost and recharge together. With duration 3 and recharge 5 at time
    // 10000 it is 18000: the boost runs until 13000 and a new one can start at 18000.
    v->boostEndTime = now + static_cast<int32_t>((def->boostDuration + def->boostRecharge) * 1000.0f);
    Scr_NotifyEntity(v->ent, scr_const.veh_boost_activated, 0);
    // A script woken by the notify may free the vehicle, which shows as a null ent.
    if (!v->ent) return;
  }
  const float runsUntil = static_cast<float>(v->boostEndTime) - def->boostRecharge * 1000.0f;
  if (runsUntil > static_cast<float>(now)) {
    if (in.reverseSpeed == 0.0f) {
      in.forwardSpeed += v->speed + 10.0f;
    } else {
      in.reverseSpeed += v->speed + 10.0f;
    }
    in.boost = def->boostAccel;
    return;
  }
  // True in just the first step after the end: the boost ran past the previous step's time but not
  // past this one, so the notify is sent once.
  if (runsUntil > static_cast<float>(level->previousTime)) {
    Scr_NotifyEntity(v->ent, scr_const.veh_boost_deactivated, 0);
    if (!v->ent) return;
  }
  if (AtSpeed(v, d, maxForward)) in.boost = VEH_AT_SPEED_BOOST;
}

}  // namespace

// The stick is squared with its sign kept, for finer control near the centre: s 0.5 with a maximum
// of 40 gives 10. A steerRate of 0 skips the easing and jumps to the target.
float VEH_WheelSteer(float steer, float s, float maxWheelSteer, float steerRate, float steerReturnRate) {
  float target = Sign(s) * s * s * maxWheelSteer;
  if (steerRate == 0.0f) return target;
  float rate = steerRate;
  float lo = -INFINITY, hi = INFINITY;
  if (s < 0.0f) {
    if (steer <= target) {
      rate = steerReturnRate;
    } else if (steer > 0.0f) {
      rate = steerRate + steerReturnRate;
      lo = 0.0f;  // back through the centre only in the next step
    }
  } else if (s > 0.0f) {
    if (steer >= target) {
      rate = steerReturnRate;
    } else if (steer < 0.0f) {
      rate = steerRate + steerReturnRate;
      hi = 0.0f;
    }
  } else {
    target = 0.0f;
    rate = steerReturnRate;
  }
  return Clamp(Approach(target, steer, rate), lo, hi);
}

void VEH_ApplyDriveInput(Vehicle* vehicle, const VehicleDriveInput* input) {
  const uint32_t type = VEH_GetDef(vehicle)->type;
  // The wave-riding types move by their own step and take no controls.
  if (type == VEH_TYPE_WAVE_12 || type == VEH_TYPE_WAVE_14 || type == VEH_TYPE_WAVE_15) return;
  if (!vehicle->physVehicle) return;
  PhysVehicleInput p;
  p.steer = input->steer;
  p.targetSpeed = input->forwardSpeed;
  p.reverseTargetSpeed = input->reverseSpeed;
  p.boost = input->boost;
  p.throttle = input->gas;
  p.brake = input->brake;
  p.pitch = input->axis2;
  p.yawRate = input->axis3;
  p.handbrake = input->flag;
  PhysVehicle_ApplyInput(vehicle->physVehicle, &p);
}

void VEH_PlayerDriveInput(Vehicle* v) {
  const VehicleDef* def = VEH_GetDef(v);
  VehicleDriveInput& in = v->physControls;
  GameEntity* driver = VEH_GetDriver(v);
  PlayerState* ps = driver ? G_GetClientOrAgentState(driver) : nullptr;
  // An agent at the wheel may have a player state, but without a client there is no user command
  // to read, so it gets the idle controls.
  if (!ps || !driver->client) {
    VEH_IdleDriveInput(v);
    return;
  }
  const UserCmd& cmd = driver->client->cmd;
  // The alternate pair of movement bytes lies twelve bytes further on.
  const int8_t* move = reinterpret_cast<const int8_t*>(&cmd) + offsetof(UserCmd, forwardmove) +
                       ((cmd.buttons & BUTTON_ALT_MOVE) ? VEH_ALT_MOVE_OFFSET : 0);
  int f = move[0];
  int r = move[1];
  const float maxForward = PhysVehicle_GetSpeedLimit(v->physVehicle);
  const float maxReverse = PhysVehicle_GetReverseBrakeSpeed(v->physVehicle);
  if (def->cameraRelative) {
    const float stick[3] = {r / 127.0f, f / 127.0f, 0.0f};
    float out[3];
    VEH_RemapStick(ps->viewAngles, v->angles, stick, out);
    r = static_cast<int>(out[0] * 127.0f);
    f = static_cast<int>(out[1] * 127.0f);
  }
  const StickDrive stick = StickRelative(v, ps, f, r, maxForward);
  // Right on the stick is positive but steering to the right is negative, hence the sign.
  const float s = -r / 127.0f;
  const bool tank = def->type == VEH_TYPE_TANK;
  if (tank && def->cameraRelative) {
    StickSteer(v, def, stick);
  } else if (tank) {
    // Tanks steer in -1..1 and not in degrees; wheels get a value up to maxWheelSteer.
    in.steer = Approach(Sign(s) * s * s, in.steer, def->steerRate);
    if (std::fabs(in.steer) < 0.05f) in.steer = 0.0f;
  } else {
    in.steer = VEH_WheelSteer(in.steer, s, def->maxWheelSteer, def->steerRate, def->steerReturnRate);
    if (def->highSpeedSteerScale != 1.0f && def->highSpeedSteerSpeed > 0.0f) {
      // With scale 0.5 at half of highSpeedSteerSpeed the factor is 0.25 + 0.5 = 0.75.
      const float k = Clamp(v->speed / def->highSpeedSteerSpeed, 0.0f, 1.0f);
      in.steer *= def->highSpeedSteerScale * k + (1.0f - k);
    }
    const float fn = f / 127.0f;
    in.axis2 = Sign(fn) * fn * fn * def->maxWheelSteer;
  }
  if (!tank && (cmd.buttons & BUTTON_DRIVE_BY_BUTTONS)) {
    v->throttle = (cmd.buttons & BUTTON_GAS) ? 1.0f : 0.0f;
    v->brake = (cmd.buttons & BUTTON_BRAKE) ? 1.0f : 0.0f;
    in.brake = v->brake;
    in.reverseSpeed = v->brake * maxReverse;
    in.forwardSpeed = v->throttle * maxForward;
  } else if (def->cameraRelative) {
    StickThrottle(v, def, stick, maxForward);
  } else if (f <= 0) {
    // Brake doubles as reverse: pulling back fully asks for full brake and for maxReverse
    // together. A centred stick lands here as well and zeroes these controls.
    v->throttle = 0.0f;
    in.forwardSpeed = 0.0f;
    v->brake = -f / 127.0f;
    in.brake = v->brake;
    in.reverseSpeed = v->brake * maxReverse;
  } else {
    v->brake = 0.0f;
    in.brake = 0.0f;
    in.reverseSpeed = 0.0f;
    v->throttle = f / 127.0f;
    in.forwardSpeed = v->throttle * maxForward;
  }
  // Cleared first, as physControls lasts between steps and Boost writes this field under
  // conditions.
  in.boost = 0.0f;
  if (tank && def->cameraRelative) {
    Boost(v, def, cmd.buttons, stick, maxForward);
    if (!v->ent) return;  // a notify freed the vehicle
  }
  in.gas = v->throttle;
  VEH_ApplyDriveInput(v, &in);
}

void VEH_PathDriveInput(Vehicle* v) {
  if (v->pathPos.nodeIdx < 0 || VEH_PathPosAtEnd(&v->pathPos)) {
    VEH_IdleDriveInput(v);
    return;
  }
  float forward = 0.0f, reverse = 0.0f, brakeScale = 0.0f;
  if (PhysVehicle_IsTumbling(v->physVehicle)) {
    v->speedChange = 0;
  } else {
    // The path's own speed is used unless speedChange is 1, when targetSpeed takes over; other
    // values of speedChange are reset.
    float source = v->pathPos.speed;
    if (v->speedChange == 1) {
      source = v->targetSpeed;
    } else {
      v->speedChange = 0;
    }
    if (v->transmission != 1) {
      forward = v->throttle * source;
      brakeScale = v->brake;
    } else {
      reverse = v->throttle * source;
      // VEH_SteerToPoint multiplies the reverse speed by the brake scale, so it has to be 1 here
      // for the speed to come through whole.
      brakeScale = 1.0f;
    }
  }
  VEH_PathPosSetLookPoint(&v->pathPos, 0.0f, v->pathReverse);
  VEH_SteerToPoint(v, v->pathPos.lookPoint, 0.0f, forward, reverse, brakeScale);
}

// Turns the angle between the heading and the line from the leading axle to the point into a
// steering value, then hands on the speeds. gas, axis3 and flag aren't set here and go out as they
// were.
void VEH_SteerToPoint(Vehicle* v, const float* point, float steerBias, float forwardSpeed, float reverseSpeed,
                      float brakeScale) {
  const VehicleDef* def = VEH_GetDef(v);
  VehicleDriveInput& in = v->physControls;
  in.boost = 0.0f;
  const float yaw = v->ent->currentAngles[1] * static_cast<float>(M_PI / 180.0);
  const float fwd[2] = {std::cos(yaw), std::sin(yaw)};
  const float right[2] = {std::sin(yaw), -std::cos(yaw)};
  const bool reverse = v->transmission == 1;
  float ref[3];
  if (reverse) {
    PhysVehicle_GetRearAxleWorld(v->physVehicle, ref);
  } else {
    PhysVehicle_GetFrontAxleWorld(v->physVehicle, ref);
  }
  float d[2] = {point[0] - ref[0], point[1] - ref[1]};
  const float a = fwd[0] * d[0] + fwd[1] * d[1];
  const float b = right[0] * d[0] + right[1] * d[1];
  // The dead zone is the body between the axles: behind the front axle driving forwards, ahead
  // of the rear one in reverse. The wheelbase is a length, so it bounds both sides.
  const float len = std::fabs(PhysVehicle_GetWheelbase(v->physVehicle));
  const float half = PhysVehicle_GetHalfTrack(v->physVehicle);
  // Steering towards a point under the body would throw the wheels far over. With a half track of
  // 40 and a wheelbase of 120, a point 50 behind the front axle and 10 to the side gives a = -50
  // and |b| = 10, so the wheels stay straight.
  const bool deadZone = half > std::fabs(b) && (reverse ? (a > 0.0f && a < len) : (a < 0.0f && a > -len));
  if (deadZone) {
    in.steer = 0.0f;
  } else {
    // Flipped so that a point straight behind gives an angle of 0 in reverse.
    if (reverse) d[0] = -d[0], d[1] = -d[1];
    const float n = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (n > 0.0f) d[0] /= n, d[1] /= n;
    const float factor = Dvar_GetFloat(g_vehicleSettings[VEH_SETTING_PATH_STEER_FACTOR]);
    // Rounding can push the dot product slightly past 1, where acos returns NaN; hence the clamp.
    float angle = Math_RadToDegD(std::acos(Clamp(fwd[0] * d[0] + fwd[1] * d[1], -1.0f, 1.0f))) * factor;
    if (right[0] * d[0] + right[1] * d[1] > 0.0f) angle = -angle;
    // Rolling backwards, the same wheel angle turns the body the other way.
    if (reverse || v->localVel[0] < -8.8f) angle = -angle;
    angle += steerBias * def->maxWheelSteer;
    if (def->type == VEH_TYPE_TANK) {
      // 45 degrees or more is full lock: 9 degrees gives 0.2, and anything under 0.9 degrees
      // counts as straight.
      in.steer = Clamp(angle / 45.0f, -1.0f, 1.0f);
      if (std::fabs(in.steer) < 0.02f) in.steer = 0.0f;
    } else {
      in.steer = Clamp(angle, -def->maxWheelSteer, def->maxWheelSteer);
    }
  }
  in.axis2 = 0.0f;
  in.forwardSpeed = forwardSpeed;
  in.brake = brakeScale;
  in.reverseSpeed = reverseSpeed * brakeScale;
  VEH_ApplyDriveInput(v, &in);
}

void VEH_IdleDriveInput(Vehicle* v) {
  const VehicleDef* def = VEH_GetDef(v);
  VehicleDriveInput& in = v->physControls;
  const uint32_t flags = v->ent->s.typeData[VEH_ES_FLAGS];
  in.steer = (flags & VEH_FLAG_IDLE_STEER_LEFT) ? def->maxWheelSteer
             : (flags & VEH_FLAG_IDLE_STEER_RIGHT) ? -def->maxWheelSteer
                                                   : 0.0f;
  in.axis2 = 0.0f;
  in.forwardSpeed = in.reverseSpeed = in.boost = 0.0f;
  in.brake = v->brake;
  VEH_ApplyDriveInput(v, &in);
}

void VEH_GoalSteerThink(Vehicle* v) {
  VehicleDriveInput& in = v->physControls;
  PhysVehicle* pv = v->physVehicle;
  if (!pv) return;
  if (v->targetSpeed != 0.0f) {
    const float yaw[3] = {0.0f, v->angles[1], 0.0f};
    float forward[3], right[3], up[3];
    Math_AngleVectors(yaw, forward, right, up);
    float position[3], angles[3], velocity[3];
    PhysVehicle_GetPose(pv, position, angles, velocity, false);
    float d[2] = {v->goalPos[0] - position[0], v->goalPos[1] - position[1]};
    // The length is later compared with 0.05 * targetSpeed, the way covered in one step: 10 units
    // at a speed of 200.
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (length > 0.001f) {
      d[0] /= length;
      d[1] /= length;
      in.steer = -std::atan2(right[0] * d[0] + right[1] * d[1], forward[0] * d[0] + forward[1] * d[1]) * 57.295776f;
    }
    // Close to the goal a speed just above 0 keeps the controls engaged without moving on.
    in.forwardSpeed = length > v->targetSpeed * 0.05f ? v->targetSpeed : 0.0001f;
    in.brake = 0.0f;
    // Normalize takes the short way round: from 10 to 350 is -20, limited to -18.
    in.axis3 = v->goalYawActive ? Clamp(Normalize(v->goalYaw - v->angles[1]), -18.0f, 18.0f) : 0.0f;
  } else {
    in.brake = 1.0f;
    in.forwardSpeed = 0.0f;
    in.axis3 = 0.0f;
  }
  in.reverseSpeed = in.boost = in.axis2 = 0.0f;
  VEH_ApplyDriveInput(v, &in);
}

void VEH_Type13DriveThink(Vehicle* v) {
  const VehicleDef* def = VEH_GetDef(v);
  VehicleDriveInput& in = v->physControls;
  GameEntity* driver = VEH_GetDriver(v);
  PlayerState* ps = driver ? G_GetClientOrAgentState(driver) : nullptr;
  if (!ps || !driver->client || !v->physVehicle) {
    // Without a usable driver no input is sent from here, unlike VEH_PlayerDriveInput, which falls
    // back to the idle controls.
    v->driveState = VEH_DRIVE_NONE;
    return;
  }
  const UserCmd& cmd = driver->client->cmd;
  const int8_t* move = reinterpret_cast<const int8_t*>(&cmd) + offsetof(UserCmd, forwardmove) +
                       ((cmd.buttons & BUTTON_ALT_MOVE) ? VEH_ALT_MOVE_OFFSET : 0);
  int f = move[0];
  const int r = move[1];
  if (def->cameraRelative) {
    const float stick[3] = {r / 127.0f, f / 127.0f, 0.0f};
    float out[3];
    VEH_RemapStick(ps->viewAngles, v->angles, stick, out);
    f = static_cast<int>(out[1] * 127.0f);
  }
  // The stick only turns the remapping: the wheels ease back to the centre.
  in.steer = VEH_WheelSteer(in.steer, 0.0f, def->maxWheelSteer, def->steerRate, def->steerReturnRate);
  if (def->highSpeedSteerScale != 1.0f && def->highSpeedSteerSpeed > 0.0f) {
    const float g = Clamp(v->speed / def->highSpeedSteerSpeed, 0.0f, 1.0f);
    in.steer *= def->highSpeedSteerScale * g + (1.0f - g);
  }
  const float fn = f / 127.0f;
  in.axis2 = Sign(fn) * fn * fn * def->maxWheelSteer;
  // In this mode the stick gives all or nothing: an f of 1 is already full throttle, and -1 is
  // full brake with full reverse speed.
  if (cmd.buttons & BUTTON_DRIVE_BY_BUTTONS) {
    v->throttle = f >= 1 ? 1.0f : 0.0f;
    v->brake = f < 0 ? 1.0f : 0.0f;
    in.brake = v->brake;
    in.reverseSpeed = v->brake * PhysVehicle_GetReverseBrakeSpeed(v->physVehicle);
    in.forwardSpeed = v->throttle * PhysVehicle_GetSpeedLimit(v->physVehicle);
  }
  in.gas = v->throttle;
  in.boost = 0.0f;
  in.flag = (cmd.buttons & BUTTON_HANDBRAKE) ? 1 : 0;
  VEH_ApplyDriveInput(v, &in);
}
