#pragma once
// Switching an owned weapon between its two gun models (bit 8 of its weapon value).

#include <cstdint>

#include "bgame/bg_state.h"

// Weapon flag that toggles on every change, so that the view model is rebuilt.
constexpr uint32_t WEAPFLAG_MODEL_VARIANT_CHANGED = 0x20000;

// True at once when the weapon already carries that variant; false when it is not owned.
// Otherwise the owned value, the current weapon when it is the same, and the ammunition and clip
// records keyed by the old value take the new one.
bool BG_SetWeaponModelVariant(PlayerState* ps, WeaponValue weapon, bool on);
