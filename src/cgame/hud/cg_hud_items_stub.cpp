// Stand-ins for what the HUD items read from parts not built yet.

#include "cgame/hud/cg_owner_draw_local.h"

// Not built yet: no league spectators.
bool CG_IsLeagueSpectator(int) { return false; }
