/*
 * An empty body, so a call draws nothing for any client or selection.
 */
#include "cgame/cg_hud_elems.h"

void CG_DrawHudElemsLayer(int, int) {}
