/*
 * Answers questions about a weapon from its value and mode, and edits the weapons and ammunition a
 * player holds. The answers are built from definition fields, attachment overrides, perks and
 * dvars, and nothing is kept here between calls. Clip size feeds the choice of reload animation,
 * and the damage ranges feed the falloff of bullet damage. Player ammunition lies in records found
 * by AmmoKey, not by weapon, so several weapons can draw on one record. For that reason taking a
 * weapon clears its ammunition only if no other held weapon uses it.
 */
#include "bgame/weapons/bg_weapon_rules.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "bgame/bg_dvars.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "core/config/dvar.h"
#include "core/text/q_string.h"

namespace {

#define KEY(field) static_cast<int>(offsetof(WeaponDef, field))
// Effects are addressed by byte offset like other fields, with 8 bytes to an entry: slot 2 lies 16
// bytes into the array.
constexpr int EFFECT_KEY(int slot) { return static_cast<int>(offsetof(WeaponDef, effects)) + 8 * slot; }
constexpr int MORE_EFFECT_KEY(int slot) { return static_cast<int>(offsetof(WeaponDef, moreEffects)) + 8 * slot; }

// Sums and products are worked out in 64 bits and brought back through here, so a large one stops
// at the limit instead of wrapping.
constexpr int32_t SaturateToInt(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// A float of asset data made an integer: out-of-range values saturate instead of being undefined.
int32_t Truncate(double v) {
  // Only NaN differs from itself; it becomes 0.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Returns the hash of the dvar that holds the class's extra rounds. 0 means the class gets none,
// and BG_GetClipSize checks for it.
uint32_t ExtendedMagsSetting(uint32_t weapClass) {
  switch (weapClass) {
    case WEAPCLASS_RIFLE:
    case WEAPCLASS_SNIPER: return PERK_DVAR_EXTENDED_MAGS_RIFLE;
    case WEAPCLASS_MG: return PERK_DVAR_EXTENDED_MAGS_MG;
    case WEAPCLASS_SMG: return PERK_DVAR_EXTENDED_MAGS_SMG;
    case WEAPCLASS_SPREAD: return PERK_DVAR_EXTENDED_MAGS_SPREAD;
    case WEAPCLASS_PISTOL: return PERK_DVAR_EXTENDED_MAGS_PISTOL;
    default: return 0;
  }
}

// How the time between shots differs at the start of a burst. In mode 0 the first shots use
// changedTime and later ones fireTime; in mode 1 the time moves evenly from one to the other.
struct FireTimeChange {
  int32_t fireTime;
  int32_t changedTime;  // 0: no change
  int32_t shots;
  uint32_t mode;
};

FireTimeChange GetFireTimeChange(WeaponValue value, bool altMode) {
  FireTimeChange c;
  c.fireTime = BG_GetWeaponIntField(value, altMode, KEY(fireTime));
  // Seconds become whole milliseconds: 0.25 gives 250. Anything below one millisecond becomes 0
  // and so counts as no change.
  c.changedTime = Truncate(static_cast<double>(BG_GetWeaponFloatField(value, altMode, KEY(fireTimeChangeSeconds)) * 1000.0f));
  c.shots = BG_GetWeaponIntField(value, altMode, KEY(fireTimeChangeShots));
  c.mode = BG_GetWeaponDefForMode(value, altMode)->fireTimeChangeMode;
  return c;
}

// Null means that no override exists for the slot, or that it has no asset for this mode; callers
// then fall back to the definition's own field.
const EffectDef* SlotEffect(WeaponValue value, bool altMode, int slot) {
  const WeaponAssetOverride* record = BG_FindEffectOverride(value, altMode, slot);
  if (!record) return nullptr;
  return static_cast<const EffectDef*>(altMode ? record->altAsset : record->asset);
}

const EffectDef* KeyEffect(WeaponValue value, bool altMode, int key) {
  return BG_GetWeaponEffectField(value, altMode, key);
}

const EffectDef* SlotOrKey(WeaponValue value, bool altMode, int slot, int key) {
  const EffectDef* fx = SlotEffect(value, altMode, slot);
  return fx ? fx : KeyEffect(value, altMode, key);
}

bool SameAmmo(const AmmoKey& a, const AmmoKey& b) {
  return a.weapon == b.weapon && a.alt == b.alt && a.second == b.second;
}

bool IsFreeAmmoRecord(const PlayerAmmoRecord& record) {
  return record.key.weapon == 0 && record.key.alt == 0 && record.key.second == 0;
}

// The whole array is searched for the key before a free record is taken. A single pass could stop
// at a free record ahead of the match and leave the key stored twice. When found is false, the
// record's count does not belong to this key.
PlayerAmmoRecord* FindOrTakeAmmoRecord(PlayerState* ps, AmmoKey key, bool* found) {
  for (PlayerAmmoRecord& record : ps->ammoRecords) {
    if (SameAmmo(record.key, key)) {
      *found = true;
      return &record;
    }
  }
  *found = false;
  for (PlayerAmmoRecord& record : ps->ammoRecords) {
    if (IsFreeAmmoRecord(record)) return &record;
  }
  return &ps->ammoRecords[0];
}

int FindSlot(const PlayerState* ps, WeaponValue value) {
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    if (ps->weapons[i] == value) return i;
  }
  return -1;
}

// The record goes with the weapon, so the next one in this slot does not inherit its state.
void ClearSlot(PlayerState* ps, int slot) {
  ps->weapons[slot] = 0;
  ps->weaponRecords[slot] = PlayerWeaponRecord{};
}

// Both modes of the other weapons count, since an alternate mode may draw on the same ammunition.
// Slots holding the excepted value itself are passed over.
bool AnotherWeaponUsesAmmo(const PlayerState* ps, WeaponValue except, AmmoKey key) {
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    const WeaponValue other = ps->weapons[i];
    if (BG_GetWeaponIndex(other) == 0 || other == except) continue;
    if (SameAmmo(BG_GetWeaponAmmoType(other, false), key)) return true;
    if (BG_WeaponHasAltMode(other) && SameAmmo(BG_GetWeaponAmmoType(other, true), key)) return true;
  }
  return false;
}

void ClearAmmoUnlessShared(PlayerState* ps, WeaponValue value, AmmoKey key) {
  if (AnotherWeaponUsesAmmo(ps, value, key)) return;
  for (PlayerAmmoRecord& record : ps->ammoRecords) {
    if (SameAmmo(record.key, key)) record = PlayerAmmoRecord{};
  }
}

// View animation numbers 9 to 16 and 43 to 56 map onto runs of the table.
int MapPlainAnim(uint32_t anim) {
  // The entries for 20 to 23 are -1 because BG_GetWeaponAnimTableIndex deals with those numbers
  // before it comes here. Numbers past the table give 1, the same as the idle with a loaded clip.
  static const int16_t kTable[59] = {
      1,  1,  3,  5,  6,  64, 65, 66, 7,  8,  9,  10, 11, 12, 13, 14,  15, 39, 36, 37,
      -1, -1, -1, -1, 35, 41, 40, 44, 43, 46, 45, 49, 51, 52, 53, 57,  58, 59, 4,  60,
      61, 62, 63, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 107, 112};
  return anim < 59 ? kTable[anim] : 1;
}

}  // namespace

