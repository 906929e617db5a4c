#include "bgame/weapons/bg_weapon_compass.h"

// Not built yet: the definitions' missile kind and compass icon fields are not loaded.
int BG_GetWeaponGuidedMissileType(WeaponValue, bool) { return 0; }
const Material* BG_GetWeaponCompassIcon(WeaponValue, bool, int) { return nullptr; }
