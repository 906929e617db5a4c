/*
 * Moves a player across the ground for one command and holds the friction, acceleration and speed
 * scaling used for it. PM_MoveOnGround sets the order: landing penalty, jump check, friction,
 * speed scale, acceleration towards the wished direction, then a step and slide along the surface.
 * A jump hands the rest of the move to PM_MoveInAir. The scales turn command values into a speed,
 * and vectors are bent onto the ground plane without changing their length. pmTime ties the
 * landing penalty to the raised friction that follows it.
 */
#include <cmath>

#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_dvars.h"
#include "bgame/bg_freefly.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/bg_shellshock.h"
#include "core/math/math_vector.h"

namespace {

constexpr float kGroundFriction = 5.5f;
constexpr float kSpectatorFriction = 5.0f;
constexpr float kStopSpeed = 100.0f;
constexpr float kLandingControlScale = 0.3f;
constexpr float kSprintScale = 1.5f;
constexpr float kAimScale = 0.4f;
constexpr float kSprintStrafeScale = 0.667f;
constexpr uint32_t PERK2_NO_JUMP_FRICTION = 1u << 9;
constexpr uint32_t PERK2_NO_LANDING_PENALTY = 1u << 22;

// Acceleration by stance index: standing, prone, crouched, last stand.
constexpr float kStanceAccel[4] = {9.0f, 19.0f, 12.0f, 19.0f};

bool OnSlickGround(const PlayerMoveLocals* pml) {
  return (pml->groundTrace.surfaceFlags & SURF_SLICK) != 0;
}

float HorizontalLength(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

// The view's forward and right vectors flattened into the horizontal plane.
void FlatViewAxes(const PlayerMoveLocals* pml, float* forward, float* right) {
  // Normalising after the height is dropped keeps walking speed the same when the player looks up
  // or down.
  forward[0] = pml->forward[0];
  forward[1] = pml->forward[1];
  forward[2] = 0.0f;
  right[0] = pml->right[0];
  right[1] = pml->right[1];
  right[2] = 0.0f;
  Math_NormalizeVec3(forward);
  Math_NormalizeVec3(right);
}

float ScaleForMoves(int32_t speed, float m, float length) {
  // Multiplied by the length of the move, this gives speed * m / 127, so diagonals are no faster.
  // With speed 190 and both moves at 127, the result is 190 and not 269. The length must not be
  // zero.
  return static_cast<float>(speed) * m / (length * 127.0f);
}

float NoclipScale(uint8_t pmType) {
  if (pmType == PM_TYPE_NOCLIP) return 3.0f;
  if (pmType == PM_TYPE_NOCLIP_LEVEL) return 6.0f;
  return 1.0f;
}

}  // namespace

// Bends a vector into the ground plane and keeps its length. Level motion of 100 against the
// normal (-0.6, 0, 0.8) has z = 75 and s = 100 / 125, giving (80, 0, 60). In and out may be the
// same array.
void PM_ProjectOnGround(const float* v, const float* normal, float* out) {
  // A nearly vertical plane would divide by almost zero, and a vector without horizontal part has
  // no direction to keep.
  if (std::fabs(normal[2]) < 0.001f || (v[0] == 0.0f && v[1] == 0.0f)) {
    Vec3_Copy(v, out);
    return;
  }
  const float z = -(v[0] * normal[0] + v[1] * normal[1]) / normal[2];
  const float flat = v[0] * v[0] + v[1] * v[1];
  const float s = std::sqrt((v[2] * v[2] + flat) / (z * z + flat));
  // Falling at least as steeply as the ground rises is passed on as it is and not turned uphill.
  if (s >= 1.0f && z >= 0.0f && v[2] <= 0.0f) {
    Vec3_Copy(v, out);
    return;
  }
  Vec3_Set(out, v[0] * s, v[1] * s, z * s);
}

float PM_JumpRecoveryFriction(PlayerState* ps) {
  if (ps->pmTime > 1800) {
    PM_EndJumpState(ps);
    return 1.0f;
  }
  if (BG_ExtendedMovementOn() || (ps->perks[2] & PERK2_NO_JUMP_FRICTION)) return 1.0f;
  if (ps->pmTime >= 1700) return 2.5f;
  // Grows evenly with pmTime and meets the 2.5 above at 1700: a value of 850 gives 1.75.
  return 1.0f + static_cast<float>(ps->pmTime) * 1.5f / 1700.0f;
}

// Cuts the speed once per landing. The first call finds pmTime at zero and sets it, and later
// calls see it nonzero and keep the factor at 1.
void PM_JumpLandingPenalty(PlayerState* ps) {
  float factor = 1.0f;
  if (ps->pmTime > 1800) {
    PM_EndJumpState(ps);
    factor = 0.65f;
  } else if (ps->pmTime == 0) {
    // Landing less than 18 units above the take-off height costs less speed but sets the longer
    // time; landing higher halves the speed.
    if (ps->jumpOriginZ + 18.0f > ps->origin[2]) {
      factor = 0.65f;
      ps->pmTime = 1800;
    } else {
      factor = 0.5f;
      ps->pmTime = 1200;
    }
  }
  // Perk and extended movement spare the speed, but the time above has been set all the same.
  if (!BG_ExtendedMovementOn() && !(ps->perks[2] & PERK2_NO_LANDING_PENALTY)) {
    for (float& v : ps->velocity) v *= factor;
  }
}

void PM_ApplyFriction(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  float* v = ps->velocity;
  // Walking measures the horizontal speed alone, yet the scale at the end is applied to all three
  // components.
  const float speed = pml->walking ? HorizontalLength(v) : Vec3_Length(v);
  if (speed < 1.0f) {
    Vec3_Set(v, 0.0f, 0.0f, 0.0f);
    return;
  }
  if (ps->moveFlags & PMF_MELEE_CHARGE) {
    PM_MeleeChargeFriction(pm, pml);
    return;
  }
  float drop = 0.0f;
  if (pml->walking && !OnSlickGround(pml) && !(ps->moveFlags & PMF_TIME_KNOCKBACK)) {
    // Below 100 the friction acts as if at 100, so slow motion stops quickly. At speed 50 and 0.05
    // seconds the drop is 100 * 5.5 * 0.05 = 27.5.
    float control = speed < kStopSpeed ? kStopSpeed : speed;
    if (ps->moveFlags & PMF_TIME_LAND) {
      control *= kLandingControlScale;
    } else if (ps->moveFlags & PMF_JUMP_RECOVERY) {
      control *= PM_JumpRecoveryFriction(ps);
    }
    drop += control * kGroundFriction * pml->frametime;
  }
  if (ps->pm_type == PM_TYPE_SPECTATOR) drop += speed * kSpectatorFriction * pml->frametime;
  float newSpeed = speed - drop;
  // Without this floor a large drop would make the scale negative and reverse the motion.
  if (newSpeed < 0.0f) newSpeed = 0.0f;
  const float scale = newSpeed / speed;
  for (int i = 0; i < 3; ++i) v[i] *= scale;
}

void PM_AccelerateTowards(PlayerState* ps, const PlayerMoveLocals* pml, const float* wishDir,
                          float wishSpeed, float accel) {
  float* v = ps->velocity;
  // On a ladder the velocity is pulled straight towards the wished one, so it can also lose speed
  // and sideways drift.
  if (ps->moveFlags & PMF_LADDER) {
    float delta[3];
    for (int i = 0; i < 3; ++i) delta[i] = wishDir[i] * wishSpeed - v[i];
    const float length = Vec3_Length(delta);
    // Already at the wished velocity: nothing to add (and nothing to divide by).
    if (length == 0.0f) return;
    float add = accel * pml->frametime * wishSpeed;
    if (add > length) add = length;
    for (int i = 0; i < 3; ++i) v[i] += delta[i] / length * add;
    return;
  }
  // Counts just the speed along the wished direction. A player already faster that way gains
  // nothing, and slowing him is left to friction.
  const float add = wishSpeed - Vec3_Dot(v, wishDir);
  if (add <= 0.0f) return;
  // With acceleration 9, 0.05 seconds and a wished speed of 190 this is 85.5, cut back if less is
  // missing.
  float accelSpeed = accel * pml->frametime * (wishSpeed < kStopSpeed ? kStopSpeed : wishSpeed);
  if (accelSpeed > add) accelSpeed = add;
  for (int i = 0; i < 3; ++i) v[i] += wishDir[i] * accelSpeed;
}

float PM_CommandSpeedScale(const PlayerState* ps, const UserCmd* cmd) {
  const float f = static_cast<float>(cmd->forwardmove);
  const float r = static_cast<float>(cmd->rightmove);
  const float m = std::fabs(f) > std::fabs(r) ? std::fabs(f) : std::fabs(r);
  if (m == 0.0f) return 0.0f;
  float scale = ScaleForMoves(ps->speed, m, std::sqrt(f * f + r * r));
  if (ps->moveFlags & PMF_AIM_WALK) scale *= kAimScale;
  return scale * NoclipScale(ps->pm_type);
}

float PM_CommandSpeedScale3(const PlayerState* ps, int32_t forward, int32_t right, int32_t up) {
  const float f = static_cast<float>(forward);
  const float r = static_cast<float>(right);
  const float u = static_cast<float>(up);
  float m = std::fabs(f);
  if (std::fabs(r) > m) m = std::fabs(r);
  if (std::fabs(u) > m) m = std::fabs(u);
  if (m == 0.0f) return 0.0f;
  float scale = ScaleForMoves(ps->speed, m, std::sqrt(f * f + r * r + u * u));
  if (ps->moveFlags & PMF_AIM_WALK) scale *= kAimScale;
  return scale * NoclipScale(ps->pm_type);
}

// Blends between crouch and prone over the same 400 milliseconds the eye takes. Halfway down, at
// 200, the scale is 0.4; other changes of stance take effect at once.
float PM_StanceSpeedScale(const PlayerMoveState* pm) {
  const PlayerState* ps = pm->ps;
  const auto transition = [ps]() {
    const float f = static_cast<float>(ps->commandTime - ps->viewHeightLerpTime) / 400.0f;
    return f < 1.0f ? f : 1.0f;
  };
  if (ps->viewHeightLerpTime != 0 && ps->viewHeightLerpTarget == PM_VIEWHEIGHT_PRONE) {
    const float f = transition();
    if (f > 0.0f) return (1.0f - f) * 0.65f + f * 0.15f;
  }
  if (ps->viewHeightLerpTime != 0 && ps->viewHeightLerpTarget == PM_VIEWHEIGHT_CROUCH &&
      !ps->viewHeightLerpDown) {
    const float f = transition();
    if (f > 0.0f) return (1.0f - f) * 0.15f + f * 0.65f;
  }
  switch (ps->viewHeightTarget) {
    case PM_VIEWHEIGHT_PRONE:
      return 0.15f;
    case PM_VIEWHEIGHT_CROUCH:
      return ((ps->perks[1] & PERK1_CROUCH_SPRINT) && (ps->moveFlags & PMF_SPRINTING)) ? 1.0f
                                                                                         : 0.65f;
    case PM_VIEWHEIGHT_LAST_STAND:
      return 0.2f;
    default:
      return 1.0f;
  }
}

float PM_WalkSpeedScale(const PlayerMoveState* pm, const UserCmd* cmd) {
  const PlayerState* ps = pm->ps;
  float f = static_cast<float>(cmd->forwardmove);
  if (f < 0.0f) f *= 0.7f;
  const float r = static_cast<float>(cmd->rightmove) * 0.8f;
  const float m = std::fabs(f) > std::fabs(r) ? std::fabs(f) : std::fabs(r);
  if (m == 0.0f) return 0.0f;
  const float rawF = static_cast<float>(cmd->forwardmove);
  const float rawR = static_cast<float>(cmd->rightmove);
  // The slowed values decide m but the raw ones the length, so moving straight back yields 0.7 of
  // the speed and straight sideways 0.8.
  float scale = ScaleForMoves(ps->speed, m, std::sqrt(rawF * rawF + rawR * rawR));

  const bool aiming = (ps->moveFlags & PMF_AIM_WALK) != 0;
  const bool proneAiming = (ps->moveFlags & PMF_PRONE) && ps->adsFraction > 0.0f;
  // Either kind of aiming applies the factor once; leaning below multiplies by it again, so both
  // together give 0.16.
  if (aiming || proneAiming) scale *= kAimScale;
  if (ps->moveFlags & PMF_SPRINTING) scale *= kSprintScale;
  if (ps->lean != 0.0f) scale *= kAimScale;
  if (ps->pm_type == PM_TYPE_NOCLIP || ps->pm_type == PM_TYPE_NOCLIP_LEVEL) {
    scale *= NoclipScale(ps->pm_type);
  } else {
    scale *= PM_StanceSpeedScale(pm);
  }
  const WeaponValue weapon = PM_HeldWeapon(ps);
  if (weapon != 0) {
    const bool alt = BG_PlayerInAltMode(ps);
    const float moveScale = BG_GetWeaponMoveSpeedScale(weapon, alt);
    // The aiming scale also steps in for a weapon without a positive move scale. If it is not
    // positive either, the result is left alone.
    if (moveScale > 0.0f && !aiming && !proneAiming) {
      scale *= moveScale;
    } else {
      const float aimScale = BG_GetWeaponAdsMoveSpeedScale(weapon, alt);
      if (aimScale > 0.0f) scale *= aimScale;
    }
  }
  if ((ps->moveFlags & PMF_SHELLSHOCKED) && BG_GetShellshockParms(ps->shellshockIndex)->slowMovement) {
    scale *= kAimScale;
  }
  return scale * ps->moveSpeedScale;
}

void PM_MoveOnGround(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  UserCmd* cmd = &pm->cmd;
  // Comes before the jump check, so jumping again at once does not avoid the penalty.
  if (ps->moveFlags & PMF_JUMP_RECOVERY) PM_JumpLandingPenalty(ps);
  if (ps->moveFlags & PMF_SPRINTING) {
    // Changes the command itself, so later readers see the reduced strafe. The cast cuts off the
    // fraction: 127 becomes 84.
    cmd->rightmove =
        static_cast<int8_t>(static_cast<float>(cmd->rightmove) * kSprintStrafeScale);
  }
  if (BG_CheckJump(pm, pml)) {
    PM_MoveInAir(pm, pml);
    return;
  }
  // Friction goes before acceleration, so the speed gained in this command is not braked until the
  // next.
  PM_ApplyFriction(pm, pml);
  const float scale = PM_WalkSpeedScale(pm, cmd);
  ps->damageSlowdownTime -= static_cast<int32_t>(pml->frametime * 1000.0f);
  if (ps->damageSlowdownTime < 0) ps->damageSlowdownTime = 0;

  float forward[3], right[3];
  FlatViewAxes(pml, forward, right);
  float wish[3];
  for (int i = 0; i < 3; ++i) {
    wish[i] = forward[i] * static_cast<float>(cmd->forwardmove) +
              right[i] * static_cast<float>(cmd->rightmove);
  }
  wish[2] = 0.0f;
  Vec3_Copy(wish, pml->wishDirection);
  // The length taken here is the raw command length that the scale expects. Without input it is
  // zero and no acceleration follows.
  const float wishSpeed = Math_NormalizeVec3(pml->wishDirection);
  PM_ProjectOnGround(pml->wishDirection, pml->groundTrace.normal, pml->wishDirection);

  float accel = kStanceAccel[BG_GetStanceIndex(ps)];
  // Sliding players got no friction above and now get weak acceleration, so they mostly keep their
  // course.
  const bool slide = OnSlickGround(pml) || (ps->moveFlags & PMF_TIME_KNOCKBACK);
  if (slide) accel = 1.0f;
  if (ps->moveFlags & PMF_TIME_LAND) accel *= 0.25f;
  PM_AccelerateTowards(ps, pml, pml->wishDirection, wishSpeed * scale, accel);
  // Gravity is added before the projection, which turns part of it into motion along the slope.
  if (slide) ps->velocity[2] -= static_cast<float>(ps->gravity) * pml->frametime;
  PM_ProjectOnGround(ps->velocity, pml->groundTrace.normal, ps->velocity);

  // Without horizontal speed the move is skipped, but the animation is still updated.
  if (ps->velocity[0] != 0.0f || ps->velocity[1] != 0.0f) {
    PM_StepAndSlide(pm, pml, false, true);
  }
  BG_AnimUpdateMovement(pm, pml);
}
