// Stand-in for a weapon rule not built yet.

#include "bgame/bg_state.h"

// Not built yet: the definition's stance-restriction flag is not read; no weapon restricts.
bool BG_WeaponHasStanceRestriction(WeaponValue) { return false; }
