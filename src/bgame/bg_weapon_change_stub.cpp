/*
 * Checking for and beginning a change do nothing; finishing one resets hand 1, then hand 0, using
 * only pm.
 */
#include "bgame/bg_weapon_change.h"

#include "bgame/bg_pmove.h"
#include "bgame/bg_weapon_state.h"

void PM_Weapon_CheckForChangeWeapon(PlayerMoveState*, PlayerMoveLocals*, uint32_t*) {}

void PM_BeginWeaponChange(PlayerMoveState*, WeaponValue, bool, bool, uint32_t*) {}

void PM_FinishWeaponChange(PlayerMoveState* pm, uint32_t, uint32_t*, bool, bool, bool) {
  PM_ResetWeaponHand(pm->ps, 1);
  PM_ResetWeaponHand(pm->ps, 0);
}
