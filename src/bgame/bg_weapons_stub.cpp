/*
 * Makes the per-level counter reset a call that does nothing.
 */
#include "bgame/bg_weapons.h"

void BG_ResetWeaponLevelCounters() {}
