// The body motion every vehicle sends its clients: the sway springs of its body pitch and roll,
// a boat's idle sway and the shake after a hit. Visual only: nothing collides with it. Server
// thread only.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "core/math/math_noise.h"
#include "core/math/math_quat.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_utils.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"

namespace {

constexpr float VEH_STEP = 0.05f;
constexpr float VEH_SHAKE_PHASE_STEP = 36.0f;  // degrees a step: a full period in 10 steps
constexpr float VEH_MOVING_SPEED = 1.76f;
constexpr float VEH_DEG_TO_RAD = 0.017453292f;
constexpr float VEH_TWO_PI = 6.2831853f;
constexpr float VEH_TYPE15_SWAY_SCALE = 1.7f;

float Wrap(float a) { return (a / 360.0f - std::floor(a / 360.0f + 0.5f)) * 360.0f; }

bool StopsAfterWaves(uint32_t type) {
  return type == VEH_TYPE_PATH_ONLY || type == VEH_TYPE_HELICOPTER || type == VEH_TYPE_WAVE_12 ||
         type == VEH_TYPE_WAVE_14 || type == VEH_TYPE_WAVE_15;
}

// Steps 5 to 9: the springs pull the body towards the base angles against the motion's torques.
void Springs(Vehicle* v, const VehicleDef* def, float base[2], float* p, float* q) {
  float torque = 0.0f;
  if (v->localVel[0] > VEH_MOVING_SPEED) {
    torque = std::fabs(v->localVel[1]) * def->pitchFromSideSpeed + v->localVel[0] * def->pitchFromSpeed;
    if (!(def->type == VEH_TYPE_BOAT && v->localAccel[0] <= 0.0f)) torque += v->localAccel[0] * def->pitchFromAccel;
  }
  v->bodyRollVel += (v->localAccel[1] * def->rollFromAccel + v->localVel[1] * def->rollFromSpeed -
                     ((*q - base[1]) * def->rollSpring + v->bodyRollVel * def->rollDamping)) *
                    VEH_STEP;
  v->bodyPitchVel += (-(*p - base[0]) * def->pitchSpring - v->bodyPitchVel * def->pitchDamping - torque) * VEH_STEP;
  *p = Wrap(*p + v->bodyPitchVel * VEH_STEP);
  *q = Wrap(*q + v->bodyRollVel * VEH_STEP);
  if (std::fabs(*p) > def->maxBodyPitch) {
    *p = std::copysign(def->maxBodyPitch, *p);
    v->bodyPitchVel = 0.0f;
  }
  if (std::fabs(*q) > def->maxBodyRoll) {
    *q = std::copysign(def->maxBodyRoll, *q);
    v->bodyRollVel = 0.0f;
  }
}

// The wave motion of the wave-riding types: two octaves of noise over the position and time.
void Waves(const Vehicle* v, const VehicleDef* def, float* p, float* q) {
  if (def->pitchSpring == 0.0f && def->rollSpring == 0.0f) return;
  const float w = def->type == VEH_TYPE_WAVE_12   ? v->type12Block.swayScale
                  : def->type == VEH_TYPE_WAVE_14 ? v->type14Block.swayScale
                                                  : VEH_TYPE15_SWAY_SCALE;
  if (w == 0.0f) return;
  const float t = static_cast<float>(G_GetLevel()->time) * 0.001f;
  const float* o = v->ent->currentOrigin;
  const vec3_t pitchAt = {o[0] * def->pitchDamping, o[1] * def->pitchDamping, t * def->pitchSpring};
  const vec3_t rollAt = {t * def->rollSpring, o[1] * def->rollDamping, o[0] * def->rollDamping};
  *p = Noise_Fractal3D(pitchAt, 2, 1.5f, 0.8f) * def->maxBodyPitch * w;
  *q = Noise_Fractal3D(rollAt, 2, 1.5f, 0.8f) * def->maxBodyRoll * w;
}

bool RidesWaves(uint32_t type) {
  return type == VEH_TYPE_WAVE_12 || type == VEH_TYPE_WAVE_14 || type == VEH_TYPE_WAVE_15;
}

}  // namespace

