#pragma once
// The world's static models in the model-lighting atlas: each instance that the map marks as lit
// from the light grid takes a static slot when the camera pass first draws it; the slot's block
// is sampled from the grid at the next scene set-up, and the draws read it by the slot's handle.

#include <cstdint>

struct GfxStaticModelInst;
struct GfxStaticModelDrawWorld;

// At world load: the atlas's instance records, the draws' per-model records (draws->info) and
// each instance's two constant buffers (draws->constantsA and B) for the map's static models.
// Unload releases the buffers and forgets the rest (the atlas keeps no pointer to them).
void R_LoadStaticModelLighting(const GfxStaticModelInst* insts, uint32_t count, GfxStaticModelDrawWorld* draws);
void R_UnloadStaticModelLighting();

// The camera pass's hook: false when no static slot is free (the model is not drawn this frame).
bool R_AllocStaticModelCameraLighting(uint32_t modelIndex);
// Scene set-up: samples the slots taken since the last call into their blocks (those the frame's
// patch list has no room for wait for a later call).
void R_UpdateStaticModelLighting();

// The draws' lighting handle of a model (1: none).
uint16_t R_GetStaticModelLightingHandle(uint32_t modelIndex);
