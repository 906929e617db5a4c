#pragma once
// What the view lighting asks of the light grid at the view: the light set (a primary light of
// the world) that lights the point and the ambient colour there, and that light's record.

#include <cstdint>

struct GfxLight;

// False without a grid sample at the point; the ambient colour is three half floats.
bool R_SampleLightGridForView(const float* origin, uint8_t defaultAmbient, uint32_t* lightSet, uint16_t* ambient);
// The primary light of a light set, or null.
const GfxLight* R_GetLightSetLight(uint32_t lightSet);
// The view lighting block: seven floats, then two groups of 13, queued as the 2-D lighting
// constants on the current command list (nothing without one, or of another size).
constexpr int R_VIEW_LIGHTING_BLOCK_VALUES = 33;
void R_SetViewLightingBlock(const float* values, int count);
