#include "anim/bg_animscript.h"

#include <atomic>
#include <cmath>

#include "bgame/bg_pmove.h"

namespace {

constexpr int kAnimInfoCount = 64;
// Written by the server thread and by the client game's prediction alike.
std::atomic<uint32_t> s_conditions[kAnimInfoCount][ANIM_COND_COUNT];

static std::atomic<uint32_t>* Condition(const PlayerState* ps, PlayerAnimCondition condition) {
  if (ps->clientNum < 0 || ps->clientNum >= kAnimInfoCount || condition >= ANIM_COND_COUNT) {
    return nullptr;
  }
  return &s_conditions[ps->clientNum][condition];
}

}  // namespace

// Not built yet: without animation scripts nothing plays.
int32_t BG_AnimScriptEvent(PlayerState*, PlayerAnimEvent, bool, bool, uint32_t*) { return -1; }
int32_t BG_AnimSetLegsMoveType(PlayerState* ps, PlayerLegsMoveType moveType, uint32_t) {
  BG_AnimSetCondition(ps, ANIM_COND_MOVETYPE, moveType);
  return 0;
}
void BG_AnimStopTorsoForSprint(PlayerState*) {}
void BG_AnimUpdateConditions(PlayerMoveState*) {}
void BG_AnimUpdateMovement(PlayerMoveState*, PlayerMoveLocals*) {}
bool BG_AnimFollowsMoveSpeed(int32_t) { return false; }
float BG_AnimMoveSpeedFactor(float, int32_t, float currentFactor) { return currentFactor; }
void BG_AnimSetCondition(const PlayerState* ps, PlayerAnimCondition condition, uint32_t value) {
  if (std::atomic<uint32_t>* slot = Condition(ps, condition)) slot->store(value, std::memory_order_relaxed);
}
uint32_t BG_AnimGetCondition(const PlayerState* ps, PlayerAnimCondition condition) {
  const std::atomic<uint32_t>* slot = Condition(ps, condition);
  return slot ? slot->load(std::memory_order_relaxed) : 0;
}
uint32_t BG_GetStrafingValue(const PlayerMoveState* pm) {
  const float f = static_cast<float>(pm->cmd.forwardmove);
  const float r = static_cast<float>(pm->cmd.rightmove);
  const float length = std::sqrt(f * f + r * r);
  if (length == 0.0f || std::fabs(f / length) > 0.5f) return 0;
  return r < 0.0f ? 1 : 2;
}
void BG_ClearPlayerAnimTypes() {}
void BG_AnimScriptAddPlayerAnimType(const char*, int) {}
void BG_AnimEndTorsoOnEvent(PlayerState*, PlayerAnimTorsoEnd) {}
float BG_AnimNoteFraction(const XAnim*, const char*) { return -1.0f; }
float BG_AnimBlendValue(const XAnim*) { return -1.0f; }
