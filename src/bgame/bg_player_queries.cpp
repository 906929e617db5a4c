/*
 * Answers questions about a player state for the shared rules: view mode, eye position, and what
 * may be picked up. The pickup tests build on each other, from BG_CanTouchItem through
 * BG_CanPickUpWeapon down to the ammunition room in owned weapons. The rest are calculations on
 * angles, packed offsets and timed fades that write to the caller's buffers. Settings are read by
 * hash at each use with a fallback value, and the player state is never changed.
 */
#include "bgame/bg_player_queries.h"

#include <algorithm>
#include <cmath>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_perk_bits.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/bg_settings_read.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_motion.h"
#include "bgame/weapons/bg_weapon_pickup.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"

namespace {

constexpr uint32_t kSettingThirdPerson = 0x2C072E9B;
constexpr uint32_t kSettingVehicleTypes = 0x94D8097A;
constexpr uint32_t kSettingSteerPitchRate = 0x75A9D11A;
constexpr uint32_t kSettingSteerYawRate = 0xCF6FD58B;
constexpr uint32_t kSettingSteerPitchRange = 0xEC0C7367;
constexpr uint32_t kSettingPackY = 0xF1BF32D1;
constexpr uint32_t kSettingPackZ = 0xD3029C48;
constexpr uint32_t kSettingUnpackY = 0x3B9946F8;
constexpr uint32_t kSettingUnpackZ = 0x405485B9;
constexpr int32_t kEntityFlagsNoThirdPerson = 0x200000 | EF_TURRET;
constexpr int32_t kEntityFlagsNoLinkedRoll = 0x200000 | EF_SEATED;
constexpr int kStanceLastStand = 3;
constexpr float kStandingViewHeight = 60.0f;
constexpr float kLeanRollScale = 16.0f;
constexpr float kLeanDistance = 20.0f;
// The bit in a weapon value that selects the alternate mode.
constexpr uint32_t kAltWeaponBit = 0x100;
// Drops bits 22 to 30, which hold the attachment combination and are compared separately.
constexpr WeaponValue kAllButCombo = 0x803FFFFF;

// The player's two primary weapons: the first two owned weapons of the primary inventory type.
bool IsOneOfTwoPrimaries(const PlayerState* ps, WeaponValue weapon) {
  int seen = 0;
  for (const WeaponValue w : ps->weapons) {
    if (BG_GetWeaponIndex(w) == 0 || BG_GetWeaponInventoryType(w, false) != WEAPINVENTORY_PRIMARY) {
      continue;
    }
    if (w == weapon) return true;
    // The search ends at the second primary, so a third one is never accepted.
    if (++seen == 2) return false;
  }
  return false;
}

// In alternate mode the rules of the alternate weapon apply, if there is one. The mode is the
// player's, not that of the weapon asked about.
const WeaponDef* SlotRuleDef(WeaponValue weapon, const PlayerState* ps) {
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(weapon));
  if ((ps->weapFlags & WEAPFLAG_ALT_MODE) && BG_GetWeaponIndex(def->altWeapon) != 0) {
    return BG_GetWeaponDef(BG_GetWeaponIndex(def->altWeapon));
  }
  return def;
}

// Ammunition is shared when all three parts of the key agree, whichever weapons the keys came
// from.
bool SameAmmo(const AmmoKey& a, const AmmoKey& b) {
  return a.weapon == b.weapon && a.alt == b.alt && a.second == b.second;
}

bool RoomInEitherMode(const PlayerState* ps, WeaponValue w) {
  return BG_PlayerHasAmmoRoom(ps, w, false) ||
         (BG_WeaponHasAltMode(w) && BG_PlayerHasAmmoRoom(ps, w, true));
}

