/*
 * Turns a player state, the active weapon's data and a small record kept between frames into view
 * angles and into angle and position offsets for the weapon. BG_CalcWeaponMotion first advances
 * the record through stance and run offsets, turn sway, springs and bob, then composes the outputs
 * from it; BG_CalcViewMotionAngles builds the view's share. The two divide the work by aim
 * fraction: with a scope overlay, sway and bob fade out of the weapon while they fade into the
 * view. Smoothing and springs depend on the frame time, so the record has to be carried from one
 * call to the next.
 */
#include "bgame/weapons/bg_weapon_motion.h"

#include <cmath>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/weapons/bg_weapon_local.h"
#include "core/math/math_angles.h"
#include "core/math/math_interp.h"
#include "core/math/math_quat.h"

namespace {

constexpr float PI = 3.14159265358979323846f;
constexpr float BOB_ROLL_PHASE = 0.47123894f;
constexpr float DEFAULT_SWAY_SCALE = 80.0f;
constexpr float SPRING_STEP = 0.005f;

// The byte offset of a WeaponDef field serves as its key, so neighbouring floats are 4 apart.
#define KEY(field) static_cast<int>(offsetof(WeaponDef, field))

// One call's snapshot of the active weapon; hasAds gates the blends towards aimed values, overlay
// decides whether sway and bob go to the weapon or to the view.
struct Weapon {
  WeaponValue value;
  bool alt;
  bool hasAds;
  bool overlay;
};

Weapon Active(const PlayerState* ps) {
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_AltMode(ps);
  return {w, alt, BG_WeaponHasAds(w, alt), BG_WeaponHasScopeOverlay(w, alt)};
}

float F(const Weapon& w, int key) { return BG_GetWeaponFloatField(w.value, w.alt, key); }

void V3(const Weapon& w, int key, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = F(w, key + 4 * i);
}

// t is not clamped; callers pass the aim fraction, expected in 0 to 1.
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// The easing of landings and leans.
float Ease(float x) { return (2.0f - std::fabs(x)) * x; }

// Maps to -180 up to but not including 180: 270 gives (0.75 - 1) * 360 = -90, and 180 gives -180.
float NormalizeAngle(float a) { return (a / 360.0f - std::floor(a / 360.0f + 0.5f)) * 360.0f; }

bool Prone(const PlayerState* ps) { return (ps->eFlags & EF_PRONE) != 0; }
bool Crouched(const PlayerState* ps) { return (ps->eFlags & EF_CROUCHING) != 0; }

// The low 16 bits of the cycle span one turn, so 0 and 65535 land on the same point of the sine
// curves. The added 2 PI leaves the curves unchanged.
float BobPhase(const PlayerState* ps) {
  return 2.0f * (static_cast<float>(ps->bobCycle & 0xFFFF) / 65535.0f * PI) + 2.0f * PI;
}

// Rises and falls twice per bob cycle while yaw swings once. The fourfold term skews the wave; at
// x = 0 it alone gives 0.15 * k.
float PitchCurve(float k, float x) {
  return k * (0.2f * std::sin(4.0f * x + PI * 0.5f) + std::sin(2.0f * x)) * 0.75f;
}

// The view curves' base amplitude by stance and sprint, with the lightweight perk.
float ViewBobBase(const PlayerState* ps, float a, float prone, float sprint) {
  float k;
  if (Prone(ps)) {
    k = a * prone;
  } else if ((ps->moveFlags & PMF_SPRINTING) && !Crouched(ps)) {
    k = a * sprint;
  } else {
    k = a * (Crouched(ps) ? 0.0075f : 0.007f);
  }
  if (BG_HasPerk(ps, PERK_LIGHTWEIGHT)) k *= BG_PerkSettingFloat(PERK_SETTING_LIGHTWEIGHT, 0.75f);
  return k;
}

// Prone and sprint amplitudes ignore the aim fraction, while crouched and standing ones shrink
// with it and reach 0 at full aim. Prone wins over crouched, and crouched over sprinting.
float WeaponBobBase(const PlayerState* ps, float a, float prone, float sprint) {
  const float hip = 1.0f - ps->adsFraction;
  if (Prone(ps)) return a * prone;
  if (Crouched(ps)) return hip * a * 0.0075f;
  if (ps->moveFlags & PMF_SPRINTING) return a * sprint;
  return hip * a * 0.007f;
}

float WeaponBobPitch(const PlayerState* ps, const Weapon& w, float x, float a) {
  float k = WeaponBobBase(ps, a, 0.005f, 0.014f) * F(w, WEAPON_KEY_BOB_PITCH);
  if (k > 10.0f) k = 10.0f;
  return PitchCurve(k, x);
}

float WeaponBobYaw(const PlayerState* ps, const Weapon& w, float x, float a) {
  float k = WeaponBobBase(ps, a, 0.02f, 0.02f) * F(w, WEAPON_KEY_BOB_YAW);
  if (k > 10.0f) k = 10.0f;
  return k * std::sin(x);
}

// The sway amplitude shared by the scope sway and the breathing sway.
float SwayScale(const PlayerState* ps, const Weapon& w) {
  float a = F(w, WEAPON_KEY_SWAY_SCALE);
  if (w.hasAds) {
    // The perk reduces just the aimed amplitude, so its effect grows with the aim fraction and is
    // nil from the hip.
    float aimed = F(w, WEAPON_KEY_ADS_SWAY_SCALE);
    if (BG_HasPerk(ps, PERK_REDUCEDSWAY)) aimed *= 0.75f;
    a = Lerp(a, aimed, ps->adsFraction);
  }
  // A blended amplitude of exactly 0 counts as unset and becomes 80, so a zero in the weapon data
  // does not switch sway off.
  return a == 0.0f ? DEFAULT_SWAY_SCALE : a;
}

void MoveStanceSwayScale(const PlayerState* ps, const Weapon& w, float frameTime, float* scale) {
  float target = 1.0f;
  if (Prone(ps)) {
    target = F(w, WEAPON_KEY_SWAY_PRONE_FACTOR);
  } else if (Crouched(ps)) {
    target = F(w, WEAPON_KEY_SWAY_CROUCH_FACTOR);
  }
  // The scale moves at most 0.5 per second: from 1.0 to a prone factor of 0.5 takes one second.
  // Landing on the target within the last step prevents it from jittering around it.
  const float step = frameTime * 0.5f;
  const float d = target - *scale;
  if (std::fabs(d) <= step) {
    *scale = target;
  } else {
    *scale += d > 0.0f ? step : -step;
  }
}

// The landing dip: down until peak ms, then back up over recover ms.
float LandingCurve(int32_t t, float peak, float recover) {
  const float ft = static_cast<float>(t);
  if (ft < peak) return Ease(ft / peak);
  // Both halves meet at 1 when t equals peak. With peak 100 and recover 400, t = 50 gives 0.75, t
  // = 300 gives r = 0.5 and so 0.25, and from t = 500 on the result is 0.
  const float r = 1.0f - (ft - peak) / recover;
  return r > 0.0f ? 1.0f - Ease(1.0f - r) : 0.0f;
}

float AimedBobScale(const PlayerState* ps, const Weapon& w) {
  // Runs from 1 at the hip to the weapon's factor at full aim: a factor of 0.2 at half aim gives
  // 0.6.
  return 1.0f - (1.0f - F(w, WEAPON_KEY_ADS_BOB_FACTOR)) * ps->adsFraction;
}

// ---- weapon motion steps ----

void StanceAndRunOffsets(int module, WeaponMotionState* st, const Weapon& w) {
  const PlayerState* ps = st->ps;
  float p[3] = {0, 0, 0}, a[3] = {0, 0, 0};
  const bool prone = Prone(ps), crouched = Crouched(ps);
  const float thr = F(w, prone ? WEAPON_KEY_PRONE_RUN_THRESHOLD
                               : (crouched ? WEAPON_KEY_CROUCH_RUN_THRESHOLD
                                           : WEAPON_KEY_RUN_THRESHOLD));
  const float playerSpeed = static_cast<float>(ps->speed);
  // Both speeds must exceed the threshold, which also keeps the divisor playerSpeed - thr below
  // positive.
  const bool fast = st->speed > thr && playerSpeed > thr;
  const bool stanceChange = WS_StanceChange(ps->hands[0].weaponState);
  const bool reloading = ps->hands[0].weaponState == WEAPON_RELOADING ||
                         ps->hands[1].weaponState == WEAPON_RELOADING;
  // The stance offset is left out when a prone player moves fast during a stance change.
  if ((crouched || prone) && !(fast && stanceChange && prone)) {
    float k = 1.0f;
    if (stanceChange) {
      const float transition =
          static_cast<float>(BG_GetWeaponSlot62Time(w.value, w.alt, BG_Akimbo(ps)));
      const float f = static_cast<float>(ps->hands[0].weaponTime) / transition;
      // f is the part of the transition time still on the weapon timer. At 0.3 or more the offset
      // is held off, at 0.2 it is half in (k = 0.5), and below 0.1 it is full.
      if (f >= 0.3f) {
        k = 0.0f;
      } else if (f >= 0.1f) {
        k = 1.0f - (f - 0.1f) / 0.2f;
      }
    }
    float offset[3];
    V3(w, prone ? WEAPON_KEY_PRONE_POS : WEAPON_KEY_CROUCH_POS, offset);
    for (int i = 0; i < 3; ++i) p[i] += offset[i] * k;
    if (w.hasAds) a[0] += F(w, WEAPON_KEY_ADS_PITCH_OFFSET) * ps->adsFraction;
  }
  if (fast && !(ps->moveFlags & PMF_LADDER) && !reloading && !stanceChange) {
    const float r0 = (st->speed - thr) / (playerSpeed - thr);
    // Capped at 1, so moving faster than the player's speed value does not push the weapon beyond
    // its run offset.
    const float r = r0 < 1.0f ? r0 : 1.0f;
    const float hip = 1.0f - ps->adsFraction;
    float runPos[3], runAng[3], strafePos[3], strafeAng[3];
    V3(w, prone ? WEAPON_KEY_PRONE_RUN_POS : (crouched ? WEAPON_KEY_CROUCH_RUN_POS : WEAPON_KEY_RUN_POS),
       runPos);
    V3(w, prone ? WEAPON_KEY_PRONE_RUN_ANGLES
                : (crouched ? WEAPON_KEY_CROUCH_RUN_ANGLES : WEAPON_KEY_RUN_ANGLES),
       runAng);
    V3(w, WEAPON_KEY_STRAFE_POS, strafePos);
    V3(w, WEAPON_KEY_STRAFE_ANGLES, strafeAng);
    float right[3];
    BG_GetPlayerViewDirections(static_cast<uint8_t>(module), ps, nullptr, right, nullptr);
    // The signed sideways share of the movement: pure strafing right gives r, pure strafing left
    // -r, and straight ahead 0.
    const float s =
        (ps->velocity[0] * right[0] + ps->velocity[1] * right[1]) * r / st->speed;
    for (int i = 0; i < 3; ++i) {
      p[i] += runPos[i] * r + strafePos[i] * s;
      a[i] += runAng[i] * r * hip + strafeAng[i] * s * hip;
    }
  }
  // A negative frame time counts as 0 and leaves the offsets where they are.
  const float f = st->frameTime > 0.0f ? st->frameTime : 0.0f;
  const float posRate = F(w, prone ? WEAPON_KEY_PRONE_POS_LERP_RATE : WEAPON_KEY_POS_LERP_RATE) * f;
  const float angRate =
      F(w, prone ? WEAPON_KEY_PRONE_ANGLE_LERP_RATE : WEAPON_KEY_ANGLE_LERP_RATE) * f;
  for (int i = 0; i < 3; ++i) {
    // An exponential approach: a rate of 8 over 0.02 s closes 16 percent of the gap. The cap at 1
    // keeps a long frame from overshooting the target.
    st->positionOffset[i] += (p[i] - st->positionOffset[i]) * (posRate < 1.0f ? posRate : 1.0f);
    st->angleOffset[i] += (a[i] - st->angleOffset[i]) * (angRate < 1.0f ? angRate : 1.0f);
  }
}

void TurnSway(WeaponMotionState* st, const Weapon& w) {
  const PlayerState* ps = st->ps;
  const float ft = st->frameTime;
  // Guards the division by ft below; the negated test also turns away a NaN.
  if (!(ft > 0.0f)) return;
  // While such a weapon is being aimed, both the sway and lastViewAngles stay as they were.
  if (BG_GetWeaponIntField(w.value, w.alt, KEY(scopeOverlaySetting)) != 0 && ps->adsFraction > 0.0f) {
    return;
  }
  float v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = F(w, WEAPON_KEY_TURN_SWAY + 4 * i);
    if (w.hasAds) v[i] = Lerp(v[i], F(w, WEAPON_KEY_ADS_TURN_SWAY + 4 * i), ps->adsFraction);
  }
  const float max = v[0], speed = v[1], pitchScale = v[2], yawScale = v[3], side = v[4], up = v[5];
  float k = 1.0f;
  const int64_t elapsed =
      static_cast<int64_t>(st->swayRampNow) - st->time + static_cast<int64_t>(st->swayRampStart);
  if (elapsed > 0) {
    float x = st->swayRampTime > 0 ? static_cast<float>(elapsed) / static_cast<float>(st->swayRampTime)
                                   : 1.0f;
    if (x > 1.0f) x = 1.0f;
    // Smoothstep from 1 to the ramp factor: halfway (x = 0.5) a factor of 3 gives 2. A ramp time
    // of 0 or less goes straight to the full factor.
    k = (3.0f - 2.0f * x) * x * x * (F(w, WEAPON_KEY_SWAY_RAMP_FACTOR) - 1.0f) + 1.0f;
  }
  float d[2];
  for (int i = 0; i < 2; ++i) {
    // The turn is expressed per 1/60 s to make it independent of the frame rate: 3 degrees in 0.05
    // s give 1. It is then limited to the weapon's maximum either way.
    d[i] = BG_WrapAngle(ps->viewAngles[i] - st->lastViewAngles[i]) / (ft * 60.0f);
    if (d[i] > max) d[i] = max;
    if (d[i] < -max) d[i] = -max;
  }
  // Yaw turns drive the sideways shift and pitch turns the vertical one; the angles below use the
  // same limited turns with their own scales.
  st->swayPos[0] = Math_LerpTowardsClamped(k * side * d[1], st->swayPos[0], speed, ft);
  st->swayPos[1] = Math_LerpTowardsClamped(k * up * d[0], st->swayPos[1], speed, ft);
  st->swayAngles[0] = Math_AngleLerpTowards(k * pitchScale * d[0], st->swayAngles[0], speed, ft);
  st->swayAngles[1] = Math_AngleLerpTowards(k * yawScale * d[1], st->swayAngles[1], speed, ft);
  for (int i = 0; i < 3; ++i) st->lastViewAngles[i] = ps->viewAngles[i];
}

