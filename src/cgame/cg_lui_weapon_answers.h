#pragma once
// What the Lua UI's weapon rows ask of the client game beyond the HUD's own queries: the weapon
// an alternate mode belongs to, the action slots' ammunition, state and icons, and the names of
// the weapon in use. Slots are 0 to 7; anything else answers nothing.

#include <cstdint>

#include "bgame/bg_state.h"

struct Material;

// The carried weapon the alternate-mode rows talk about: the displayed weapon when it has an
// alternate mode, else the first carried weapon that has one; 0 for none.
WeaponValue CG_GetAltModeWeapon(int localClient);
// Its ammunition in alternate mode; false when the HUD shows none for it.
bool CG_GetWeaponAltModeAmmo(int localClient, int32_t* ammo);
// Its HUD icon in alternate mode, null for none.
const Material* CG_GetWeaponAltModeMaterial(int localClient);

// Action slots: false / null when the slot shows no such value.
bool CG_GetActionSlotAmmo(int localClient, int slot, int32_t* ammo);
bool CG_GetActionSlotShowAmmo(int localClient, int slot);
bool CG_GetActionSlotActive(int localClient, int slot);
const Material* CG_GetActionSlotMaterial(int localClient, int slot);
// The toggled item of a kind-3 slot (night vision) is on.
bool CG_IsActionSlotItemOn(int localClient, int slot);

// The full name of the weapon in use into buffer: the empty weapon's during the killcams that
// hide it, the mounted weapon's while driving. Returns buffer.
char* CG_GetWeaponName(int localClient, char* buffer, int size);
// The displayed weapon's greeble name, null for none.
const char* CG_GetWeaponGreebleName(int localClient);
// The displayed weapon's signature shot count.
int32_t CG_GetSignatureShotCount(int localClient);
