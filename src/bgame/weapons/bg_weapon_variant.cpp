/*
 * Changes bit 0x100 of an owned weapon's value, then renames the ammunition and clip records found
 * under the old value's keys, so the counts they hold stay with the weapon.
 */
#include "bgame/weapons/bg_weapon_variant.h"

#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"

namespace {

// Keys that a definition stores stay; keys made from the weapon value follow the value.
void RekeyAmmunition(PlayerState* ps, WeaponValue from, WeaponValue to) {
  // Where both values give the same key, the assignment below writes back what was there. The
  // alternate pass is skipped for weapons without that mode.
  for (const bool alt : {false, true}) {
    if (alt && !BG_WeaponHasAltMode(from)) continue;
    const AmmoKey oldAmmo = BG_GetWeaponAmmoType(from, alt);
    const AmmoKey newAmmo = BG_GetWeaponAmmoType(to, alt);
    for (PlayerAmmoRecord& r : ps->ammoRecords) {
      if (r.key.weapon == oldAmmo.weapon && r.key.alt == oldAmmo.alt && r.key.second == oldAmmo.second) {
        r.key = newAmmo;
      }
    }
    const ClipKey oldClip = BG_GetWeaponClipType(from, alt);
    const ClipKey newClip = BG_GetWeaponClipType(to, alt);
    for (PlayerClipRecord& r : ps->clipRecords) {
      if (r.key.weapon == oldClip.weapon && r.key.alt == oldClip.alt) r.key = newClip;
    }
  }
}

}  // namespace

bool BG_SetWeaponModelVariant(PlayerState* ps, WeaponValue weapon, bool on) {
  // Tested before ownership, so an unowned weapon already in the requested form also gives true.
  if ((BG_GetWeaponVariantBit(weapon) != 0) == on) return true;
  for (WeaponValue& owned : ps->weapons) {
    if (owned != weapon || BG_GetWeaponIndex(owned) == 0) continue;
    // Weapon 0x12 becomes 0x112 when switched on, and 0x12 again when switched off.
    const WeaponValue changed = on ? weapon | 0x100u : weapon & ~0x100u;
    owned = changed;
    if (ps->weapon == weapon) ps->weapon = changed;
    RekeyAmmunition(ps, weapon, changed);
    ps->weapFlags ^= WEAPFLAG_MODEL_VARIANT_CHANGED;
    return true;
  }
  return false;
}
