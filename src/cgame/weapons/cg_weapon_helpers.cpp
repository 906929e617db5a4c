/*
 * Turns a weapon number and its mode into shell effects, a missile's fly-by sound record, weapon
 * changes and yes-or-no answers. Weapon numbers are checked against the weapon table through their
 * index before definition fields are read, because those reads go by field offset for the given
 * weapon and mode. Nothing is kept here between calls: input comes from the entity, the player
 * state or the active frame. The spent-weapon check changes the player state it is given, while
 * the toggle only requests a selection. The thermal test builds on the mounted-weapon lookup and
 * turns to the held weapon after it.
 */
#include "cgame/weapons/cg_weapon_helpers.h"

#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_out_of_ammo.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/platform/com_error.h"
#include "sound/snd_alias.h"

namespace {

// The weapon whose definition the shell effects come from; null when nothing ejects.
bool BrassWeapon(uint32_t weapon, bool alternate, const char* caller, uint32_t* outWeapon, bool* outAlt) {
  // Tested before the index, so a weapon past the table raises no error while ejection is off.
  if (!Dvar_GetBoolByHash(CG_DVAR_EJECT_BRASS)) return false;
  const uint32_t index = BG_GetWeaponIndex(weapon);
  if (index == 0) return false;
  if (index >= BG_GetNumWeapons()) Com_Error(ERR_DROP, "\x1f" "%s: ent->weapon >= BG_GetNumWeapons()", caller);
  *outWeapon = weapon;
  *outAlt = alternate;
  // The out values are written only on this path; callers must not use them after false.
  return true;
}

}  // namespace

void WeaponEjectBrass(int localClientNum, int entityNum, uint32_t weapon, bool alternate, bool useSpecial,
                      bool variant, const char* tag) {
  uint32_t w = 0;
  bool alt = false;
  if (!BrassWeapon(weapon, alternate, "WeaponEjectBrass", &w, &alt)) return;
  const EffectDef* special = BG_GetWeaponEffectField(w, alt, CG_FIELD_BRASS_SPECIAL);
  const EffectDef* specialAlt = BG_GetWeaponEffectField(w, alt, CG_FIELD_BRASS_SPECIAL_ALT);
  // Both special effects must exist although one is played. A weapon with only one of them falls
  // through to its normal effect.
  if (useSpecial && special && specialAlt) {
    CG_PlayEffectOnTag(localClientNum, variant ? special : specialAlt, entityNum, tag);
    return;
  }
  // The two normal effects do not stand in for each other: if the one chosen by variant is
  // missing, nothing ejects.
  const EffectDef* normal = BG_GetWeaponEffectField(w, alt, variant ? CG_FIELD_BRASS_EFFECT : CG_FIELD_BRASS_EFFECT_ALT);
  if (normal) CG_PlayEffectOnTag(localClientNum, normal, entityNum, tag);
}

void WeaponEjectBrassLeftHand(int localClientNum, int entityNum, uint32_t weapon, bool alternate, bool useSpecial) {
  uint32_t w = 0;
  bool alt = false;
  if (!BrassWeapon(weapon, alternate, "WeaponEjectBrassLeftHand", &w, &alt)) return;
  // The left hand has no variant and uses the variant-clear slots. Unlike the function above, it
  // needs just that one special effect, and falls back to the normal one without it.
  const EffectDef* effect = useSpecial ? BG_GetWeaponEffectField(w, alt, CG_FIELD_BRASS_SPECIAL_ALT) : nullptr;
  if (!effect) effect = BG_GetWeaponEffectField(w, alt, CG_FIELD_BRASS_EFFECT_ALT);
  // The second occurrence of the tag: the second weapon of a two-weapon model.
  if (effect) CG_PlaySecondTagEffect(localClientNum, effect, entityNum, "tag_brass");
}

// The fly-by record.

namespace {

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// A window switch keeps its margins only while they leave room between them.
void ClampWindow(bool* on, float* margins) {
  // A switch that is already off leaves its margins as read, unclamped, so they mean something
  // only while it is on.
  if (!*on) return;
  margins[0] = Clamp01(margins[0]);
  margins[1] = Clamp01(margins[1]);
  // Margins 0.25 and 0.75 add up to 1 and stay. Margins 0.75 and 0.5 add up to 1.25, so the switch
  // goes off and both become 0.
  if (margins[0] + margins[1] > 1.0f) {
    *on = false;
    margins[0] = margins[1] = 0.0f;
  }
}

}  // namespace