void Springs(WeaponMotionState* st, const Weapon& w) {
  if (!w.hasAds) {
    // A weapon without aiming clears its springs, so no leftover motion carries over from the
    // previous weapon.
    for (int i = 0; i < 3; ++i) st->springPos[i] = st->springVel[i] = 0.0f;
    return;
  }
  // In order: pitch limit, yaw limit, pull, top speed, damping, friction. The last four are shared
  // by both axes.
  float v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = Lerp(F(w, WEAPON_KEY_SPRING + 4 * i), F(w, WEAPON_KEY_ADS_SPRING + 4 * i),
                st->ps->adsFraction);
  }
  float left = st->frameTime;
  // Short steps keep the result close across frame rates: a 12 ms frame runs as 5, 5 and 2 ms.
  // Once both axes rest, further steps would change nothing.
  while (left > 0.0f) {
    const float dt = left < SPRING_STEP ? left : SPRING_STEP;
    left -= dt;
    const int pitchRest =
        BG_WeaponSpringStep(&st->springPos[0], &st->springVel[0], dt, v[0], v[2], v[3], v[4], v[5]);
    const int yawRest =
        BG_WeaponSpringStep(&st->springPos[1], &st->springVel[1], dt, v[1], v[2], v[3], v[4], v[5]);
    if (pitchRest && yawRest) break;
  }
}

