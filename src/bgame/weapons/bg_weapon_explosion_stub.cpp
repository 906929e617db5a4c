// Stand-ins for the explosion values of a weapon's definition, which the definition record does
// not carry yet.

#include "bgame/weapons/bg_weapon_explosion.h"

// Not built yet: no explosion damage.
int BG_GetWeaponExplosionDamage(WeaponValue, bool, bool) { return 0; }
// Not built yet: the five wave values are zero.
void BG_GetWeaponExplosionWave(WeaponValue, bool, float* out) {
  for (int i = 0; i < 5; i++) out[i] = 0.0f;
}
