#pragma once
// The next- and previous-weapon input: moves the client game's weapon selection through the
// player's 15 weapon slots, keeping to weapons of the selected one's inventory kind.

#include <cstdint>

#include "bgame/bg_state.h"

constexpr uint32_t CG_PENDING_WEAPON_CYCLE = 0x200000;  // a cycle request held back

// True when a weapon was selected.
bool CG_CycleWeapon(int localClient, bool forward, bool requireAmmo, bool requireUsable, bool ignorePending);
void CG_CycleWeaponCommand(int localClient, bool forward, bool ignorePending);
uint32_t CG_GetPendingInputFlags(int localClient);
// The weapon (and alternate mode) the next user commands request; a weapon outside the weapon
// table is refused (false) unless the newest snapshot shows it raised. Remembers the last weapon of inventory type 0 and shows the weapon
// HUD set.
bool CG_SelectWeapon(int localClientNum, WeaponValue weapon, int alternate);
