/*
 * Computes how a weapon disturbs the player's aim, and handles the weapon's animation entries and
 * model variant. BG_GetWeaponFireKick rolls one shot's view and gun kick from the caller's seed
 * and returns two spring speeds, aimed then hip, the order in which BG_UpdateWeaponKickAngles
 * reads them while pulling angles back to zero. The spread functions blend stance limits by view
 * height. The animation functions share AnimEntry, and BG_SetPlayerWeaponModelVariant flips a flag
 * that BG_WeaponSwitchNeedsNoRaise compares.
 */
#include "bgame/weapons/bg_weapon_kick.h"

#include <cmath>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_perk_bits.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/bg_settings_read.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"

namespace {

// Recoil keys of one kick (view or gun) in one aim state.
struct KickKeys {
  int pitchMin, pitchMax, yawMin, yawMax, minLength;
};
constexpr KickKeys kViewKickAimed = {2944, 2948, 2952, 2956, 2960};
constexpr KickKeys kViewKickHip = {3024, 3028, 3032, 3036, 3040};
constexpr KickKeys kGunKickAimed = {2908, 2912, 2916, 2920, 2924};
constexpr KickKeys kGunKickHip = {2988, 2992, 2996, 3000, 3004};
constexpr int kKickPercentAimed = 2904;
constexpr int kKickPercentHip = 2984;
constexpr int kKickSpeedAimed = 2964;
constexpr int kKickSpeedHip = 3044;
constexpr int kFlagKickScaleInverted = 3551;
constexpr int kFlagAds = 3489;

// Each pair holds the key of the minimum spread, then the key of the maximum.
constexpr int kSpreadStand[2] = {2364, 2376};
constexpr int kSpreadCrouch[2] = {2368, 2388};
constexpr int kSpreadProne[2] = {2372, 2392};
constexpr float kStandHeight = 60.0f;
constexpr float kCrouchHeight = 40.0f;
constexpr float kProneHeight = 11.0f;
constexpr uint32_t kSettingFastSnipe = 0xA0037AB1;
constexpr float kFastSnipeDefault = 2.0f;
constexpr uint32_t kSettingBulletAccuracy = 0xE48E7811;
constexpr float kBulletAccuracyDefault = 0.65f;
constexpr uint32_t kSpreadOverrideMax = 1;
constexpr uint32_t kSpreadOverrideBoth = 2;

constexpr int kAdsIdleFrom = 2272;
constexpr int kAdsIdleTo = 2588;

// Pitch and yaw of one kick, lengthened to its minimum length when shorter.
void KickAngles(WeaponValue w, bool alt, const KickKeys& keys, float scale, uint32_t weapFlags,
                uint32_t* seed, float* pitch, float* yaw) {
  // Both rolls are taken up front, pitch first, so each call advances the seed by two whatever the
  // fields hold. Changing the count or order would give different kicks for the same seed.
  const float r1 = BG_SeededRandomUnit(seed);
  const float r2 = BG_SeededRandomUnit(seed);
  const float pMin = BG_GetWeaponFloatField(w, alt, keys.pitchMin);
  const float pMax = BG_GetWeaponFloatField(w, alt, keys.pitchMax);
  const float yMin = BG_GetWeaponFloatField(w, alt, keys.yawMin);
  const float yMax = BG_GetWeaponFloatField(w, alt, keys.yawMax);
  *pitch = (r1 * (pMax - pMin) + pMin) * scale;
  *yaw = (r2 * (yMax - yMin) + yMin) * scale;
  // The minimum is scaled like the kick itself, so a reduced kick is not stretched back to full
  // length. The fivefold pitch below is applied before the length test and counts towards it.
  const float m = BG_GetWeaponFloatField(w, alt, keys.minLength) * scale;
  if (weapFlags & WEAPFLAG_KICK_FIVEFOLD_PITCH) *pitch *= 5.0f;
  const float lengthSq = *pitch * *pitch + *yaw * *yaw;
  // A kick of almost no length has no direction to stretch and would divide by nearly zero.
  // Otherwise pitch 0.3 and yaw 0.4 have length 0.5, and a minimum of 1 doubles them to 0.6 and
  // 0.8.
  if (lengthSq > 1e-6f && m * m > lengthSq) {
    const float stretch = m / std::sqrt(lengthSq);
    *pitch *= stretch;
    *yaw *= stretch;
  }
}

// Does not clamp t: a t outside 0 to 1 extrapolates.
float Lerp(float from, float to, float t) { return from + (to - from) * t; }

const XAnim* AnimEntry(const PlayerState* ps, int hand, bool altMode, int tableIndex,
                       bool useOwnTable) {
  if (tableIndex < 0 || tableIndex >= WEAPON_ANIM_COUNT) return nullptr;
  const BGWeaponAnimTable* table = &ps->weaponAnimTable;
  const GameModuleContext* context = BG_GetThreadGameContext();
  // The context's table wins over the player's own unless useOwnTable is set; a null answer falls
  // back to the player's own.
  if (!useOwnTable && context && context->weaponAnimTable) {
    if (const BGWeaponAnimTable* supplied = context->weaponAnimTable(ps)) table = supplied;
  }
  // Sets 0 and 1 are the plain and alternate mode, 2 and 3 the same for hand 1 while dual
  // wielding. Without dualWield, hand 1 reads the sets of hand 0.
  const int set = (ps->dualWield && hand == 1 ? 2 : 0) + (altMode ? 1 : 0);
  return (*table)[set][tableIndex];
}

}  // namespace

