#pragma once
// Switching the held weapon: the drop of the old one and the raise of the new one (states
// 3 to 5, then 1 and 2 of the weapon state machine).

#include <cstdint>

#include "bgame/bg_state.h"

struct PlayerMoveState;
struct PlayerMoveLocals;

// Not built yet: the held weapon never changes.
void PM_Weapon_CheckForChangeWeapon(PlayerMoveState* pm, PlayerMoveLocals* pml, uint32_t* seed);
// Not built yet: nothing starts a drop.
void PM_BeginWeaponChange(PlayerMoveState* pm, WeaponValue newWeapon, bool altSwitch, bool quick,
                          uint32_t* seed);
// Not built yet: a finished drop leaves both hands ready with the same weapon.
void PM_FinishWeaponChange(PlayerMoveState* pm, uint32_t oldState, uint32_t* seed,
                           bool forceQuick, bool immediate, bool raise);
