#include "bgame/weapons/bg_weapon_scope.h"

// Not built yet: weapon definitions carry no scope-transition times.
bool BG_GetWeaponScopeTransitionTimes(const PlayerState*, int32_t*) { return false; }
