#include "render/draw/r_techniques.h"

// Not built yet: a lit draw's light constants are left as they are.
void R_SetLightSetConstants(GfxCodeState*, uint32_t, bool, bool, const GfxLitView*) {}
