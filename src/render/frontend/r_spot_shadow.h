#pragma once
// The spot-light shadows the light registration asks for.

#include <cstdint>

struct GfxLight;

// Not built yet: creates no spot-shadow record; false, so the light draws unshadowed.
bool R_AddSpotShadow(const void* view, const GfxLight* light, uint32_t lightIndex, float fade);
