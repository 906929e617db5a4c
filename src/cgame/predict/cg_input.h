#pragma once
// The client game's share of the player's input: the aim steps of a user command, the
// buttons it remaps, the action slots and weapon cycling that bound commands run, and the
// views in which keys mean something else.

#include <cstdint>

// Whether the gamepad aim step runs: the profile's gamepad is on.
bool CG_AcceptsGamepadAim(int localClient);
// Not built yet: the alternate view's state (0: none) and the local player's marked record.
int CG_GetAlternateViewState(int localClient);
bool CG_IsLocalPlayerMarked(int localClient);
