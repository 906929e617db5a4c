/*
 * Carries a local client's weapon selection and HUD timer through a static record and back. A save
 * fills the record, a restore writes it to the live fields and arms one more copy, and the
 * clearing of the selection memory makes that copy after its zeroing. Two flags keep the order:
 * saved allows one restore per save, restoreAtStartUp one repeat per restore.
 */
#include "cgame/cg_migration.h"

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_server_handlers.h"

namespace {

struct CgMigrationRecord {
  uint32_t weaponSelect;
  uint32_t weaponSelectAlternate;
  int32_t selectTime;
  WeaponValue previousWeapon;
  WeaponValue hudWeapon;
  int32_t timerStart, timerEnd, timerValue, timerMode;
  uint32_t lastWeaponSelect;
  uint32_t heldWeapon;
  bool saved;
  bool restoreAtStartUp;
};

struct CgMigrationGlobals {
  CgMigrationRecord clients[CG_MAX_LOCAL_CLIENTS];
};
CgMigrationGlobals s_cgMigration;

CgMigrationRecord* Record(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_cgMigration.clients[localClient] : nullptr;
}

// Copies between the live records and the saved one, in the direction given.
void CG_CopyMigrationFields(int localClient, CgMigrationRecord* saved, bool save) {
  CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  CgHudWeaponSelection* sel = CG_GetHudWeaponSelection(localClient);
  CgHudTimer* timer = CG_GetHudTimer(localClient);
  // All three live records must exist before the first copy, so a partial set of fields is never
  // copied.
  if (!frame || !sel || !timer) return;
  // Both sides are taken by reference, so one list of fields serves saving and restoring and the
  // two cannot drift apart.
  const auto copy = [save](auto& live, auto& kept) {
    if (save) {
      kept = live;
    } else {
      live = kept;
    }
  };
  copy(frame->weaponSelect, saved->weaponSelect);
  copy(frame->weaponSelectAlternate, saved->weaponSelectAlternate);
  copy(sel->selectTime, saved->selectTime);
  copy(sel->previousWeapon, saved->previousWeapon);
  copy(sel->hudWeapon, saved->hudWeapon);
  copy(timer->start, saved->timerStart);
  copy(timer->end, saved->timerEnd);
  copy(timer->value, saved->timerValue);
  copy(timer->mode, saved->timerMode);
  copy(frame->lastWeaponSelect, saved->lastWeaponSelect);
  copy(frame->heldWeapon, saved->heldWeapon);
}

}  // namespace

void CG_ClearWeaponSelectionMemory(int localClient) {
  CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  CgMigrationRecord* saved = Record(localClient);
  if (!frame || !saved) return;
  frame->lastWeaponSelect = 0;
  frame->heldWeapon = 0;
  // Without a restore before it, the two zeroed fields stay zero; with one, the copy below
  // overwrites them, so it must come after the zeroing.
  if (!saved->restoreAtStartUp) return;
  saved->restoreAtStartUp = false;
  CG_CopyMigrationFields(localClient, saved, false);
}

void CG_SaveMigrationState(int localClient) {
  CgMigrationRecord* saved = Record(localClient);
  if (!saved) return;
  CG_CopyMigrationFields(localClient, saved, true);
  saved->saved = true;
  // A new save cancels a repeat still pending from an earlier restore.
  saved->restoreAtStartUp = false;
}

void CG_RestoreMigrationState(int localClient) {
  CgMigrationRecord* saved = Record(localClient);
  if (!saved || !saved->saved) return;
  CG_CopyMigrationFields(localClient, saved, false);
  saved->saved = false;
  saved->restoreAtStartUp = true;
}