// Whether the held resupply perks cover the weapon.
bool ScavengerCovers(const PlayerState* ps, WeaponValue w) {
  // Type and class are those of the base mode, even if the alternate mode uses different
  // ammunition.
  const uint32_t type = BG_GetWeaponType(w, false);
  const uint32_t weaponClass = BG_GetWeaponClass(w, false);
  if (type == WEAPTYPE_BULLET && BG_HasPerkBit(ps->perks, BgPerk::kBulletResupply)) return true;
  if ((weaponClass == WEAPCLASS_THROWINGKNIFE || type == WEAPTYPE_GRENADE) &&
      BG_HasPerkBit(ps->perks, BgPerk::kLethalResupply)) {
    return true;
  }
  // Item-class weapons are covered without a resupply perk.
  if (weaponClass == WEAPCLASS_ITEM) return true;
  // The range test depends on the order of the weapon classes. A class inserted between shield and
  // health would be covered too.
  if (weaponClass >= WEAPCLASS_SHIELD && weaponClass <= WEAPCLASS_HEALTH &&
      BG_HasPerkBit(ps->perks, BgPerk::kTacticalResupply)) {
    return true;
  }
  return weaponClass == WEAPCLASS_ROCKETLAUNCHER &&
         BG_HasPerkBit(ps->perks, BgPerk::kExplosiveAmmoResupply);
}

// Takes the ammunition when the player has the weapon or shares its ammunition, and room.
bool TakesAmmo(const PlayerState* ps, WeaponValue weapon, int slot, bool alt) {
  // A negative slot means the weapon isn't owned. Its ammunition is then still useful if an owned
  // weapon shares it.
  return (slot >= 0 || BG_PlayerSharesAmmo(ps, weapon, alt)) &&
         BG_PlayerHasAmmoRoom(ps, weapon, alt);
}

// Who dropped an item: its owner byte (42 for nobody).
int ItemOwner(const EntityState* item) { return item->clientNum; }

// The frame's axis transposed, times the axis of the angles.
void AnglesInFrameOf(const float* angles, const float* frame, float* out) {
  Mat33 a, f, ft, m;
  Math_AnglesToAxis(angles, a);
  Math_AnglesToAxis(frame, f);
  Mat33_Transpose(f, ft);
  Mat33_Multiply(ft, a, m);
  Math_AxisToAngles(m, out);
}

// Returns a position in steps, not yet rounded. Holding the value half a step below the top keeps
// it in the last cell: with -14 to 14 in 16 steps, 14 becomes 13.125 and gives 15.5, cell 15.
float Quantise(float v, const float* range, int steps, bool clampHalfStep) {
  const float step = (range[1] - range[0]) / static_cast<float>(steps);
  if (clampHalfStep) v = std::clamp(v, range[0], range[1] - step * 0.5f);
  return (v - range[0]) / step;
}

}  // namespace

// The immunity perk cancels the jam without clearing the status bit, so losing the perk brings the
// effect back while the bit is set.
bool BG_IsPlayerEmpJammed(const PlayerState* ps) {
  return (ps->statusFlags & PSF_EMP_JAMMED) && !BG_HasPerkBit(ps->perks, BgPerk::kEmpImmune);
}

bool BG_IsPlayerEmpDisabled(const PlayerState* ps) {
  return (ps->statusFlags & PSF_EMP_DISABLED) && !BG_HasPerkBit(ps->perks, BgPerk::kEmpImmune);
}

bool BG_PlayerIsBallCarrier(const PlayerState* ps) {
  return BG_HasPerkBit(ps->perks, BgPerk::kBallCarrier);
}

bool BG_PlayerIsJuggernaut(const PlayerState* ps) {
  return BG_HasPerkBit(ps->perks, BgPerk::kRadarJuggernaut);
}

bool BG_NotInLastStand(const PlayerState* ps) { return BG_GetStanceIndex(ps) != kStanceLastStand; }

