// Stand-ins for what the HUD items read from parts not built yet.

#include "bgame/bg_weapon_pickup.h"
#include "cgame/hud/cg_owner_draw_local.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"

// Not built yet: the pick-up display name, translated; the alternate mode is not named apart.
void CG_GetWeaponDisplayName(WeaponValue weapon, bool, char* out, int size) {
  const char* name = weapon ? BG_GetWeaponDisplayName(weapon) : "";
  I_strncpy(out, Loc_TranslateOrCopy(name ? name : ""), size);
}

// Not built yet: no league spectators.
bool CG_IsLeagueSpectator(int) { return false; }
