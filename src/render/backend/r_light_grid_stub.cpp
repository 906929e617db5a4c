#include "render/backend/r_light_grid.h"

#include <cstring>

// Not built yet: no grid, so no sample finds a light set.
uint16_t R_LightGridSampleModel(uint32_t, const float*, uint16_t lightSet, uint16_t, const void*, const void*, uint8_t*) {
  return lightSet;
}
uint32_t R_LightGridCellOf(const float*) { return 0; }
// Not built yet: the sample's first texel (four halves) fills the whole block.
void R_LightGridWriteBlock(const uint8_t* sample, uint8_t* dest, uint32_t rowPitch, uint32_t slicePitch) {
  for (uint32_t z = 0; z < 4; z++)
    for (uint32_t y = 0; y < 4; y++)
      for (uint32_t x = 0; x < 4; x++) std::memcpy(dest + z * slicePitch + y * rowPitch + x * 8, sample, 8);
}
void R_LightGridSetTexturePitches(uint32_t, uint32_t) {}
void R_LightGridSampleOrigin(const float*, const float (*)[3], uint16_t) {}
void R_SampleLighting(const float*, uint32_t, float, float* outColour) {
  outColour[0] = outColour[1] = outColour[2] = 1.0f;
}
void R_BeginFxLightGridCache() {}
void R_EndFxLightGridCache() {}