void Bob(WeaponMotionState* st, const Weapon& w, bool enabled) {
  const PlayerState* ps = st->ps;
  if (!enabled) {
    for (float& b : st->bobAngles) b = 0.0f;
    return;
  }
  const float x = BobPhase(ps) + PI * 0.25f + 2.0f * PI;
  const float a = st->speed * 0.16f;
  st->bobAngles[0] = -WeaponBobPitch(ps, w, x, a);
  st->bobAngles[1] = -WeaponBobYaw(ps, w, x, a);
  // Roll reuses the yaw curve, a little behind in phase and from 1.5 times the amplitude, and
  // keeps just its negative half, so the weapon tips to one side.
  const float roll = WeaponBobYaw(ps, w, x - BOB_ROLL_PHASE, a * 1.5f);
  st->bobAngles[2] = roll < 0.0f ? roll : 0.0f;
  if (ps->adsFraction > 0.0f) {
    const float s = AimedBobScale(ps, w);
    for (float& b : st->bobAngles) b *= s;
  }
}

void BreathingSway(WeaponMotionState* st, const Weapon& w, float* angles) {
  const PlayerState* ps = st->ps;
  const float f = st->frameTime > 0.0f ? st->frameTime : 0.0f;
  const float amplitude = SwayScale(ps, w);
  MoveStanceSwayScale(ps, w, f, &st->stanceSwayScale);
  float b = ps->breathSwayScale;
  // Above 1 the breathing scale counts half: 1.5 becomes 1.25. The scope sway in
  // BG_CalcViewMotionAngles uses it unhalved.
  if (b > 1.0f) b = (b - 1.0f) * 0.5f + 1.0f;
  float s = amplitude * b * st->stanceSwayScale;
  // With an overlay the weapon's sway fades out as BG_CalcViewMotionAngles fades the scope sway
  // in.
  if (w.overlay) s *= 1.0f - ps->adsFraction;
  const float t = static_cast<float>(ps->swayTime);
  // Three different rates keep the axes from moving in step, so the path does not visibly repeat.
  angles[2] += std::sin(t * 0.0005f) * s * 0.01f;
  angles[1] += std::sin(t * 0.0007f) * s * 0.01f;
  angles[0] += std::sin(t * 0.001f) * s * 0.01f;
}