// ---- clips and fire timing ----

int32_t BG_GetClipSize(const PlayerState* ps, WeaponValue value, bool altMode) {
  int64_t clip = BG_GetWeaponIntField(value, altMode, KEY(clipSize));
  // Clips of 1 or less are never enlarged, which also leaves a clip of -1 as it is.
  if (clip > 1) {
    // Extended movement doubles the clip, 30 to 60, and the extended magazines perk then adds
    // nothing on top.
    if (BG_ExtendedMovementOn()) {
      clip = static_cast<int64_t>(std::floor(2.0 * static_cast<double>(clip) + 0.5));
    } else if (ps && BG_HasPerk(ps->perks, PERK_EXTENDEDMAGS)) {
      const uint32_t setting = ExtendedMagsSetting(BG_GetWeaponClass(value, altMode));
      if (setting) clip += Dvar_GetIntByHash(setting);
    }
  }
  // Comes after the enlargement and outside its check, so an offhand item with a clip of 1 still
  // gains the extra. It must be the very item in the player's lethal or tactical slot.
  if (ps && BG_GetWeaponInventoryType(value, altMode) == WEAPINVENTORY_OFFHAND) {
    if (value == ps->offHandPrimary && BG_HasPerk(ps->perks, PERK_EXTRALETHAL)) {
      clip += Dvar_GetIntByHash(PERK_DVAR_EXTRA_LETHAL);
    } else if (value == ps->offHandSecondary && BG_HasPerk(ps->perks, PERK_EXTRATACTICAL)) {
      clip += Dvar_GetIntByHash(PERK_DVAR_EXTRA_TACTICAL);
    }
  }
  return SaturateToInt(clip);
}