// The view kick is overwritten, while the gun kick is added to what gunKick already holds.
void BG_GetWeaponFireKick(const PlayerState* ps, float* gunKick, float* viewKickOut,
                          float* kickSpeedsOut, uint32_t* seed, int hand) {
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_PlayerInAltMode(ps);
  const bool fullyAimed = ps->adsFraction == 1.0f;
  const int32_t sequenceTime = ps->hands[hand & 1].weaponSequenceTime;
  const bool inverted = BG_GetWeaponBoolField(w, alt, kFlagKickScaleInverted);
  float scale = 1.0f;
  // The percentage normally applies once the sequence time is above zero; the inverted flag
  // applies it only while that time is zero. A field of 50 gives a scale of 0.5, and a
  // recoilPercent of 80 then lowers it to 0.4.
  if ((inverted && sequenceTime == 0) || (!inverted && sequenceTime > 0)) {
    scale = BG_GetWeaponFloatField(w, alt, fullyAimed ? kKickPercentAimed : kKickPercentHip) * 0.01f;
  }
  if (ps->weapFlags & WEAPFLAG_KICK_RECOIL_PERCENT) {
    scale *= static_cast<float>(ps->recoilPercent) / 100.0f;
  }
  float pitch, yaw;
  KickAngles(w, alt, fullyAimed ? kViewKickAimed : kViewKickHip, scale, ps->weapFlags, seed,
             &pitch, &yaw);
  // Roll leans against the yaw at half its size: pitch 2 and yaw 1 give -2, 1 and -0.5.
  viewKickOut[0] = -pitch;
  viewKickOut[1] = yaw;
  viewKickOut[2] = -0.5f * yaw;
  kickSpeedsOut[0] = BG_GetWeaponFloatField(w, alt, kKickSpeedAimed);
  kickSpeedsOut[1] = BG_GetWeaponFloatField(w, alt, kKickSpeedHip);
  // Returning here leaves gunKick untouched and the seed two rolls further instead of four.
  if (!BG_GetWeaponBoolField(w, alt, kFlagAds)) return;
  // Any aim fraction above zero selects the aimed gun keys, whereas the view kick needs exactly 1.
  KickAngles(w, alt, ps->adsFraction > 0.0f ? kGunKickAimed : kGunKickHip, scale, ps->weapFlags,
             seed, &pitch, &yaw);
  gunKick[0] += pitch;
  gunKick[1] += yaw;
}

