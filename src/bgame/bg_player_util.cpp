/*
 * Turns a weapon and mode into an ammunition or clip key, finds records in a player state, appends
 * events to rings, steps the caller's random seed, and derives body, surface and damage values.
 * The ammunition lookups run in two stages: the key comes from the weapon definition or is built
 * from the weapon itself, and is then compared with the player's records. Weapon records are
 * returned as pointers into the player state, so they last no longer than it does. The random
 * functions keep no state here: an equal seed and an equal order of calls give equal results.
 */
#include "bgame/bg_player_util.h"

#include <cmath>

#include "bgame/bg_callbacks.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "core/math/math_angles.h"
#include "core/math/math_random.h"

// ---- ammunition keys ----

// The mode comes from an attachment when the definition names no alternate weapon.
static bool BG_AltModeFromAttachment(const WeaponDef* def) {
  return def->altWeapon == 0 && !def->namesAltWeapon;
}

AmmoKey BG_GetWeaponAmmoType(WeaponValue weapon, bool alt) {
  // own stays the base definition while def follows the mode, because the attachment test below
  // must look at the base one.
  const WeaponDef* own = BG_GetWeaponDef(BG_GetWeaponIndex(weapon));
  const WeaponDef* def = BG_WeaponDefForIndex(BG_GetWeaponIndex(weapon), alt);
  AmmoKey key = def->ammoKey;
  const bool stored = key.weapon != 0 || key.alt != 0 || key.second != 0;
  // Without a stored key the weapon value itself is the key, so each distinct value counts its own
  // stock.
  if (!stored) key = {weapon, 0, 0};
  if (alt && BG_WeaponHasAltMode(weapon)) {
    if (BG_AltModeFromAttachment(own)) {
      // An attachment's mode marks even a stored key, while a named alternate weapon keeps a
      // stored key as it is. A weapon W with neither a stored key nor a named alternate gives {W,
      // 0, 1}, unless the combination keeps the other key.
      if (!BG_ComboKeepsOthersInAltMode(weapon)) key.second = 1;
    } else if (!stored) {
      key.second = 1;
    }
  }
  return key;
}

ClipKey BG_GetWeaponClipType(WeaponValue weapon, bool alt) {
  const WeaponDef* own = BG_GetWeaponDef(BG_GetWeaponIndex(weapon));
  const WeaponDef* def = BG_WeaponDefForIndex(BG_GetWeaponIndex(weapon), alt);
  ClipKey key = def->clipKey;
  if (key.weapon == 0 && key.alt == 0) key = {weapon, 0};
  // Unlike the ammunition key, a stored clip key is marked for a named alternate weapon too, so
  // the two modes keep separate clips even if they share stock.
  if (alt && BG_WeaponHasAltMode(weapon) &&
      !(BG_AltModeFromAttachment(own) && BG_ComboKeepsOthersInAltMode(weapon))) {
    key.alt = 1;
  }
  return key;
}

// ---- slot lookups ----

int32_t BG_PlayerClipAmmo(const PlayerState* ps, WeaponValue weapon, bool alt, int hand) {
  const ClipKey key = BG_GetWeaponClipType(weapon, alt);
  for (const PlayerClipRecord& record : ps->clipRecords) {
    // The mask limits the index to 0 or 1.
    if (record.key.weapon == key.weapon && record.key.alt == key.alt) return record.clip[hand & 1];
  }
  // A weapon without a record reads the same as one with an empty clip.
  return 0;
}

int32_t BG_PlayerStockAmmo(const PlayerState* ps, WeaponValue weapon, bool alt) {
  const AmmoKey key = BG_GetWeaponAmmoType(weapon, alt);
  for (const PlayerAmmoRecord& record : ps->ammoRecords) {
    if (record.key.weapon == key.weapon && record.key.alt == key.alt &&
        record.key.second == key.second) {
      return record.count;
    }
  }
  return 0;
}

const PlayerWeaponRecord* BG_GetPlayerWeaponStateAnyIndex(const PlayerState* ps,
                                                          WeaponValue weapon) {
  for (int i = 0; i < PS_WEAPON_SLOTS; ++i) {
    // Weapon 0 is compared like any other value, so it finds the first slot that holds 0.
    // BG_GetPlayerWeaponState rejects that case beforehand.
    if (ps->weapons[i] == weapon) return &ps->weaponRecords[i];
  }
  return nullptr;
}

