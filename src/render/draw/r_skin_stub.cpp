// Stand-in, not built yet: no model's skinning data is ever ready, and no cache holds a surface.
#include "render/draw/r_skin.h"

uint8_t R_GetModelSkinningSlot(const float*, const float (*)[3], float) { return 0; }
bool R_ReserveSkinnedSurface(const XModelSurface*, uint8_t, int32_t*) { return false; }