void BG_UpdateWeaponKickAngles(const PlayerState* ps, int msec, float* velocities, float* angles,
                               const float* springSpeeds) {
  if (msec < 1) return;
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  float spring = ps->adsFraction > 0.5f ? springSpeeds[0] : springSpeeds[1];
  if (BG_GetWeaponIndex(w) == 0) spring = BG_KICK_SPRING_NO_WEAPON;
  if (ps->adsFraction > 0.0f && BG_IsScopeOverlayActive(ps) &&
      BG_HasPerkBit(ps->perks, BgPerk::kFastSnipe)) {
    spring *= BG_ReadFloatSetting(kSettingFastSnipe, kFastSnipeDefault);
  }
  // Splits the time into steps of at most BG_KICK_STEP_MSEC, the last one taking the remainder, so
  // a long frame is not integrated in one coarse jump.
  for (int left = msec; left > 0; left -= BG_KICK_STEP_MSEC) {
    const float dt = static_cast<float>(left < BG_KICK_STEP_MSEC ? left : BG_KICK_STEP_MSEC) * 0.001f;
    for (int i = 0; i < 3; ++i) {
      float& angle = angles[i];
      float& velocity = velocities[i];
      if (angle == 0.0f && velocity == 0.0f) continue;
      // The pull has the same strength at any angle; only its sign depends on the angle. At zero
      // there is no pull, and the velocity alone moves the angle.
      if (angle != 0.0f) velocity += (angle > 0.0f ? -spring : spring) * dt;
      float delta = velocity * dt;
      // Returning is slow: only 6 % of the step towards 0 is taken.
      if (angle * delta < 0.0f) delta *= 0.06f;
      const float next = angle + delta;
      // Crossing zero ends the motion, so the spring does not swing to the other side. An angle
      // that starts at 0 makes the product 0, which lets a fresh velocity through.
      if (next * angle < 0.0f) {
        angle = 0.0f;
        velocity = 0.0f;
        continue;
      }
      angle = next;
      if (next == 0.0f) velocity = 0.0f;
      // Velocity is dropped at the limit; otherwise it would keep pushing outwards until the
      // spring had used it up.
      if (std::fabs(next) > BG_KICK_ANGLE_LIMIT) {
        angle = next > 0.0f ? BG_KICK_ANGLE_LIMIT : -BG_KICK_ANGLE_LIMIT;
        velocity = 0.0f;
      }
    }
  }
}

void BG_GetWeaponStanceSpread(const PlayerState* ps, float* outMin, float* outMax) {
  BG_GetSpreadForWeapon(ps, BG_GetPlayerActiveWeapon(ps), outMin, outMax);
}

void BG_GetSpreadForWeapon(const PlayerState* ps, WeaponValue w, float* outMin, float* outMax) {
  if (ps->spreadOverrideState == kSpreadOverrideBoth) {
    *outMin = *outMax = static_cast<float>(ps->spreadOverride);
  } else {
    const bool alt = BG_PlayerInAltMode(ps);
    const float h = ps->viewHeightCurrent;
    const int* low = kSpreadCrouch;
    const int* high = kSpreadStand;
    float t = (h - kCrouchHeight) / (kStandHeight - kCrouchHeight);
    // Exactly 40 falls in the prone-to-crouch range with t = 1, which gives the crouch values, as
    // t = 0 does in the upper range, so the spread has no jump there. A height of 50 gives t =
    // 0.5, halfway between crouch and stand.
    if (h <= kCrouchHeight) {
      low = kSpreadProne;
      high = kSpreadCrouch;
      t = (h - kProneHeight) / (kCrouchHeight - kProneHeight);
    }
    *outMin = Lerp(BG_GetWeaponFloatField(w, alt, low[0]), BG_GetWeaponFloatField(w, alt, high[0]), t);
    *outMax = Lerp(BG_GetWeaponFloatField(w, alt, low[1]), BG_GetWeaponFloatField(w, alt, high[1]), t);
    if (ps->spreadOverrideState == kSpreadOverrideMax) *outMax = static_cast<float>(ps->spreadOverride);
  }
  // Comes after the overrides, so the perk scales overridden spreads too.
  if (BG_HasPerkBit(ps->perks, BgPerk::kBulletAccuracy)) {
    const float scale = BG_ReadFloatSetting(kSettingBulletAccuracy, kBulletAccuracyDefault);
    *outMin *= scale;
    *outMax *= scale;
  }
}

float BG_GetWeaponAdsBlendValue(const PlayerState* ps, WeaponValue value, bool altMode) {
  const float f = ps->adsIdleFraction;
  const float to = BG_GetWeaponFloatField(value, altMode, kAdsIdleTo);
  if (f <= 0.0f || to <= 0.0f) return 0.0f;
  // Eases in and out: a fraction of 0.5 gives 0.5, but 0.25 gives only about 0.16.
  const float s = (3.0f - 2.0f * f) * f * f;
  return (1.0f - s) * BG_GetWeaponFloatField(value, altMode, kAdsIdleFrom) + s * to;
}

