#include "fx/fx_spot_lights.h"

// Not built yet: no spot-light effect, so no carrier.
int FX_GetSpotLightCarriers(const void**) { return 0; }
