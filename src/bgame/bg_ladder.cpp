/*
 * Turns a ladder surface found by box traces into a climbing state, a velocity, a leg animation
 * and a view limit. PM_CheckLadder owns the PMF_LADDER flag and ladderNormal, and the later steps
 * work from that normal, so it has to run before them. Losing the ladder swaps PMF_LADDER for
 * PMF_LADDER_DROP, which bars a new grab until the player walks on ground again.
 */
#include "bgame/bg_ladder.h"

#include <cmath>

#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_footsteps.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_local.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"

namespace {

constexpr float kLadderAccel = 9.0f;
constexpr float kSideScale = 0.2f;
constexpr float kSideDecay = 16.0f;
constexpr float kStickSpeed = 50.0f;
constexpr float kClimbRateSpeed = 95.25f;
constexpr float kAimClimbRate = 0.4f;
constexpr float kBobScale = 0.45f;
constexpr float kAimBobScale = 0.35f;
constexpr float kYawLimit = 100.0f;
constexpr float kProbeInset = 6.0f;
constexpr float kProbeFloor = 8.0f;
constexpr float kClimbPerkDefault = 1.5f;
constexpr uint32_t PERK2_FASTCLIMB = 1u << 10;

uint16_t Pass(const PlayerState* ps) { return static_cast<uint16_t>(ps->clientNum); }

void LadderToDrop(PlayerState* ps) {
  if (ps->moveFlags & PMF_LADDER) {
    ps->moveFlags &= ~PMF_LADDER;
    ps->moveFlags |= PMF_LADDER_DROP;
  }
}

bool JumpedWithinGrace(const PlayerState* ps, int32_t now) {
  // The difference is taken in 64 bits so that it cannot overflow. A jump at 1000 blocks up to
  // 1299 and frees the ladder at 1300.
  return static_cast<int64_t>(now) - ps->jumpTime < LADDER_JUMP_GRACE;
}

// The player box narrowed by 6 on each side, its bottom at 8 above the origin.
void LadderProbeBox(const Bounds* box, Bounds* out) {
  // A box with centre 35 and half height 35 has its top at 70; the result has centre 39 and half
  // height 31, so it spans 8 to 70.
  const float top = box->centre[2] + box->half[2];
  *out = *box;
  out->half[0] -= kProbeInset;
  out->half[1] -= kProbeInset;
  out->centre[2] = (top + kProbeFloor) * 0.5f;
  out->half[2] = (top - kProbeFloor) * 0.5f;
}

bool SkipsLadderSearch(const PlayerMoveState* pm) {
  const PlayerState* ps = pm->ps;
  if (ps->moveFlags & (PMF_LADDER_DROP | PMF_NO_LADDER)) return true;
  const int stance = BG_GetStanceIndex(ps);
  if (stance == 1 || stance == 3) return true;
  if (JumpedWithinGrace(ps, pm->cmd.serverTime)) return true;
  const uint32_t state = ps->hands[0].weaponState;
  return state >= 36 && state <= 39;
}

float ClimbPerkScale(const PlayerState* ps) {
  if (!(ps->perks[2] & PERK2_FASTCLIMB)) return 1.0f;
  const Dvar* setting = Dvar_FindByHash(LADDER_CLIMB_PERK_DVAR);
  // Without the setting the perk still climbs at 1.5 times the speed.
  return setting ? Dvar_GetFloat(setting) : kClimbPerkDefault;
}

float HorizontalLength(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

}  // namespace

void PM_CheckLadder(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  if (pml->walking) ps->moveFlags &= ~PMF_LADDER_DROP;
  // A timed landing or knockback bars only a new grab; a player already climbing goes on to the
  // search.
  if (ps->pmTime != 0 && !(ps->moveFlags & PMF_LADDER) &&
      (ps->moveFlags & (PMF_TIME_LAND | PMF_TIME_KNOCKBACK))) {
    return;
  }
  const bool climbingInAir =
      (ps->moveFlags & PMF_LADDER) && ps->groundEntityNum == BG_ENTITY_NONE;
  float dir[3];
  // In the air a climber is searched for along the reversed normal, so looking away does not lose
  // the ladder.
  if (climbingInAir) {
    Vec3_Scale(ps->ladderNormal, -1.0f, dir);
  } else {
    Vec3_Set(dir, pml->forward[0], pml->forward[1], 0.0f);
    Math_NormalizeVec3(dir);
  }
  if (ps->pm_type >= PM_TYPE_DEAD) {
    ps->groundEntityNum = BG_ENTITY_NONE;
    pml->groundPlane = 0;
    PM_SetNearGround(pm, pml, 0);
    pml->walking = 0;
    LadderToDrop(ps);
    return;
  }
  if (SkipsLadderSearch(pm)) {
    LadderToDrop(ps);
    return;
  }
  const float reach = pml->walking ? LADDER_REACH_WALKING : LADDER_REACH_AIR;
  Bounds probe;
  LadderProbeBox(&pm->bounds, &probe);
  float end[3];
  Vec3_MA(ps->origin, reach, dir, end);
  TraceResult tr;
  PM_Trace(pm, &tr, ps->origin, end, &probe, Pass(ps), pm->tracemask);
  // On the ground the ladder counts only while forward is pressed, so backing down onto the floor
  // lets go of it.
  const bool allowed = !pml->walking || pm->cmd.forwardmove > 0;
  if (tr.fraction < 1.0f && (tr.surfaceFlags & SURF_LADDER) && allowed) {
    // A climber keeps the normal he grabbed with; on a mover it is read anew because the ladder
    // can turn.
    if ((ps->moveFlags & PMF_LADDER) && !PM_RidesMover(ps)) {
      pml->groundTrace.surfaceFlags = tr.surfaceFlags;
      return;
    }
    Vec3_Copy(tr.normal, ps->ladderNormal);
    // The first trace may have met the ladder at a slant. The second goes straight against its
    // normal, and only its hit sets PMF_LADDER.
    Vec3_MA(ps->origin, -reach, ps->ladderNormal, end);
    PM_Trace(pm, &tr, ps->origin, end, &probe, Pass(ps), pm->tracemask);
    if (tr.fraction < 1.0f && (tr.surfaceFlags & SURF_LADDER)) {
      ps->moveFlags |= PMF_LADDER;
      pml->groundTrace.surfaceFlags = tr.surfaceFlags;
    }
    return;
  }
  LadderToDrop(ps);
  if (climbingInAir) BG_AnimScriptEvent(ps, ANIM_EVENT_JUMP, false, true, &pml->seed);
}

void PM_LadderMove(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  const UserCmd* cmd = &pm->cmd;
  if (BG_CheckJump(pm, pml)) {
    PM_MoveInAir(pm, pml);
    return;
  }
  // Level view gives 0.625, halved to 0.3125. The climb is zero at forward[2] = -0.25, so forward
  // still climbs when the view is slightly down; full speed comes from 0.15 upwards and from -0.65
  // downwards.
  float climb = (pml->forward[2] + 0.25f) * 2.5f;
  if (climb > 1.0f) climb = 1.0f;
  if (climb < -1.0f) climb = -1.0f;
  climb *= 0.5f;

  float right[3] = {pml->right[0], pml->right[1], 0.0f};
  Math_NormalizeVec3(right);
  const float* n = ps->ladderNormal;
  float side[3];
  // Taking out the part along the normal keeps the side motion in the ladder's plane. It is not
  // normalised, so it shrinks as the view turns along the ladder; the mover branch multiplies by
  // the same length.
  Vec3_MA(right, -Vec3_Dot(right, n), n, side);

  const float scale = PM_CommandSpeedScale(ps, cmd) * ClimbPerkScale(ps);
  const float up = climb * scale * static_cast<float>(cmd->forwardmove);
  const float across = scale * kSideScale * static_cast<float>(cmd->rightmove);
  float wish[3];
  if (PM_RidesMover(ps)) {
    float along[3];
    Vec3_Cross(pml->groundUp, n, along);
    Math_NormalizeVec3(along);
    const float length = Vec3_Length(side);
    for (int i = 0; i < 3; ++i) wish[i] = pml->groundUp[i] * up + along[i] * length * across;
  } else {
    for (int i = 0; i < 3; ++i) wish[i] = side[i] * across;
    wish[2] += up;
  }
  float wishDir[3];
  Vec3_Copy(wish, wishDir);
  const float wishSpeed = Math_NormalizeVec3(wishDir);
  PM_AccelerateTowards(ps, pml, wishDir, wishSpeed, kLadderAccel);

  float* v = ps->velocity;
  // Without forward input gravity works as a brake in both directions: with a step of 40, a speed
  // of 100 becomes 60, -100 becomes -60, and 30 stops at 0.
  if (cmd->forwardmove == 0) {
    const float fall = static_cast<float>(ps->gravity) * pml->frametime;
    if (v[2] > 0.0f) {
      v[2] = v[2] > fall ? v[2] - fall : 0.0f;
    } else {
      v[2] = v[2] < -fall ? v[2] + fall : 0.0f;
    }
  }
  if (cmd->rightmove == 0) {
    // The side motion dies out at 16 per second.
    const float s = Vec3_Dot(v, right);
    Vec3_MA(v, -s, right, v);
    // With s = 100 and a step of 0.05 seconds c is 80, so 20 is put back. The minimum of 1 lets
    // slow motion stop, and a c larger than s leaves zero instead of reversing.
    float c = s * pml->frametime * kSideDecay;
    if (std::fabs(c) < 1.0f) c = c < 0.0f ? -1.0f : 1.0f;
    if (std::fabs(s) > std::fabs(c)) Vec3_MA(v, s - c, right, v);
  }
  if (!pml->walking) {
    float into[3];
    if (PM_RidesMover(ps)) {
      Vec3_Copy(n, into);
    } else {
      Vec3_Set(into, n[0], n[1], 0.0f);
      Math_NormalizeVec3(into);
    }
    const float d = Vec3_Dot(v, into);
    if (d < 0.0f) Vec3_MA(v, -d, into, v);
    if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f) {
      PM_StepAndSlide(pm, pml, false, true);
      BG_AnimUpdateMovement(pm, pml);
      return;
    }
    // The normal points away from the ladder, so the negative push presses the player against it
    // while he moves mostly up or down.
    if (std::fabs(v[2]) >= HorizontalLength(v)) Vec3_MA(v, -kStickSpeed, into, v);
  }
  PM_StepAndSlide(pm, pml, false, true);
  BG_AnimUpdateMovement(pm, pml);
}