// Falls back to the idle entry, and can still return null when that is empty too. The two
// existence checks below do not fall back, so an idle animation cannot stand in for the one asked
// about.
const XAnim* BG_GetPlayerWeaponAnim(const PlayerState* ps, int hand, bool altMode, int tableIndex,
                                    bool useOwnTable) {
  const XAnim* anim = AnimEntry(ps, hand, altMode, tableIndex, useOwnTable);
  return anim ? anim : AnimEntry(ps, hand, altMode, BG_WEAPON_ANIM_IDLE, useOwnTable);
}

bool BG_PlayerWeaponHasAnim(const PlayerState* ps, uint32_t handAnim, int hand, bool useOwnTable) {
  const bool alt = BG_PlayerInAltMode(ps);
  const int index =
      BG_GetWeaponAnimTableIndex(ps, handAnim, BG_GetPlayerActiveWeapon(ps), alt, hand, useOwnTable);
  return AnimEntry(ps, hand, alt, index, useOwnTable) != nullptr;
}

bool BG_WeaponAnimExists(const PlayerState* ps, int tableIndex, int hand, bool useOwnTable) {
  return AnimEntry(ps, hand, BG_PlayerInAltMode(ps), tableIndex, useOwnTable) != nullptr;
}

bool BG_SetPlayerWeaponModelVariant(PlayerState* ps, WeaponValue value, bool variant) {
  int slot = -1;
  for (int i = 0; i < PS_WEAPON_SLOTS && slot < 0; ++i) {
    // The index test keeps a value without a weapon from matching a slot.
    if (BG_GetWeaponIndex(value) != 0 && ps->weapons[i] == value) slot = i;
  }
  if (slot < 0) return false;
  if ((BG_GetWeaponVariantBit(value) != 0) == variant) return true;
  // Only bit 0x100 changes: 0x012 becomes 0x112 and back.
  const WeaponValue changed = (value & ~0x100u) | (variant ? 0x100u : 0u);
  ps->weapons[slot] = changed;
  if (ps->weapon == value) ps->weapon = changed;
  // Ammo and clip records are found by key, so they are renamed for both modes; otherwise the
  // changed weapon could lose track of its counts.
  for (const bool alt : {false, true}) {
    const AmmoKey oldAmmo = BG_GetWeaponAmmoType(value, alt);
    const AmmoKey newAmmo = BG_GetWeaponAmmoType(changed, alt);
    for (PlayerAmmoRecord& record : ps->ammoRecords) {
      if (record.key.weapon == oldAmmo.weapon && record.key.alt == oldAmmo.alt &&
          record.key.second == oldAmmo.second) {
        record.key = newAmmo;
      }
    }
    const ClipKey oldClip = BG_GetWeaponClipType(value, alt);
    const ClipKey newClip = BG_GetWeaponClipType(changed, alt);
    for (PlayerClipRecord& record : ps->clipRecords) {
      if (record.key.weapon == oldClip.weapon && record.key.alt == oldClip.alt) record.key = newClip;
    }
  }
  // Flipped on each real change rather than set, so two copies of the flags differ after one
  // change. The early return above leaves it alone.
  ps->weapFlags ^= WEAPFLAG_MODEL_VARIANT_TOGGLE;
  return true;
}

bool BG_WeaponSwitchNeedsNoRaise(const PlayerState* ps, uint32_t flags, WeaponValue from,
                                 WeaponValue to) {
  // The same weapon in its other variant needs both signs: a flipped toggle and values that differ
  // in bit 0x100 alone, such as 0x012 and 0x112.
  if (((ps->weapFlags ^ flags) & WEAPFLAG_MODEL_VARIANT_TOGGLE) && ((from ^ to) == 0x100u)) {
    return true;
  }
  const bool alt = BG_PlayerInAltMode(ps);
  // Otherwise both weapons need a quick-switch animation, looked up in the player's current mode;
  // one without it is enough to return false.
  for (const WeaponValue w : {from, to}) {
    const WeaponDef* def = BG_GetWeaponDefForMode(w, alt);
    if (!def || !def->anims || !def->anims[BG_WEAPON_ANIM_QUICK_SWITCH]) return false;
  }
  return true;
}
