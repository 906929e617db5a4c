/*
 * Answers questions about a player's weapon from two main sources: the weapon's fields, read
 * through getters by key, and the per-player weapon record with its rechamber, reload, zoom and
 * scope values. The setters change only that record and do nothing when the player has none for
 * the weapon. The bullet functions share one test for explosive shots, so impact type, means of
 * death, penetration and pellet fire agree with each other. The rest maps impact types to events,
 * sorts weapon events and packs a shield hit into one byte.
 */
#include "bgame/weapons/bg_weapon_helpers.h"

#include <cmath>
#include <cstddef>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_perk_bits.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/bg_settings_read.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/config/dvar.h"

namespace {

// Offsets of fields in the weapon definition, used as keys by the getters; a change in the
// definition's layout has to be followed here.
constexpr int kFieldEntityDepth = 1392;
constexpr int kFieldPenetrateType = 1348;
constexpr int kFieldDamage = 1624;
constexpr int kFieldDamageForce = 2704;
constexpr int kFieldForceScale = 2708;
constexpr int kFieldAdsThreshold = 2540;
constexpr int kFlagLargeImpacts = 3486;
constexpr int kFlagCanHoldBreath = 3490;
constexpr int kFlagVariableZoom = 3494;
constexpr int kFlagExplosiveImpacts = 3496;
constexpr int kFlagScopeToggle = 3533;
constexpr int kFlagScopeToggleAlt = 3534;
constexpr int kFlagAlternatingReload = 3544;
constexpr uint32_t kStatusCarryingBall = 0x4;
constexpr uint32_t kSettingDamageForce = 0xC7C61A5D;
constexpr uint32_t kSettingForceScale = 0x8458A4D6;
constexpr float kVariableZoomFov[3] = {25.0f, 15.0f, 8.0f};

// The lookup result is const, but ps is writable here, so the cast only gives back the access the
// caller already has. Null means no record for this weapon.
PlayerWeaponRecord* Record(PlayerState* ps, WeaponValue value) {
  return const_cast<PlayerWeaponRecord*>(BG_GetPlayerWeaponState(ps, value));
}

bool ActiveFlag(const PlayerState* ps, int key) {
  return BG_GetWeaponBoolField(BG_GetPlayerActiveWeapon(ps), BG_PlayerInAltMode(ps), key);
}

bool ExplosiveShooter(const uint32_t* perks, WeaponValue value, bool altMode) {
  return BG_HasPerkBit(perks, BgPerk::kExplosiveBullets) ||
         BG_GetWeaponBoolField(value, altMode, kFlagExplosiveImpacts);
}

bool InList(uint32_t event, const uint32_t* list, int count) {
  for (int i = 0; i < count; ++i) {
    if (list[i] == event) return true;
  }
  return false;
}

}  // namespace

// linkWord keeps the parent in its low 11 bits as number plus 1, so 13 means entity 12 and 0 means
// none. Only a turret carried by a helicopter or vehicle resolves to its parent; a missing entity
// or another parent type gives the number back unchanged.
int BG_ResolveOwnerEntityNumber(uint8_t module, int entityNum) {
  const EntityState* es = BG_GetEntityState(module, entityNum);
  if (!es || es->eType != ET_TURRET) return entityNum;
  const int parent = static_cast<int>(es->linkWord & 0x7FF) - 1;
  if (parent < 0) return entityNum;
  const EntityState* carrier = BG_GetEntityState(module, parent);
  if (carrier && (carrier->eType == ET_HELICOPTER || carrier->eType == ET_VEHICLE)) return parent;
  return entityNum;
}

uint32_t BG_GetWeaponAutoReload(uint32_t index, bool altMode) {
  return BG_GetWeaponDefForMode(index, altMode)->autoReload;
}

uint32_t BG_GetWeaponFireBarrels(uint32_t index, bool altMode) {
  return BG_GetWeaponDefForMode(index, altMode)->barrelSetting;
}