void BG_GetWeaponFireTiming(WeaponValue value, bool altMode, bool akimbo, int32_t shotCount, int32_t* outFireTime,
                            int32_t* outFireDelay) {
  // Akimbo weapons have their own two times and take no part in the change over a burst.
  if (akimbo) {
    *outFireTime = BG_GetWeaponIntField(value, altMode, KEY(akimboFireTime));
    *outFireDelay = BG_GetWeaponIntField(value, altMode, KEY(akimboFireDelay));
    return;
  }
  const FireTimeChange c = GetFireTimeChange(value, altMode);
  *outFireDelay = BG_GetWeaponIntField(value, altMode, KEY(fireDelay));
  *outFireTime = c.fireTime;
  if (c.changedTime == 0 || c.shots == 0) return;
  if (c.mode == 0) {
    // With a fire time of 100, a changed time of 60 and 3 shots, shot counts 0 to 2 give 60 and
    // later ones 100.
    if (shotCount < c.shots) *outFireTime = c.changedTime;
  } else if (c.mode == 1) {
    // The share of the way to the normal time, capped at 1 once the shots are used up. With a
    // changed time of 100, a fire time of 200 and 4 shots, count 1 gives 125 and count 4 gives
    // 200. The result is then kept at or above BG_MIN_FIRE_TIME.
    const double f = std::min(1.0, static_cast<double>(shotCount) / c.shots);
    const int64_t time = c.changedTime + static_cast<int64_t>(Truncate(f * (static_cast<double>(c.fireTime) - c.changedTime) + 0.5));
    *outFireTime = SaturateToInt(std::max<int64_t>(time, BG_MIN_FIRE_TIME));
  }
}

// The time a run of shots takes, added up by formula instead of calling BG_GetWeaponFireTiming for
// each shot.
int32_t BG_GetWeaponFireSequenceTime(WeaponValue value, bool altMode, bool akimbo, int32_t shots) {
  if (akimbo) return SaturateToInt(int64_t{BG_GetWeaponIntField(value, altMode, KEY(akimboFireTime))} * shots);
  const FireTimeChange c = GetFireTimeChange(value, altMode);
  const int64_t t0 = c.fireTime, tc = c.changedTime, n = c.shots;
  if (tc == 0 || n == 0 || c.mode > 1) return SaturateToInt(t0 * shots);
  const int64_t s = std::min<int64_t>(n, shots);
  // In mode 1 shot k takes tc plus k steps, and s * (s - 1) / 2 adds up the k. With tc 100, t0
  // 200, n 4 and 6 shots, the step is 25, so the first four take 150 + 400 = 550, and the two
  // after them bring the total to 950. The step is cut to whole milliseconds before it is
  // multiplied.
  int64_t total = c.mode == 0 ? s * tc : (t0 - tc) / n * (s * (s - 1) / 2) + s * tc;
  if (shots > n) total += (shots - n) * t0;
  return SaturateToInt(total);
}

// ---- damage ----

int BG_GetWeaponMinDamage(WeaponValue value, bool altMode) { return BG_GetWeaponIntField(value, altMode, KEY(minDamage)); }
int BG_GetWeaponMidDamage(WeaponValue value, bool altMode) { return BG_GetWeaponIntField(value, altMode, KEY(midDamage)); }

