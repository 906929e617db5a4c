/*
 * Reads and changes a player's ammunition, kept in clip and stock records that weapons with equal
 * keys share. The add, set and take calls for clips go through one find-or-add lookup, so they may
 * claim a record, while clearing only searches. Limits are either a weapon's own maximum or a cap
 * shared by weapons with the same cap index. Held ammunition is measured against a shared cap by
 * walking the owned weapons in each mode and counting a shared stock once.
 */
#include "bgame/weapons/bg_weapon_ammo.h"

#include <cstring>

#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_local.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"

namespace {

bool SameKey(const AmmoKey& a, const AmmoKey& b) {
  return a.weapon == b.weapon && a.alt == b.alt && a.second == b.second;
}
bool SameKey(const ClipKey& a, const ClipKey& b) { return a.weapon == b.weapon && a.alt == b.alt; }

// Every owned weapon in each of its modes.
struct OwnedMode {
  WeaponValue weapon;
  bool alt;
};

// The array must hold two entries for each weapon slot. A weapon with an alternate mode fills two,
// so two weapons of which one has such a mode return 3; slots with weapon index 0 are skipped.
int OwnedModes(const PlayerState* ps, OwnedMode* out) {
  int n = 0;
  for (WeaponValue w : ps->weapons) {
    if (BG_GetWeaponIndex(w) == 0) continue;
    out[n++] = {w, false};
    if (BG_WeaponHasAltMode(w)) out[n++] = {w, true};
  }
  return n;
}

// A negative index means the weapon has no shared cap; callers test for it before they sum.
int32_t CapIndexOf(WeaponValue weapon, bool alt) {
  return BG_GetWeaponDefForMode(weapon, alt)->sharedAmmoCapIndex;
}

int32_t ClipOf(const PlayerState* ps, WeaponValue weapon, bool alt, bool bothHands) {
  int32_t clip = BG_PlayerClipAmmo(ps, weapon, alt, 0);
  if (bothHands) clip += BG_PlayerClipAmmo(ps, weapon, alt, 1);
  return clip;
}

// The ammunition held towards a shared cap: each distinct stock once; clip-only weapons count
// their clips, once per distinct clip key when distinctClips is set, else per weapon with the
// second hand only when that weapon is dual wielded.
int32_t AmmoInCap(const PlayerState* ps, int32_t capIndex, bool distinctClips) {
  OwnedMode modes[PS_WEAPON_SLOTS * 2];
  const int n = OwnedModes(ps, modes);
  AmmoKey stocks[PS_WEAPON_SLOTS * 2];
  ClipKey clips[PS_WEAPON_SLOTS * 2];
  int stockCount = 0, clipCount = 0;
  int32_t total = 0;
  for (int i = 0; i < n; ++i) {
    const OwnedMode& m = modes[i];
    if (CapIndexOf(m.weapon, m.alt) != capIndex) continue;
    if (!BG_WeaponIsClipOnly(m.weapon, m.alt)) {
      const AmmoKey key = BG_GetWeaponAmmoType(m.weapon, m.alt);
      bool seen = false;
      // Two weapons, or two modes of one, may draw on the same record: a common stock of 90 must
      // add 90, not 180.
      for (int k = 0; k < stockCount; ++k) seen = seen || SameKey(stocks[k], key);
      if (seen) continue;
      stocks[stockCount++] = key;
      total += BG_PlayerStockAmmo(ps, m.weapon, m.alt);
      continue;
    }
    if (!distinctClips) {
      total += ClipOf(ps, m.weapon, m.alt, BG_PlayerWeaponDualWield(ps, m.weapon) != 0);
      continue;
    }
    const ClipKey key = BG_GetWeaponClipType(m.weapon, m.alt);
    bool seen = false;
    for (int k = 0; k < clipCount; ++k) seen = seen || SameKey(clips[k], key);
    if (seen) continue;
    clips[clipCount++] = key;
    // Both hands are added without asking for dual wield, because here the clip record is counted
    // and not the weapon that uses it.
    total += ClipOf(ps, m.weapon, m.alt, true);
  }
  return total;
}

PlayerClipRecord* FindClipRecord(PlayerState* ps, ClipKey key) {
  for (PlayerClipRecord& r : ps->clipRecords) {
    if (SameKey(r.key, key)) return &r;
  }
  return nullptr;
}

}  // namespace

