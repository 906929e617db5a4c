#pragma once
// Switching the held weapon: the drop of the old one and the raise of the new one (states
// 3 to 5, then 1 and 2 of the weapon state machine). The same path switches a weapon to its
// alternate mode and puts the weapon away on ladders, at a mantle's start and when the game
// takes it, and raises it again afterwards.

#include <cstdint>

#include "bgame/bg_state.h"

struct PlayerMoveState;
struct PlayerMoveLocals;

// 1 when a change may start now.
int PM_Weapon_CanChange(PlayerMoveState* pm);
void PM_Weapon_CheckForChangeWeapon(PlayerMoveState* pm, PlayerMoveLocals* pml, uint32_t* seed);
void PM_BeginWeaponChange(PlayerMoveState* pm, WeaponValue newWeapon, bool altSwitch, bool quick,
                          uint32_t* seed);
// Ends the drop: the command's weapon becomes the held one and is raised (or, raising the same
// weapon again, put straight into ready).
void PM_FinishWeaponChange(PlayerMoveState* pm, uint32_t oldState, uint32_t* seed,
                           bool forceQuick, bool immediate, bool raise);
// Two primary weapons, or a primary and an alternate-mode one on the first switch, swap quickly.
bool PM_Weapon_IsQuickSwap(const PlayerState* ps, WeaponValue oldWeapon, WeaponValue newWeapon,
                           bool isAlt);
bool BG_WeaponHasNoEmptyRaise(WeaponValue weapon, bool alt);
// Raises the current weapon in every hand it uses, from the hands' reset state (a spawn).
void BG_StartCurrentWeapon(PlayerState* ps, uint8_t module);
