#pragma once
// A weapon's kill icon as the obituary shows it.

#include <cstdint>

struct Material;

// Stand-in (bg_weapon_icon_stub.cpp): the weapon's kill-icon material, null when it has none,
// with its flip flag and width ratio (0 square, 1 twice as wide, other values wide and low).
Material* BG_GetWeaponKillIcon(uint32_t weapon, bool altMode, bool* outFlip, int* outRatio);