// The record is cleared first and then filled in steps, so after false it may already hold aliases
// or a length. Callers must go by the return value.
bool CG_GetMissileFlybyRecord(const ClientEntity* cent, CgMissileFlyby* out) {
  *out = CgMissileFlyby{};
  const uint32_t w = cent->currentState.weapon;
  const uint32_t index = BG_GetWeaponIndex(w);
  if (index == 0 || index >= BG_GetNumWeapons()) return false;
  const bool alt = cent->currentState.weaponFlag != 0;
  const uint32_t key = cent->currentState.number;
  out->aliasA = SND_PickSoundAlias(BG_GetWeaponSoundField(w, alt, CG_FIELD_FLYBY_ALIAS_A), key);
  out->aliasB = SND_PickSoundAlias(BG_GetWeaponSoundField(w, alt, CG_FIELD_FLYBY_ALIAS_B), key);
  out->length = BG_GetWeaponFloatField(w, alt, CG_FIELD_FLYBY_LENGTH);
  // Only the first alias is required; a missing second one merely turns blending off below.
  if (!out->aliasA || out->length == 0.0f) return false;
  float right[3], up[3];
  Math_AngleVectors(cent->lerpAngles, out->direction, right, up);
  const float offset = BG_GetWeaponFloatField(w, alt, CG_FIELD_FLYBY_OFFSET);
  // The line starts offset units along the missile's facing. At origin (100, 0, 0), facing (1, 0,
  // 0), an offset of 50 gives (150, 0, 0); a negative offset starts it behind the missile.
  for (int k = 0; k < 3; k++) out->lineStart[k] = cent->lerpOrigin[k] + out->direction[k] * offset;
  out->nearRadius = BG_GetWeaponFloatField(w, alt, CG_FIELD_FLYBY_NEAR_RADIUS);
  out->farRadius = BG_GetWeaponFloatField(w, alt, CG_FIELD_FLYBY_FAR_RADIUS);
  out->volumeLine = BG_GetWeaponFloatField(w, alt, CG_FIELD_FLYBY_VOLUME_LINE);
  out->volumeEdge = BG_GetWeaponFloatField(w, alt, CG_FIELD_FLYBY_VOLUME_EDGE);
  out->innerFraction = Clamp01(BG_GetWeaponFloatField(w, alt, CG_FIELD_FLYBY_INNER));
  out->pitchOn = BG_GetWeaponByteField(w, alt, CG_FIELD_FLYBY_PITCH_ON) != 0;
  out->pitchStart = BG_GetWeaponFloatField(w, alt, CG_FIELD_FLYBY_PITCH_START);
  out->pitchEnd = BG_GetWeaponFloatField(w, alt, CG_FIELD_FLYBY_PITCH_END);
  out->blendOn = BG_GetWeaponByteField(w, alt, CG_FIELD_FLYBY_BLEND_ON) != 0 && out->aliasB;
  for (int i = 0; i < 2; i++) {
    // Each pair is two adjacent floats, so the second pitch margin is read at 3380 + 4 = 3384.
    out->pitchMargins[i] = BG_GetWeaponFloatField(w, alt, CG_FIELD_FLYBY_PITCH_MARGINS + 4 * i);
    out->blendMargins[i] = BG_GetWeaponFloatField(w, alt, CG_FIELD_FLYBY_BLEND_MARGINS + 4 * i);
  }
  // Must follow both the switches and the margins, since it may change either.
  ClampWindow(&out->pitchOn, out->pitchMargins);
  ClampWindow(&out->blendOn, out->blendMargins);
  return true;
}

// Spent weapons and predicates.

void CG_CheckSpentWeapon(int localClientNum, PlayerState* ps) {
  const uint32_t weapon = ps->weapon;
  const uint32_t index = BG_GetWeaponIndex(weapon);
  if (index == 0 || index >= BG_GetNumWeapons()) return;
  const bool alt = BG_PlayerInAltMode(ps);
  if (!BG_WeaponIsClipOnly(weapon, alt)) return;
  // Clip and stock must both be empty; one round in either keeps the weapon.
  if (BG_GetPlayerTotalClipAmmo(ps, weapon, alt) != 0 || BG_PlayerStockAmmo(ps, weapon, alt) != 0) return;
  // Either of two neighbouring flag bytes keeps the empty weapon.
  if (BG_GetWeaponByteField(weapon, alt, CG_FIELD_KEEP_WHEN_SPENT) ||
      BG_GetWeaponByteField(weapon, alt, CG_FIELD_KEEP_WHEN_SPENT + 1)) {
    return;
  }
  // Taken away before the change starts, so the change does not begin with the spent weapon still
  // carried.
  BG_TakePlayerWeapon(ps, weapon);
  CG_OutOfAmmoChange(localClientNum, true, false);
}

bool CG_IsSpecialProjectileWeapon(uint32_t weapon, bool alternate) {
  const uint32_t index = BG_GetWeaponIndex(weapon);
  if (index == 0 || index >= BG_GetNumWeapons()) return false;
  const WeaponDef* def = BG_GetWeaponDefForMode(weapon, alternate);
  if (!def || def->weapType != WEAPTYPE_GRENADE) return false;
  const int kind = BG_GetWeaponIntField(weapon, alternate, CG_FIELD_SPECIAL_PROJECTILE_KIND);
  // Kind 3 passes; kinds 0, 5 and 6 do not.
  return kind != 0 && kind != 5 && kind != 6;
}

// The alternate-mode toggle.