// Returns 0 for no weapon, a weapon without variable zoom or a missing record, so callers must
// test for 0 before using the result as an angle.
float BG_GetWeaponVariableZoomFov(const PlayerState* ps, WeaponValue value) {
  if (!value || !BG_GetWeaponBoolField(value, BG_PlayerInAltMode(ps), kFlagVariableZoom)) return 0.0f;
  const PlayerWeaponRecord* record = BG_GetPlayerWeaponState(ps, value);
  // A level from a snapshot beyond the three known ones has no field of view.
  if (!record || record->zoomLevel >= 3) return 0.0f;
  return kVariableZoomFov[record->zoomLevel];
}

// Index 0 passes without a look at the field. For the others the unsigned cast lets one range test
// reject negative values as well: -1 becomes 4294967295 and fails the upper limit of 8.
bool BG_WeaponField1392InRange(WeaponValue value) {
  const uint32_t index = BG_GetWeaponIndex(value);
  if (index >= BG_GetNumWeapons()) return false;
  if (index == 0) return true;
  const uint32_t depth = static_cast<uint32_t>(BG_GetWeaponIntField(value, false, kFieldEntityDepth));
  return depth >= 1 && depth <= 8;
}

bool BG_IsWeaponIndexValid(WeaponValue value) { return BG_GetWeaponIndex(value) < BG_GetNumWeapons(); }

// Tests entry 1 and not entry 0, after making sure the table itself exists.
bool BG_WeaponHasAkimboAnims(const WeaponDef* def) {
  return def->akimboAnims && def->akimboAnims[1];
}

bool BG_IsPlayerWeaponDualWield(const PlayerState* ps) {
  return BG_PlayerWeaponDualWield(ps, ps->weapon) != 0;
}

bool BG_IsActiveWeaponDualWield(const PlayerState* ps) {
  return BG_PlayerWeaponDualWield(ps, BG_GetPlayerActiveWeapon(ps)) != 0;
}

void BG_SetWeaponNeedsRechamber(PlayerState* ps, WeaponValue value, int hand) {
  if (PlayerWeaponRecord* record = Record(ps, value)) record->needsRechamber[hand & 1] = 1;
}

void BG_ClearWeaponNeedsRechamber(PlayerState* ps, WeaponValue value, int hand) {
  if (PlayerWeaponRecord* record = Record(ps, value)) record->needsRechamber[hand & 1] = 0;
}

// Only a state of 1 sets the flag and any other value clears it. The weapon's own flag is read
// with alt mode off, so both modes share one answer.
void BG_SetWeaponAltReloadFlag(PlayerState* ps, WeaponValue value, int state) {
  if (!BG_GetWeaponBoolField(value, false, kFlagAlternatingReload)) return;
  if (PlayerWeaponRecord* record = Record(ps, value)) record->altReload = state == 1;
}

bool BG_GetWeaponAltReloadFlag(const PlayerState* ps, WeaponValue value) {
  const PlayerWeaponRecord* record = BG_GetPlayerWeaponState(ps, value);
  return record && record->altReload;
}

// Needs full aim exactly: at an adsFraction of 0.99 the toggle stays stored in the record but does
// not count as active.
bool BG_IsWeaponScopeToggleActive(WeaponValue value, const PlayerState* ps) {
  const PlayerWeaponRecord* record = BG_GetPlayerWeaponState(ps, value);
  return BG_GetWeaponBoolField(value, BG_PlayerInAltMode(ps), kFlagScopeToggle) &&
         ps->adsFraction == 1.0f && record && record->scopeToggle;
}

// The thermal toggle is the scope toggle: a weapon with both toggle flags flips its record's
// byte by the melee button while fully aimed.
bool BG_WeaponHasThermalSwitch(WeaponValue value, bool altMode) {
  return BG_GetWeaponBoolField(value, altMode, kFlagScopeToggle) &&
         BG_GetWeaponBoolField(value, altMode, kFlagScopeToggleAlt);
}

bool BG_WeaponCanChangeZoom(WeaponValue value, bool altMode) {
  return BG_GetWeaponIndex(value) != 0 && BG_GetWeaponBoolField(value, altMode, kFlagVariableZoom);
}

bool BG_HasPlacedDevice(WeaponValue value, const PlayerState* ps) {
  const PlayerWeaponRecord* record = BG_GetPlayerWeaponState(ps, value);
  return record && record->placedDevice;
}

bool BG_WeaponUsableInStance(const PlayerState* ps, uint32_t index) {
  return !BG_WeaponForbidsProne(index, BG_PlayerInAltMode(ps)) || !(ps->moveFlags & PMF_PRONE);
}

