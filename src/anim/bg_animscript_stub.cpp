#include "anim/bg_animscript.h"

// Not built yet: without animation scripts nothing plays.
int32_t BG_AnimScriptEvent(PlayerState*, PlayerAnimEvent, bool, bool, uint32_t*) { return -1; }
int32_t BG_AnimSetLegsMoveType(PlayerState*, PlayerLegsMoveType, uint32_t) { return 0; }
void BG_AnimStopTorsoForSprint(PlayerState*) {}
void BG_AnimUpdateConditions(PlayerMoveState*) {}
void BG_AnimUpdateMovement(PlayerMoveState*, PlayerMoveLocals*) {}
bool BG_AnimFollowsMoveSpeed(int32_t) { return false; }
float BG_AnimMoveSpeedFactor(float, int32_t, float currentFactor) { return currentFactor; }
void BG_AnimSetCondition(const PlayerState*, PlayerAnimCondition, uint32_t) {}
void BG_AnimEndTorsoOnEvent(PlayerState*, PlayerAnimTorsoEnd) {}
float BG_AnimNoteFraction(const XAnim*, const char*) { return -1.0f; }
float BG_AnimBlendValue(const XAnim*) { return -1.0f; }
