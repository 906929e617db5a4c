#include "game/g_weapon_name.h"

#include "bgame/bg_weapons.h"

// Not built yet: only base names are found, nothing is registered.
WeaponValue G_GetWeaponForName(const char* name) { return BG_FindWeaponIndexForName(name); }
