#include "cgame/hud/cg_hud_map.h"

// Not built yet: the client game draws no action slots.
void CG_DrawActionSlot(int, int, const UIRectDef*, float, float, const float*, const FontHandle*, float, int) {}
