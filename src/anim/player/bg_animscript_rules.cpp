// What the shared movement and weapon rules call: thin entries onto the player animation
// selection of the calling thread's game module.

#include <cmath>

#include "anim/bg_animscript.h"
#include "anim/player/bg_animscript_parse.h"
#include "anim/player/bg_player_anim.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"

namespace {

// Movement also runs before a level loaded its scripts (tools, tests): without a table the
// movement type is kept as the MOVETYPE condition and nothing plays.
bool TableLoaded() { return BG_GetScriptData()->numAnimations > 0; }

}  // namespace

// Returns 0 when no table is loaded, and a client without info is then skipped.
int32_t BG_AnimSetLegsMoveType(PlayerState* ps, PlayerLegsMoveType moveType, uint32_t) {
  if (!TableLoaded()) {
    if (ClientInfo* ci = BG_GetClientInfo(ps->clientNum)) BG_SetConditionBit(ci, ANIM_COND_MOVETYPE, moveType);
    return 0;
  }
  return BG_AnimScriptAnimation(ps, 0, static_cast<int>(moveType), false, 0);
}

// For a condition of the bits kind, value is the number of the bit to set, not a mask. An unknown
// client or a condition out of range is ignored.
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
  // The highest set bit stands for the condition: bits 3 and 5 set (0x28) give 63 - 58 = 5. Zero
  // is tested first because the builtin is undefined for it; the result 0 then looks the same as
  // bit 0.
  return value ? static_cast<uint32_t>(63 - __builtin_clzll(value)) : 0;
}

uint32_t BG_GetStrafingValue(const PlayerMoveState* pm) {
  return static_cast<uint32_t>(BG_GetStrafeDirection(&pm->cmd));
}

void BG_AnimUpdateConditions(PlayerMoveState* pm) { BG_UpdateConditionsFromPlayerState(pm); }

bool BG_AnimFollowsMoveSpeed(int32_t legsAnim) {
  return TableLoaded() && BG_IsMovingSpeedScaledTransition(static_cast<uint32_t>(legsAnim));
}

// Without a table the caller's factor comes back unchanged. Otherwise currentFactor is not used,
// and the scale depends on how far the legs animation has run, worked out from its timer.
float BG_AnimMoveSpeedFactor(float distancePerSecond, int32_t legsAnim, int32_t legsTimer, float currentFactor) {
  if (!TableLoaded()) return currentFactor;
  const uint32_t anim = static_cast<uint32_t>(legsAnim);
  return BG_GetAnimSpeedScale(distancePerSecond, anim, BG_GetLegsAnimElapsed(legsTimer, anim));
}

// Any kind other than a weapon change clears the prepare animation.
void BG_AnimEndTorsoOnEvent(PlayerState* ps, PlayerAnimTorsoEnd kind) {
  if (!TableLoaded()) return;
  if (kind == ANIM_TORSO_END_WEAPON_CHANGE) {
    BG_ClearTorsoDropAnim(ps);
  } else {
    BG_ClearTorsoPrepareAnim(ps);
  }
}

// Without a table the entity state is left as it was.
void BG_PackPlayerAnimWord(const PlayerState* ps, EntityState* es) {
  if (TableLoaded()) BG_PlayerStateToAnimWord(ps, es);
}