PlayerClipRecord* BG_FindOrAddClipRecord(PlayerState* ps, ClipKey key) {
  // The search must finish before a free record is taken; a free one ahead of the match would
  // split one clip over two records.
  if (PlayerClipRecord* r = FindClipRecord(ps, key)) return r;
  for (PlayerClipRecord& r : ps->clipRecords) {
    if (r.key.weapon == 0 && r.key.alt == 0) {
      // A record counts as free by its key alone, so its old counts are wiped before the new key
      // goes in.
      std::memset(&r, 0, sizeof(r));
      r.key = key;
      return &r;
    }
  }
  ps->clipRecords[0].key = key;
  return &ps->clipRecords[0];
}

void BG_AddClipAmmo(PlayerState* ps, ClipKey key, int hand, int32_t n) {
  // The mask keeps the index at 0 or 1 whatever hand number comes in.
  BG_FindOrAddClipRecord(ps, key)->clip[hand & 1] += n;
}

void BG_SetClipAmmo(PlayerState* ps, ClipKey key, int hand, int32_t n) {
  BG_FindOrAddClipRecord(ps, key)->clip[hand & 1] = n;
}

void BG_TakeClipAmmo(PlayerState* ps, ClipKey key, int hand, int32_t n) {
  BG_FindOrAddClipRecord(ps, key)->clip[hand & 1] -= n;
}

void BG_ClearClipRecord(PlayerState* ps, WeaponValue weapon, bool alt) {
  // Searches without adding, so clearing a weapon that has no record does not use one up. The
  // whole record goes, key and both hands, also for other weapons with the same clip key.
  if (PlayerClipRecord* r = FindClipRecord(ps, BG_GetWeaponClipType(weapon, alt))) {
    std::memset(r, 0, sizeof(*r));
  }
}

void BG_MoveStockToClip(PlayerState* ps, int hand, int32_t n) {
  // Weapon and mode are those in the hands now. The amount is not checked against clip size or
  // stock here, so the caller must limit it first: moving 5 from a stock of 30 leaves 25.
  const bool alt = BG_AltMode(ps);
  BG_AddClipAmmo(ps, BG_GetWeaponClipType(ps->weapon, alt), hand, n);
  BG_AddPlayerAmmo(ps, BG_GetWeaponAmmoType(ps->weapon, alt), -n);
}

int32_t BG_GetPlayerClipAmmo(const PlayerState* ps, WeaponValue weapon, bool alt, int hand) {
  return BG_PlayerClipAmmo(ps, weapon, alt, hand);
}

int32_t BG_GetPlayerTotalClipAmmo(const PlayerState* ps, WeaponValue weapon, bool alt) {
  return ClipOf(ps, weapon, alt, true);
}

// Counts the second hand only for a dual wielded weapon, while BG_GetPlayerTotalClipAmmo adds both
// hands regardless.
int32_t BG_GetTotalAmmo(const PlayerState* ps, WeaponValue weapon, bool alt) {
  return BG_PlayerStockAmmo(ps, weapon, alt) +
         ClipOf(ps, weapon, alt, BG_PlayerWeaponDualWield(ps, weapon) != 0);
}

int32_t BG_GetWeaponMaxAmmoForPlayer(const PlayerState* ps, WeaponValue weapon, bool alt) {
  int32_t max = BG_GetWeaponIntField(weapon, alt, static_cast<int>(offsetof(WeaponDef, maxAmmo)));
  // The half is rounded down: a maximum of 25 becomes 25 + 12 = 37.
  if (BG_HasPerk(ps, PERK_STOCKPILE)) max += max / 2;
  return max;
}

int32_t BG_GetWeaponStartAmmo(WeaponValue weapon, bool alt) {
  return BG_GetWeaponIntField(weapon, alt, static_cast<int>(offsetof(WeaponDef, startAmmo)));
}

bool BG_WeaponIsClipOnly(WeaponValue weapon, bool alt) {
  return BG_GetWeaponBoolField(weapon, alt, WEAPON_KEY_CLIP_ONLY);
}

bool BG_WeaponTakesAmmoPickups(WeaponValue weapon, bool alt) {
  return !BG_GetWeaponBoolField(weapon, alt, WEAPON_KEY_NO_AMMO_PICKUP);
}

int32_t BG_GetWeaponAmmoRegen(WeaponValue weapon, bool alt) {
  if (alt && BG_WeaponHasAltMode(weapon) && !BG_ComboKeepsOthersInAltMode(weapon)) return 0;
  return BG_GetWeaponDefForMode(weapon, alt)->ammoRegen;
}

