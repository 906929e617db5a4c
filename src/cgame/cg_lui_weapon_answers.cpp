/*
 * Answers the weapon queries from the predicted player state, looked up again on each call. A slot
 * query first gets that state through a range check, then branches on the slot's kind; kinds
 * without a branch answer false or null. A material override on a slot suppresses its ammunition
 * answers and replaces its icon, but leaves its active state alone. The alternate-mode queries and
 * slots share one weapon choice, so the count and the icon speak of the same weapon.
 */
#include "cgame/cg_lui_weapon_answers.h"

#include "bgame/bg_action_slots.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_media.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/hud/cg_weapon_panel.h"
#include "cgame/hud/cg_weapon_panel_services.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_weapon_helpers.h"

namespace {

constexpr int32_t CG_EFLAG_DRIVING = 0x200000;

// For weapon slots this bit selects whether the count and icon are those of the alternate mode.
bool CG_AltBit(const PlayerState* ps) { return (ps->weapFlags & CG_WEAPON_FLAG_ALT_MODE) != 0; }
bool CG_OnLadder(const PlayerState* ps) { return (ps->moveFlags & PMF_LADDER) != 0; }

// The player state of a slot query; null for a slot outside 0-7.
PlayerState* CG_SlotState(int localClient, int slot) {
  if (slot < 0 || slot >= BG_ACTION_SLOT_COUNT) return nullptr;
  return CG_PredictedPlayerState(localClient);
}
// Slots count from 0 here and from 1 in the shared rules: slot 0 asks for 1, slot 7 for 8. These
// three wrappers are the place for that shift, so callers pass the unshifted slot.
uint32_t CG_Kind(PlayerState* ps, int slot) { return BG_ActionSlotKind(ps, slot + 1); }
WeaponValue CG_Weapon(PlayerState* ps, int slot) { return BG_ActionSlotWeapon(ps, slot + 1); }
// Zero means no override. The cast keeps the index within 0 to 65535, so callers can test it as a
// plain yes or no.
int CG_Override(PlayerState* ps, int slot) { return static_cast<uint16_t>(BG_ActionSlotMaterial(ps, slot + 1)); }

WeaponValue CG_FirstCarriedAltModeWeapon(const PlayerState* ps) {
  // The order of the carried list decides between several candidates; empty entries are skipped.
  for (WeaponValue w : ps->weapons) {
    if (w && BG_WeaponHasAltMode(w)) return w;
  }
  return 0;
}

WeaponValue CG_AltModeWeaponOf(int localClient, const PlayerState* ps) {
  const WeaponValue displayed = CG_GetDisplayedWeapon(localClient);
  // A displayed weapon with an alternate mode settles the matter even when it is not carried: the
  // answer is then 0, with no fallback to another weapon.
  if (displayed && BG_WeaponHasAltMode(displayed)) return BG_GetPlayerWeaponState(ps, displayed) ? displayed : 0;
  return CG_FirstCarriedAltModeWeapon(ps);
}

// A weapon slot shows its weapon only while it is carried and not emptied out of sight.
bool CG_SlotWeaponShown(const PlayerState* ps, WeaponValue weapon) {
  return BG_GetPlayerWeaponState(ps, weapon) && !CG_IsWeaponEmptyAndUnusable(ps, weapon);
}

// Kind-2 slots need a weapon in hand and no ladder.
bool CG_AltSlotReady(const PlayerState* ps) {
  // Both ends are checked: index 0 counts as no weapon, and an index at or past the weapon count
  // is refused.
  const uint32_t index = BG_GetWeaponIndex(ps->weapon);
  return index != 0 && index < BG_GetNumWeapons() && !CG_OnLadder(ps);
}

}  // namespace

WeaponValue CG_GetAltModeWeapon(int localClient) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  return ps ? CG_AltModeWeaponOf(localClient, ps) : 0;
}

bool CG_GetWeaponAltModeAmmo(int localClient, int32_t* ammo) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  // Without a player state the weapon is 0, so the next test covers both cases and leaves the
  // caller's count unwritten.
  const WeaponValue weapon = ps ? CG_AltModeWeaponOf(localClient, ps) : 0;
  if (!weapon) return false;
  const WeaponValue altWeapon = BG_GetAltWeapon(weapon);
  // When the alternate mode is a weapon of its own, that weapon's definition decides whether a
  // count is shown; otherwise the base weapon's does.
  if (!BG_WeaponShowsActionSlotAmmo(altWeapon ? altWeapon : weapon, false)) return false;
  // An under-barrel attachment that shares the weapon's ammunition has no count of its own.
  if (!altWeapon && BG_HasUnderBarrelWeapon(weapon) && BG_WeaponHidesActionSlotAmmo(weapon, true)) return false;
  *ammo = BG_GetTotalAmmo(ps, weapon, true);
  return true;
}

const Material* CG_GetWeaponAltModeMaterial(int localClient) {
  const WeaponValue weapon = CG_GetAltModeWeapon(localClient);
  return weapon ? BG_GetWeaponHudIcon(weapon, true, nullptr) : nullptr;
}

