#pragma once
// Weapon-definition flags the client game's weapon cycling reads, whose places in the stored
// definition are not known yet.

#include "bgame/bg_state.h"

// Not built yet: every weapon keeps its alternate mode while cycling.
bool BG_WeaponCyclesInAltMode(WeaponValue weapon, bool altMode);
// Not built yet: no weapon is usable without ammunition.
bool BG_WeaponUsableWithoutAmmo(WeaponValue weapon);
// Not built yet: no offhand weapon blocks the weapon cycle.
bool BG_WeaponBlocksCycle(WeaponValue weapon);