bool BG_WeaponCanHoldBreath(const PlayerState* ps) {
  if (ps->eFlags & EF_SEATED) return false;
  if (BG_HasPerkBit(ps->perks, BgPerk::kHoldBreathWhileAds)) return true;
  return ActiveFlag(ps, kFlagCanHoldBreath);
}

// The thermal test comes first, so a weapon with that switch is never reported as blocked, not
// even for a seated player.
bool BG_WeaponHoldBreathBlocked(const PlayerState* ps) {
  if (BG_WeaponHasThermalSwitch(BG_GetPlayerActiveWeapon(ps), BG_PlayerInAltMode(ps))) return false;
  if (ps->eFlags & EF_SEATED) return true;
  return !BG_WeaponCanHoldBreath(ps);
}

bool BG_IsHoldingBreath(const PlayerState* ps) { return ps->holdBreathTime > 0; }

// Strictly greater, so an adsFraction exactly at the threshold does not count as beyond it.
bool BG_IsAdsBeyondThreshold(const PlayerState* ps) {
  return ps->adsFraction > BG_GetWeaponFloatField(BG_GetPlayerActiveWeapon(ps),
                                                  BG_PlayerInAltMode(ps), kFieldAdsThreshold);
}

bool BG_IsCarryingBall(const PlayerState* ps, WeaponValue value, bool altMode) {
  return BG_GetWeaponClass(value, altMode) == WEAPCLASS_BALL && (ps->statusFlags & kStatusCarryingBall);
}

bool BG_IsLeftHandWeaponEvent(uint32_t event) {
  // A new left-hand event has to be added to this list by hand, in its plain, hit-client and
  // server forms alike, or the test answers false for it.
  static const uint32_t kLeft[] = {EV_FIRE_WEAPON_LEFT,
                                   EV_FIRE_WEAPON_LASTSHOT_LEFT,
                                   EV_EJECT_BRASS_LEFT,
                                   EV_HITCLIENT_FIRE_WEAPON_LEFT,
                                   EV_HITCLIENT_FIRE_WEAPON_LASTSHOT_LEFT,
                                   EV_SV_FIRE_WEAPON_LEFT,
                                   EV_SV_FIRE_WEAPON_LASTSHOT_LEFT};
  return InList(event, kLeft, sizeof(kLeft) / sizeof(kLeft[0]));
}

bool BG_IsLastShotWeaponEvent(uint32_t event) {
  static const uint32_t kLastShot[] = {EV_FIRE_WEAPON_LASTSHOT,
                                       EV_FIRE_WEAPON_LASTSHOT_LEFT,
                                       EV_HITCLIENT_FIRE_WEAPON_LASTSHOT,
                                       EV_HITCLIENT_FIRE_WEAPON_LASTSHOT_LEFT,
                                       EV_SV_FIRE_WEAPON_LASTSHOT,
                                       EV_SV_FIRE_WEAPON_LASTSHOT_LEFT};
  return InList(event, kLastShot, sizeof(kLastShot) / sizeof(kLastShot[0]));
}

uint32_t BG_GetBulletHitEvent(uint32_t impactType) {
  switch (impactType) {
    case BG_IMPACT_BULLET_SMALL:
    case BG_IMPACT_BULLET_LARGE:
    case BG_IMPACT_SHIELD:
      return EV_BULLET_HIT;
    case BG_IMPACT_EXPLOSIVE:
      return EV_BULLET_HIT_EXPLODE;
    default:
      return EV_NONE;
  }
}

// A shield hit uses the small-bullet events, and an impact type not listed gives EV_NONE whether
// or not the hit was fatal.
uint32_t BG_GetBulletHitClientEvent(uint32_t impactType, uint32_t flags) {
  const bool fatal = (flags & BG_BULLET_HIT_FATAL) != 0;
  switch (impactType) {
    case BG_IMPACT_BULLET_SMALL:
    case BG_IMPACT_SHIELD:
      return fatal ? EV_BULLET_HIT_CLIENT_SMALL_FATAL : EV_BULLET_HIT_CLIENT_SMALL;
    case BG_IMPACT_BULLET_LARGE:
      return fatal ? EV_BULLET_HIT_CLIENT_LARGE_FATAL : EV_BULLET_HIT_CLIENT_LARGE;
    case BG_IMPACT_EXPLOSIVE:
      return fatal ? EV_BULLET_HIT_CLIENT_EXPLODE_FATAL : EV_BULLET_HIT_CLIENT_EXPLODE;
    default:
      return EV_NONE;
  }
}