// Every condition has to allow it, and without the setting the answer is no.
bool BG_IsThirdPerson(const PlayerState* ps) {
  if (!BG_ReadBoolSetting(kSettingThirdPerson, false)) return false;
  if (ps->pm_type == PM_TYPE_SPECTATOR || ps->pm_type == PM_TYPE_FROZEN) return false;
  if ((ps->statusFlags & PSF_VIEW_LOCKED) || (ps->linkFlags & PLF_VIEW_FOLLOWS_LINK)) return false;
  if (ps->eFlags & kEntityFlagsNoThirdPerson) return false;
  // A scope overlay needs first person, but not until aiming is complete: at a fraction of 0.99
  // the view is still third person.
  return !(BG_IsScopeOverlayActive(ps) && ps->adsFraction == 1.0f);
}

float BG_GetThirdPersonBlend(const PlayerState* ps) {
  return BG_IsThirdPerson(ps) ? BG_THIRD_PERSON_BLEND : 0.0f;
}

float BG_GetStandingViewHeight() { return kStandingViewHeight; }

bool BG_IsScavengerWeapon(WeaponValue weapon) {
  return BG_GetWeaponInventoryType(weapon, false) == WEAPINVENTORY_SCAVENGER;
}

bool BG_IsVehicleEntityType(uint32_t type) {
  // Turning the setting off makes every type answer false.
  return BG_ReadBoolSetting(kSettingVehicleTypes, true) &&
         (type == ET_HELICOPTER || type == ET_PLANE || type == ET_VEHICLE);
}

// A slot matches on the exact value, or on equal remaining bits with the same attachment
// combination. Returns -1 when the weapon isn't held.
int BG_GetWeaponSlotIndex(const PlayerState* ps, WeaponValue weapon) {
  for (int i = 0; i < PS_WEAPON_SLOTS; ++i) {
    const WeaponValue w = ps->weapons[i];
    if (w == weapon) return i;
    if ((w & kAllButCombo) == (weapon & kAllButCombo) && BG_SameAttachmentCombo(w, weapon)) return i;
  }
  return -1;
}

// The weapon needn't be held itself: what counts is an owned weapon, in either mode, that uses the
// same ammunition and isn't full. Without one the answer is false.
bool BG_PlayerHasAmmoRoom(const PlayerState* ps, WeaponValue weapon, bool alt) {
  if (!BG_WeaponTakesAmmoPickups(weapon, alt)) return false;
  const AmmoKey wanted = BG_GetWeaponAmmoType(weapon, alt);
  for (const WeaponValue w : ps->weapons) {
    if (BG_GetWeaponIndex(w) == 0) continue;
    for (const bool mode : {false, true}) {
      // The alternate mode is skipped for weapons that have none, so its ammunition key isn't
      // asked for.
      if (mode && !BG_WeaponHasAltMode(w)) continue;
      if (SameAmmo(BG_GetWeaponAmmoType(w, mode), wanted) && BG_GetAmmoRoom(ps, w, mode) > 0) {
        return true;
      }
    }
  }
  return false;
}

bool BG_ItemHasAmmoRoom(const EntityState* item, const PlayerState* ps) {
  const WeaponValue w = item->weapon;
  if (BG_GetWeaponIndex(w) == 0) return false;
  return RoomInEitherMode(ps, w);
}

bool BG_CanUseScavengerPack(const PlayerState* ps) {
  for (const WeaponValue w : ps->weapons) {
    // One weapon must meet both conditions. A covered weapon that is full and an empty one that
    // isn't covered don't add up to a yes.
    if (BG_GetWeaponIndex(w) != 0 && ScavengerCovers(ps, w) && RoomInEitherMode(ps, w)) return true;
  }
  return false;
}

bool BG_IsWeaponAllowedInSlots(WeaponValue weapon, const PlayerState* ps) {
  return !BG_WeaponDefRestrictedToPrimarySlots(SlotRuleDef(weapon, ps)) ||
         IsOneOfTwoPrimaries(ps, weapon);
}

