/*
 * Gives the shot effects one typed reader per weapon property. Each call pairs a fixed key with
 * the matching field getter and passes the weapon and its alt mode straight on.
 */
#include "bgame/weapons/bg_weapon_fire_fields.h"

#include "bgame/weapons/bg_weapon_fields.h"
#include "core/text/q_string.h"

const EffectDef* BG_GetWeaponRicochetEffect(WeaponValue value, bool altMode) {
  return BG_GetWeaponEffectField(value, altMode, WEAPON_KEY_RICOCHET_EFFECT);
}

const EffectDef* BG_GetWeaponHeliExtraEffect(WeaponValue value, bool altMode) {
  return BG_GetWeaponEffectField(value, altMode, WEAPON_KEY_HELI_EXTRA_EFFECT);
}

bool BG_WeaponHasNoBrass(WeaponValue value, bool altMode) {
  return BG_GetWeaponBoolField(value, altMode, WEAPON_KEY_NO_BRASS);
}

bool BG_WeaponShowsSilencedShots(WeaponValue value, bool altMode) {
  return BG_GetWeaponBoolField(value, altMode, WEAPON_KEY_SHOWS_SILENCED_SHOTS);
}

// The result is always the caller's buffer, even when the getter returns other text or null, which
// becomes an empty string.
const char* BG_GetWeaponFireRumble(WeaponValue value, bool altMode, char* out, int outSize) {
  const char* name = BG_GetWeaponStringField(value, altMode, out, outSize, WEAPON_KEY_FIRE_RUMBLE);
  // The definition's own text is cut to the buffer as a rewritten one is.
  if (name != out) I_strncpy(out, name ? name : "", outSize);
  return out;
}
