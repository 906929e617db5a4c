#pragma once
// The weapon rule helpers over a player's weapon slots that the view and pick-up rules ask.

#include <cstdint>

#include "bgame/bg_state.h"

// Not built yet: the entry of the 190-entry view animation table that a hand's view animation
// number plays.
int BG_GetWeaponAnimTableIndex(const PlayerState* ps, uint32_t handAnim, WeaponValue weapon,
                               bool altMode, int hand, bool useOwnTable);
// Not built yet: whether an owned weapon shares the weapon's ammunition.
bool BG_PlayerSharesAmmo(const PlayerState* ps, WeaponValue weapon, bool altMode);
