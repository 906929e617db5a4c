#include "render/backend/r_light_grid.h"

// Not built yet: no grid, so no sample finds a light set.
uint16_t R_LightGridSampleModel(uint32_t, const float*, uint16_t lightSet, uint16_t, const void*, const void*, uint8_t*) {
  return lightSet;
}
uint32_t R_LightGridCellOf(const float*) { return 0; }
void R_SampleLighting(const float*, uint32_t, float, float* outColour) {
  outColour[0] = outColour[1] = outColour[2] = 1.0f;
}
void R_AddDynamicLightsAtPoint(const float*, float, float*) {}
