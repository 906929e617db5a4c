#pragma once
// What the model lighting atlas and the effects need of the world's light grid.

#include <cstdint>

#include "render/frontend/r_model_light.h"

// Samples the grid for a model at a position into the patch that fills the atlas block of the
// handle; returns the light set found (the caller's lightSet when none is and the grid keeps
// hints). lightA is a dynamic-light point, lightB an ambient colour (3 floats each, or null).
uint16_t R_LightGridSampleModel(uint32_t owner, const float* position, uint16_t lightSet, uint16_t handle,
                                const void* lightA, const void* lightB, uint8_t* cellRecord);
// Whether the frame's patch list is full: a sample now would fill no atlas block.
bool R_LightGridPatchesFull();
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
// The same sample in its parts, for trail lighting: the grid's colour and the point's primary
// lights with their weights; the total (as R_SampleLighting gives it); the ambient part, which
// leaves out the strongest light and names its place in the list (-1: none); and one light's
// colour and direction at the point (a zero direction for a light that is not directional).
struct GfxLightGridRecord {
  float colour[3];
  GfxEffectLightList lights;
};
void R_SampleLightGridRecord(const float* point, uint32_t flag, float lightScale, GfxLightGridRecord* out);
void R_LightGridTotal(const float* point, const GfxLightGridRecord* record, float lightScale, float* outColour);
void R_LightGridAmbient(const float* point, const GfxLightGridRecord* record, float lightScale, float* outColour,
                        int* outStrongest);
void R_LightGridLightAt(uint32_t primaryLight, const float* point, float lightScale, float* outColour,
                        float* outDirection);
// Adds a quarter of each effect light's contribution at the point (the distance is not read).
void R_AddDynamicLightsAtPoint(const float* point, float distance, float* inoutColour);
// The effects' light-grid cell cache, in force between the two calls.
void R_BeginFxLightGridCache();
void R_EndFxLightGridCache();
