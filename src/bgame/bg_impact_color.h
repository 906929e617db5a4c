#pragma once
// The team colour an impact effect takes from the shooter's side.

#include <cstdint>

// Not built yet: the four colour words of the shooter's client record (zero when none) for
// the next impact effect.
void BG_SetImpactTeamColor(const uint32_t* words);
