// Stand-in for the view's HUD lighting.

#include "cgame/hud/cg_hud_elem.h"

// Not built yet: nothing makes HUD lighting available to the view.
bool CG_SetupHudLighting(int) { return false; }
