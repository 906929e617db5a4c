#include "bgame/bg_input_rules.h"

// Not built yet: no weapon fires with melee, and the yaw axis is not rescaled.
bool BG_WeaponFiresWithMelee(WeaponValue, bool) { return false; }
float BG_ScaleYawInput(const PlayerState*, float yawAxis) { return yawAxis; }
