#pragma once
// Weapon properties computed from several fields, the player's perks and settings, and the
// helpers over the 15 weapon slots of a player state.

#include <cstdint>

#include "bgame/bg_state.h"

// Not built yet: the definition's clip size, without the perk and match-setting additions.
int32_t BG_GetClipSize(const PlayerState* ps, WeaponValue value, bool altMode);
// Not built yet: the plain (or akimbo) fire time and delay, without the fire-time change.
void BG_GetWeaponFireTiming(WeaponValue value, bool altMode, bool akimbo, uint32_t shotCount,
                            int32_t* outTime, int32_t* outDelay);
// Not built yet: the plain fire time times the shots.
int32_t BG_GetWeaponFireSequenceTime(WeaponValue value, bool altMode, bool akimbo, int32_t shots);
// Not built yet: the index of the fixed table; the reload animations take their plain entries.
int BG_GetWeaponAnimTableIndex(const PlayerState* ps, uint32_t handAnim, WeaponValue weapon,
                               bool altMode, int hand, bool useOwnTable);
// Not built yet: class 23, class 13, and type 4 or class 14 (no attachment flag).
bool BG_IsBallWeapon(WeaponValue value, bool altMode);
bool BG_IsBeamWeapon(WeaponValue value, bool altMode);
bool BG_IsRiotShieldWeapon(WeaponValue value, bool altMode);
// Not built yet: clears the slot and its record, and the current or offhand weapon (with the
// cook timer) when they named it; the ammunition records stay.
bool BG_TakeWeaponFromPlayer(PlayerState* ps, WeaponValue value);
// Not built yet: adds to or sets the stock record of the key (a free record, else record 0).
void BG_AddPlayerAmmo(PlayerState* ps, AmmoKey key, int32_t amount);
void BG_SetPlayerAmmo(PlayerState* ps, AmmoKey key, int32_t count);
