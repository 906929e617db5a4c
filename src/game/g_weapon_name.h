#pragma once
// The game's weapon lookup by full name.

#include "bgame/bg_state.h"

// Not built yet: the weapon value of a full weapon name (attachments, kits and camouflage
// included), registering the base weapon and the combination when new.
WeaponValue G_GetWeaponForName(const char* name);
