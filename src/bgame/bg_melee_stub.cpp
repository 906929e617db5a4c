/*
 * Minimal bodies for the melee and riot shield steps: the two checks start nothing, and the
 * functions that end or hold a state pass control straight to PM_Weapon_Idle, for hand 0 with the
 * shield.
 */
#include "bgame/bg_melee.h"

#include "bgame/bg_weapon_state.h"

void PM_Weapon_CheckForMelee(PlayerMoveState*, PlayerMoveLocals*, int, uint32_t*) {}
void PM_Weapon_MeleeChargeEnd(PlayerMoveState* pm, int hand) { PM_Weapon_Idle(pm, hand); }
void PM_Weapon_MeleeEnd(PlayerMoveState* pm, int hand) { PM_Weapon_Idle(pm, hand); }
void PM_Weapon_CheckForRiotShield(PlayerMoveState*, PlayerMoveLocals*) {}
void PM_Weapon_RiotShieldPrepareDone(PlayerMoveState* pm) { PM_Weapon_Idle(pm, 0); }
void PM_Weapon_RiotShieldHold(PlayerMoveState* pm) { PM_Weapon_Idle(pm, 0); }
void PM_Weapon_RiotShieldDeploy(PlayerMoveState* pm) { PM_Weapon_Idle(pm, 0); }
