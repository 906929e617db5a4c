/*
 * Shield previews are written as weapon model variants: one call touches the weapon in hand, the
 * other each nonzero riot shield in the player's weapon list.
 */
#include "bgame/anim/bg_anim_weapon.h"

#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_kick.h"
#include "bgame/weapons/bg_weapon_rules.h"

void BG_SetRiotShieldPreview(PlayerState* ps, bool invalidSpot) {
  BG_SetPlayerWeaponModelVariant(ps, ps->weapon, invalidSpot);
}

void BG_ResetRiotShieldPreviews(PlayerState* ps) {
  for (const WeaponValue value : ps->weapons) {
    if (value != 0 && BG_IsRiotShieldWeapon(value, false)) {
      BG_SetPlayerWeaponModelVariant(ps, value, false);
    }
  }
}
