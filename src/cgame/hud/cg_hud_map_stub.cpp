#include "cgame/hud/cg_hud_map.h"

// Not built yet: the client game draws no compass, map or map icons.
void CG_DrawCompass(int, const UIRectDef*, const float (*)[2], const Material*, const float*, const FontHandle*,
                    float) {}
void CG_DrawMinimap(int, int, const float*, const UIRectDef*, const Material*, const float (*)[2]) {}
void CG_DrawMinimapIconLayer(int, int, int, const UIRectDef*, const float*, const float (*)[2]) {}
