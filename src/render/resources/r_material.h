#pragma once
// Materials by name, and the renderer's part of loading one.

#include <cstdint>

struct Material;

// Not built yet: the material of that name; the default material for an empty name.
Material* R_RegisterMaterial(const char* name, int flags);
// Not built yet: the default material, never null.
Material* R_GetDefaultMaterial();
// Not built yet: true for the default material.
bool R_IsDefaultMaterial(const Material* material);
// (address of the material's set count, material): a constant buffer for every set and stage
// with data, named "%s vs constant buffer", "%s hs ...", "%s ds ..." or "%s ps ..." after the
// material, into the set's buffer fields.
void R_CreateMaterialConstantBuffers(const uint8_t* countField, Material* material);
// (grid-record field): the grids of a kind-11 texture entry reduced to the configured quality.
void R_ReduceMaterialGrid(void* gridField);
// The texture coordinates moved into the cell of the material's flip-book atlas that the
// material time shows; unchanged without an atlas (or for a null material).
void R_ApplyMaterialAtlasAnimation(const Material* material, float* sStart, float* sEnd, float* tStart, float* tEnd);
// (0, 1, 0, 1) moved into the current cell.
void R_GetMaterialAtlasTexCoords(const Material* material, float* sStart, float* sEnd, float* tStart, float* tEnd);
// The time (ms) atlas frames are taken from.
void R_SetMaterialTime(uint32_t ms);
uint32_t R_GetMaterialTime();
