#pragma once
// Small weapon questions about a player state that the weapon state machine, the game logic
// and the client game ask alike: the weapon records' flags, breath, aiming thresholds, the
// view-animation table and the third-person view.

#include <cstdint>

#include "bgame/bg_state.h"

struct XAnim;

// The u32 at 1384 of the mode's definition (0: reloads by itself).
uint32_t BG_GetWeaponAutoReload(uint32_t index, bool altMode);
bool BG_IsPlayerWeaponDualWield(const PlayerState* ps);
void BG_SetWeaponNeedsRechamber(PlayerState* ps, WeaponValue value, int hand);
void BG_ClearWeaponNeedsRechamber(PlayerState* ps, WeaponValue value, int hand);
// Only a weapon with the alternating-reload flag keeps the state.
void BG_SetWeaponAltReloadFlag(PlayerState* ps, WeaponValue value, bool state);
bool BG_GetWeaponAltReloadFlag(const PlayerState* ps, WeaponValue value);
bool BG_HasPlacedDevice(WeaponValue value, const PlayerState* ps);
bool BG_WeaponCanHoldBreath(const PlayerState* ps);
bool BG_IsHoldingBreath(const PlayerState* ps);
bool BG_IsAdsBeyondThreshold(const PlayerState* ps);
bool BG_IsCarryingBall(const PlayerState* ps, WeaponValue value, bool altMode);
bool BG_IsThirdPerson(const PlayerState* ps);

// The view animation of a table index for a hand: the other-hand arrays for hand 1 while dual
// wielding, the alternate arrays in alternate mode; an empty entry falls back to the idle one.
const XAnim* BG_GetPlayerWeaponAnim(const PlayerState* ps, int hand, bool altMode, int tableIndex,
                                    bool useOwnTable);
bool BG_PlayerWeaponHasAnim(const PlayerState* ps, uint32_t handAnim, int hand, bool useOwnTable);
bool BG_WeaponAnimExists(const PlayerState* ps, int tableIndex, int hand, bool useOwnTable);
