#pragma once
// What the model lighting atlas and the effects need of the world's light grid.

#include <cstdint>

// Samples the grid for a model at a position into the patch that fills the atlas block of the
// handle; returns the light set found (the caller's lightSet when none is and the grid keeps
// hints). lightA is a dynamic-light point, lightB an ambient colour (3 floats each, or null).
uint16_t R_LightGridSampleModel(uint32_t owner, const float* position, uint16_t lightSet, uint16_t handle,
                                const void* lightA, const void* lightB, uint8_t* cellRecord);
// The grid cell of a position, packed into one word.
uint32_t R_LightGridCellOf(const float* position);
// Writes a sample's 4 x 4 x 4 block of R16G16B16A16 texels at dest (rowPitch between rows,
// slicePitch between slices).
void R_LightGridWriteBlock(const uint8_t* sample, uint8_t* dest, uint32_t rowPitch, uint32_t slicePitch);
// The pitches of the mapped staging texture, handed over before the writes.
void R_LightGridSetTexturePitches(uint32_t rowPitch, uint32_t slicePitch);
// Samples the grid at a lighting origin of the instance's own into the block of a handle.
void R_LightGridSampleOrigin(const float* origin, const float (*axis)[3], uint16_t handle);
// The light-grid lighting at a point as three floats: ambient and the point's primary lights
// (no grid: full white).
void R_SampleLighting(const float* point, uint32_t flag, float lightScale, float* outColour);
// Adds a quarter of each effect light's contribution at the point (the distance is not read).
void R_AddDynamicLightsAtPoint(const float* point, float distance, float* inoutColour);
// The effects' light-grid cell cache, in force between the two calls.
void R_BeginFxLightGridCache();
void R_EndFxLightGridCache();
