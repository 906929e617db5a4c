/*
 * Reads the weapon fields that movement needs, by two routes. The speed and sprint scales go
 * through the float getter with the weapon and its alt mode, while the flags and turret arcs come
 * straight from the definition's bytes. No function here keeps state, so call order is free.
 */
#include "bgame/bg_pmove_weapon.h"

#include <cstring>

#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"

// A null definition reads as 0, which makes both flag rules below answer false.
static uint8_t BG_StoredByte(const WeaponDef* def, int key) {
  return def ? reinterpret_cast<const uint8_t*>(def)[key] : 0;
}

WeaponValue PM_HeldWeapon(const PlayerState* ps) {
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  const uint32_t index = BG_GetWeaponIndex(weapon);
  return index != 0 && BG_GetWeaponDef(index) ? weapon : 0;
}

float BG_GetWeaponMoveSpeedScale(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_MOVE_SPEED_SCALE);
}

float BG_GetWeaponAdsMoveSpeedScale(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_ADS_MOVE_SPEED_SCALE);
}

float BG_GetWeaponSprintDurationScale(WeaponValue weapon, bool altMode) {
  if (!BG_GetWeaponDef(BG_GetWeaponIndex(weapon))) return 0.0f;
  return BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_SPRINT_DURATION_SCALE);
}

bool BG_WeaponDefFreezesMovement(const WeaponDef* def) {
  return BG_StoredByte(def, WEAPON_KEY_FREEZES_MOVEMENT) != 0;
}

bool BG_WeaponForbidsProne(WeaponValue weapon, bool altMode) {
  if (BG_GetWeaponIndex(weapon) == 0) return false;
  return BG_StoredByte(BG_GetWeaponDefForMode(weapon, altMode), WEAPON_KEY_NO_PRONE) != 0;
}

bool BG_IsScopeOverlayActive(const PlayerState* ps) {
  // Negated so that a NaN fraction also leaves here.
  if (!(ps->adsFraction > 0.0f)) return false;
  const WeaponValue weapon = PM_HeldWeapon(ps);
  return weapon != 0 && BG_WeaponHasScopeOverlay(weapon, BG_PlayerInAltMode(ps));
}

void BG_GetWeaponDefTurretArcs(const WeaponDef* def, float* out) {
  if (!def) {
    for (int i = 0; i < 4; ++i) out[i] = 0.0f;
    return;
  }
  // Copied as bytes, so the offset needs no float alignment; out must hold four floats.
  std::memcpy(out, reinterpret_cast<const uint8_t*>(def) + WEAPON_KEY_TURRET_ARCS, 4 * sizeof(float));
}
