#pragma once
// Weapon properties computed from several fields, the player's perks and settings: clip sizes,
// fire timing, damage by distance, muzzle flashes, view animation indices, weapon kinds, and
// the operations over the 15 weapon slots of a player state. Identical on server and client.

#include <cstdint>

#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapons.h"

struct EffectDef;

// Silenced weapons show their own muzzle flash.
constexpr uint32_t BG_DVAR_SILENCED_FLASH = 0x4EA33B75;
constexpr int32_t BG_MIN_FIRE_TIME = 50;
constexpr float BG_LONGER_RANGE_SCALE = 1.25f;

enum MeansOfDeath : int32_t {
  MOD_UNKNOWN,
  MOD_PISTOL_BULLET,
  MOD_RIFLE_BULLET,
  MOD_EXPLOSIVE_BULLET,
  MOD_GRENADE,
  MOD_GRENADE_SPLASH,
  MOD_PROJECTILE,
  MOD_PROJECTILE_SPLASH,
  MOD_MELEE,
  MOD_HEAD_SHOT,
  MOD_MELEE_DOG,
  MOD_MELEE_ALIEN,
  MOD_CRUSH,
  MOD_FALLING,
  MOD_SUICIDE,
  MOD_TRIGGER_HURT,
  MOD_EXPLOSIVE,
  MOD_IMPACT,
  MOD_ENERGY,
  MOD_COUNT
};

// ps may be null (no perks, no offhand extras).
int32_t BG_GetClipSize(const PlayerState* ps, WeaponValue value, bool altMode);
void BG_GetWeaponFireTiming(WeaponValue value, bool altMode, bool akimbo, int32_t shotCount, int32_t* outFireTime,
                            int32_t* outFireDelay);
int32_t BG_GetWeaponFireSequenceTime(WeaponValue value, bool altMode, bool akimbo, int32_t shots);

int BG_GetWeaponMinDamage(WeaponValue value, bool altMode);
int BG_GetWeaponMidDamage(WeaponValue value, bool altMode);
// outMin: the distance from which the minimum damage applies; outMax: up to which the full.
void BG_GetWeaponDamageRanges(WeaponValue value, bool altMode, float* outMin, float* outMax);
void BG_GetWeaponDamageRangesForPlayer(const uint32_t* perks, WeaponValue value, bool altMode, float* outMin,
                                       float* outMax);
int32_t BG_GetWeaponDamageAtDistance(WeaponValue value, bool altMode, const float* start, const float* end);
int32_t BG_GetWeaponBulletDamage(WeaponValue value, bool altMode, const float* start, const float* end,
                                 int32_t* outMeansOfDeath);

const char* BG_GetWeaponFlashTag(WeaponValue value, bool altMode);
// The muzzle flash and, for some, a second effect played with it (null when none).
const EffectDef* BG_GetWeaponFlashEffect(WeaponValue value, bool altMode, bool silenced, bool view,
                                           const EffectDef** outSecond);
// The index in the 190-entry view animation table for a hand's view animation number.
int BG_GetWeaponAnimTableIndex(const PlayerState* ps, uint32_t handAnim, WeaponValue weapon, bool altMode, int hand,
                               bool useOwnTable);
bool BG_WeaponUsesDualClipReload(const PlayerState* ps, WeaponValue value, bool altMode);

bool BG_IsWeaponAkimbo(WeaponValue value);
// 1-based position of the akimbo attachment in the definition's list, 0 when not akimbo.
int BG_GetAkimboAttachmentNumber(WeaponValue value, const WeaponDef* def);
bool BG_IsRiotShieldWeapon(WeaponValue value, bool altMode);
bool BG_IsBallWeapon(WeaponValue value, bool altMode);
// The explosion radius of the weapon's mode, in units.
int BG_GetWeaponExplosionRadius(WeaponValue value, bool altMode);
bool BG_IsBeamWeapon(WeaponValue value, bool altMode);
bool BG_IsEnergyTurretWeapon(WeaponValue value, bool altMode);
bool BG_IsPlayerFullyAds(const PlayerState* ps);

// Player slots: the first of the 15 slots that holds the exact value.
bool BG_GiveWeaponToPlayer(PlayerState* ps, WeaponValue value);
bool BG_TakePlayerWeapon(PlayerState* ps, WeaponValue value);
// Another weapon the player holds uses the same ammunition.
bool BG_PlayerSharesAmmo(const PlayerState* ps, WeaponValue value, bool altMode);
// Some owned weapon, this one included, draws in that mode on the same ammunition.
bool BG_HasWeaponUsingAmmo(const PlayerState* ps, WeaponValue value, bool altMode);
// Index 0, or a weapon of the table whose offhand class is 1 to 8.
bool BG_IsOffhandSelectable(const PlayerState* ps, WeaponValue value);
// Adds to (or sets) the record of the key; a new key takes the first free record, or record 0
// when all are used. Counts saturate at the 32-bit range.
void BG_AddPlayerAmmo(PlayerState* ps, AmmoKey key, int32_t amount);
void BG_SetPlayerAmmo(PlayerState* ps, AmmoKey key, int32_t count);
int BG_CountPrimaryWeapons(const PlayerState* ps);
bool BG_HasTwoPrimaryWeapons(const PlayerState* ps);