void WeaponLanding(const WeaponMotionState* st, const Weapon& w, float* angles) {
  if (st->landTime == 0) return;
  const float ads = st->ps->adsFraction;
  // Aiming makes the dip slower and deeper: at the hip g is 0.5, giving 50 ms down and 200 ms back
  // at half strength; at full aim it is 1, giving 100 and 400 ms. An overlay cuts the full-aim
  // strength to a quarter.
  const float g = 0.5f * ads + 0.5f;
  float s = g;
  if (w.overlay && ads > 0.0f) s *= 1.0f - 0.75f * ads;
  const float k = LandingCurve(st->time - st->landTime, 100.0f * g, 400.0f * g) * s;
  angles[0] += k * st->landPitch * 0.5f;
  angles[1] -= k * st->landAmount;
  angles[2] += k * st->landAmount * 0.5f;
}

}  // namespace

float BG_ViewBobPitch(const PlayerState* ps, float phase, float amplitude) {
  float k = ViewBobBase(ps, amplitude, 0.04f, 0.014f) * F(Active(ps), WEAPON_KEY_VIEW_BOB_PITCH);
  if (k > 8.0f) k = 8.0f;
  return PitchCurve(k, phase);
}

float BG_ViewBobYaw(const PlayerState* ps, float phase, float amplitude) {
  float k = ViewBobBase(ps, amplitude, 0.1f, 0.02f) * F(Active(ps), WEAPON_KEY_VIEW_BOB_YAW);
  if (k > 8.0f) k = 8.0f;
  return k * std::sin(phase);
}

