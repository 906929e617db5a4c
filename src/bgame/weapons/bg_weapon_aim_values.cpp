// The aim-assist and killcam values of a weapon definition, through the field getters so that
// the alternate mode and the attachments apply.

#include "bgame/weapons/bg_weapon_aim_keys.h"
#include "bgame/weapons/bg_weapon_fields.h"

namespace {

constexpr float kDefaultMeleeBoxWidth = 320.0f, kDefaultMeleeBoxHeight = 240.0f;
constexpr float kDefaultMeleeTurnRate = 40.0f;
constexpr float kMeleeChargeRange = 128.0f;

// A value the definition leaves at 0 (or a bad file makes negative) is unset.
float FieldOr(WeaponValue value, bool altMode, int key, float fallback) {
  const float v = BG_GetWeaponFloatField(value, altMode, key);
  return v > 0.0f ? v : fallback;
}

}  // namespace

void BG_GetWeaponAimAssistRanges(WeaponValue value, bool altMode, float* ranges) {
  ranges[0] = BG_GetWeaponFloatField(value, altMode, WEAPON_KEY_AIM_ASSIST_RANGE);
  ranges[1] = BG_GetWeaponFloatField(value, altMode, WEAPON_KEY_AIM_ASSIST_RANGE_ADS);
}

float BG_GetWeaponMeleeBoxWidth(WeaponValue value, bool altMode) {
  return FieldOr(value, altMode, WEAPON_KEY_MELEE_BOX_WIDTH, kDefaultMeleeBoxWidth);
}

float BG_GetWeaponMeleeBoxHeight(WeaponValue value, bool altMode) {
  return FieldOr(value, altMode, WEAPON_KEY_MELEE_BOX_HEIGHT, kDefaultMeleeBoxHeight);
}

float BG_GetWeaponMeleeTurnRate(WeaponValue value, bool altMode) {
  return FieldOr(value, altMode, WEAPON_KEY_MELEE_TURN_RATE, kDefaultMeleeTurnRate);
}

float BG_GetWeaponMeleeChargeRange(WeaponValue, bool) { return kMeleeChargeRange; }

int BG_GetWeaponKillcamMode(WeaponValue value, bool altMode) {
  return BG_GetWeaponIntField(value, altMode, WEAPON_KEY_KILLCAM_MODE);
}

int BG_GetWeaponProjectileKind(WeaponValue value, bool altMode) {
  return BG_GetWeaponIntField(value, altMode, WEAPON_KEY_PROJECTILE_KIND);
}

const EffectDef* BG_GetWeaponKillcamEffect(WeaponValue value, bool altMode) {
  return BG_GetWeaponEffectField(value, altMode, WEAPON_KEY_KILLCAM_EFFECT);
}
