// Stand-ins for weapon rules the HUD prompts ask and the shared rules do not answer yet.

#include "bgame/bg_state.h"

// Not built yet: the definition's stance-restriction flag is not named; no weapon restricts.
bool BG_WeaponHasStanceRestriction(WeaponValue) { return false; }
