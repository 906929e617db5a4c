// What the shared movement and weapon rules call: thin entries onto the player animation
// selection of the calling thread's game module.

#include <cmath>

#include "anim/xanim.h"
#include "bgame/anim/bg_animscript.h"
#include "bgame/anim/bg_animscript_parse.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"

namespace {

// Movement also runs before a level loaded its scripts (tools, tests): without a table the
// movement type is kept as the MOVETYPE condition and nothing plays.
bool TableLoaded() { return BG_GetScriptData()->numAnimations > 0; }

// The note whose time is an animation's own blend fraction.
constexpr const char* kBlendValueNote = "blend";

// A transition whose script turns prone, or idle prone with an action torso animation: the
// body keeps to the view.
bool ProneFacesView(const PlayerState* ps, const ClientInfo* ci) {
  const int moveType = ci->animMoveType;
  const PlayerAnimScriptData* data = BG_GetScriptData();
  if (moveType >= ANIM_FIXED_MOVETYPE_COUNT && moveType < ANIM_MOVETYPE_COUNT &&
      (data->scripts[0][moveType].flags & ANIMSCRIPT_PRONE_TRANSITION)) {
    return true;
  }
  return moveType == ANIM_MT_IDLEPRONE && TableLoaded() && BG_IsActionEventAnim(static_cast<uint32_t>(ps->torsoAnim));
}

}  // namespace

int32_t BG_AnimSetLegsMoveType(PlayerState* ps, PlayerLegsMoveType moveType, uint32_t) {
  if (!TableLoaded()) {
    if (ClientInfo* ci = BG_GetClientInfo(ps->clientNum)) BG_SetConditionBit(ci, ANIM_COND_MOVETYPE, moveType);
    return 0;
  }
  return BG_AnimScriptAnimation(ps, 0, static_cast<int>(moveType), false, 0);
}

void BG_AnimSetCondition(const PlayerState* ps, PlayerAnimCondition condition, uint32_t value) {
  ClientInfo* ci = BG_GetClientInfo(ps->clientNum);
  if (!ci || condition >= ANIM_COND_COUNT) return;
  if (BG_AnimConditionKind(condition) == ANIM_COND_KIND_BITS) {
    BG_SetConditionBit(ci, condition, static_cast<int>(value));
  } else {
    BG_SetConditionValue(ci, condition, value);
  }
}

uint32_t BG_AnimGetCondition(const PlayerState* ps, PlayerAnimCondition condition) {
  const ClientInfo* ci = BG_GetClientInfo(ps->clientNum);
  if (!ci || condition >= ANIM_COND_COUNT) return 0;
  const uint64_t value = ci->conditions[condition];
  if (BG_AnimConditionKind(condition) != ANIM_COND_KIND_BITS) return static_cast<uint32_t>(value);
  return value ? static_cast<uint32_t>(63 - __builtin_clzll(value)) : 0;
}

uint32_t BG_GetStrafingValue(const PlayerMoveState* pm) {
  return static_cast<uint32_t>(BG_GetStrafeDirection(&pm->cmd));
}

void BG_AnimUpdateConditions(PlayerMoveState* pm) { BG_UpdateConditionsFromPlayerState(pm); }

// After a walk, air or ladder move: the body yaw follows what the step did.
void BG_AnimUpdateMovement(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  const PlayerState* ps = pm->ps;
  ClientInfo* ci = BG_GetClientInfo(ps->clientNum);
  if (!ci) return;
  BodyYawStep step = {};
  step.moveFlags = ps->moveFlags;
  step.stanceFlags = static_cast<uint32_t>(ps->eFlags);
  step.onGround = ps->groundEntityNum != BG_ENTITY_NONE;
  step.viewYaw = ps->viewAngles[1];
  for (int i = 0; i < 3; i++) {
    step.ladderDir[i] = ps->ladderNormal[i];
    step.origin[i] = ps->origin[i];
    step.oldOrigin[i] = pml->previousOrigin[i];
  }
  step.moveDir[0] = ps->origin[0] - pml->previousOrigin[0];
  step.moveDir[1] = ps->origin[1] - pml->previousOrigin[1];
  step.forwardMove = pm->cmd.forwardmove;
  step.rightMove = pm->cmd.rightmove;
  step.strafeDirection = BG_GetStrafeDirection(&pm->cmd);
  step.commandTime = pm->cmd.serverTime;
  step.frameTime = pml->frametime;
  step.msec = pml->msec;
  step.animMoveType = ci->animMoveType;
  step.proneFacesView = ProneFacesView(ps, ci);
  BG_UpdateBodyYaw(&ci->bodyTurn, &step, false);
  ci->bodyYaw = BG_ByteToAngle(ci->bodyTurn.bodyYaw);
}

// Sprinting puts the weapon away: a reload, melee, prepare or throw on the torso ends.
void BG_AnimStopTorsoForSprint(PlayerState* ps) {
  if (!TableLoaded() || !(static_cast<uint32_t>(ps->torsoAnim) & ~ANIM_TOGGLE_BIT)) return;
  if (BG_IsActionEventAnim(static_cast<uint32_t>(ps->torsoAnim))) BG_ClearTorsoAnim(ps);
}

float BG_AnimNoteFraction(const XAnim* anim, const char* note) { return XAnim_GetAssetNotetrackTimeByName(anim, note); }

float BG_AnimBlendValue(const XAnim* anim) { return XAnim_GetAssetNotetrackTimeByName(anim, kBlendValueNote); }

bool BG_AnimFollowsMoveSpeed(int32_t legsAnim) {
  return TableLoaded() && BG_IsMovingSpeedScaledTransition(static_cast<uint32_t>(legsAnim));
}

float BG_AnimMoveSpeedFactor(float distancePerSecond, int32_t legsAnim, int32_t legsTimer, float currentFactor) {
  if (!TableLoaded()) return currentFactor;
  const uint32_t anim = static_cast<uint32_t>(legsAnim);
  return BG_GetAnimSpeedScale(distancePerSecond, anim, BG_GetLegsAnimElapsed(legsTimer, anim));
}

void BG_AnimEndTorsoOnEvent(PlayerState* ps, PlayerAnimTorsoEnd kind) {
  if (!TableLoaded()) return;
  if (kind == ANIM_TORSO_END_WEAPON_CHANGE) {
    BG_ClearTorsoDropAnim(ps);
  } else {
    BG_ClearTorsoPrepareAnim(ps);
  }
}

void BG_PackPlayerAnimWord(const PlayerState* ps, EntityState* es) {
  if (TableLoaded()) BG_PlayerStateToAnimWord(ps, es);
}
