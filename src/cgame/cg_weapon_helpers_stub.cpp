#include "cgame/cg_weapon_helpers.h"

#include "bgame/bg_weapon_fields.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_queries.h"

// Not built yet: the toggle selects the other mode of a weapon that has one, with no checks.
bool CG_ToggleAltWeapon(int localClientNum) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!cg || !BG_WeaponHasAltMode(cg->weaponSelect)) return false;
  return CG_SelectHudWeapon(localClientNum, cg->weaponSelect, cg->weaponSelectAlternate == 0);
}
