/*
 * Picks a replacement when the local player's weapon is empty and records when the next automatic
 * change may come. A request passes the state checks, then the player's setting and the weapon's
 * own mode. After that it tries the same weapon's other mode before cycling to another weapon.
 * Selections go through the HUD weapon selection or the weapon cycle.
 */
#include "cgame/weapons/cg_out_of_ammo.h"

#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/weapons/cg_weapon_cycle.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"

namespace {

constexpr uint8_t kFirstDeadMovementType = 7;
constexpr uint32_t kWeapFlagAltMode = 0x4000;
constexpr uint32_t kInventoryNoDelay = 3;

struct OutOfAmmoGlobals {
  int32_t nextChangeTime[CG_MAX_LOCAL_CLIENTS];
};
OutOfAmmoGlobals s_outOfAmmo;

// The weapon with the alternate flag its slot keeps.
void SelectWithSlotMode(int localClient, const PlayerState& ps, WeaponValue weapon) {
  const PlayerWeaponRecord* record = BG_GetPlayerWeaponState(&ps, weapon);
  CG_SelectHudWeapon(localClient, weapon, record && record->altMode);
}

// Every pointer that the caller dereferences without a check is tested here, so this must run
// first.
bool Allowed(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  const KillcamState* killcam = CG_GetKillcamState(localClient);
  return cgs && cg && cgs->nextSnapshot && !cg->noPrediction && !(killcam && killcam->active) &&
         cgs->localPredictedState.pm_type < kFirstDeadMovementType;
}

}  // namespace

void CG_OutOfAmmoChange(int localClient, bool longDelay, bool force) {
  if (!Allowed(localClient)) return;
  const PlayerState& ps = CG_GetLocalClientGlobals(localClient)->localPredictedState;
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  const WeaponValue weapon = ps.weapon;
  if (!weapon) {
    // Empty hands get the last selected weapon back before the auto-switch setting is read, so
    // this works with the setting off.
    if (cg->lastWeaponSelect && BG_PlayerHasWeapon(&ps, cg->lastWeaponSelect)) {
      SelectWithSlotMode(localClient, ps, cg->lastWeaponSelect);
      return;
    }
  }
  if (!GamerProfile_GetAutoWeaponSwitch(CL_GetLocalClientControllerIndex(localClient))) return;
  const bool alt = (ps.weapFlags & kWeapFlagAltMode) != 0;
  const int mode = weapon ? BG_GetWeaponByteField(weapon, alt, CG_FIELD_OUT_OF_AMMO_MODE) : 0;
  if (mode == CG_OUT_OF_AMMO_NEVER || (mode == CG_OUT_OF_AMMO_FORCED_ONLY && !force)) return;
  // Set before the akimbo and alternate-mode exits below, so the time moves even when the weapon
  // stays. At time 10000 it becomes 10750, or 11500 with the long delay.
  if (!weapon || BG_GetWeaponInventoryType(weapon, false) != kInventoryNoDelay) {
    s_outOfAmmo.nextChangeTime[localClient] =
        cg->time + (longDelay ? CG_OUT_OF_AMMO_LONG_DELAY_MS : CG_OUT_OF_AMMO_DELAY_MS);
  }
  const PlayerWeaponRecord* record = weapon ? BG_GetPlayerWeaponState(&ps, weapon) : nullptr;
  // An akimbo weapon keeps firing from the other gun.
  if (record && record->dualWield && BG_GetPlayerTotalClipAmmo(&ps, weapon, alt) > 0) return;
  // The alternate mode is dry but the main one has rounds, so the same weapon stays in hand.
  if (alt && BG_GetTotalAmmo(&ps, weapon, false) > 0) {
    SelectWithSlotMode(localClient, ps, weapon);
    return;
  }
  const WeaponValue before = cg->weaponSelect;
  // A cycle that ends on the weapon already selected does not count as a change.
  if (CG_CycleWeapon(localClient, true, true, false, false) && cg->weaponSelect != before) return;
  // The second try drops the demand for ammunition.
  if (!alt && longDelay) CG_CycleWeapon(localClient, true, false, false, false);
}

int32_t CG_GetNextAutoWeaponChangeTime(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? s_outOfAmmo.nextChangeTime[localClient] : 0;
}
