/*
 * Gathers what the crosshair needs for one weapon and mode into a flat BgCrosshairFields, and
 * answers related questions about spread, fuse and interruptible states. Values are read through
 * getters by weapon, mode and field key, and nothing is cached here, so each call reads them anew.
 * BG_GetWeaponCrosshairFields uses the smaller getters below it for grouped values such as the
 * reticle and the arms. BG_IsWeaponStateInterruptible stands apart: it works from a player's live
 * hand state and the notetracks of that hand's current animation.
 */
#include <cstddef>

#include "anim/xanim_types.h"
#include "bgame/bg_crosshair_fields.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_explosion.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_kick.h"
#include "bgame/weapons/bg_weapon_local.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "script/scr_stringlist.h"

namespace {
// The order here is the index order of BgCrosshairFields::overlays, so moving a key moves its
// material to another overlay kind.
const int kOverlayKeys[BG_OVERLAY_KINDS] = {WEAPON_KEY_OVERLAY_NORMAL, WEAPON_KEY_OVERLAY_LOW_RES,
                                            WEAPON_KEY_OVERLAY_EMP, WEAPON_KEY_OVERLAY_EMP_LOW_RES};
// The full length of the weapon states whose end the crosshair waits for (ms); 0 for others.
int32_t StateDuration(const PlayerState* ps, WeaponValue w, bool alt, uint32_t state) {
  // Akimbo comes from the player, not the weapon, so one weapon can give two lengths for the same
  // state.
  const bool akimbo = BG_Akimbo(ps);
  switch (state) {
    case WEAPON_RAISING: return BG_GetWeaponRaiseTime(w, alt, akimbo);
    case WEAPON_RAISING_ALTSWITCH: return BG_GetWeaponAltRaiseTime(w, alt, akimbo);
    case WEAPON_DROPPING: return BG_GetWeaponDropTime(w, alt, akimbo);
    case WEAPON_DROPPING_QUICK: return BG_GetWeaponQuickDropTime(w, alt, akimbo);
    case WEAPON_DROPPING_ALT: return BG_GetWeaponAltDropTime(w, alt, akimbo);
    case WEAPON_RELOADING: return BG_GetWeaponReloadTime(w, alt, akimbo, false);
    // The 0 is a signal too: BG_IsWeaponStateInterruptible answers false for such a state before
    // it looks up an animation.
    default: return 0;
  }
}

uint8_t Flag(WeaponValue weapon, bool altMode, int key) { return BG_GetWeaponBoolField(weapon, altMode, key) ? 1 : 0; }
}  // namespace

BgCrosshairFields BG_GetWeaponCrosshairFields(WeaponValue weapon, bool altMode) {
  BgCrosshairFields f{};
  // One scratch size serves both the reticle and the arms, so each result must be copied out
  // before the next getter overwrites it.
  int size = 0;
  BG_GetWeaponCenterReticle(weapon, altMode, &f.centerReticle, &size);
  f.centerReticleSize = size;
  bool diagonal = false;
  BG_GetWeaponCrosshairArms(weapon, altMode, &f.arms, &size, &diagonal);
  f.armSize = size;
  f.diagonalArms = diagonal ? 1 : 0;
  f.minArmDistance = BG_GetWeaponIntField(weapon, altMode, WEAPON_KEY_MIN_ARM_DISTANCE);
  f.armInset = BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_ARM_INSET);
  BG_GetWeaponAimFadeFractions(weapon, altMode, &f.aimFadeFractions[0], &f.aimFadeFractions[1]);
  for (int i = 0; i < BG_OVERLAY_KINDS; i++) f.overlays[i] = BG_GetWeaponMaterialField(weapon, altMode, kOverlayKeys[i]);
  f.overlayWidth = BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_OVERLAY_WIDTH);
  f.overlayHeight = BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_OVERLAY_HEIGHT);
  f.overlaySetting = BG_GetWeaponOverlaySetting(weapon, altMode);
  f.overlayKind = BG_GetWeaponIntField(weapon, altMode, WEAPON_KEY_OVERLAY_KIND);
  f.colorByTarget = Flag(weapon, altMode, WEAPON_KEY_COLOR_BY_TARGET);
  f.keepWhileAds = Flag(weapon, altMode, WEAPON_KEY_KEEP_WHILE_ADS);
  f.fadeArms = Flag(weapon, altMode, WEAPON_KEY_FADE_ARMS);
  f.cookIndicator = Flag(weapon, altMode, WEAPON_KEY_COOK_INDICATOR);
  f.hideInState23 = Flag(weapon, altMode, WEAPON_KEY_HIDE_IN_STATE_23);
  f.fuseStart = BG_GetWeaponFuseTime(weapon, altMode, false);
  f.fuseLength = BG_GetWeaponIntField(weapon, altMode, WEAPON_KEY_COOK_HOLD_TIME);
  f.indicatorIcon = BG_GetWeaponIndicatorMaterial(weapon, altMode);
  f.indicatorFlag = Flag(weapon, altMode, WEAPON_KEY_INDICATOR_FLAG);
  f.overlayIn[0] = BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_OVERLAY_IN_START);
  f.overlayIn[1] = BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_OVERLAY_IN_END);
  f.enemyCrosshairRange = BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_ENEMY_CROSSHAIR_RANGE);
  f.keepTargetWhileBlinded = Flag(weapon, altMode, WEAPON_KEY_KEEP_TARGET_WHILE_BLINDED);
  return f;
}

