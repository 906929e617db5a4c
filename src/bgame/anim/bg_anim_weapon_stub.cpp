/*
 * Simple answers for two weapon rules: the turret rule only resets a counter and returns false,
 * while the placement rule reports the player's own position with a flag held in one shared
 * atomic.
 */
#include "bgame/anim/bg_anim_weapon.h"

#include <atomic>

#include "bgame/bg_state.h"
#include "collision/cm_trace.h"

namespace {

// Starts true, so placement succeeds until the setter stores false; relaxed order is enough
// because no other data is published with it.
std::atomic<bool> s_placementAllowed{true};

}  // namespace

bool BG_TurretFireRule(const PlayerState*, const EntityState*, uint32_t buttons, int32_t,
                       int32_t*, uint32_t* shotCount) {
  if (!(buttons & 0x1)) *shotCount = 0;
  return false;
}

bool BG_CanPlaceRiotShield(const PlayerState* ps, float* outPoint, float* outAngles,
                           int32_t* outEntityNum, uint8_t) {
  for (int i = 0; i < 3; ++i) outPoint[i] = ps->origin[i];
  outAngles[0] = outAngles[2] = 0.0f;
  outAngles[1] = ps->viewAngles[1];
  *outEntityNum = CM_ENTITY_WORLD;
  return s_placementAllowed.load(std::memory_order_relaxed);
}

void BG_SetStandInRiotShieldSpotValid(bool valid) {
  s_placementAllowed.store(valid, std::memory_order_relaxed);
}