// Missiles follow their own rule and return early, before the slot and ammunition tests. For other
// items takeAmmo asks whether ammunition can be gained, and without it whether the weapon is new
// to the player.
bool BG_CanPickUpWeapon(const EntityState* item, const PlayerState* ps, bool takeAmmo,
                        WeaponValue weapon) {
  if (BG_GetWeaponIndex(weapon) == 0) return false;
  if (item->eType == ET_MISSILE) {
    if (BG_WeaponDefAlwaysPickable(SlotRuleDef(weapon, ps))) return true;
    // A thrown knife can be taken back by a player who still has a state entry for that weapon.
    return BG_GetWeaponClass(weapon, false) == WEAPCLASS_THROWINGKNIFE &&
           BG_GetPlayerWeaponState(ps, weapon) != nullptr;
  }
  if (!BG_IsWeaponAllowedInSlots(weapon, ps)) return false;
  const int slot = BG_GetWeaponSlotIndex(ps, weapon);
  // Each mode is tried by itself, because the alternate mode may use different ammunition.
  if (takeAmmo) {
    return TakesAmmo(ps, weapon, slot, false) ||
           (BG_WeaponHasAltMode(weapon) && TakesAmmo(ps, weapon, slot, true));
  }
  // An owned weapon isn't picked up again, so the slot must be negative.
  return !(ps->weapFlags & WEAPFLAG_NO_WEAPON_PICKUP) && slot < 0;
}

bool BG_CanTouchItem(const EntityState* item, const PlayerState* ps, bool takeAmmo) {
  // A player can't touch an item that carries their own client number, nor any item while the
  // weapon is put away.
  if ((ps->weapFlags & WEAPFLAG_PUT_AWAY) || ItemOwner(item) == ps->clientNum) return false;
  const WeaponValue weapon = item->weapon;
  // Scavenger packs are settled here and never reach the normal pickup rules. They need the perk,
  // takeAmmo and a covered weapon with room.
  if (BG_IsScavengerWeapon(weapon)) {
    return takeAmmo && BG_GetWeaponIndex(weapon) != 0 &&
           BG_HasPerkBit(ps->perks, BgPerk::kScavenger) && BG_CanUseScavengerPack(ps);
  }
  if (BG_CanPickUpWeapon(item, ps, takeAmmo, weapon)) return true;
  // An item refused as its base weapon gets a second chance as its alternate weapon.
  const WeaponValue alt = BG_GetAltWeapon(weapon);
  return BG_GetWeaponIndex(alt) != 0 && BG_CanPickUpWeapon(item, ps, takeAmmo, alt);
}

// Starts at the current view height, adds the walking bob in first person, then the lean, and last
// applies the minimum height. That order lets the minimum correct a bob or lean that would sink
// the eye.
void BG_GetPlayerEyePosition(uint8_t module, const PlayerState* ps, float* out, int32_t time) {
  Vec3_Set(out, ps->origin[0], ps->origin[1], ps->origin[2] + ps->viewHeightCurrent);
  if (!BG_IsThirdPerson(ps)) {
    // The low 16 bits of the cycle map to 0 to pi, so the phase runs from 2 pi to 4 pi, one full
    // wave per cycle.
    const float b = static_cast<float>(ps->bobCycle & 0xFFFF) / 65535.0f * MATH_PI;
    const float phase = 2.0f * b + 2.0f * MATH_PI;
    const float speed = BG_GetBobSpeed(ps, time);
    out[2] += BG_ViewBobPitch(ps, phase, speed);
    float right[3];
    BG_GetPlayerViewDirections(module, ps, nullptr, right, nullptr);
    Vec3_MA(out, BG_ViewBobYaw(ps, phase, speed), right, out);
  }
  Math_AddLeanToPosition(out, ps->viewAngles[YAW], ps->lean, kLeanRollScale, kLeanDistance);
  out[2] = std::max(out[2], ps->origin[2] + BG_EYE_MIN_HEIGHT);
}