// Picks the limit in order: one clip for a clip-only weapon, then the shared cap, then the sum of
// the maxima of the owned modes that feed from the same stock. Two weapons with maxima of 90 and
// 60 on one stock allow 150. A weapon the player does not own adds nothing itself, so the sum can
// be 0.
int32_t BG_GetMaxAmmo(const PlayerState* ps, WeaponValue weapon, bool alt,
                      WeaponValue excludeWeapon) {
  if (BG_WeaponIsClipOnly(weapon, alt)) return BG_GetClipSize(ps, weapon, alt);
  const WeaponDef* def = BG_GetWeaponDefForMode(weapon, alt);
  if (def->sharedAmmoCapIndex >= 0) return def->sharedAmmoCap;
  const AmmoKey key = BG_GetWeaponAmmoType(weapon, alt);
  OwnedMode modes[PS_WEAPON_SLOTS * 2];
  const int n = OwnedModes(ps, modes);
  int32_t sum = 0;
  for (int i = 0; i < n; ++i) {
    const OwnedMode& m = modes[i];
    if (m.weapon == excludeWeapon || !SameKey(BG_GetWeaponAmmoType(m.weapon, m.alt), key)) {
      continue;
    }
    const WeaponDef* other = BG_GetWeaponDefForMode(m.weapon, m.alt);
    // The first weapon on this stock with a shared cap settles the answer, and the sum so far is
    // dropped.
    if (other->sharedAmmoCapIndex >= 0) return other->sharedAmmoCap;
    sum += BG_GetWeaponMaxAmmoForPlayer(ps, m.weapon, m.alt);
  }
  return sum;
}

// The result is not held at 0: a cap of 2 with 3 held gives -1, so callers must expect a negative
// room.
int32_t BG_GetAmmoRoom(const PlayerState* ps, WeaponValue weapon, bool alt) {
  const WeaponDef* def = BG_GetWeaponDefForMode(weapon, alt);
  if (def->sharedAmmoCapIndex >= 0) {
    int32_t cap = def->sharedAmmoCap;
    if (BG_GetWeaponInventoryType(weapon, alt) == WEAPINVENTORY_OFFHAND) {
      // The perk raises the cap only for the weapon in its own offhand slot. With a setting of 1,
      // a cap of 1 and one held, there is room for one more.
      if (weapon == ps->offHandPrimary && BG_HasPerk(ps, PERK_EXTRALETHAL)) {
        cap += BG_PerkSettingInt(PERK_SETTING_EXTRALETHAL, 1);
      }
      if (weapon == ps->offHandSecondary && BG_HasPerk(ps, PERK_EXTRATACTICAL)) {
        cap += BG_PerkSettingInt(PERK_SETTING_EXTRATACTICAL, 1);
      }
    }
    return cap - AmmoInCap(ps, def->sharedAmmoCapIndex, false);
  }
  if (!BG_WeaponIsClipOnly(weapon, alt)) {
    // Only the stock counts here; rounds already in the clip take up no room.
    return BG_GetMaxAmmo(ps, weapon, alt, 0) - BG_PlayerStockAmmo(ps, weapon, alt);
  }
  const int32_t size = BG_GetClipSize(ps, weapon, alt);
  int32_t room = size - BG_PlayerClipAmmo(ps, weapon, alt, 0);
  // Each hand has its own clip: a size of 30 with 10 and 20 loaded leaves 20 + 10 = 30.
  if (ps->dualWield) room += size - BG_PlayerClipAmmo(ps, weapon, alt, 1);
  return room;
}

int32_t BG_GetCapAmmo(const PlayerState* ps, WeaponValue weapon, bool alt) {
  const int32_t capIndex = CapIndexOf(weapon, alt);
  // Asks for distinct clips, whereas BG_GetAmmoRoom counts clips per weapon, so the two can see
  // different totals under the same cap.
  if (capIndex >= 0) return AmmoInCap(ps, capIndex, true);
  if (BG_WeaponIsClipOnly(weapon, alt)) return ClipOf(ps, weapon, alt, true);
  return BG_PlayerStockAmmo(ps, weapon, alt);
}

bool BG_IsWeaponEmptyAndUnselectable(const PlayerState* ps, WeaponValue weapon) {
  const bool alt = BG_AltMode(ps);
  return BG_GetWeaponBoolField(weapon, alt, WEAPON_KEY_UNSELECTABLE_WHEN_EMPTY) &&
         BG_GetTotalAmmo(ps, weapon, alt) == 0;
}

bool BG_WeaponClipEmpty(const PlayerState* ps, int hand) {
  return BG_PlayerClipAmmo(ps, ps->weapon, BG_AltMode(ps), hand) == 0;
}

bool BG_WeaponClipAllEmpty(const PlayerState* ps) {
  // A second hand without rounds reads as 0, so for a single weapon the first hand decides.
  return BG_WeaponClipEmpty(ps, 0) && BG_WeaponClipEmpty(ps, 1);
}
