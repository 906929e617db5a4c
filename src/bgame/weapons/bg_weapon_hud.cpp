/*
 * Fetches weapon definition fields for the HUD by their stored keys, in the mode the caller asks
 * for. Styles and ratios pass a range check before they leave, because callers may use them as
 * enum values or table indices; the flags are handed on as read.
 */
#include "bgame/weapons/bg_weapon_hud.h"

#include "bgame/weapons/bg_weapon_fields.h"

namespace {

int BG_Ratio(WeaponValue weapon, bool altMode, int key) {
  const int ratio = BG_GetWeaponIntField(weapon, altMode, key);
  return ratio >= 0 && ratio < WEAPON_ICON_RATIO_COUNT ? ratio : 0;
}

// The ratio is written even when the icon is null, and skipped when the caller passes no outRatio.
Material* BG_Icon(WeaponValue weapon, bool altMode, int key, int ratioKey, int* outRatio) {
  Material* icon = BG_GetWeaponMaterialField(weapon, altMode, key);
  if (outRatio) *outRatio = BG_Ratio(weapon, altMode, ratioKey);
  return icon;
}

}  // namespace

// Compares while still signed, so -1 becomes AMMO_COUNTER_NONE. AMMO_COUNTER_BASE_WEAPON is in
// range and returned as is; finding the base weapon's style is left to the caller.
uint32_t BG_GetAmmoCounterStyle(WeaponValue weapon, bool altMode) {
  const int style = BG_GetWeaponIntField(weapon, altMode, WEAPON_KEY_AMMO_COUNTER_STYLE);
  return style >= 0 && style < static_cast<int>(AMMO_COUNTER_STYLE_COUNT) ? static_cast<uint32_t>(style)
                                                                          : AMMO_COUNTER_NONE;
}

Material* BG_GetWeaponHudIcon(WeaponValue weapon, bool altMode, int* outRatio) {
  return BG_Icon(weapon, altMode, WEAPON_KEY_HUD_ICON, WEAPON_KEY_HUD_ICON_RATIO, outRatio);
}

Material* BG_GetWeaponActionSlotIcon(WeaponValue weapon, bool altMode, int* outRatio) {
  return BG_Icon(weapon, altMode, WEAPON_KEY_ACTION_SLOT_ICON, WEAPON_KEY_ACTION_SLOT_ICON_RATIO, outRatio);
}

bool BG_WeaponShowsActionSlotAmmo(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponBoolField(weapon, altMode, WEAPON_KEY_ACTION_SLOT_SHOW_AMMO);
}
bool BG_WeaponNeedsAmmo(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponBoolField(weapon, altMode, WEAPON_KEY_NEEDS_AMMO);
}
bool BG_WeaponHidesActionSlotAmmo(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponBoolField(weapon, altMode, WEAPON_KEY_HIDES_SLOT_AMMO);
}
bool BG_WeaponHasNoAltWeapon(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponBoolField(weapon, altMode, WEAPON_KEY_NO_ALT_WEAPON);
}
bool BG_WeaponHidesStockAmmo(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponBoolField(weapon, altMode, WEAPON_KEY_HIDE_STOCK_AMMO);
}
