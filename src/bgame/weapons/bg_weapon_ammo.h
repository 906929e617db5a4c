#pragma once
// The ammunition of a player's weapons: 15 stock records by ammunition key and 15 clip records
// by clip key in the player state, and the queries over them that the weapon state machine,
// the game logic, the client game and the UI share. A record that is not found reads as 0.
// (The ammunition and clip keys and the plain lookups are in bg_player_util.h.)

#include <cstdint>

#include "bgame/bg_state.h"

// The record of a clip key; a free record takes the key with zero counts, and when all 15 are
// used the first record's key is overwritten and its counts kept.
PlayerClipRecord* BG_FindOrAddClipRecord(PlayerState* ps, ClipKey key);
void BG_AddClipAmmo(PlayerState* ps, ClipKey key, int hand, int32_t n);
void BG_SetClipAmmo(PlayerState* ps, ClipKey key, int hand, int32_t n);
void BG_TakeClipAmmo(PlayerState* ps, ClipKey key, int hand, int32_t n);
void BG_ClearClipRecord(PlayerState* ps, WeaponValue weapon, bool alt);
// Moves n rounds of the current weapon from its stock into the hand's clip.
void BG_MoveStockToClip(PlayerState* ps, int hand, int32_t n);

int32_t BG_GetPlayerClipAmmo(const PlayerState* ps, WeaponValue weapon, bool alt, int hand);
int32_t BG_GetPlayerTotalClipAmmo(const PlayerState* ps, WeaponValue weapon, bool alt);
int32_t BG_GetTotalAmmo(const PlayerState* ps, WeaponValue weapon, bool alt);
bool BG_WeaponIsClipOnly(WeaponValue weapon, bool alt);
// The definition's maximum, half again with the stockpile perk.
int32_t BG_GetWeaponMaxAmmoForPlayer(const PlayerState* ps, WeaponValue weapon, bool alt);
int32_t BG_GetWeaponStartAmmo(WeaponValue weapon, bool alt);
bool BG_WeaponTakesAmmoPickups(WeaponValue weapon, bool alt);
int32_t BG_GetWeaponAmmoRegen(WeaponValue weapon, bool alt);
int32_t BG_GetMaxAmmo(const PlayerState* ps, WeaponValue weapon, bool alt,
                      WeaponValue excludeWeapon);
int32_t BG_GetAmmoRoom(const PlayerState* ps, WeaponValue weapon, bool alt);
int32_t BG_GetCapAmmo(const PlayerState* ps, WeaponValue weapon, bool alt);
bool BG_IsWeaponEmptyAndUnselectable(const PlayerState* ps, WeaponValue weapon);
// The current weapon's clip of a hand (or both) is 0 or has no record.
bool BG_WeaponClipEmpty(const PlayerState* ps, int hand);
bool BG_WeaponClipAllEmpty(const PlayerState* ps);