bool CG_GetActionSlotAmmo(int localClient, int slot, int32_t* ammo) {
  PlayerState* ps = CG_SlotState(localClient, slot);
  // An overridden slot shows a material chosen by the config, so no weapon count goes with it.
  if (!ps || CG_Override(ps, slot)) return false;
  switch (CG_Kind(ps, slot)) {
    case ACTIONSLOT_WEAPON: {
      const WeaponValue weapon = CG_Weapon(ps, slot);
      // The count is written only on success; callers must test the result before reading it.
      if (!CG_SlotWeaponShown(ps, weapon)) return false;
      *ammo = BG_GetTotalAmmo(ps, weapon, CG_AltBit(ps));
      return true;
    }
    case ACTIONSLOT_ALTMODE: {
      // The slot gives no count with empty hands or on a ladder, even if a carried weapon has an
      // alternate mode.
      if (!ps->weapon || CG_OnLadder(ps)) return false;
      const WeaponValue weapon = CG_AltModeWeaponOf(localClient, ps);
      if (!weapon) return false;
      *ammo = BG_GetTotalAmmo(ps, weapon, true);
      return true;
    }
    default: return false;
  }
}

bool CG_GetActionSlotShowAmmo(int localClient, int slot) {
  PlayerState* ps = CG_SlotState(localClient, slot);
  if (!ps || CG_Override(ps, slot)) return false;
  switch (CG_Kind(ps, slot)) {
    case ACTIONSLOT_WEAPON: return BG_WeaponShowsActionSlotAmmo(CG_Weapon(ps, slot), CG_AltBit(ps));
    case ACTIONSLOT_ALTMODE: {
      const WeaponValue altWeapon = BG_GetAltWeapon(ps->weapon);
      return BG_WeaponShowsActionSlotAmmo(altWeapon ? altWeapon : ps->weapon, false);
    }
    default: return false;
  }
}

bool CG_GetActionSlotActive(int localClient, int slot) {
  PlayerState* ps = CG_SlotState(localClient, slot);
  if (!ps) return false;
  switch (CG_Kind(ps, slot)) {
    case ACTIONSLOT_WEAPON: {
      const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
      // This compares the selected weapon, not the displayed one. Without a frame state the slot
      // is inactive.
      return frame && frame->weaponSelect == CG_Weapon(ps, slot);
    }
    case ACTIONSLOT_ALTMODE: {
      const WeaponValue displayed = CG_GetDisplayedWeapon(localClient);
      // If the displayed weapon has an alternate mode, the player's mode bit alone answers.
      // Otherwise some carried weapon must have one and the shared rules must report the player in
      // that mode.
      if (displayed && BG_WeaponHasAltMode(displayed)) return CG_AltBit(ps);
      return CG_FirstCarriedAltModeWeapon(ps) != 0 && BG_PlayerInAltMode(ps);
    }
    case ACTIONSLOT_NIGHTVISION: return CG_IsActionSlotItemOn(localClient, slot);
    default: return false;
  }
}

const Material* CG_GetActionSlotMaterial(int localClient, int slot) {
  PlayerState* ps = CG_SlotState(localClient, slot);
  if (!ps) return nullptr;
  // The override is tested before the kind, so it supplies the icon even for a slot whose kind has
  // none.
  if (const int override = CG_Override(ps, slot)) return CG_GetConfigMaterial(localClient, override);
  switch (CG_Kind(ps, slot)) {
    case ACTIONSLOT_WEAPON: {
      const WeaponValue weapon = CG_Weapon(ps, slot);
      // The same visibility test gates the ammunition, so the weapon's icon and count disappear
      // together.
      return CG_SlotWeaponShown(ps, weapon) ? BG_GetWeaponHudIcon(weapon, CG_AltBit(ps), nullptr) : nullptr;
    }
    case ACTIONSLOT_ALTMODE: {
      if (!CG_AltSlotReady(ps)) return nullptr;
      const WeaponValue weapon = CG_AltModeWeaponOf(localClient, ps);
      return weapon ? BG_GetWeaponHudIcon(weapon, true, nullptr) : nullptr;
    }
    // The icon is the same whether the item is on or off; the state is a separate query.
    case ACTIONSLOT_NIGHTVISION: return CG_GetMedia()->nightVision[2];
    default: return nullptr;
  }
}

bool CG_IsActionSlotItemOn(int localClient, int slot) {
  PlayerState* ps = CG_SlotState(localClient, slot);
  // The kind is checked too, so with night vision on, slots of other kinds still answer false.
  return ps && CG_Kind(ps, slot) == ACTIONSLOT_NIGHTVISION && CG_IsNightVisionOn(localClient);
}

char* CG_GetWeaponName(int localClient, char* buffer, int size) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  WeaponValue weapon = 0;
  // Weapon 0 is not an early exit: it goes through the same naming call as a real weapon, so the
  // return value has one source.
  if (ps && !CG_IsExcludedKillcam(localClient)) {
    weapon = (ps->eFlags & CG_EFLAG_DRIVING) ? CG_GetMountedWeapon(localClient, ps) : CG_GetDisplayedWeapon(localClient);
  }
  return BG_GetWeaponName(weapon, buffer, size);
}