// The order is the priority: an explosive shot stays explosive even if the weapon also has the
// large-impact flag.
uint32_t BG_GetWeaponImpactType(const uint32_t* perks, WeaponValue value, bool altMode) {
  if (ExplosiveShooter(perks, value, altMode)) return BG_IMPACT_EXPLOSIVE;
  if (BG_GetWeaponBoolField(value, altMode, kFlagLargeImpacts)) return BG_IMPACT_BULLET_LARGE;
  return BG_IMPACT_BULLET_SMALL;
}

uint32_t BG_GetBulletMeansOfDeath(WeaponValue value, bool altMode, const uint32_t* perks) {
  if (ExplosiveShooter(perks, value, altMode)) return MOD_EXPLOSIVE_BULLET;
  return BG_GetWeaponBoolField(value, altMode, static_cast<int>(offsetof(WeaponDef, rifleBullet))) ? MOD_RIFLE_BULLET
                                                                                                   : MOD_PISTOL_BULLET;
}

// Writes out only when it returns true, and looks at the perk alone: explosive impacts that come
// from the weapon's own flag are not forced.
bool BG_GetForcedImpactType(const uint32_t* perks, uint32_t* out) {
  if (!BG_HasPerkBit(perks, BgPerk::kExplosiveBullets)) return false;
  *out = BG_IMPACT_FORCED_EXPLOSIVE;
  return true;
}

bool BG_CanWeaponPenetrate(const uint32_t* perks, WeaponValue value, bool altMode) {
  return BG_GetWeaponIntField(value, altMode, kFieldPenetrateType) != 0 &&
         !ExplosiveShooter(perks, value, altMode);
}

// With explosive shots a spread-class weapon is no longer treated as firing pellets.
bool BG_IsPelletWeapon(const uint32_t* perks, WeaponValue value, bool altMode) {
  return BG_GetWeaponClass(value, altMode) == WEAPCLASS_SPREAD &&
         !ExplosiveShooter(perks, value, altMode);
}

float BG_GetWeaponDamageForce(WeaponValue value, bool altMode) {
  return static_cast<float>(BG_GetWeaponIntField(value, altMode, kFieldDamage)) *
         BG_GetWeaponFloatField(value, altMode, kFieldDamageForce) *
         BG_ReadFloatSetting(kSettingDamageForce, 1.0f);
}

float BG_GetWeaponForceScale(WeaponValue value, bool altMode) {
  return BG_GetWeaponFloatField(value, altMode, kFieldForceScale) *
         BG_ReadFloatSetting(kSettingForceScale, 250.0f);
}

bool BG_HasLinkedEntity(const PlayerState* ps) { return BG_GetPlayerLinkedEntity(ps) != BG_ENTITY_NONE; }

// Packs the hit with the column in bits 4 to 7, the row in bits 1 to 3 and the front flag in bit
// 0. The largest value, (15 * 8 + 7) * 2 + 1 = 255, just fills the byte, so the grid can't grow
// without a wider result. A front hit at 0, 0 falls in column 8 and row 4 and gives 137.
uint8_t BG_PackShieldHit(const float* local, bool front) {
  constexpr float kSideMin = -14.0f, kSideMax = 14.0f;
  constexpr float kUpMin = -25.0f, kUpMax = 20.0f;
  const auto cell = [](float v, float lo, float hi, int cells) {
    const int c = static_cast<int>(std::floor((v - lo) / (hi - lo) * static_cast<float>(cells)));
    // Hits beyond the limits go to the nearest edge cell. The upper limit itself needs this too:
    // 14 across computes column 16, one past the last.
    return c < 0 ? 0 : c >= cells ? cells - 1 : c;
  };
  const int column = cell(local[1], kSideMin, kSideMax, 16);
  const int row = cell(local[2], kUpMin, kUpMax, 8);
  return static_cast<uint8_t>((column * 8 + row) * 2 + (front ? 1 : 0));
}
