#include "bgame/bg_view_model.h"

#include "bgame/weapons/bg_weapons.h"

// Not built yet: only a weapon shares its own view model.
bool BG_WeaponsShareViewModel(const PlayerState*, WeaponValue a, WeaponValue b, WeaponValue) { return a != 0 && a == b; }

// Not built yet: the stance animations play at their own speed.
float BG_GetStanceAnimRate(const PlayerState*) { return 1.0f; }
