#include "bgame/bg_view_model.h"

#include "bgame/bg_weapons.h"

// The player's set for the current mode: the alternate mode and the left hand of a dual weapon
// have sets of their own.
bool BG_ViewModelHasAnim(const PlayerState* ps, int anim, int hand, int) {
  if (!ps || anim <= 0 || anim >= WEAPON_ANIM_COUNT) return false;
  const int table = (hand == 1 && ps->dualWield ? 2 : 0) + ((ps->weapFlags & WEAPFLAG_ALT_MODE) ? 1 : 0);
  return ps->weaponAnimTable[table][anim] != nullptr;
}