void BG_CalcViewMotionAngles(ViewMotionInput* in, float* out) {
  const PlayerState* ps = in->ps;
  const Weapon w = Active(ps);
  const float ads = ps->adsFraction;
  // The output is overwritten here, so the caller adds it to the view angles itself.
  out[0] = out[1] = out[2] = 0.0f;
  if (in->landTime != 0) {
    float s = 1.0f - 0.5f * ads;
    // An overlay gives back part of the reduction: at full aim 0.5 * 1.5 = 0.75.
    if (w.overlay && ads > 0.0f) s *= 1.0f + 0.5f * ads;
    const float k = LandingCurve(in->time - in->landTime, 100.0f, 400.0f) * s;
    out[0] += k * in->landPitch;
    out[2] += k * in->landRoll;
  }
  if (w.overlay && ads != 0.0f) {
    // The kept stance scale advances just while a scoped weapon is at least partly aimed, and
    // otherwise holds its last value.
    MoveStanceSwayScale(ps, w, in->frameTime, &in->stanceSwayScale);
    const float s = SwayScale(ps, w) * in->stanceSwayScale * ads * ps->breathSwayScale;
    const float t = static_cast<float>(ps->swayTime);
    out[1] += std::sin(t * 0.0007f) * s * 0.01f;
    out[0] += std::sin(t * 0.001f) * s * 0.01f;
  }
  const float a = in->speed * 0.16f;
  if (w.overlay) {
    // The same phase and amplitude as in Bob, so the view takes over in step with the weapon bob
    // that fades out.
    const float x = BobPhase(ps) + PI * 0.25f + 2.0f * PI;
    float bob[3] = {-BG_ViewBobPitch(ps, x, a), -BG_ViewBobYaw(ps, x, a),
                    BG_ViewBobYaw(ps, x - BOB_ROLL_PHASE, a * 1.5f)};
    if (bob[2] > 0.0f) bob[2] = 0.0f;
    const float scale = ads > 0.0f ? AimedBobScale(ps, w) : 1.0f;
    for (int i = 0; i < 3; ++i) out[i] += bob[i] * scale * ads;
  }
  if (ads > 0.0f && !(ps->eFlags & EF_SEATED)) {
    const float b = F(w, WEAPON_KEY_ADS_VIEW_BOB);
    if (b > 0.0f) {
      const float x = BobPhase(ps);
      // A separate bob for aiming, driven by the weapon's own factor. It uses the plain phase and
      // the full speed, not the shifted phase and 0.16 of the speed used above.
      out[0] -= BG_ViewBobPitch(ps, x, in->speed) * b * ads;
      out[1] -= BG_ViewBobYaw(ps, x, in->speed) * b * ads;
    }
  }
}

