/*
 * Decides when a player may jump, launches the jump and moves an airborne player for one step.
 * BG_CheckJump holds the tests and, once they pass, has PM_StartJump write the launch state, which
 * PM_JumpOffLadder then bends for a player on a ladder. The jumpTime and jumpOriginZ stored at
 * launch feed the later interval and apex tests and the height cap on steps taken in mid-jump.
 * PM_MoveInAir sets up velocity and leaves collision to PM_StepAndSlide. BG_TryScriptJump sends a
 * made-up command through the same tests.
 */
#include <cmath>
#include <cstring>

#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_dvars.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/bg_shared_rules.h"
#include "core/math/math_vector.h"

namespace {

constexpr float kJumpHeight = 39.0f;
constexpr float kExtendedJumpHeight = 64.0f;
constexpr int32_t kJumpInterval = 500;
constexpr float kJumpSpreadAdd = 64.0f;
constexpr float kMaxAimSpread = 255.0f;
constexpr float kLadderJumpSpeed = 128.0f;
constexpr float kAirAccel = 1.0f;

// Widening to 64 bits keeps the subtraction from overflowing. A difference of exactly 500 is
// already outside the interval, and a jumpTime later than now counts as inside it.
bool JumpedWithin(int32_t now, int32_t jumpTime) {
  return static_cast<int64_t>(now) - jumpTime < kJumpInterval;
}

bool PM_StandsForJump(const PlayerState* ps) {
  return ps->viewHeightTarget == PM_VIEWHEIGHT_STAND && !(ps->moveFlags & PMF_STANCE_MASK) &&
         !(ps->statusFlags & PSF_LAST_STAND);
}

bool GroundIsVehicle(const PlayerMoveState* pm, const PlayerMoveLocals* pml) {
  const uint16_t ground = Trace_GetEntityHitId(&pml->groundTrace);
  if (ground == CM_ENTITY_NONE) return false;
  const EntityState* es = BG_GetEntityState(pm->gameModule, ground);
  return es && (es->eType == ET_HELICOPTER || es->eType == ET_VEHICLE);
}

// A prone player who lands where prone no longer fits is stood up to crouch when there is
// room.
void PM_CrouchIfProneInvalid(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  if (!(ps->moveFlags & PMF_PRONE) || (ps->statusFlags & PSF_LAST_STAND) ||
      ps->pm_type >= PM_TYPE_DEAD || PM_ProneAllowedHere(pm, pml, ps, nullptr)) {
    return;
  }
  Bounds crouch;
  PM_GetStanceBox(PM_VIEWHEIGHT_CROUCH, &crouch);
  TraceResult tr;
  // Start and end are the same point, so this only asks whether the crouch box fits here. Bodies
  // are masked out so that another player cannot keep this one prone.
  PM_Trace(pm, &tr, ps->origin, ps->origin, &crouch, static_cast<uint16_t>(ps->clientNum),
           pm->tracemask & ~CONTENTS_BODY_MASK);
  if (tr.startSolid || tr.allSolid) return;
  ps->moveFlags = (ps->moveFlags & ~PMF_PRONE) | PMF_DUCKED;
  ps->viewHeightTarget = PM_VIEWHEIGHT_CROUCH;
  PM_AddEvent(EV_STANCE_FORCE_CROUCH, 0, ps);
}

}  // namespace

float BG_GetJumpHeight() { return BG_ExtendedMovementOn() ? kExtendedJumpHeight : kJumpHeight; }

float BG_GetJumpHeight(const PlayerState*) { return BG_GetJumpHeight(); }

bool BG_JumpedRecently(const PlayerState* ps, const UserCmd* cmd) {
  return JumpedWithin(cmd->serverTime, ps->jumpTime);
}

// Compares with the height stored at launch, not with the ground below: a jump begun at z 100 with
// height 39 counts from z 139 up.
bool BG_IsAboveJumpApex(const PlayerState* ps) {
  return ps->origin[2] >= ps->jumpOriginZ + BG_GetJumpHeight(ps);
}

void PM_StartJump(PlayerMoveState* pm, PlayerMoveLocals* pml, float height) {
  PlayerState* ps = pm->ps;
  const float gravity = static_cast<float>(ps->gravity);
  // Launch speed is sqrt(2 * height * gravity): height 39 with gravity 800 gives 62400, about 250
  // units per second. The absolute value keeps the root real under negative gravity, and the sign
  // returns when velocity is set.
  float x = std::fabs(2.0f * height * gravity);
  // Dividing the squared speed divides the height by the same factor: pmTime 850 gives 1.75, so 39
  // becomes about 22. This has to read pmTime and the recovery flag before both are rewritten
  // below.
  if ((ps->moveFlags & PMF_JUMP_RECOVERY) && ps->pmTime <= 1800 && !BG_ExtendedMovementOn()) {
    // Repeated jumps go lower.
    x /= ps->pmTime >= 1700 ? 2.5f : 1.0f + static_cast<float>(ps->pmTime) * 1.5f / 1700.0f;
  }
  PM_SetNearGround(pm, pml, 0);
  pml->groundPlane = 0;
  pml->walking = 0;
  ps->groundEntityNum = BG_ENTITY_NONE;
  ps->jumpTime = pm->cmd.serverTime;
  ps->jumpOriginZ = ps->origin[2];
  ps->velocity[2] = gravity < 0.0f ? -std::sqrt(x) : std::sqrt(x);
  ps->moveFlags &= ~(PMF_TIME_LAND | PMF_TIME_KNOCKBACK);
  ps->moveFlags |= PMF_JUMP_RECOVERY;
  ps->aimSpreadScale += kJumpSpreadAdd;
  if (ps->aimSpreadScale > kMaxAimSpread) ps->aimSpreadScale = kMaxAimSpread;
  // Must be zero in the air: PM_StepAndSlide ends the jump state of an airborne player whose
  // pmTime is still running.
  ps->pmTime = 0;
  ps->sprintState[0] = 0;
}

