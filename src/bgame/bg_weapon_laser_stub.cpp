#include "bgame/bg_weapon_def.h"
#include "bgame/bg_weapon_laser.h"
#include "bgame/bg_weapons.h"

// Not built yet: the mode's definition's laser, without the attachments' overrides.
const LaserDef* BG_GetWeaponLaser(WeaponValue weapon, bool altMode) {
  const WeaponDef* def = weapon ? BG_GetWeaponDefForMode(weapon, altMode) : nullptr;
  return def ? def->laser : nullptr;
}