void BG_CalcWeaponMotion(int module, WeaponMotionState* st, float* outPosition, float* outAngles,
                         bool bobEnabled) {
  const PlayerState* ps = st->ps;
  const Weapon w = Active(ps);
  // The record has to be advanced before the outputs are composed, and this happens even if both
  // pointers are null. The stance sway scale is the exception: BreathingSway moves it, which needs
  // outAngles.
  StanceAndRunOffsets(module, st, w);
  TurnSway(st, w);
  Springs(st, w);
  Bob(st, w, bobEnabled);
  const float ads = ps->adsFraction;
  // Stance and run offsets are gone by half aim: an aim fraction of 0.25 keeps half of them, 0.5
  // none.
  const float h = 1.0f - 2.0f * ads;
  const float lean = Ease(ps->lean);
  if (outAngles) {
    for (int i = 0; i < 3; ++i) outAngles[i] = h > 0.0f ? h * st->angleOffset[i] : 0.0f;
    outAngles[0] = NormalizeAngle(outAngles[0] - st->swayAngles[0]);
    outAngles[1] = NormalizeAngle(outAngles[1] - st->swayAngles[1]);
    if (ps->lean != 0.0f) outAngles[2] -= lean * 2.0f;
    // With an overlay the angular bob leaves the weapon while the view takes it up.
    const float bobScale = w.overlay ? 1.0f - ads : 1.0f;
    for (int i = 0; i < 3; ++i) outAngles[i] += st->springPos[i] + st->bobAngles[i] * bobScale;
    BreathingSway(st, w, outAngles);
    WeaponLanding(st, w, outAngles);
  }
  if (!outPosition) return;
  float p[3];
  for (int i = 0; i < 3; ++i) p[i] = h > 0.0f ? h * st->positionOffset[i] : 0.0f;
  p[1] -= st->swayPos[0];
  p[2] += st->swayPos[1];
  if (ps->lean != 0.0f && ads < 1.0f) {
    const float leanAngles[3] = {0.0f, 0.0f, -2.0f * lean};
    float right[3];
    Math_AngleVectors(leanAngles, nullptr, right, nullptr);
    // Leaning shifts the weapon sideways along the tilted right axis, by up to 1.6 units at full
    // lean from the hip and by nothing at full aim.
    const float s = (1.0f - ads) * lean * 1.6f;
    for (int i = 0; i < 3; ++i) p[i] += right[i] * s;
  }
  Mat33 axis;
  // The offset is turned by this frame's bob angles, so the weapon's position swings along with
  // its rotation. These are the angles without the overlay fade used above.
  Math_AnglesToAxis(st->bobAngles, axis);
  for (int i = 0; i < 3; ++i) {
    outPosition[i] = p[0] * axis[0][i] + p[1] * axis[1][i] + p[2] * axis[2][i];
  }
}

