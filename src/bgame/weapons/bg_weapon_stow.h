#pragma once
// Where a weapon's stowed model attaches to a player's body.

#include <cstdint>

#include "bgame/bg_state.h"

// Not built yet: the weapon's stow tag (a script string; 0 none).
uint32_t BG_GetWeaponStowTag(WeaponValue value, bool altMode);