void PM_JumpOffLadder(PlayerState* ps, const float* viewForward) {
  ps->velocity[2] *= 0.75f;
  float dir[3] = {viewForward[0], viewForward[1], 0.0f};
  Math_NormalizeVec3(dir);
  if (Vec3_Dot(viewForward, ps->ladderNormal) < 0.0f) {
    // Facing the ladder: push off it, mirrored in its plane.
    const float d = dir[0] * ps->ladderNormal[0] + dir[1] * ps->ladderNormal[1];
    // Reflection: dir (-1, 0) against normal (1, 0) gives d = -1 and turns dir into (1, 0).
    for (int i = 0; i < 3; ++i) dir[i] -= 2.0f * d * ps->ladderNormal[i];
    Math_NormalizeVec3(dir);
  }
  ps->velocity[0] = dir[0] * kLadderJumpSpeed;
  ps->velocity[1] = dir[1] * kLadderJumpSpeed;
  ps->moveFlags &= ~PMF_LADDER;
}

bool BG_CheckJump(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  UserCmd* cmd = &pm->cmd;
  if ((ps->moveFlags & (PMF_NO_JUMP | PMF_HELD | PMF_MANTLE)) ||
      JumpedWithin(cmd->serverTime, ps->jumpTime) || ps->pm_type >= PM_TYPE_DEAD) {
    return false;
  }
  if (!PM_StandsForJump(ps) || !(cmd->buttons & BUTTON_JUMP)) return false;
  // One jump per press.
  if (pm->oldcmd.buttons & BUTTON_JUMP) {
    // The press is also removed from this command, so code that reads it later in the step does
    // not see a held jump button.
    cmd->buttons &= ~BUTTON_JUMP;
    return false;
  }
  if (GroundIsVehicle(pm, pml)) return false;
  PM_StartJump(pm, pml, BG_GetJumpHeight(ps));
  const uint32_t surface = PM_GroundSurfaceType(pml);
  if (surface != 0) PM_AddEvent(EV_JUMP, BG_PackEventParmA(ps, surface, 0), ps);
  // PM_StartJump leaves PMF_LADDER set, so it can still be tested here. The ladder jump must come
  // second because it scales the upward speed that was just written.
  if (ps->moveFlags & PMF_LADDER) PM_JumpOffLadder(ps, pml->forward);
  BG_AnimUpdateConditions(pm);
  PM_PlayJumpAnim(pm, pml);
  return true;
}

bool BG_TryScriptJump(PlayerState* ps, const float* addVelocity) {
  PlayerMoveState pm;
  PlayerMoveLocals pml;
  std::memset(&pm, 0, sizeof(pm));
  std::memset(&pml, 0, sizeof(pml));
  pm.ps = ps;
  // The jump's event and animation belong to the module that asks (the game on the server).
  const GameModuleContext* context = BG_GetThreadGameContext();
  pm.gameModule = context ? context->module : GAME_MODULE_GAME;
  pm.cmd.buttons = BUTTON_JUMP;
  // Puts the command exactly at the end of the interval, so JumpedWithin returns false. The zeroed
  // oldcmd makes the button look newly pressed.
  pm.cmd.serverTime = ps->jumpTime + kJumpInterval;
  if (!BG_CheckJump(&pm, &pml)) return false;
  // Added after the launch, since PM_StartJump overwrites the vertical velocity.
  if (addVelocity) {
    for (int i = 0; i < 3; ++i) ps->velocity[i] += addVelocity[i];
  }
  return true;
}

void PM_MoveInAir(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  const UserCmd* cmd = &pm->cmd;
  PM_ApplyFriction(pm, pml);
  const float scale = PM_CommandSpeedScale(ps, cmd);
  // Flattened and normalized again so that looking up or down does not weaken the horizontal push.
  float forward[3] = {pml->forward[0], pml->forward[1], 0.0f};
  float right[3] = {pml->right[0], pml->right[1], 0.0f};
  Math_NormalizeVec3(forward);
  Math_NormalizeVec3(right);
  for (int i = 0; i < 3; ++i) {
    pml->wishDirection[i] = forward[i] * static_cast<float>(cmd->forwardmove) +
                            right[i] * static_cast<float>(cmd->rightmove);
  }
  pml->wishDirection[2] = 0.0f;
  const float wishSpeed = Math_NormalizeVec3(pml->wishDirection) * scale;
  PM_AccelerateTowards(ps, pml, pml->wishDirection, wishSpeed, kAirAccel);
  // Too steep to stand on: slide along it.
  if (pml->groundPlane) PM_ClipAgainstPlane(ps->velocity, pml->groundTrace.normal, ps->velocity);
  PM_StepAndSlide(pm, pml, true, true);
  PM_CrouchIfProneInvalid(pm, pml);
  BG_AnimUpdateMovement(pm, pml);
}
