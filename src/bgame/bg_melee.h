#pragma once
// Melee attacks with their charge (lunge) and the knife recovery, and the riot shield's
// prepare, hold, deploy and lower cycle (states 14 to 16 and 36 to 39 of the weapon state
// machine). Both act on hand 0; hand 1 follows where it holds the same weapon.

#include <cstdint>

struct PlayerState;
struct PlayerMoveState;
struct PlayerMoveLocals;

// meleeChargeResult as the game writes it: 1 and 2 end the charge, 3 keeps it, 4 and above
// finish the melee at once.
constexpr uint8_t MELEE_CHARGE_RESULT_NONE = 0;
constexpr uint8_t MELEE_CHARGE_RESULT_HIT = 1;
constexpr uint8_t MELEE_CHARGE_RESULT_STOP = 2;
constexpr uint8_t MELEE_CHARGE_RESULT_KEEP = 3;
constexpr uint8_t MELEE_CHARGE_RESULT_FINISH = 4;

void PM_Weapon_CheckForMelee(PlayerMoveState* pm, PlayerMoveLocals* pml, int delayDone,
                             uint32_t* seed);
void PM_Weapon_MeleeStart(PlayerMoveState* pm, int32_t msec, PlayerState* ps, uint32_t* seed);
void PM_Weapon_MeleeChargeAnim(PlayerMoveState* pm, int hand);
// The end of state 14 (the charge) and of state 15 (the swipe).
void PM_Weapon_MeleeChargeEnd(PlayerMoveState* pm, int hand);
void PM_Weapon_MeleeEnd(PlayerMoveState* pm, int hand);

void PM_Weapon_CheckForRiotShield(PlayerMoveState* pm, PlayerMoveLocals* pml);
bool PM_Weapon_CanStartRiotShield(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_Weapon_RiotShieldPrepare(PlayerMoveState* pm);
// The ends of states 36, 37 and 38.
void PM_Weapon_RiotShieldPrepareDone(PlayerMoveState* pm);
void PM_Weapon_RiotShieldHold(PlayerMoveState* pm, uint32_t* seed);
void PM_Weapon_RiotShieldDeploy(PlayerMoveState* pm);