// Advances one axis by dt: position first with the old speed, then the pull towards 0, damping,
// friction and the speed cap.
int BG_WeaponSpringStep(float* pos, float* vel, float dt, float limit, float accel,
                        float maxSpeed, float damping, float friction) {
  // Both must be small: a spring racing through 0 is not at rest, and neither is one standing
  // still far out.
  if (std::fabs(*pos) < 0.25f && std::fabs(*vel) < 1.0f) {
    *pos = 0.0f;
    *vel = 0.0f;
    return 1;
  }
  *pos += dt * *vel;
  if (*pos > limit) {
    *pos = limit;
    // Just the outward speed is dropped at the limit, so a spring already on its way back keeps
    // moving.
    if (*vel > 0.0f) *vel = 0.0f;
  } else if (*pos < -limit) {
    *pos = -limit;
    if (*vel < 0.0f) *vel = 0.0f;
  }
  if (*pos > 0.0f) {
    *vel -= dt * accel;
  } else if (*pos < 0.0f) {
    *vel += dt * accel;
  }
  *vel -= *vel * damping * dt;
  if (*vel > 0.0f) {
    *vel -= dt * friction;
    // Friction may stop the spring but not reverse it: a speed of 0.3 less 0.5 of friction becomes
    // 0, not -0.2.
    if (*vel < 0.0f) *vel = 0.0f;
  } else {
    *vel += dt * friction;
    if (*vel > 0.0f) *vel = 0.0f;
  }
  if (*vel > maxSpeed) *vel = maxSpeed;
  if (*vel < -maxSpeed) *vel = -maxSpeed;
  return 0;
}
