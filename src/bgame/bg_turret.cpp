/*
 * Works out a turret's wind-up from the value stored at its last change, and decides whether a
 * turret may fire, with the delay and burst count kept in the caller's variables.
 */
#include "bgame/bg_turret.h"

#include <algorithm>

#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"

float BG_GetTurretWindUp(float upSeconds, float downSeconds, bool winding, uint32_t storedWindUp, int32_t changeTime,
                         int32_t time) {
  const float stored = static_cast<float>(storedWindUp & 0xFFFF) / 65535.0f;
  const float elapsed = static_cast<float>(time - changeTime) * 0.001f;
  // A stored half with upSeconds of 2 gives 0.75 after 500 ms.
  if (winding) return upSeconds > 0.0f ? std::min(stored + elapsed / upSeconds, 1.0f) : 1.0f;
  return downSeconds > 0.0f ? std::max(stored - elapsed / downSeconds, 0.0f) : 0.0f;
}

bool BG_TurretFireCheck(const PlayerState* ps, const EntityState* turret, uint32_t buttons, int32_t* fireDelay,
                        int32_t* burstCount) {
  constexpr uint32_t kAttack = 0x1;
  constexpr uint32_t kFireBlock = 0x100000;
  // Tested first, so letting go of attack ends the burst even while the turret is disabled.
  if (!(buttons & kAttack)) {
    *burstCount = 0;
    return false;
  }
  if (static_cast<uint32_t>(turret->eFlags) & BG_TURRET_FIRE_DISABLED) return false;
  if (BG_GetWeaponFireType(turret->weapon, false) == 1 && *burstCount > 0) return false;
  if (*fireDelay > 0 || (ps->moveFlags & PMF_FROZEN) || (buttons & kFireBlock)) return false;
  int32_t fireTime = 0, delay = 0;
  // The count is still that of the shots before this one, 0 for the first.
  BG_GetWeaponFireTiming(turret->weapon, false, false, *burstCount, &fireTime, &delay);
  *fireDelay += fireTime;
  ++*burstCount;
  return true;
}
