/*
 * Moves the weapon selection to the next or previous weapon slot that passes the caller's filters.
 * A player command enters through CG_CycleWeaponCommand, which either parks the request in
 * s_pendingInput or hands it to CG_CycleWeapon. That function reads the predicted player state and
 * writes its choice through CG_SelectWeapon. The lastWeaponSelect stored there lets a later cycle
 * jump straight back to that weapon.
 */
#include "cgame/weapons/cg_weapon_cycle.h"

#include "bgame/bg_pmove_weapon.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_cycle_flags.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_globals.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/view/cg_view_services.h"

namespace {

constexpr uint32_t CG_STATUS_MAY_CYCLE = 0x8000;
constexpr uint8_t CG_PM_FIRST_NO_CYCLE = 7;
constexpr uint32_t CG_WEAPON_FLAG_ALT_MODE = 0x4000;
constexpr uint32_t CG_MOVE_FLAG_PRONE = 0x1;
constexpr uint32_t CG_INVENTORY_PRIMARY = 0;
constexpr uint32_t CG_INVENTORY_KIND_4 = 4;
constexpr uint32_t CG_HAND_STATE_OFFHAND_FIRST = 17;
constexpr uint32_t CG_HAND_STATE_OFFHAND_LAST = 20;

uint32_t s_pendingInput[CG_MAX_LOCAL_CLIENTS];

// A null weapon is turned away first, because it would otherwise match the first empty slot.
int SlotOf(const PlayerState& ps, WeaponValue weapon) {
  if (!weapon) return -1;
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    if (ps.weapons[i] == weapon) return i;
  }
  return -1;
}

uint8_t SlotAltMode(const PlayerState& ps, int slot) { return slot >= 0 ? ps.weaponRecords[slot].altMode : 0; }

bool Select(int localClient, const PlayerState& ps, WeaponValue weapon) {
  // The mode comes from the chosen weapon's own slot record, not from the weapon being left; a
  // weapon in no slot gets mode 0.
  CG_SelectWeapon(localClient, weapon, SlotAltMode(ps, SlotOf(ps, weapon)));
  return true;
}

bool ProneForbids(const PlayerState& ps, WeaponValue weapon, bool altMode) {
  return (ps.moveFlags & CG_MOVE_FLAG_PRONE) && BG_WeaponForbidsProne(weapon, altMode);
}

}  // namespace

bool CG_SelectWeapon(int localClientNum, WeaponValue weapon, int alternate) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!cg) return false;
  // The weapon the server shows raised is the player's even before this client registers it.
  const bool held = cg->nextSnap && weapon == cg->nextSnap->ps.weapon;
  // Weapon 0 passes this test, so a caller can clear the selection with it.
  if (weapon && !held && BG_GetWeaponIndex(weapon) >= BG_GetNumWeapons()) return false;
  cg->weaponSelect = weapon;
  cg->weaponSelectAlternate = alternate ? 1 : 0;
  // Clearing the selection leaves lastWeaponSelect as it was, so the way back survives.
  if (weapon && BG_GetWeaponInventoryType(weapon, false) == CG_INVENTORY_PRIMARY) cg->lastWeaponSelect = weapon;
  CG_ShowHudElementSet(localClientNum, CG_HUD_SET_WEAPON);
  return true;
}

bool CG_CycleWeapon(int localClient, bool forward, bool requireAmmo, bool requireUsable, bool ignorePending) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cgs || !cg || !cgs->currentSnapshot) return false;
  const PlayerState& ps = cgs->localPredictedState;
  if (!(ps.statusFlags & CG_STATUS_MAY_CYCLE) || ps.pm_type >= CG_PM_FIRST_NO_CYCLE || BG_GetNumWeapons() < 2) {
    return false;
  }
  const WeaponValue selected = cg->weaponSelect;
  const bool altMode = (ps.weapFlags & CG_WEAPON_FLAG_ALT_MODE) != 0;
  if (altMode) {
    CG_ShowHudElementSet(localClient, CG_HUD_SET_WEAPON);
    if (!BG_WeaponCyclesInAltMode(selected, true)) {
      // Here the cycle input only leaves alternate mode: the same weapon is selected again in its
      // normal mode, and that counts as handled.
      CG_SelectWeapon(localClient, selected, 0);
      return true;
    }
  }
  const uint32_t selectedKind = selected ? BG_GetWeaponInventoryType(selected, false) : CG_INVENTORY_PRIMARY;
  // From a weapon of another kind the cycle does not step through slots but returns to the last
  // primary, provided the player still carries it. ignorePending skips this shortcut.
  if (!ignorePending && selectedKind != CG_INVENTORY_PRIMARY && selectedKind != CG_INVENTORY_KIND_4 &&
      cg->lastWeaponSelect && SlotOf(ps, cg->lastWeaponSelect) >= 0) {
    return Select(localClient, ps, cg->lastWeaponSelect);
  }
  const int held = SlotOf(ps, selected);
  const int start = held >= 0 ? held : 0;
  const uint32_t wantedKind = selectedKind == CG_INVENTORY_KIND_4 ? CG_INVENTORY_KIND_4 : CG_INVENTORY_PRIMARY;
  // Stepping back adds 14 modulo 15, which keeps the slot from going negative: 2 becomes 16 % 15 =
  // 1, and 0 becomes 14.
  const int step = forward ? 1 : PS_WEAPON_SLOTS - 1;
  // With nothing selected slot 0 itself is looked at first.
  int slot = selected ? (start + step) % PS_WEAPON_SLOTS : start;
  // With a weapon selected the walk ends on returning to start without testing that slot. With
  // none selected, start is tested on the first pass, so the check at the top ends the walk after
  // a full round.
  for (bool first = true;; first = false) {
    if (!first && slot == start) break;
    const WeaponValue w = ps.weapons[slot];
    const bool usable = w && !(requireUsable && ProneForbids(ps, w, altMode)) &&
                        !(requireAmmo && BG_GetTotalAmmo(&ps, w, false) == 0 && !BG_WeaponUsableWithoutAmmo(w));
    if (usable && BG_GetWeaponInventoryType(w, false) == wantedKind) {
      return Select(localClient, ps, w);
    }
    slot = (slot + step) % PS_WEAPON_SLOTS;
    if (selected && slot == start) break;
  }
  // Nothing suitable was found and the selected weapon is in no slot, so the selection is emptied;
  // the result is still false.
  if (held < 0) CG_SelectWeapon(localClient, 0, 0);
  return false;
}

void CG_CycleWeaponCommand(int localClient, bool forward, bool ignorePending) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cgs || !cg || !cgs->currentSnapshot || !CG_MayChangeWeapon(localClient)) return;
  const PlayerState& ps = cgs->localPredictedState;
  const uint32_t handState = ps.hands[0].weaponState;
  if (handState >= CG_HAND_STATE_OFFHAND_FIRST && handState <= CG_HAND_STATE_OFFHAND_LAST &&
      BG_WeaponBlocksCycle(ps.offHandWeapon)) {
    // The request is kept as a flag instead of being carried out while the off-hand weapon blocks
    // it.
    s_pendingInput[localClient] |= CG_PENDING_WEAPON_CYCLE;
    return;
  }
  CG_GetHudSetTimes()->weaponCycle = cg->time;
  CG_ShowHudElementSet(localClient, CG_HUD_SET_WEAPON);
  // Both filters are off, so the command can reach weapons without ammunition and weapons that
  // prone forbids.
  CG_CycleWeapon(localClient, forward, false, false, ignorePending);
}

uint32_t CG_GetPendingInputFlags(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? s_pendingInput[localClient] : 0;
}
