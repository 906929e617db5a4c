#pragma once
// The laser a weapon carries.

#include "bgame/bg_state.h"

struct LaserDef;

// Null when the weapon has none.
const LaserDef* BG_GetWeaponLaser(WeaponValue weapon, bool altMode);