// The outputs are named after the damage, not the distance: outMin is the far distance from which
// the minimum damage applies, and outMax the near one up to which the damage is full.
void BG_GetWeaponDamageRanges(WeaponValue value, bool altMode, float* outMin, float* outMax) {
  *outMin = BG_GetWeaponFloatField(value, altMode, KEY(damageRangeMax));
  *outMax = BG_GetWeaponFloatField(value, altMode, KEY(damageRangeMin));
}

// The perk scales both distances alike, so the falloff starts later and also stretches over a
// longer way.
void BG_GetWeaponDamageRangesForPlayer(const uint32_t* perks, WeaponValue value, bool altMode, float* outMin,
                                       float* outMax) {
  BG_GetWeaponDamageRanges(value, altMode, outMin, outMax);
  if (BG_HasPerk(perks, PERK_LONGERRANGE)) {
    *outMin *= BG_LONGER_RANGE_SCALE;
    *outMax *= BG_LONGER_RANGE_SCALE;
  }
}

int32_t BG_GetWeaponDamageAtDistance(WeaponValue value, bool altMode, const float* start, const float* end) {
  const int32_t damage = BG_GetWeaponDamage(value, altMode);
  const int32_t minDamage = BG_GetWeaponMinDamage(value, altMode);
  BG_GetWeaponMidDamage(value, altMode);
  // With equal values there is no falloff, so no distance needs to be worked out.
  if (damage == minDamage) return damage;
  float minRange, maxRange;
  BG_GetWeaponDamageRanges(value, altMode, &minRange, &maxRange);
  const float d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (r < maxRange) return damage;
  // Past this line r lies between the two ranges, so minRange is larger than maxRange and the
  // division below cannot be by zero.
  if (r >= minRange) return minDamage;
  // With damage 40 falling to 20 between 500 and 1500, a distance of 1000 gives 0.5 and so 30.
  const float f = (r - maxRange) / (minRange - maxRange);
  return Truncate(static_cast<double>((1.0f - f) * static_cast<float>(damage) + f * static_cast<float>(minDamage)));
}

int32_t BG_GetWeaponBulletDamage(WeaponValue value, bool altMode, const float* start, const float* end,
                                 int32_t* outMeansOfDeath) {
  const uint32_t weapClass = BG_GetWeaponDefForMode(value, altMode)->weapClass;
  // Relies on the order of the weapon classes: each class up to WEAPCLASS_SPREAD is treated as a
  // rifle bullet. A class that is neither one of these nor a pistol does full damage at any
  // distance and counts as an impact.
  if (weapClass <= WEAPCLASS_SPREAD) {
    *outMeansOfDeath = MOD_RIFLE_BULLET;
    return BG_GetWeaponDamageAtDistance(value, altMode, start, end);
  }
  if (weapClass == WEAPCLASS_PISTOL) {
    *outMeansOfDeath = MOD_PISTOL_BULLET;
    return BG_GetWeaponDamageAtDistance(value, altMode, start, end);
  }
  *outMeansOfDeath = MOD_IMPACT;
  return BG_GetWeaponDamage(value, altMode);
}

// ---- muzzle flashes ----

const char* BG_GetWeaponFlashTag(WeaponValue value, bool altMode) {
  if (BG_GetWeaponType(value, altMode) == WEAPTYPE_GRENADE) return "tag_flash_launcher";
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode);
  // The silenced tag needs all three: a definition that names no alternate weapon, the dvar
  // switched on, and a silenced weapon.
  if (!def->namesAltWeapon && Dvar_GetBoolByHash(BG_DVAR_SILENCED_FLASH) && BG_IsWeaponSilenced(value, altMode)) {
    return "tag_flash_silenced";
  }
  return "tag_flash";
}

