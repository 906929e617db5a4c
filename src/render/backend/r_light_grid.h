#pragma once
// What the model lighting atlas needs of the world's light grid.

#include <cstdint>

// Not built yet: samples the grid for a model into its atlas block and returns the light-set
// value of the sample (0: none found).
uint16_t R_LightGridSampleModel(uint32_t owner, const float* position, uint16_t lightSet, uint16_t handle,
                                const void* lightA, const void* lightB, uint8_t* cellRecord);
// Not built yet: the grid cell of a position.
uint32_t R_LightGridCellOf(const float* position);
// Not built yet: writes a sample's 4 x 4 x 4 block of R16G16B16A16 texels at dest (rowPitch
// between rows, slicePitch between slices).
void R_LightGridWriteBlock(const uint8_t* sample, uint8_t* dest, uint32_t rowPitch, uint32_t slicePitch);
// Not built yet: the pitches of the mapped staging texture, handed over before the writes.
void R_LightGridSetTexturePitches(uint32_t rowPitch, uint32_t slicePitch);
// Not built yet: samples the grid at a lighting origin of the instance's own, with that
// orientation, into the block of a handle.
void R_LightGridSampleOrigin(const float* origin, const float (*axis)[3], uint16_t handle);
// Not built yet: the light-grid lighting at a point as three floats (no grid: full white).
void R_SampleLighting(const float* point, uint32_t flag, float lightScale, float* outColour);
// Adds a quarter of each effect light's contribution at the point (the distance is not read).
void R_AddDynamicLightsAtPoint(const float* point, float distance, float* inoutColour);
// Not built yet: the effects' light-grid sample cache, in force between the two calls.
void R_BeginFxLightGridCache();
void R_EndFxLightGridCache();
