#pragma once
// What the HUD's weapon panel reads of a weapon definition: the ammo counter style, the HUD and
// action-slot icons with their width ratios, and the action slot's ammo flags. Read through the
// field getters, so that attachments override them.

#include <cstdint>

#include "bgame/bg_state.h"

struct Material;

// Stored offsets (part of the asset format: attachment overrides name the fields by them). The
// icons are the first two of the definition's six spare material references.
constexpr int WEAPON_KEY_HUD_ICON = 1032;          // Material*
constexpr int WEAPON_KEY_ACTION_SLOT_ICON = 1040;  // Material*
constexpr int WEAPON_KEY_AMMO_COUNTER_STYLE = 3320;
constexpr int WEAPON_KEY_HUD_ICON_RATIO = 3324;
constexpr int WEAPON_KEY_ACTION_SLOT_ICON_RATIO = 3328;
constexpr int WEAPON_KEY_ACTION_SLOT_SHOW_AMMO = 3332;  // u8
constexpr int WEAPON_KEY_NEEDS_AMMO = 3333;             // u8
constexpr int WEAPON_KEY_HIDES_SLOT_AMMO = 3334;        // u8: an under-barrel attachment hides the count
constexpr int WEAPON_KEY_NO_ALT_WEAPON = 3335;          // u8
constexpr int WEAPON_KEY_HIDE_STOCK_AMMO = 3336;        // u8: the HUD shows no stock count
constexpr int WEAPON_KEY_LOW_AMMO_FRACTION = 3340;      // f32: a clip at most this full is low
constexpr int WEAPON_KEY_NO_LOW_AMMO_WARNING = 3553;    // u8

enum WeaponAmmoCounterStyle : uint32_t {
  AMMO_COUNTER_NONE,
  AMMO_COUNTER_MEDIUM,
  AMMO_COUNTER_LARGE,
  AMMO_COUNTER_SHELL,
  AMMO_COUNTER_ROCKET,
  AMMO_COUNTER_BELT,
  AMMO_COUNTER_BASE_WEAPON,  // an alternate weapon's: the base weapon's style
  AMMO_COUNTER_STYLE_COUNT,
};

// Icon ratios: 0 square, 1 twice as wide, 2 four times as wide.
constexpr int WEAPON_ICON_RATIO_COUNT = 3;

// Out-of-range styles and ratios read as 0: the definition comes from a zone file.
uint32_t BG_GetAmmoCounterStyle(WeaponValue weapon, bool altMode);
Material* BG_GetWeaponHudIcon(WeaponValue weapon, bool altMode, int* outRatio);
Material* BG_GetWeaponActionSlotIcon(WeaponValue weapon, bool altMode, int* outRatio);
bool BG_WeaponShowsActionSlotAmmo(WeaponValue weapon, bool altMode);
bool BG_WeaponNeedsAmmo(WeaponValue weapon, bool altMode);
bool BG_WeaponHidesActionSlotAmmo(WeaponValue weapon, bool altMode);
bool BG_WeaponHasNoAltWeapon(WeaponValue weapon, bool altMode);
bool BG_WeaponHidesStockAmmo(WeaponValue weapon, bool altMode);
