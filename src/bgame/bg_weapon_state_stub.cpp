#include "bgame/bg_weapon_state.h"

// Not built yet: no weapon state machine.
void PM_UpdateWeapon(PlayerMoveState*, PlayerMoveLocals*) {}
void PM_ResetWeaponState(PlayerState*, uint8_t) {}
bool PM_Weapon_ReadyForStanceChange(PlayerMoveState*) { return true; }
