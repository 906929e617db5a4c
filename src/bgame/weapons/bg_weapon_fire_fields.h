#pragma once
// Weapon properties that the shot effects of the client game read, through the field getters so
// that attachments override them.

#include "bgame/bg_state.h"

struct EffectDef;

// Stored offsets (part of the asset format: attachment overrides name the fields by them). The
// effects take two spare entries of the definition's effect list, the rumble the spare text
// beside the melee impact rumble.
constexpr int WEAPON_KEY_RICOCHET_EFFECT = 272;      // EffectDef*
constexpr int WEAPON_KEY_HELI_EXTRA_EFFECT = 280;    // EffectDef*
constexpr int WEAPON_KEY_FIRE_RUMBLE = 1128;         // text
constexpr int WEAPON_KEY_NO_BRASS = 3537;            // u8
constexpr int WEAPON_KEY_SHOWS_SILENCED_SHOTS = 3538;  // u8
constexpr int WEAPON_FIRE_RUMBLE_SIZE = 128;

// The effect where a ricochet leaves a surface; null when none.
const EffectDef* BG_GetWeaponRicochetEffect(WeaponValue value, bool altMode);
// The helicopter's extra effect on its brass tag; null when none.
const EffectDef* BG_GetWeaponHeliExtraEffect(WeaponValue value, bool altMode);
bool BG_WeaponHasNoBrass(WeaponValue value, bool altMode);
// The holder sees silenced shots of others on the compass.
bool BG_WeaponShowsSilencedShots(WeaponValue value, bool altMode);
// The rumble a shot plays, in out (at most outSize - 1 characters); "" none.
const char* BG_GetWeaponFireRumble(WeaponValue value, bool altMode, char* out, int outSize);
