/*
 * Answers crosshair, overlay and fuse queries from a table kept by weapon index. Entries are
 * written by the setter and emptied all at once by the clear, while the getters for these values
 * go through one lookup that supplies defaults for weapons without an entry. The spread getters
 * bypass the table and forward to the weapon rules.
 */
#include <cstring>

#include "bgame/bg_crosshair_fields.h"
#include "bgame/bg_weapon_fields.h"
#include "bgame/bg_weapon_kick.h"
#include "bgame/bg_weapon_def.h"
#include "bgame/bg_weapons.h"
#include "render/resources/r_material.h"

namespace {
constexpr uint32_t kMaxWeapons = 256;
// Not built yet: the definition has no place for these values; they are kept here by weapon
// index. A bullet weapon without its own values shows a plain white reticle and arms.
BgCrosshairFields s_fields[kMaxWeapons];
// Tells an entry deliberately written as all zeros from one never written; only the latter gets
// the defaults.
bool s_set[kMaxWeapons];
}  // namespace

const BgCrosshairFields* BG_GetWeaponCrosshairFields(WeaponValue weapon, bool altMode) {
  // The modulo keeps the index inside both arrays, whereas the setter ignores an index of 256 or
  // more.
  const uint32_t index = BG_GetWeaponIndex(weapon) % kMaxWeapons;
  if (s_set[index]) return &s_fields[index];
  static BgCrosshairFields plain{};
  static const BgCrosshairFields none{};
  if (BG_GetWeaponType(weapon, altMode) != WEAPTYPE_BULLET) return &none;
  // The null reticle doubles as the "not filled yet" mark, so the material is registered at the
  // first query for a bullet weapon, not during static initialization. Should registration return
  // null, the next such query tries again.
  if (!plain.centerReticle) {
    plain.centerReticle = plain.arms = R_RegisterMaterial("white", 0);
    plain.centerReticleSize = 2;
    plain.armSize = 6;
    plain.minArmDistance = 4;
    plain.aimFadeFractions[0] = plain.aimFadeFractions[1] = 0.5f;
    plain.colorByTarget = 1;
  }
  return &plain;
}
// Copies the whole struct over any earlier entry. The material pointers inside are kept as given,
// so the materials must stay alive while the entry is in use.
void BG_SetWeaponCrosshairFields(uint32_t weaponIndex, const BgCrosshairFields& fields) {
  if (weaponIndex >= kMaxWeapons) return;
  s_fields[weaponIndex] = fields;
  s_set[weaponIndex] = true;
}
// A table entry's address obtained before this call remains valid but reads as zeros and null
// materials afterwards.
void BG_ClearWeaponCrosshairFields() {
  std::memset(static_cast<void*>(s_fields), 0, sizeof(s_fields));
  std::memset(s_set, 0, sizeof(s_set));
}

void BG_GetWeaponCenterReticle(WeaponValue weapon, bool altMode, const Material** material, int* size) {
  const BgCrosshairFields* f = BG_GetWeaponCrosshairFields(weapon, altMode);
  *material = f->centerReticle;
  *size = f->centerReticleSize;
}
void BG_GetWeaponCrosshairArms(WeaponValue weapon, bool altMode, const Material** material, int* size, bool* diagonal) {
  const BgCrosshairFields* f = BG_GetWeaponCrosshairFields(weapon, altMode);
  *material = f->arms;
  *size = f->armSize;
  *diagonal = f->diagonalArms != 0;
}
void BG_GetWeaponAimFadeFractions(WeaponValue weapon, bool altMode, float* first, float* second) {
  const BgCrosshairFields* f = BG_GetWeaponCrosshairFields(weapon, altMode);
  *first = f->aimFadeFractions[0];
  *second = f->aimFadeFractions[1];
}
int BG_GetWeaponOverlaySetting(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponCrosshairFields(weapon, altMode)->overlaySetting;
}
const Material* BG_GetWeaponIndicatorMaterial(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponCrosshairFields(weapon, altMode)->indicatorIcon;
}
// Not built yet: the stance spread of the movement rules, without the override and perk steps.
void BG_GetWeaponSpreadRange(const PlayerState* ps, WeaponValue, bool, float* minSpread, float* maxSpread) {
  BG_GetWeaponStanceSpread(ps, minSpread, maxSpread);
}
float BG_GetWeaponAimedSpread(const PlayerState* ps, WeaponValue weapon, bool altMode) {
  return BG_GetWeaponAdsSpread(ps, weapon, altMode);
}
// A zero cook hold time forces the start to 0, whatever fuse time is stored. With fuseStart 1000
// and fuseLength 2500 the start is 1000 and the end 3500; with fuseLength 0 they are 0 and 1000.
int32_t BG_GetWeaponFuseStart(WeaponValue weapon, bool altMode) {
  const BgCrosshairFields* f = BG_GetWeaponCrosshairFields(weapon, altMode);
  return f->fuseLength == 0 ? 0 : f->fuseStart;
}
int32_t BG_GetWeaponFuseEnd(WeaponValue weapon, bool altMode, const PlayerState*) {
  const BgCrosshairFields* f = BG_GetWeaponCrosshairFields(weapon, altMode);
  return f->fuseStart + f->fuseLength;
}
// Not built yet: no notetrack fractions; every weapon state may be interrupted.
bool BG_IsWeaponStateInterruptible(const PlayerState*, int, bool) { return true; }
