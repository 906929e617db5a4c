#pragma once
// Small weapon operations of the client game: shell ejection.

#include <cstdint>

constexpr uint32_t CG_DVAR_EJECT_BRASS = 0x7E58C449;
// The weapon's shell effects: normal (variant set, clear) and special (variant set, clear).
constexpr int CG_FIELD_BRASS_EFFECT = 936;
constexpr int CG_FIELD_BRASS_EFFECT_ALT = 944;
constexpr int CG_FIELD_BRASS_SPECIAL = 952;
constexpr int CG_FIELD_BRASS_SPECIAL_ALT = 960;

// Nothing when ejection is off or the weapon index is 0; an index past the weapon table is a
// drop error.
void WeaponEjectBrass(int localClientNum, int entityNum, uint32_t weapon, bool alternate, bool useSpecial,
                      bool variant, const char* tag);
void WeaponEjectBrassLeftHand(int localClientNum, int entityNum, uint32_t weapon, bool alternate, bool useSpecial);

// Not built yet: the alternate-mode toggle of the selected weapon; true when it toggled.
bool CG_ToggleAltWeapon(int localClientNum);
