#pragma once
// Melee attacks with their charge and the riot shield (states 14 to 16 and 36 to 39 of the
// weapon state machine).

#include <cstdint>

struct PlayerMoveState;
struct PlayerMoveLocals;

// Not built yet: no melee starts.
void PM_Weapon_CheckForMelee(PlayerMoveState* pm, PlayerMoveLocals* pml, int delayDone,
                             uint32_t* seed);
// Not built yet: a melee state that ends returns the hand to ready.
void PM_Weapon_MeleeChargeEnd(PlayerMoveState* pm, int hand);
void PM_Weapon_MeleeEnd(PlayerMoveState* pm, int hand);
// Not built yet: no riot shield is raised.
void PM_Weapon_CheckForRiotShield(PlayerMoveState* pm, PlayerMoveLocals* pml);
// Not built yet: a riot-shield state that ends returns hand 0 to ready.
void PM_Weapon_RiotShieldPrepareDone(PlayerMoveState* pm);
void PM_Weapon_RiotShieldHold(PlayerMoveState* pm);
void PM_Weapon_RiotShieldDeploy(PlayerMoveState* pm);
