#pragma once
// The automatic weapon change when the local player's weapon runs dry.

#include <cstdint>

// The definition byte that says when an empty weapon is changed: 0 always, 1 only when forced,
// 2 never.
constexpr int CG_FIELD_OUT_OF_AMMO_MODE = 3568;
constexpr uint8_t CG_OUT_OF_AMMO_FORCED_ONLY = 1, CG_OUT_OF_AMMO_NEVER = 2;
constexpr int32_t CG_OUT_OF_AMMO_DELAY_MS = 750, CG_OUT_OF_AMMO_LONG_DELAY_MS = 1500;

// Changes to the next weapon that has ammunition; with longDelay (after the player fired) to any
// next weapon when none has.
void CG_OutOfAmmoChange(int localClient, bool longDelay, bool force);
// The earliest time of the next automatic change, as the last change set it (0 none).
int32_t CG_GetNextAutoWeaponChangeTime(int localClient);
