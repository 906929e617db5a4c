#include "bgame/bg_weapon_fields.h"

// Not built yet: the definitions carry no aim-assist values; every weapon has the fallbacks
// and a reach that covers the whole level.
void BG_GetWeaponAimAssistRanges(WeaponValue, bool, float* ranges) { ranges[0] = ranges[1] = 8192.0f; }
float BG_GetWeaponMeleeBoxWidth(WeaponValue, bool) { return 320.0f; }
float BG_GetWeaponMeleeBoxHeight(WeaponValue, bool) { return 240.0f; }
float BG_GetWeaponMeleeTurnRate(WeaponValue, bool) { return 40.0f; }
float BG_GetWeaponMeleeChargeRange(WeaponValue, bool) { return 128.0f; }
int BG_GetWeaponKillcamMode(WeaponValue, bool) { return 0; }
int BG_GetWeaponProjectileKind(WeaponValue, bool) { return 0; }
const EffectDef* BG_GetWeaponKillcamEffect(WeaponValue, bool) { return nullptr; }