// Changes the roll alone, and leaves it untouched when the player isn't linked, is seated, or the
// linked entity's angles can't be had.
void BG_UpdateLinkedViewRoll(const PlayerState* ps, float* angles) {
  const bool linkedType = ps->pm_type == PM_TYPE_HELD || ps->pm_type == PM_TYPE_HELD_LINKED;
  if (!linkedType && !(ps->linkFlags & PLF_VIEW_FOLLOWS_LINK)) return;
  if (ps->eFlags & kEntityFlagsNoLinkedRoll) return;
  const GameModuleContext* context = BG_GetThreadGameContext();
  const int linked = BG_GetPlayerLinkedEntity(ps);
  float linkAngles[3];
  if (linked == BG_ENTITY_NONE || !context || !context->getEntityAngles ||
      !context->getEntityAngles(linked, linkAngles)) {
    return;
  }
  float local[3];
  AnglesInFrameOf(angles, linkAngles, local);
  // The roll is measured relative to the linked entity and its sign is reversed.
  angles[ROLL] = -local[ROLL];
}

void BG_UpdateRemoteSteerAngles(float* angles, const UserCmd* cmd, uint32_t moveFlags, int msec) {
  if (moveFlags & PMF_FROZEN) return;
  const float seconds = static_cast<float>(msec) * 0.001f;
  // The command bytes are read as signed and scaled by -127, so the sign flips. A yaw byte of 127
  // for 100 ms at the default rate of 20 turns by -2 degrees.
  const float turn[3] = {
      static_cast<float>(static_cast<int8_t>(cmd->remoteControl[0])) / -127.0f * seconds *
          BG_ReadFloatSetting(kSettingSteerPitchRate, 15.0f),
      static_cast<float>(static_cast<int8_t>(cmd->remoteControl[1])) / -127.0f * seconds *
          BG_ReadFloatSetting(kSettingSteerYawRate, 20.0f),
      0.0f};
  // The turn is taken in the frame of the current angles.
  const float current[3] = {angles[0], angles[1], angles[2]};
  AnglesInFrameOf(current, turn, angles);
  // Wraps the pitch to between -180 and 180 before the clamp. Without this, 350 would be clamped
  // to the upper limit; as -10 it goes to the lower one, 1 by default.
  float pitch = angles[PITCH] - 360.0f * std::floor(angles[PITCH] / 360.0f);
  if (pitch > 180.0f) pitch -= 360.0f;
  float range[2];
  BG_ReadRangeSetting(kSettingSteerPitchRange, 1.0f, 87.0f, range);
  angles[PITCH] = std::clamp(pitch, range[0], range[1]);
}

// Turns the direction by quarter turns according to where it lies relative to the facing. With
// forward at yaw 0, a direction at 10 gives 10, and one at 180 is reversed and gives 0.
float BG_GetQuadrantYaw(const float* angles, const float* direction, float threshold) {
  float forward[3];
  Math_AngleVectors(angles, forward, nullptr, nullptr);
  const float d = direction[0] * forward[0] + direction[1] * forward[1];
  int quadrant;
  // Comparing squares covers both signs of the projection, and values below the threshold count as
  // sideways. The direction isn't normalised, so its length affects the result.
  if (threshold * threshold > d * d) {
    quadrant = direction[1] * forward[0] - direction[0] * forward[1] <= 0.0f ? 3 : 1;
  } else {
    quadrant = d >= 0.0f ? 2 : 0;
  }
  float v[3] = {-direction[0], -direction[1], 0.0f};
  if (quadrant != 0) {
    // The rotation writes into v, so its input is copied first.
    const float in[2] = {v[0], v[1]};
    Vec2_Rotate(in, static_cast<float>(quadrant) * (MATH_PI * 0.5f), v);
  }
  return Math_VectorToYaw(v);
}

