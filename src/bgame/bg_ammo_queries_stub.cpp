#include "bgame/bg_ammo_queries.h"

#include "bgame/bg_player_util.h"

// Not built yet: the reload rules' own forms; the total follows their definition already.
int32_t BG_GetTotalAmmo(const PlayerState* ps, WeaponValue weapon, bool alt) {
  int32_t total = BG_PlayerStockAmmo(ps, weapon, alt) + BG_PlayerClipAmmo(ps, weapon, alt, 0);
  if (BG_PlayerWeaponDualWield(ps, weapon)) total += BG_PlayerClipAmmo(ps, weapon, alt, 1);
  return total;
}
// No maximum is known yet, so nothing more fits.
int32_t BG_GetAmmoRoom(const PlayerState*, WeaponValue, bool) { return 0; }
bool BG_WeaponTakesAmmoPickups(WeaponValue, bool) { return true; }
