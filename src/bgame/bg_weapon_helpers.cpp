/*
 * Answers questions about a player's weapons from the player's record of the weapon, the weapon's
 * definition in a given or current mode, and the player state's own flags and animation tables. A
 * record lookup may give null: the setters then do nothing and the getters return false. Animation
 * lookups pick one of four tables by hand and mode, then index it with a number that is
 * range-checked first.
 */
#include "bgame/bg_weapon_helpers.h"

#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/bg_weapon_fields.h"
#include "bgame/bg_weapon_rules.h"
#include "bgame/bg_weapons.h"
#include "core/config/dvar.h"

namespace {

constexpr int PERK_HOLDBREATHWHILEADS = 37;
constexpr uint32_t THIRD_PERSON_DVAR = 0x2C072E9B;

// The lookup gives a const record; asking for a mutable ps here keeps the cast to callers that may
// write to the player. The result can be null.
PlayerWeaponRecord* RecordOf(PlayerState* ps, WeaponValue value) {
  return const_cast<PlayerWeaponRecord*>(BG_GetPlayerWeaponState(ps, value));
}

}  // namespace

uint32_t BG_GetWeaponAutoReload(uint32_t index, bool altMode) {
  return BG_WeaponDefForIndex(index, altMode)->autoReload;
}

bool BG_IsPlayerWeaponDualWield(const PlayerState* ps) {
  return BG_PlayerWeaponDualWield(ps, ps->weapon) != 0;
}

void BG_SetWeaponNeedsRechamber(PlayerState* ps, WeaponValue value, int hand) {
  if (PlayerWeaponRecord* r = RecordOf(ps, value)) r->needsRechamber[hand & 1] = 1;
}

void BG_ClearWeaponNeedsRechamber(PlayerState* ps, WeaponValue value, int hand) {
  if (PlayerWeaponRecord* r = RecordOf(ps, value)) r->needsRechamber[hand & 1] = 0;
}

void BG_SetWeaponAltReloadFlag(PlayerState* ps, WeaponValue value, bool state) {
  PlayerWeaponRecord* r = RecordOf(ps, value);
  if (!r) return;
  // The player's current mode picks the definition. Without its flag even a clear is skipped, so
  // the stored value stays as it was.
  if (BG_GetWeaponBoolField(value, BG_PlayerInAltMode(ps),
                            static_cast<int>(offsetof(WeaponDef, alternatingReload)))) {
    r->altReload = state ? 1 : 0;
  }
}

bool BG_GetWeaponAltReloadFlag(const PlayerState* ps, WeaponValue value) {
  const PlayerWeaponRecord* r = BG_GetPlayerWeaponState(ps, value);
  return r && r->altReload;
}

bool BG_HasPlacedDevice(WeaponValue value, const PlayerState* ps) {
  const PlayerWeaponRecord* r = BG_GetPlayerWeaponState(ps, value);
  return r && r->placedDevice;
}

bool BG_WeaponCanHoldBreath(const PlayerState* ps) {
  if (ps->eFlags & EF_SEATED) return false;
  // Perk bits are packed 32 to a word: 37 is word 1, bit 5. The perk allows it with any weapon,
  // but not while seated, since that test comes first.
  if ((ps->perks[PERK_HOLDBREATHWHILEADS >> 5] >> (PERK_HOLDBREATHWHILEADS & 31)) & 1) return true;
  return BG_GetWeaponBoolField(BG_GetPlayerActiveWeapon(ps), BG_PlayerInAltMode(ps),
                               static_cast<int>(offsetof(WeaponDef, canHoldBreath)));
}

bool BG_IsHoldingBreath(const PlayerState* ps) { return ps->holdBreathTime > 0; }

bool BG_IsAdsBeyondThreshold(const PlayerState* ps) {
  return ps->adsFraction > BG_GetWeaponFloatField(BG_GetPlayerActiveWeapon(ps),
                                                  BG_PlayerInAltMode(ps),
                                                  static_cast<int>(offsetof(WeaponDef, adsAimThreshold)));
}

bool BG_IsCarryingBall(const PlayerState* ps, WeaponValue value, bool altMode) {
  return BG_GetWeaponClass(value, altMode) == WEAPCLASS_BALL && (ps->statusFlags & 0x4);
}

bool BG_IsThirdPerson(const PlayerState* ps) {
  if (!Dvar_GetBoolByHash(THIRD_PERSON_DVAR)) return false;
  if (ps->pm_type == PM_TYPE_SPECTATOR || ps->pm_type == PM_TYPE_FROZEN) return false;
  if ((ps->statusFlags & PSF_VIEW_LOCKED) || (ps->linkFlags & PLF_VIEW_FOLLOWS_LINK)) return false;
  if (ps->eFlags & (EF_FORCE_STAND | EF_TURRET)) return false;
  // The overlay forces first person only at full aim; at a fraction of 0.99 the view is still
  // third person.
  return !(BG_IsScopeOverlayActive(ps) && ps->adsFraction == 1.0f);
}

static const XAnim* const* BG_AnimArray(const PlayerState* ps, int hand, bool altMode) {
  // Dual wielding, hand 1 in alternate mode reads table 2 + 1 = 3. Without dual wield, hand 1
  // shares tables 0 and 1 with hand 0.
  const int set = (ps->dualWield && hand == 1 ? 2 : 0) + (altMode ? 1 : 0);
  return ps->weaponAnimTable[set];
}

const XAnim* BG_GetPlayerWeaponAnim(const PlayerState* ps, int hand, bool altMode, int tableIndex,
                                    bool) {
  if (tableIndex < 0 || tableIndex >= WEAPON_ANIM_COUNT) return nullptr;
  const XAnim* const* anims = BG_AnimArray(ps, hand, altMode);
  // Entry 1 may be empty too, so the result can still be null.
  return anims[tableIndex] ? anims[tableIndex] : anims[1];
}

bool BG_WeaponAnimExists(const PlayerState* ps, int tableIndex, int hand, bool) {
  if (tableIndex < 0 || tableIndex >= WEAPON_ANIM_COUNT) return false;
  // There is no fallback to entry 1 here, so this can be false where BG_GetPlayerWeaponAnim still
  // returns an animation.
  return BG_AnimArray(ps, hand, BG_PlayerInAltMode(ps))[tableIndex] != nullptr;
}

bool BG_PlayerWeaponHasAnim(const PlayerState* ps, uint32_t handAnim, int hand, bool useOwnTable) {
  const int index = BG_GetWeaponAnimTableIndex(ps, handAnim, BG_GetPlayerActiveWeapon(ps),
                                               BG_PlayerInAltMode(ps), hand, useOwnTable);
  return BG_WeaponAnimExists(ps, index, hand, useOwnTable);
}
