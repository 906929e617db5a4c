#include "bgame/bg_view_model.h"

#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"

// The player's set for the current mode: the alternate mode and the left hand of a dual weapon
// have sets of their own.
bool BG_ViewModelHasAnim(const PlayerState* ps, int anim, int hand, int) {
  if (!ps || anim <= 0 || anim >= WEAPON_ANIM_COUNT) return false;
  const int table = (hand == 1 && ps->dualWield ? 2 : 0) + ((ps->weapFlags & WEAPFLAG_ALT_MODE) ? 1 : 0);
  return ps->weaponAnimTable[table][anim] != nullptr;
}

bool BG_TestHandAnim(const PlayerState* ps, int hand, int flag) {
  return ps && hand >= 0 && hand < 2 && PM_Weapon_IsAnimInterruptible(ps, hand, static_cast<uint8_t>(flag));
}

// The view model plays the animation the weapon rules map the hand's number to; the flag reads
// the weapon's own animation table instead of the player's current set.
int BG_GetViewModelAnim(const PlayerState* ps, uint32_t weaponAnim, WeaponValue weapon, bool altMode, int hand,
                        int flag) {
  return BG_GetWeaponAnimTableIndex(ps, weaponAnim, weapon, altMode, hand, flag != 0);
}
