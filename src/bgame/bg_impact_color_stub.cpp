#include "bgame/bg_impact_color.h"

// Not built yet: impact effects take no team colour.
void BG_SetImpactTeamColor(const uint32_t*) {}
