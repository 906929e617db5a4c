#pragma once
// Weapon properties that the shot effects of the client game read.

#include "bgame/bg_state.h"

struct EffectDef;

// The effect where a ricochet leaves a surface; null when none.
const EffectDef* BG_GetWeaponRicochetEffect(WeaponValue value, bool altMode);
// The helicopter's extra effect on its brass tag; null when none.
const EffectDef* BG_GetWeaponHeliExtraEffect(WeaponValue value, bool altMode);
bool BG_WeaponHasNoBrass(WeaponValue value, bool altMode);
// The holder sees silenced shots of others on the compass.
bool BG_WeaponShowsSilencedShots(WeaponValue value, bool altMode);
// The rumble a shot plays; "" none.
const char* BG_GetWeaponFireRumble(WeaponValue value, bool altMode);
