#include "bgame/bg_view_model.h"

#include "bgame/bg_weapon_state.h"
#include "bgame/bg_weapons.h"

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
