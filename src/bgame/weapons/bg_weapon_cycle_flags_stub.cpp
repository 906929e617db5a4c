#include "bgame/weapons/bg_weapon_cycle_flags.h"

// Not built yet: the flags keep the values most weapons have.
bool BG_WeaponCyclesInAltMode(WeaponValue, bool) { return true; }
bool BG_WeaponUsableWithoutAmmo(WeaponValue) { return false; }
bool BG_WeaponBlocksCycle(WeaponValue) { return false; }