void BG_GetWeaponCenterReticle(WeaponValue weapon, bool altMode, const Material** material, int* size) {
  *material = BG_GetWeaponMaterialField(weapon, altMode, WEAPON_KEY_CENTER_RETICLE);
  *size = BG_GetWeaponIntField(weapon, altMode, WEAPON_KEY_CENTER_RETICLE_SIZE);
}

void BG_GetWeaponCrosshairArms(WeaponValue weapon, bool altMode, const Material** material, int* size, bool* diagonal) {
  *material = BG_GetWeaponMaterialField(weapon, altMode, WEAPON_KEY_CROSSHAIR_ARMS);
  *size = BG_GetWeaponIntField(weapon, altMode, WEAPON_KEY_ARM_SIZE);
  *diagonal = BG_GetWeaponBoolField(weapon, altMode, WEAPON_KEY_DIAGONAL_ARMS);
}

// Keys are byte offsets, so the second fraction is the float 4 bytes after the first.
void BG_GetWeaponAimFadeFractions(WeaponValue weapon, bool altMode, float* first, float* second) {
  *first = BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_AIM_FADE_FRACTIONS);
  *second = BG_GetWeaponFloatField(weapon, altMode, WEAPON_KEY_AIM_FADE_FRACTIONS + 4);
}

int BG_GetWeaponOverlaySetting(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponIntField(weapon, altMode, WEAPON_KEY_OVERLAY_SETTING);
}

const Material* BG_GetWeaponIndicatorMaterial(WeaponValue weapon, bool altMode) {
  return BG_GetWeaponMaterialField(weapon, altMode, WEAPON_KEY_INDICATOR_ICON);
}

// The mode argument is ignored: the range depends on the player and the weapon alone, unlike the
// aimed spread below.
void BG_GetWeaponSpreadRange(const PlayerState* ps, WeaponValue weapon, bool, float* minSpread, float* maxSpread) {
  BG_GetSpreadForWeapon(ps, weapon, minSpread, maxSpread);
}

float BG_GetWeaponAimedSpread(const PlayerState* ps, WeaponValue weapon, bool altMode) {
  return BG_GetWeaponAdsSpread(ps, weapon, altMode);
}

// The cook rules' fuse floor and cook time are these two values.
int32_t BG_GetWeaponFuseStart(WeaponValue weapon, bool altMode) { return BG_GetGrenadeFuseFloor(weapon, altMode); }

int32_t BG_GetWeaponFuseEnd(WeaponValue weapon, bool altMode, const PlayerState* ps) {
  return BG_GetGrenadeCookTime(weapon, altMode, ps);
}

// A negative stored type is returned as 0; a plain cast would turn -1 into 4294967295.
uint32_t BG_GetWeaponProjectileExplosionType(WeaponValue weapon, bool altMode) {
  const int type = BG_GetWeaponIntField(weapon, altMode, WEAPON_KEY_EXPLOSION_TYPE);
  return type < 0 ? 0u : static_cast<uint32_t>(type);
}

// Compares the hand's remaining state time with the point its animation marks as interruptible. A
// bad hand, an untimed state, a missing animation or a missing mark all give false.
bool BG_IsWeaponStateInterruptible(const PlayerState* ps, int hand, bool altMode) {
  if (!ps || hand < 0 || hand > 1) return false;
  const WeaponHandState& h = ps->hands[hand];
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  const int32_t duration = StateDuration(ps, weapon, altMode, h.weaponState);
  if (duration <= 0) return false;
  const int index = BG_GetWeaponAnimTableIndex(ps, h.weapAnim, weapon, altMode, hand, false);
  const XAnim* anim = BG_GetPlayerWeaponAnim(ps, hand, altMode, index, false);
  // A lookup result of 0 counts as no such string, and must be rejected before the loop, where it
  // could match a notetrack whose name is 0.
  const uint32_t name = SL_FindString("interruptible");
  if (!anim || !anim->notetracks || name == 0) return false;
  // Stays 0 when no notetrack matches, which the check after the loop turns into false. The first
  // match wins, so later marks of the same name have no effect.
  float fraction = 0.0f;
  for (int i = 0; i < anim->notetrackCount; i++) {
    if (anim->notetracks[i].name == name) {
      fraction = anim->notetracks[i].time;
      break;
    }
  }
  if (!(fraction > 0.0f)) return false;
  // The mark is a fraction from the start while weaponTime is compared as time left, hence 1 -
  // fraction. With a 1000 ms reload and a mark at 0.75, the answer becomes true once weaponTime is
  // 250 or less.
  return static_cast<float>(h.weaponTime) <= (1.0f - fraction) * static_cast<float>(duration);
}
