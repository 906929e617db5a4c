#include "bgame/bg_weapon_state.h"

// Not built yet: the weapon state machine does not lower the weapon for a mantle.
void PM_Weapon_MantleLower(PlayerState*, int32_t, uint32_t) {}