void PM_LadderClimbAnim(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  if (!(ps->moveFlags & PMF_LADDER) || JumpedWithinGrace(ps, pm->cmd.serverTime)) return;
  const bool aiming = (ps->moveFlags & PMF_ADS) != 0;
  const float rate =
      ps->velocity[2] / (aiming ? kClimbRateSpeed * kAimClimbRate : kClimbRateSpeed);
  BG_AnimSetLegsMoveType(ps, ps->velocity[2] >= 0.0f ? ANIM_MT_CLIMBUP : ANIM_MT_CLIMBDOWN, 0);
  const uint32_t oldCycle = ps->bobCycle;
  // At full rate 50 ms advance the cycle by 50 * 256 * 0.45 = 5760. Climbing down gives a negative
  // advance, which the unsigned sum and the mask wrap within 16 bits.
  const int32_t advance = static_cast<int32_t>(static_cast<float>(pml->msec) * 256.0f * rate *
                                               (aiming ? kAimBobScale : kBobScale));
  ps->bobCycle = (oldCycle + static_cast<uint32_t>(advance)) & 0xFFFF;
  PM_FootstepEvent(pm, pml, oldCycle, ps->bobCycle, true);
}

void PM_ClampLadderYaw(PlayerState* ps) {
  // The normal turned by 180 degrees is the yaw into the ladder. Facing 90 with a view of 210 is
  // 20 past the limit: the view goes to 190 and deltaAngles takes the same -20.
  const float facing = Math_VectorToYaw(ps->ladderNormal) + 180.0f;
  const float d = Math_AngleDelta(facing, ps->viewAngles[YAW]);
  if (d > kYawLimit) {
    ps->deltaAngles[YAW] += d - kYawLimit;
    ps->viewAngles[YAW] = BG_AngleTo360(facing - kYawLimit);
  } else if (d < -kYawLimit) {
    ps->deltaAngles[YAW] += d + kYawLimit;
    ps->viewAngles[YAW] = BG_AngleTo360(facing + kYawLimit);
  }
}
