#include "vehicles/veh_hud.h"

// Not built yet: no vehicle shows on the map.
void VEH_DrawHud(int, int, const UIRectDef*, const float*, const float (*)[2]) {}