const PlayerWeaponRecord* BG_GetPlayerWeaponState(const PlayerState* ps, WeaponValue weapon) {
  if (BG_GetWeaponIndex(weapon) == 0) return nullptr;
  return BG_GetPlayerWeaponStateAnyIndex(ps, weapon);
}

bool BG_PlayerHasWeapon(const PlayerState* ps, WeaponValue weapon) {
  return BG_GetPlayerWeaponState(ps, weapon) != nullptr;
}

uint8_t BG_PlayerWeaponDualWield(const PlayerState* ps, WeaponValue weapon) {
  const PlayerWeaponRecord* record = BG_GetPlayerWeaponState(ps, weapon);
  return record ? record->dualWield : 0;
}

bool BG_PlayerInAltMode(const PlayerState* ps) {
  return ps && (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0;
}

const WeaponDef* BG_WeaponDefForIndex(uint32_t index, bool alt) {
  const WeaponDef* def = BG_GetWeaponDef(index);
  if (!alt) return def;
  if (index != 0 && def->altWeapon == 0 && !def->namesAltWeapon) return def;
  const uint32_t altIndex = BG_GetWeaponIndex(def->altWeapon);
  // When the alternate resolves to index 0 the base definition is returned, so asking for the
  // alternate mode does not guarantee a different definition.
  return altIndex ? BG_GetWeaponDef(altIndex) : def;
}

bool BG_WeaponSkipsMeleeRecovery(uint32_t index, bool alt) {
  // The field is read by its byte offset, so the key has to match the layout of WeaponDef.
  return reinterpret_cast<const uint8_t*>(BG_WeaponDefForIndex(index, alt))
             [WEAPON_KEY_NO_KNIFE_RECOVERY] != 0;
}

// ---- event rings ----

static void BG_AddRingEvent(uint32_t event, uint32_t parm, uint32_t* sequence,
                            EntityEventSlot* ring) {
  if (event == 0) return;
  // A full ring overwrites its oldest entry. The 8-bit wrap keeps the slots in turn: sequence 255
  // writes slot 3 and the next, 0, writes slot 0.
  EntityEventSlot* slot = &ring[*sequence & BG_EVENT_RING_MASK];
  slot->event = event;
  slot->parm = parm;
  *sequence = (*sequence + 1) & 255;
}

void PM_AddEvent(uint32_t event, uint32_t parm, PlayerState* ps) {
  BG_AddRingEvent(event, parm, &ps->eventSequence, ps->events);
}

void PM_AddSecondaryEvent(uint32_t event, uint32_t parm, PlayerState* ps) {
  BG_AddRingEvent(event, parm, &ps->secondEventSequence, ps->secondEvents);
}

void BG_AddEntityStateEvent(uint32_t event, uint32_t parm, EntityState* es) {
  uint32_t sequence = static_cast<uint32_t>(es->eventCounter);
  BG_AddRingEvent(event, parm, &sequence, es->events);
  es->eventCounter = static_cast<int32_t>(sequence);
}

void PM_AddEventNoParm(PlayerState* ps, uint32_t event) { PM_AddEvent(event, 0, ps); }

// ---- seeded random numbers ----

static uint32_t BG_RandomStep(uint32_t seed) { return seed * 214013u + 2531011u; }

static int32_t BG_RandomDraw(uint32_t* seed) { return Math_SeededDraw(seed); }

int32_t BG_SeededRandomInt(int32_t min, int32_t max, uint32_t* seed) {
  // max is exclusive: min 5, max 10 and the highest draw, 32767, give 5 + (32767 * 5 >> 15) = 9.
  // The product is taken in 64 bits so that a wide range does not overflow.
  const int64_t v = BG_RandomDraw(seed);
  const int64_t span = static_cast<int64_t>(max) - min;
  return static_cast<int32_t>(min + ((v * span) >> 15));
}

float BG_SeededRandomFloat(float min, float max, uint32_t* seed) { return Math_SeededRandomFloat(min, max, seed); }

int32_t BG_SeededRandom15(uint32_t* seed) { return BG_RandomDraw(seed); }

float BG_SeededRandomUnit(uint32_t* seed) {
  // The result reaches 0 but stays below 1, the highest being 32767 / 32768.
  return static_cast<float>(BG_RandomDraw(seed)) / 32768.0f;
}

static uint32_t BG_FourSteps(uint32_t seed) {
  for (int i = 0; i < 4; ++i) seed = BG_RandomStep(seed);
  return seed;
}

void BG_AdvanceSeed(uint32_t* seed) { *seed = BG_FourSteps(*seed); }

void BG_ReseedRandom(uint32_t* seed) {
  // The starting seed is kept because it multiplies the draw taken after four steps. From seed 0
  // the product is 0, so the result is that of four steps from 0.
  const uint32_t s0 = *seed;
  const uint32_t s = BG_FourSteps(s0);
  *seed = BG_FourSteps((BG_RandomStep(s) >> 17) * s0);
}

// ---- module and body queries ----

void PM_SetNearGround(PlayerMoveState* pm, PlayerMoveLocals* pml, int32_t value) {
  pml->nearGround = value;
  // The module's callback is optional and runs after the value is stored.
  const GameModuleCallbacks* row = BG_GetGameModuleCallbacks(pm->gameModule);
  if (row->groundState) row->groundState(pm->ps, static_cast<uint32_t>(value));
}

uint32_t BG_GetSurfaceType(uint32_t surfaceFlags) {
  if (surfaceFlags & SURF_NO_SURFACE_TYPE) return 0;
  // Six bits from bit 20 up hold the type: 0x01500000 gives 0x15, which is 21.
  return (surfaceFlags >> 20) & 0x3F;
}

uint32_t PM_GroundSurfaceType(const PlayerMoveLocals* pml) { return BG_GetSurfaceType(pml->groundTrace.surfaceFlags); }

void BG_GetStandingBox(const PlayerState*, Bounds* out) {
  *out = {{0.0f, 0.0f, BG_PLAYER_STANDING_HEIGHT * 0.5f},
          {BG_PLAYER_BOX_HALF_WIDTH, BG_PLAYER_BOX_HALF_WIDTH, BG_PLAYER_STANDING_HEIGHT * 0.5f}};
}

float BG_GetPlayerBoxHalfWidth(const PlayerState*) { return BG_PLAYER_BOX_HALF_WIDTH; }
float BG_GetPlayerStandingHeight(const PlayerState*) { return BG_PLAYER_STANDING_HEIGHT; }

float BG_GetBobSpeed(const PlayerState* ps, int32_t time) {
  if (!(ps->moveFlags & PMF_LADDER)) {
    return std::sqrt(ps->velocity[0] * ps->velocity[0] + ps->velocity[1] * ps->velocity[1]);
  }
  // For half a second after a jump the ladder gives no bob. After that the speed is signed,
  // negative on the way down.
  if (time - ps->jumpTime < 500) return 0.0f;
  return ps->velocity[2];
}

float BG_GetVelocityAlong(const PlayerState* ps, const float* direction2d) {
  return ps->velocity[0] * direction2d[0] + ps->velocity[1] * direction2d[1];
}

bool BG_IsPlayerViewLocked(const PlayerState* ps) {
  return (ps->statusFlags & PSF_VIEW_LOCKED) || (ps->linkFlags & PLF_VIEW_FOLLOWS_LINK) ||
         (ps->eFlags & EF_TURRET);
}

void BG_AddDamageFeedback(PlayerState* ps, int damage, const float* dir) {
  if (damage <= 0) return;
  ps->damageCount = static_cast<uint8_t>(damage < BG_DAMAGE_COUNT_MAX ? damage : BG_DAMAGE_COUNT_MAX);
  if (!dir || (dir[0] == 0.0f && dir[1] == 0.0f && dir[2] == 0.0f)) {
    ps->damageYaw = BG_DAMAGE_NO_DIRECTION;
    ps->damagePitch = BG_DAMAGE_NO_DIRECTION;
  } else {
    float angles[3];
    Math_VectorToAngles(dir, angles);
    const auto toByte = [](float a) {
      a = std::fmod(a, 360.0f);
      // fmod keeps the sign, so negative angles are lifted by a turn: -90 becomes 270 and then
      // byte 191.
      if (a < 0.0f) a += 360.0f;
      return static_cast<uint8_t>(static_cast<int>(a / 360.0f * 255.0f));
    };
    ps->damageYaw = toByte(angles[1]);
    ps->damagePitch = toByte(angles[0]);
  }
  // The counter moves even if amount and direction repeat, which tells two equal hits apart.
  ps->damageEvent++;
}
