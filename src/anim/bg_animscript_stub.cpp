#include "anim/bg_animscript.h"

#include <cmath>

#include "bgame/bg_pmove.h"

// Not built yet: without animation scripts nothing plays.
int32_t BG_AnimScriptEvent(PlayerState*, PlayerAnimEvent, bool, bool, uint32_t*) { return -1; }
int32_t BG_AnimSetLegsMoveType(PlayerState*, PlayerLegsMoveType, uint32_t) { return 0; }
void BG_AnimStopTorsoForSprint(PlayerState*) {}
void BG_AnimUpdateConditions(PlayerMoveState*) {}
void BG_AnimUpdateMovement(PlayerMoveState*, PlayerMoveLocals*) {}
bool BG_AnimFollowsMoveSpeed(int32_t) { return false; }
float BG_AnimMoveSpeedFactor(float, int32_t, float currentFactor) { return currentFactor; }
void BG_AnimSetCondition(PlayerState*, PlayerAnimCondition, uint32_t) {}
uint32_t BG_GetStrafingValue(const PlayerMoveState* pm) {
  const float f = static_cast<float>(pm->cmd.forwardmove);
  const float r = static_cast<float>(pm->cmd.rightmove);
  const float length = std::sqrt(f * f + r * r);
  if (length == 0.0f || std::fabs(f / length) > 0.5f) return 0;
  return r < 0.0f ? 1 : 2;
}
