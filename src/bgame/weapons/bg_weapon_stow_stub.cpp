#include "bgame/weapons/bg_weapon_stow.h"

// Not built yet: weapon definitions name no stow tag.
uint32_t BG_GetWeaponStowTag(WeaponValue, bool) { return 0; }
