#include "bgame/bg_weapon_fire_fields.h"

// Not built yet: no weapon has a ricochet effect.
const EffectDef* BG_GetWeaponRicochetEffect(WeaponValue, bool) { return nullptr; }
// Not built yet: no weapon has an extra helicopter effect.
const EffectDef* BG_GetWeaponHeliExtraEffect(WeaponValue, bool) { return nullptr; }
// Not built yet: every weapon ejects brass.
bool BG_WeaponHasNoBrass(WeaponValue, bool) { return false; }
// Not built yet: no weapon shows silenced shots.
bool BG_WeaponShowsSilencedShots(WeaponValue, bool) { return false; }
// Not built yet: no weapon has a fire rumble.
const char* BG_GetWeaponFireRumble(WeaponValue, bool) { return ""; }