// Searches from the most specific effect to the most general: override slots first, then the
// definition's fields, and for a silenced weapon in view its view effects before the common
// silenced ones. A silenced weapon never falls back to the unsilenced flash; it gets null instead.
// outSecond stays null unless the chosen effect comes with a partner.
const EffectDef* BG_GetWeaponFlashEffect(WeaponValue value, bool altMode, bool silenced, bool view,
                                           const EffectDef** outSecond) {
  *outSecond = nullptr;
  if (BG_GetWeaponDefForMode(value, altMode)->namesAltWeapon) {
    if (!silenced) return SlotOrKey(value, altMode, 3, EFFECT_KEY(2));
    *outSecond = KeyEffect(value, altMode, EFFECT_KEY(1));
    return SlotOrKey(value, altMode, 1, EFFECT_KEY(0));
  }
  if (silenced && view) {
    if (const EffectDef* fx = SlotEffect(value, altMode, 9)) {
      *outSecond = SlotEffect(value, altMode, 10);
      return fx;
    }
  }
  if (silenced) {
    if (const EffectDef* fx = SlotEffect(value, altMode, 1)) {
      *outSecond = SlotEffect(value, altMode, 2);
      return fx;
    }
  } else if (const EffectDef* fx = SlotEffect(value, altMode, 3)) {
    return fx;
  }
  // In alternate mode the definition offers a single effect, without a view version or a second
  // one.
  if (altMode) {
    return silenced ? KeyEffect(value, altMode, MORE_EFFECT_KEY(4)) : SlotOrKey(value, altMode, 3, EFFECT_KEY(2));
  }
  if (silenced && view) {
    if (const EffectDef* fx = KeyEffect(value, altMode, MORE_EFFECT_KEY(2))) {
      *outSecond = KeyEffect(value, altMode, EFFECT_KEY(4));
      return fx;
    }
  }
  if (silenced) {
    if (const EffectDef* fx = KeyEffect(value, altMode, MORE_EFFECT_KEY(4))) {
      *outSecond = KeyEffect(value, altMode, EFFECT_KEY(1));
      return fx;
    }
    return nullptr;
  }
  return SlotOrKey(value, altMode, 3, EFFECT_KEY(2));
}

// ---- view animations ----

bool BG_WeaponUsesDualClipReload(const PlayerState* ps, WeaponValue value, bool altMode) {
  return ps && BG_HasPerk(ps->perks, PERK_FASTRELOAD) && BG_GetWeaponDefForMode(value, altMode)->dualClipReload;
}

int BG_GetWeaponAnimTableIndex(const PlayerState* ps, uint32_t handAnim, WeaponValue weapon, bool altMode, int hand,
                               bool useOwnTable) {
  // Keeps the hand at 0 or 1, because it indexes the player's animation tables below.
  hand &= 1;
  const bool dualClip = BG_WeaponUsesDualClipReload(ps, weapon, altMode);
  switch (handAnim) {
    case 0:
    // An empty clip has its own idle animation.
    case 1: return BG_PlayerClipAmmo(ps, weapon, altMode, hand) == 0 ? 2 : 1;
    case 22: return dualClip ? 30 : 26;
    case 23: return dualClip ? 31 : 27;
    case 20:
    case 21: break;
    default: return MapPlainAnim(handAnim);
  }
  const int64_t room = int64_t{BG_GetClipSize(ps, weapon, altMode)} - BG_PlayerClipAmmo(ps, weapon, altMode, hand);
  // One less than the rounds about to be loaded, and not below 0. A clip size of 8 with 5 in it
  // and 10 in stock loads 3, so n is 2 and the staged animation is 115, or 123 with the dual clip
  // reload.
  const int64_t n = std::max<int64_t>(0, std::min<int64_t>(room, BG_PlayerStockAmmo(ps, weapon, altMode)) - 1);
  const WeaponDef* def = BG_GetWeaponDefForMode(weapon, altMode);
  if (def->stagedReloadAnims && n < 8) {
    const int staged = static_cast<int>((dualClip ? 121 : 113) + n);
    const XAnim* const* table =
        useOwnTable ? def->anims : ps->weaponAnimTable[hand * 2 + (altMode ? 1 : 0)];
    // A staged animation is used only if the table holds it; otherwise the general reload
    // animations below serve.
    if (table && table[staged]) return staged;
  }
  const PlayerWeaponRecord* record = BG_GetPlayerWeaponState(ps, weapon);
  const bool altReload = record && record->altReload;
  // The dual clip reload wins over the alternate one, and a player without a record for the weapon
  // gets the plain animation.
  if (handAnim == 20) return dualClip ? 28 : altReload ? 32 : 24;
  return dualClip ? 29 : altReload ? 33 : 25;
}

