#include "render/frontend/r_spot_shadow.h"

// Not built yet: no spot-shadow records, so no light is drawn shadowed.
bool R_AddSpotShadow(const void*, const GfxLight*, uint32_t, float) { return false; }
