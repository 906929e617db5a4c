#pragma once
// What the compass reads of a weapon definition: the guided-missile kind and the compass icons.

#include "bgame/bg_state.h"

struct Material;

constexpr int BG_COMPASS_ICON_ENEMY = 0;
constexpr int BG_COMPASS_ICON_FRIENDLY = 1;
constexpr int BG_COMPASS_ICON_CASTER = 2;

// Not built yet: no weapon names a guided-missile kind (0) or a compass icon (null).
int BG_GetWeaponGuidedMissileType(WeaponValue weapon, bool alt);
const Material* BG_GetWeaponCompassIcon(WeaponValue weapon, bool alt, int which);