// Packs into one byte: four bits of y, three of z and the flag lowest. x isn't stored. With
// default ranges, y 0 is cell 8, z 0 is cell 4, and flag 1 gives 128 + 8 + 1 = 137.
uint8_t BG_PackOffset(const float* offset, int flag) {
  float yRange[2], zRange[2];
  BG_ReadRangeSetting(kSettingPackY, -14.0f, 14.0f, yRange);
  BG_ReadRangeSetting(kSettingPackZ, -25.0f, 20.0f, zRange);
  const int i = std::clamp(static_cast<int>(Quantise(offset[1], yRange, 16, true)), 0, 15);
  const int j = std::clamp(static_cast<int>(Quantise(offset[2], zRange, 8, true)), 0, 7);
  return static_cast<uint8_t>(i * 16 + j * 2 + (flag & 1));
}

// Returns the middle of each cell, hence the added half, and takes the sign of x from the flag.
// With the default ranges 137 gives x 1, y -16 + 8.5 * 2 = 1 and z -10 + 4.5 * 2.5 = 1.25.
void BG_UnpackOffset(uint8_t packed, float* outOffset, int* outFlag) {
  float yRange[2], zRange[2];
  BG_ReadRangeSetting(kSettingUnpackY, -16.0f, 16.0f, yRange);
  BG_ReadRangeSetting(kSettingUnpackZ, -10.0f, 10.0f, zRange);
  const int i = packed >> 4;
  const int j = (packed >> 1) & 7;
  *outFlag = packed & 1;
  outOffset[0] = *outFlag ? 1.0f : -1.0f;
  outOffset[1] = yRange[0] + (static_cast<float>(i) + 0.5f) * (yRange[1] - yRange[0]) / 16.0f;
  outOffset[2] = zRange[0] + (static_cast<float>(j) + 0.5f) * (zRange[1] - zRange[0]) / 8.0f;
}

void BG_LerpFloatOverTime(const BGFloatFade* fade, int32_t time, float* out) {
  // Subtracting in 64 bits keeps distant times from overflowing.
  const int64_t elapsed = int64_t{time} - fade->startTime;
  // A duration below 1 jumps straight to the target, which also avoids dividing by zero.
  if (fade->duration < 1 || elapsed >= fade->duration) {
    *out = fade->target;
    return;
  }
  // Before the start time the fraction is held at 0. From 0 to 10 over 200, an elapsed time of 50
  // gives 2.5.
  const float f = static_cast<float>(std::max<int64_t>(0, elapsed)) / static_cast<float>(fade->duration);
  *out = fade->start + (fade->target - fade->start) * f;
}

void BG_LerpColorOverTime(const BGColorFade* fade, int32_t time, uint8_t* out) {
  for (int i = 0; i < 4; ++i) {
    // The initialiser follows the field order of BGFloatFade, target before start, so reordering
    // that struct would reverse the fade.
    const BGFloatFade channel = {static_cast<float>(fade->target[i]),
                                 static_cast<float>(fade->start[i]), fade->startTime,
                                 fade->duration};
    float value;
    BG_LerpFloatOverTime(&channel, time, &value);
    // The fraction is cut off, so 127.5 is stored as 127.
    out[i] = static_cast<uint8_t>(value);
  }
}

void BG_AddCappedHundredths(BGHundredthsCounter* counter, float value) {
  counter->flag = 1;
  // Each value is cut to whole hundredths before it is added, so 1.239 adds 123. The sum is made
  // in 64 bits so the cap is applied before it can overflow.
  const int64_t total = int64_t{counter->hundredths} + static_cast<int64_t>(value * 100.0f);
  counter->hundredths = static_cast<int32_t>(std::min<int64_t>(total, BG_HUNDREDTHS_CAP));
}

WeaponValue BG_GetWeaponForNameAlt(const char* name, bool alt) {
  // The name is looked up through the game module's table, whichever module is calling. The mode
  // bit is then forced either way, so the one in the lookup's result doesn't matter.
  const WeaponValue w = g_gameModuleCallbacks.weaponForName(name);
  return alt ? (w | kAltWeaponBit) : (w & ~kAltWeaponBit);
}
