/*
 * Stands for the turret rule: reports no shot and leaves the timer alone.
 */
#include "anim/bg_anim_weapon.h"

bool BG_TurretFireRule(const PlayerState*, const EntityState*, uint32_t buttons, int32_t,
                       int32_t*, uint32_t* shotCount) {
  if (!(buttons & 0x1)) *shotCount = 0;
  return false;
}
