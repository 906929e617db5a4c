// The weapon's values the client's view reads while aiming: the zoomed field of view and the part
// of the aim over which it zooms, whether aiming forces the first-person view, the scope lens
// and its blend, the damage kick and the radii of the scoped view's random offset.

#include <cmath>
#include <cstddef>

#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_view_rules.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapons.h"

namespace {

constexpr int32_t kEntityFlagInVehicle = 0x200000;
constexpr float kScopeLensMin = 4.0f, kScopeLensMax = 20.0f;

// The player's weapon, when the state names one the table holds: a snapshot's is outside input.
bool ActiveWeapon(const PlayerState* ps, WeaponValue* weapon) {
  *weapon = BG_GetPlayerActiveWeapon(ps);
  return BG_GetWeaponIndex(*weapon) != 0 && BG_IsWeaponIndexValid(*weapon);
}

}  // namespace

float BG_GetWeaponZoomFov(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_ADS_ZOOM_FOV);
}

float BG_GetWeaponBlendedZoomFov(const PlayerState*, WeaponValue weapon, bool altMode) {
  return BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_ADS_BLENDED_ZOOM_FOV);
}

void BG_GetWeaponZoomFractions(WeaponValue weapon, bool altMode, float* zoomIn, float* zoomOut) {
  *zoomIn = BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_ADS_ZOOM_IN_FRACTION);
  *zoomOut = BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_ADS_ZOOM_OUT_FRACTION);
}

bool BG_WeaponForcesFirstPersonAds(const PlayerState* ps) {
  WeaponValue weapon;
  if (!(ps->adsFraction > 0.0f) || !ActiveWeapon(ps, &weapon)) return false;
  return BG_GetWeaponBoolField(weapon, BG_PlayerInAltMode(ps), WEAPON_KEY_ADS_FORCES_FIRST_PERSON);
}

bool BG_GetWeaponScopeLens(const PlayerState* ps, float* value) {
  *value = 0.0f;
  WeaponValue weapon;
  if (ps->adsFraction == 0.0f || (ps->eFlags & (EF_SEATED | kEntityFlagInVehicle)) || !ActiveWeapon(ps, &weapon)) {
    return false;
  }
  const bool alt = BG_PlayerInAltMode(ps);
  const float lens = BG_GetWeaponFloatField(weapon, alt, static_cast<int>(offsetof(WeaponDef, adsZoomValue)));
  // A NaN from the asset falls to the lower bound.
  *value = lens >= kScopeLensMin ? std::fmin(lens, kScopeLensMax) : kScopeLensMin;
  return BG_GetWeaponBoolField(weapon, alt, static_cast<int>(offsetof(WeaponDef, adsZoomClamp)));
}

float BG_GetWeaponScopeBlend(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_SCOPE_BLEND_FRACTION);
}

float BG_GetWeaponDamageKick(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_DAMAGE_KICK);
}

void BG_GetWeaponOffsetRadiusRange(const PlayerState*, WeaponValue weapon, bool altMode, float* first, float* second) {
  *first = BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_OFFSET_RADIUS_MIN);
  *second = BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_OFFSET_RADIUS_MAX);
}
