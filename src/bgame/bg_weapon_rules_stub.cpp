/*
 * Answers weapon questions from definition fields and a fixed table, and edits a player's weapon
 * slots and ammunition records in place. The fire-sequence time is built on the fire timing. Both
 * ammunition writers go through one lookup that returns a record in every case, so they use its
 * result without a null test.
 */
#include "bgame/bg_weapon_rules.h"

#include <cstring>

#include "bgame/bg_weapon_fields.h"
#include "bgame/bg_weapons.h"

int32_t BG_GetClipSize(const PlayerState*, WeaponValue value, bool altMode) {
  return BG_GetWeaponIntField(value, altMode, static_cast<int>(offsetof(WeaponDef, clipSize)));
}

void BG_GetWeaponFireTiming(WeaponValue value, bool altMode, bool akimbo, uint32_t,
                            int32_t* outTime, int32_t* outDelay) {
  *outTime = BG_GetWeaponIntField(value, altMode,
                                  akimbo ? static_cast<int>(offsetof(WeaponDef, akimboFireTime))
                                         : static_cast<int>(offsetof(WeaponDef, fireTime)));
  *outDelay = BG_GetWeaponIntField(value, altMode,
                                   akimbo ? static_cast<int>(offsetof(WeaponDef, akimboFireDelay))
                                          : static_cast<int>(offsetof(WeaponDef, fireDelay)));
}

int32_t BG_GetWeaponFireSequenceTime(WeaponValue value, bool altMode, bool akimbo,
                                     int32_t shots) {
  int32_t time = 0, delay = 0;
  BG_GetWeaponFireTiming(value, altMode, akimbo, 0, &time, &delay);
  // The delay is read but has no part in the result: a fire time of 100 and three shots give 300
  // whatever the delay is.
  return time * shots;
}

int BG_GetWeaponAnimTableIndex(const PlayerState*, uint32_t handAnim, WeaponValue, bool, int,
                               bool) {
  static const uint8_t kIndex[59] = {
      1,  1,  3,  5,  6,  64, 65, 66, 7,  8,  9,  10, 11, 12, 13, 14, 15, 39, 36, 37,
      24, 25, 26, 27, 35, 41, 40, 44, 43, 46, 45, 49, 51, 52, 53, 57, 58, 59, 4,  60,
      61, 62, 63, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 107, 112};
  // The table covers 0 to 58, so 17 gives 39 and 58 gives 112; a larger number gets entry 1, as 0
  // and 1 do.
  return handAnim < 59 ? kIndex[handAnim] : 1;
}

bool BG_IsBallWeapon(WeaponValue value, bool altMode) {
  return BG_GetWeaponClass(value, altMode) == WEAPCLASS_BALL;
}

bool BG_IsBeamWeapon(WeaponValue value, bool altMode) {
  return BG_GetWeaponClass(value, altMode) == WEAPCLASS_BEAM;
}

bool BG_IsRiotShieldWeapon(WeaponValue value, bool altMode) {
  return BG_GetWeaponType(value, altMode) == WEAPTYPE_RIOTSHIELD ||
         BG_GetWeaponClass(value, altMode) == WEAPCLASS_SHIELD;
}

bool BG_TakeWeaponFromPlayer(PlayerState* ps, WeaponValue value) {
  bool taken = false;
  for (int i = 0; i < PS_WEAPON_SLOTS; ++i) {
    // Value 0 is what an empty slot holds. Without this test, taking weapon 0 would match free
    // slots and report success. The loop goes on after a match, so a weapon held in two slots
    // leaves both.
    if (ps->weapons[i] != value || value == 0) continue;
    ps->weapons[i] = 0;
    std::memset(&ps->weaponRecords[i], 0, sizeof(ps->weaponRecords[i]));
    taken = true;
  }
  if (!taken) return false;
  if (ps->weapon == value) ps->weapon = 0;
  if (ps->offHandWeapon == value) {
    ps->offHandWeapon = 0;
    ps->grenadeTimeLeft = 0;
  }
  return true;
}

static PlayerAmmoRecord* BG_AmmoRecordForKey(PlayerState* ps, AmmoKey key) {
  for (PlayerAmmoRecord& r : ps->ammoRecords) {
    if (r.key.weapon == key.weapon && r.key.alt == key.alt && r.key.second == key.second) return &r;
  }
  // Runs only once no record matches. Taking a free record in the first pass could pass over a
  // match further on and leave one key with two records.
  for (PlayerAmmoRecord& r : ps->ammoRecords) {
    if (r.key.weapon == 0 && r.key.alt == 0 && r.key.second == 0) {
      r.key = key;
      r.count = 0;
      return &r;
    }
  }
  ps->ammoRecords[0].key = key;
  ps->ammoRecords[0].count = 0;
  return &ps->ammoRecords[0];
}

void BG_AddPlayerAmmo(PlayerState* ps, AmmoKey key, int32_t amount) {
  BG_AmmoRecordForKey(ps, key)->count += amount;
}

void BG_SetPlayerAmmo(PlayerState* ps, AmmoKey key, int32_t count) {
  BG_AmmoRecordForKey(ps, key)->count = count;
}
