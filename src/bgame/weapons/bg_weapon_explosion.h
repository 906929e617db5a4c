#pragma once
// A weapon's explosion values as the client's world reactions read them.

#include <cstdint>

#include "bgame/bg_state.h"

// Stand-ins (bg_weapon_explosion_stub.cpp): the maximum (true) or minimum damage and the five
// explosion-wave values.
int BG_GetWeaponExplosionDamage(WeaponValue value, bool altMode, bool maximum);
// The projectile explosion type (0 and 6 grenade, 1 rocket, 2 flash, 3 custom, 4 dud, 5 lingering).
uint32_t BG_GetWeaponProjectileExplosionType(WeaponValue value, bool altMode);
void BG_GetWeaponExplosionWave(WeaponValue value, bool altMode, float* out);
