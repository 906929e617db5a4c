#pragma once
// What the aim assist and the menus ask about the weapon of the turret or vehicle the local
// player is on: whether it is always fully aimed, and whether the weapon overlay shows.

// The definition byte that marks a mounted weapon as always fully aimed.
constexpr int CG_FIELD_ALWAYS_AIMED = 3567;

bool CG_LinkedWeaponAlwaysAimed(int localClient);
// Fully connected, and the mounted weapon is always aimed or the weapon looks through its scope.
bool CG_MenuWeaponOverlayActive(int localClient);
// The overlay shows its thermal form: off a turret, the active weapon's thermal sight is on.
bool CG_MenuWeaponOverlayVariant(int localClient);
