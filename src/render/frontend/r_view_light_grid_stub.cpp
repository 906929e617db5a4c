#include "render/frontend/r_view_light_grid.h"

// Not built yet: the light grid gives no sample at the view and no light-set light.
bool R_SampleLightGridForView(const float*, uint8_t, uint32_t*, uint16_t*) { return false; }
const GfxLight* R_GetLightSetLight(uint32_t) { return nullptr; }
// Not built yet: the block is not drawn with.
void R_SetViewLightingBlock(const float*, int) {}
