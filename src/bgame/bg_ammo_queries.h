#pragma once
// The ammunition queries of the reload rules that the entity and pick-up rules ask.

#include <cstdint>

#include "bgame/bg_state.h"

// Not built yet: stock + clip of hand 0 + (dual wielded) clip of hand 1.
int32_t BG_GetTotalAmmo(const PlayerState* ps, WeaponValue weapon, bool alt);
// Not built yet: how much more ammunition of the weapon fits.
int32_t BG_GetAmmoRoom(const PlayerState* ps, WeaponValue weapon, bool alt);
// Not built yet: whether the weapon takes ammunition pick-ups.
bool BG_WeaponTakesAmmoPickups(WeaponValue weapon, bool alt);
