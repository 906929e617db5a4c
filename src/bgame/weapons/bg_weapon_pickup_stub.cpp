#include "bgame/weapons/bg_weapon_pickup.h"

#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"

// Not built yet: no definition carries either property.
bool BG_WeaponDefRestrictedToPrimarySlots(const WeaponDef*) { return false; }
bool BG_WeaponDefAlwaysPickable(const WeaponDef*) { return false; }

// Not built yet: a map item carries the weapon's start ammunition with full clips.
void BG_GetWeaponDropAmmoRange(WeaponValue weapon, bool alt, int32_t* outMin, int32_t* outMax) {
  const WeaponDef* def = BG_GetWeaponDefForMode(weapon, alt);
  *outMin = *outMax = def ? def->startAmmo : 0;
}
void BG_GetWeaponClipFillRange(WeaponValue, bool, int32_t* outMinPercent, int32_t* outMaxPercent) {
  *outMinPercent = *outMaxPercent = 100;
}
bool BG_WeaponDefForbidsDrop(WeaponValue) { return false; }
bool BG_WeaponDefKeepsDroppedItem(WeaponValue) { return false; }
bool BG_WeaponDefHidesPickupNotice(WeaponValue) { return false; }
const char* BG_GetWeaponDisplayName(WeaponValue weapon) {
  const WeaponDef* def = BG_GetWeaponDefForMode(weapon, false);
  return def && def->internalName ? def->internalName : "";
}
