#include "bgame/bg_weapon_slot_rules.h"

// Not built yet: every view animation plays the idle entry, and no ammunition is shared.
int BG_GetWeaponAnimTableIndex(const PlayerState*, uint32_t, WeaponValue, bool, int, bool) {
  return 1;
}
bool BG_PlayerSharesAmmo(const PlayerState*, WeaponValue, bool) { return false; }
