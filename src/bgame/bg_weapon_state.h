#pragma once
// The weapon state machine as movement runs it inside every step.

#include <cstdint>

struct PlayerState;
struct PlayerMoveState;
struct PlayerMoveLocals;

// Not built yet: the hands keep their states and timers.
void PM_UpdateWeapon(PlayerMoveState* pm, PlayerMoveLocals* pml);
// Not built yet: the hands are left as they are.
void PM_ResetWeaponState(PlayerState* ps, uint8_t module);
// Not built yet: the hands are always ready for a stance change.
bool PM_Weapon_ReadyForStanceChange(PlayerMoveState* pm);