// ---- kinds ----

namespace {

const AttachmentDef* AkimboAttachment(WeaponValue value) {
  const AttachmentDef* attachments[MAX_ATTACHMENTS_PER_COMBO];
  const int count = BG_GetWeaponAttachments(value, attachments);
  for (int i = 0; i < count; i++) {
    // An attachment counts by the start of its name, in upper or lower case, so names that go on
    // after the word match too.
    if (attachments[i] && attachments[i]->name && I_strnicmp(attachments[i]->name, "akimbo", 6) == 0) {
      return attachments[i];
    }
  }
  return nullptr;
}

}  // namespace

bool BG_IsWeaponAkimbo(WeaponValue value) { return AkimboAttachment(value) != nullptr; }

// Numbers the akimbo attachment by its place in the definition's list, counted from 1 because 0
// stands for none: the third entry gives 3. Entries are compared by pointer, so it must be the
// same attachment object.
int BG_GetAkimboAttachmentNumber(WeaponValue value, const WeaponDef* def) {
  const AttachmentDef* akimbo = AkimboAttachment(value);
  if (!akimbo || !def || !def->attachments) return 0;
  for (int k = 0; k < def->numAttachments; k++) {
    if (def->attachments[k] == akimbo) return k + 1;
  }
  return 0;
}

bool BG_IsRiotShieldWeapon(WeaponValue value, bool altMode) {
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode);
  // The type or the class alone is enough. Failing both, an attachment that applies in this mode
  // can still make the weapon a shield.
  if (def->weapType == WEAPTYPE_RIOTSHIELD || def->weapClass == WEAPCLASS_SHIELD) return true;
  const AttachmentDef* applying[MAX_ATTACHMENTS_PER_COMBO];
  const int count = BG_CollectAttachmentOverrides(value, altMode, applying);
  for (int i = 0; i < count; i++) {
    if (applying[i]->makesShield) return true;
  }
  return false;
}

int BG_GetWeaponExplosionRadius(WeaponValue value, bool altMode) {
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode);
  return def ? def->explosionRadius : 0;
}

bool BG_IsBallWeapon(WeaponValue value, bool altMode) { return BG_GetWeaponClass(value, altMode) == WEAPCLASS_BALL; }
bool BG_IsBeamWeapon(WeaponValue value, bool altMode) { return BG_GetWeaponClass(value, altMode) == WEAPCLASS_BEAM; }

bool BG_IsEnergyTurretWeapon(WeaponValue value, bool altMode) {
  return BG_GetWeaponClass(value, altMode) == WEAPCLASS_TURRET && BG_GetWeaponType(value, altMode) == WEAPTYPE_ENERGY;
}

// Exact on purpose: a fraction of 0.99 is still on its way up and does not count.
bool BG_IsPlayerFullyAds(const PlayerState* ps) { return ps->adsFraction == 1.0f; }

// ---- player slots ----

bool BG_GiveWeaponToPlayer(PlayerState* ps, WeaponValue value) {
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    // The first free slot is used; if none is free, the player is left unchanged and the result is
    // false.
    if (BG_GetWeaponIndex(ps->weapons[i]) != 0) continue;
    ps->weapons[i] = value;
    ps->weaponRecords[i] = PlayerWeaponRecord{};
    // Writes the present stock back under the weapon's key. This gives the key a record without
    // granting rounds, even when another weapon already shares the ammunition.
    BG_SetPlayerAmmo(ps, BG_GetWeaponAmmoType(value, false), BG_PlayerStockAmmo(ps, value, false));
    if (BG_WeaponHasAltMode(value)) {
      BG_SetPlayerAmmo(ps, BG_GetWeaponAmmoType(value, true), BG_PlayerStockAmmo(ps, value, true));
    }
    return true;
  }
  return false;
}

