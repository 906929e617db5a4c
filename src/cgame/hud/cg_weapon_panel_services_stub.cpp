#include "cgame/hud/cg_weapon_panel_services.h"

// Not built yet: night vision stays off.
bool CG_IsNightVisionOn(int) { return false; }
