#include "bgame/bg_view_model.h"

#include "bgame/bg_player_util.h"
#include "bgame/bg_weapons.h"

// Not built yet: the fixed part of the number table; 20 and 21 play the idle, 22 and 23 their
// first choice.
int BG_GetViewModelAnim(const PlayerState* ps, uint32_t weaponAnim, WeaponValue weapon, bool altMode, int hand, int) {
  static const uint8_t kTable[59] = {0,  0,  3,  5,  6,  64, 65, 66, 7,  8,  9,  10, 11, 12, 13,
                                     14, 15, 39, 36, 37, 1,  1,  30, 31, 35, 41, 40, 44, 43, 46,
                                     45, 49, 51, 52, 53, 57, 58, 59, 4,  60, 61, 62, 63, 92, 93,
                                     94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 107, 112};
  if (weaponAnim > 58) return 1;
  if (weaponAnim <= 1) return ps && BG_PlayerClipAmmo(ps, weapon, altMode, hand) != 0 ? 1 : 2;
  return kTable[weaponAnim];
}

// Not built yet: only a weapon shares its own view model.
bool BG_WeaponsShareViewModel(const PlayerState*, WeaponValue a, WeaponValue b, WeaponValue) { return a != 0 && a == b; }

// Not built yet: the stance animations play at their own speed.
float BG_GetStanceAnimRate(const PlayerState*) { return 1.0f; }