void VEH_SuspensionEvents(Vehicle* v) {
  const VehicleDef* def = VEH_GetDef(v);
  const bool hard = def->hardSuspensionEvent != nullptr;
  const bool soft = def->softSuspensionEvent != nullptr;
  if (!hard && !soft) return;
  // The first wheel whose spring closed by at least the delta, of the wheels with a tag.
  auto first = [v](float delta) {
    for (int i = 0; i < VEH_WHEEL_COUNT; i++) {
      if (v->tagWheel[i] >= 0 && v->wheelSuspension[i] - v->prevWheelSuspension[i] >= delta) return true;
    }
    return false;
  };
  // A bump hard enough for the hard event is not reported soft as well.
  if (hard && first(def->hardSuspensionDelta)) {
    G_AddEvent(v->ent, EV_VEHICLE_SUSPENSION_HARD, 0);
  } else if (soft && first(def->softSuspensionDelta)) {
    G_AddEvent(v->ent, EV_VEHICLE_SUSPENSION_SOFT, 0);
  }
}

void VEH_BodyShake(GameEntity* ent, const float* dir, float strength, float fraction, float rate) {
  Vehicle* v = ent->vehicle;
  if (!v) return;
  const VehicleDef* def = VEH_GetDef(v);
  Mat33 axis;
  Math_AnglesToAxis(v->angles, axis);
  float x = axis[0][0] * dir[0] + axis[0][1] * dir[1] + axis[0][2] * dir[2];
  float y = -(axis[1][0] * dir[0] + axis[1][1] * dir[1] + axis[1][2] * dir[2]);
  const float length = std::hypot(x, y);
  // A blow straight from above or below has no direction on the floor: no shake.
  const float s = length > 0.0f ? std::clamp(strength, 0.0f, 1.0f) / length : 0.0f;
  v->shakeDir[0] = x * s * def->maxBodyPitch;
  v->shakeDir[1] = y * s * def->maxBodyRoll;
  v->shakeTime = 1.0f;
  v->shakePhase = 0.0f;
  v->shakeMaxSpeed = fraction * v->speed;
  v->shakeAccel = rate;
}

void VEH_BoatIdleSway(Vehicle* v, float* outPitch, float* outRoll) {
  const VehicleDef* def = VEH_GetDef(v);
  *outPitch = *outRoll = 0.0f;
  if (!(v->speed < def->swayMaxSpeed)) return;
  const float k = v->speed / def->swayMaxSpeed;
  // A period of 0 would turn the heading into NaN: that boat's sway keeps its heading.
  if (def->swayYawPeriod != 0.0f) v->swayYaw = Wrap(v->swayYaw + 18.0f / def->swayYawPeriod);
  const float amp = (1.0f - k) * def->swayAmplitude;
  const float a = Wrap(v->swayYaw - v->angles[1]) * VEH_DEG_TO_RAD;
  const float t = def->swayPeriod != 0.0f ? static_cast<float>(G_GetLevel()->time) * VEH_TWO_PI / 1000.0f /
                                                def->swayPeriod
                                          : 0.0f;
  *outPitch = amp * std::cos(t) * std::cos(a) + 0.3f * amp * std::sin(t) * std::sin(a);
  *outRoll = 1.5f * (-amp * std::cos(t) * std::sin(a) + 0.3f * amp * std::sin(t) * std::cos(a));
}

void VEH_UpdateBodySway(Vehicle* v) {
  GameEntity* ent = v->ent;
  const VehicleDef* def = VEH_GetDef(v);
  float p = VEH_GetFloatWord(ent, VEH_ES_BODY_PITCH), q = VEH_GetFloatWord(ent, VEH_ES_BODY_ROLL);
  float base[2] = {0.0f, 0.0f};
  if (v->shakeTime > 0.0f) {
    const float s = std::sin(v->shakePhase * VEH_DEG_TO_RAD) * v->shakeTime;
    p = s * v->shakeDir[0];
    q = s * v->shakeDir[1];
    v->shakePhase += VEH_SHAKE_PHASE_STEP;
    v->shakeTime -= VEH_STEP;
  }
  if (def->type == VEH_TYPE_BOAT) VEH_BoatIdleSway(v, &base[0], &base[1]);
  if (RidesWaves(def->type)) Waves(v, def, &p, &q);
  if (!StopsAfterWaves(def->type)) Springs(v, def, base, &p, &q);
  VEH_SetFloatWord(ent, VEH_ES_BODY_PITCH, p);
  VEH_SetFloatWord(ent, VEH_ES_BODY_ROLL, q);
}