namespace {

constexpr uint32_t kHandStateFirstBusy = 2, kHandStateLastBusy = 5;
constexpr int kMaxCharacter = 41;
constexpr uint32_t kInventoryExclusive = 4;

// The first carried weapon other than the current one that has an alternate mode.
uint32_t FirstOtherAltWeapon(const PlayerState& ps) {
  for (uint32_t w : ps.weapons) {
    // Other copies of the held weapon number are skipped too, and the first match in slot order
    // wins.
    if (w != 0 && w != ps.weapon && BG_GetWeaponIndex(w) < BG_GetNumWeapons() && BG_WeaponHasAltMode(w)) return w;
  }
  return 0;
}

}  // namespace

bool CG_ToggleAltWeapon(int localClientNum) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!cg || !ps) return false;
  const uint32_t state = ps->hands[0].weaponState;
  // Hand states 2 to 5, both ends included, refuse the toggle.
  if (state >= kHandStateFirstBusy && state <= kHandStateLastBusy) return false;
  if (ps->clientNum < 0 || ps->clientNum > kMaxCharacter) return false;
  const CgClientInfo* ci = CG_GetClientInfo(localClientNum, ps->clientNum);
  if (!ci || !ci->valid) return false;
  const uint32_t weapon = ps->weapon;
  // Guards the definition lookups below; an unknown held weapon can still lead to another carried
  // one.
  const bool known = weapon != 0 && BG_GetWeaponIndex(weapon) < BG_GetNumWeapons();
  const bool alt = BG_PlayerInAltMode(ps);
  if (known && BG_GetWeaponInventoryType(weapon, alt) == kInventoryExclusive) return false;
  const WeaponDef* def = known ? BG_GetWeaponDefForMode(weapon, alt) : nullptr;
  // Reached with no alternate mode to enter or leave: another carried weapon that has one is
  // selected instead, in its main mode. Without such a weapon nothing is requested.
  if (!alt && !(known && BG_WeaponHasAltMode(weapon)) && !(def && def->namesAltWeapon)) {
    const uint32_t other = FirstOtherAltWeapon(*ps);
    return other != 0 && CG_SelectHudWeapon(localClientNum, other, false);
  }
  // Flips the selected mode, not the one in the player state: a weaponSelectAlternate of 1
  // requests the main mode, 0 the alternate.
  return CG_SelectHudWeapon(localClientNum, cg->weaponSelect, cg->weaponSelectAlternate == 0);
}

// Mounted weapons and thermal sights.

namespace {

constexpr uint32_t kStatusRiding = 0x400000;  // status bit 22
// Three bits; any one of them counts as using a turret.
constexpr int32_t kEntityFlagsUsingTurret = 0x3800;
constexpr int kEntityNone = 2047;
constexpr float kScopedFraction = 0.01f;

}  // namespace

uint32_t CG_GetMountedWeapon(int localClientNum, const PlayerState* ps) {
  if (!ps) return 0;
  const bool turret = (ps->eFlags & kEntityFlagsUsingTurret) != 0;
  const bool riding = (ps->statusFlags & kStatusRiding) && !turret;
  if (!riding && !turret) return 0;
  // Both cases use the same entity number, valid from 0 to 2046.
  if (ps->usedEntityNum < 0 || ps->usedEntityNum >= kEntityNone) return 0;
  const ClientEntity* cent = CG_GetClientEntity(localClientNum, ps->usedEntityNum);
  const uint32_t weapon = cent ? cent->currentState.weapon : 0;
  return BG_GetWeaponIndex(weapon) < BG_GetNumWeapons() ? weapon : 0;
}

bool CG_LinkedWeaponHasThermal(int localClientNum) {
  const uint32_t weapon = CG_GetMountedWeapon(localClientNum, CG_PredictedPlayerState(localClientNum));
  return weapon != 0 && BG_GetWeaponByteField(weapon, false, CG_FIELD_THERMAL_SIGHT) != 0;
}

bool CG_IsUsingThermalSight(int localClientNum, const PlayerState* ps) {
  // This looks at the predicted player, not at ps, so it can be true even when ps is null.
  if (CG_LinkedWeaponHasThermal(localClientNum)) return true;
  // On a turret the mounted weapon alone decides. A vehicle rider goes on to the held weapon.
  if (!ps || (ps->eFlags & kEntityFlagsUsingTurret)) return false;
  const uint32_t weapon = ps->weapon;
  if (weapon == 0 || BG_GetWeaponIndex(weapon) >= BG_GetNumWeapons()) return false;
  const bool alt = BG_PlayerInAltMode(ps);
  if (!(ps->adsFraction > kScopedFraction && BG_WeaponHasScopeOverlay(weapon, alt))) return false;
  const bool sight = BG_GetWeaponByteField(weapon, alt, CG_FIELD_THERMAL_SIGHT) != 0;
  // A sight that can be toggled counts as off when the player has no record for the weapon.
  if (sight && BG_GetWeaponByteField(weapon, alt, CG_FIELD_THERMAL_TOGGLE)) {
    const PlayerWeaponRecord* record = BG_GetPlayerWeaponState(ps, weapon);
    return record && record->scopeToggle;
  }
  return sight;
}
