/*
 * Decides from the entity's weapon and the player's flags whether a held attack button fires now,
 * keeping the caller's timer and shot count between calls, and switches model variants on a
 * player's weapons.
 */
#include "bgame/bg_fire_press.h"

#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_kick.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"

bool BG_CheckFirePress(const PlayerState* ps, const EntityState* es, uint32_t buttons, int32_t, int32_t* time,
                       int32_t* shotCount) {
  if (!(buttons & BG_BUTTON_ATTACK)) {
    *shotCount = 0;
    return false;
  }
  if (es->eFlags & BG_EF_FIRE_BLOCKED) return false;
  const bool alt = es->weaponFlag != 0;
  const bool singleShot = BG_GetWeaponFireType(es->weapon, alt) == WEAPON_FIRETYPE_SINGLESHOT;
  // The timer is tested but not run down here, so the caller has to do that between calls. A
  // single-shot weapon also waits for the release that zeroes the count.
  if ((singleShot && *shotCount > 0) || *time > 0) return false;
  *time = 0;
  // A refusal from here on has already cleared the timer but leaves the count alone.
  if ((ps->moveFlags & PMF_FROZEN) || (buttons & BG_BUTTON_FIRE_BLOCKED)) return false;
  int32_t fireTime = 0, fireDelay = 0;
  // The count goes in before it is raised, so a press's first shot asks for the timing of shot 0.
  BG_GetWeaponFireTiming(es->weapon, alt, false, *shotCount, &fireTime, &fireDelay);
  *time += fireTime;
  ++*shotCount;
  return true;
}

void BG_ResetRiotShieldVariants(PlayerState* ps) {
  for (int i = 0; i < PS_WEAPON_SLOTS; ++i) {
    const WeaponValue weapon = ps->weapons[i];
    if (BG_GetWeaponIndex(weapon) != 0 && BG_IsRiotShieldWeapon(weapon, false))
      BG_SetPlayerWeaponModelVariant(ps, weapon, false);
  }
}

void BG_SetPrimaryModelVariant(PlayerState* ps, bool on) {
  const bool alt = (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0;
  if (BG_GetWeaponGunModel(ps->weapon, alt, 1)) BG_SetPlayerWeaponModelVariant(ps, ps->weapon, on);
}

const LaserDef* BG_FindLaserDef(const char* name) {
  return static_cast<const LaserDef*>(DB_FindXAssetHeader(ASSET_TYPE_LASER, name, 1));
}