bool BG_TakePlayerWeapon(PlayerState* ps, WeaponValue value) {
  const int slot = FindSlot(ps, value);
  if (slot < 0) return false;
  ClearSlot(ps, slot);
  const WeaponValue alt = BG_GetAltWeapon(value);
  // The alternate weapon is taken along. Its slot has to be empty before the ammunition is looked
  // at, or it would count as another user and keep the shared rounds alive.
  if (alt != 0 && alt != value) {
    const int altSlot = FindSlot(ps, alt);
    if (altSlot >= 0) ClearSlot(ps, altSlot);
  }
  ClearAmmoUnlessShared(ps, value, BG_GetWeaponAmmoType(value, false));
  if (BG_WeaponHasAltMode(value)) ClearAmmoUnlessShared(ps, value, BG_GetWeaponAmmoType(value, true));
  // The weapon in the hands (or the offhand item being cooked) goes with its slot.
  if (ps->weapon == value) ps->weapon = 0;
  if (ps->offHandWeapon == value) {
    // The grenade timer belongs to the item just taken, so it is reset with it.
    ps->offHandWeapon = 0;
    ps->grenadeTimeLeft = 0;
  }
  return true;
}

// Asks about the other weapons only and looks at both of their modes. BG_HasWeaponUsingAmmo also
// counts the weapon itself, but compares ammunition in the one given mode.
bool BG_PlayerSharesAmmo(const PlayerState* ps, WeaponValue value, bool altMode) {
  return AnotherWeaponUsesAmmo(ps, value, BG_GetWeaponAmmoType(value, altMode));
}

bool BG_HasWeaponUsingAmmo(const PlayerState* ps, WeaponValue value, bool altMode) {
  const AmmoKey key = BG_GetWeaponAmmoType(value, altMode);
  for (const WeaponValue owned : ps->weapons) {
    if (BG_GetWeaponIndex(owned) == 0) continue;
    // A weapon without an alternate mode has no ammunition to compare in that mode.
    if (altMode && !BG_WeaponHasAltMode(owned)) continue;
    if (SameAmmo(BG_GetWeaponAmmoType(owned, altMode), key)) return true;
  }
  return false;
}

bool BG_IsOffhandSelectable(const PlayerState*, WeaponValue value) {
  const uint32_t index = BG_GetWeaponIndex(value);
  if (index >= BG_GetNumWeapons()) return false;
  // Index 0 is accepted before the class is read, so choosing nothing is allowed.
  if (index == 0) return true;
  const int offhandClass = BG_GetWeaponIntField(value, false, WEAPON_KEY_OFFHAND_CLASS);
  return offhandClass >= 1 && offhandClass <= 8;
}

void BG_AddPlayerAmmo(PlayerState* ps, AmmoKey key, int32_t amount) {
  bool found;
  PlayerAmmoRecord* record = FindOrTakeAmmoRecord(ps, key, &found);
  // A record newly taken starts from 0, whatever count it held before. The sum saturates at the
  // integer limits.
  const int64_t base = found ? record->count : 0;
  record->key = key;
  record->count = SaturateToInt(base + amount);
}

void BG_SetPlayerAmmo(PlayerState* ps, AmmoKey key, int32_t count) {
  bool found;
  PlayerAmmoRecord* record = FindOrTakeAmmoRecord(ps, key, &found);
  record->key = key;
  record->count = count;
}

int BG_CountPrimaryWeapons(const PlayerState* ps) {
  int count = 0;
  for (WeaponValue value : ps->weapons) {
    // Empty slots are skipped first, and a weapon is judged by its normal mode alone.
    if (BG_GetWeaponIndex(value) != 0 && BG_GetWeaponInventoryType(value, false) == WEAPINVENTORY_PRIMARY) count++;
  }
  return count;
}

bool BG_HasTwoPrimaryWeapons(const PlayerState* ps) { return BG_CountPrimaryWeapons(ps) >= 2; }
