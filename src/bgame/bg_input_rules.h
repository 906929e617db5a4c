#pragma once
// Shared rules that the gamepad's share of a user command asks.

#include "bgame/bg_state.h"

// Not built yet: whether the weapon's attack also melees (no weapon does).
bool BG_WeaponFiresWithMelee(WeaponValue weapon, bool altMode);
// Not built yet: the yaw input of the gamepad aim step (the axis value as it is).
float BG_ScaleYawInput(const PlayerState* ps, float yawAxis);
