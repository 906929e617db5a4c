// Stand-ins for weapon rules the HUD prompts ask and the shared rules do not answer yet.

#include <cstddef>

#include "bgame/bg_player_util.h"
#include "bgame/bg_state.h"
#include "bgame/bg_weapon_def.h"
#include "bgame/bg_weapon_fields.h"

// Not built yet: the definition's stance-restriction flag is not read; no weapon restricts.
bool BG_WeaponHasStanceRestriction(WeaponValue) { return false; }

// Not built yet: a weapon with a variable zoom can change it.
bool BG_WeaponCanChangeZoom(WeaponValue weapon, bool alt) {
  return weapon && BG_GetWeaponBoolField(weapon, alt, offsetof(WeaponDef, variableZoom));
}

// Not built yet: not on a turret or vehicle, and the active weapon can hold breath; the perk
// that allows it with every weapon is not looked at.
bool BG_CanHoldBreath(const PlayerState* ps) {
  if (ps->eFlags & 0x3800) return false;
  return ps->weapon && BG_GetWeaponBoolField(ps->weapon, (ps->weapFlags & 0x4000) != 0,
                                             offsetof(WeaponDef, canHoldBreath));
}

// Not built yet: the breath recovers while the hold-breath timer runs.
bool BG_IsBreathRecovering(const PlayerState* ps) { return ps->holdBreathTime != 0; }

// Not built yet: the per-weapon thermal byte and the second thermal flag are not named; no
// weapon toggles its thermal sight.
bool BG_IsThermalSightOn(const PlayerState*, WeaponValue) { return false; }
bool BG_WeaponHasThermalSwitch(WeaponValue, bool) { return false; }
