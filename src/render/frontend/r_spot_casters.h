#pragma once
// The world's spot lights' caster lists: for each primary spot light, the world surfaces and
// static models within its reach and cone, which its shadow strip is drawn from. The maps carry
// no such lists yet, so they are gathered when the world loads, from the surfaces' and models'
// culling boxes; each model keeps a level byte for the cached strips' dirty rectangles.

#include <cstdint>

struct GfxBspLightSurfaces;

// The lists of every spot light of the loaded world, handed to the world's stream builders;
// nothing when the world has no surfaces.
void R_BuildWorldSpotCasterLists();
// The same from given lights (index 0 unused), visibility block and brush models (model 0 the
// world's): the surfaces of brush models 1 on are never listed, they move with their entities.
struct GfxBrushModel;
struct GfxLight;
struct GfxWorldVisData;
void R_BuildSpotCasterLists(const GfxLight* lights, uint32_t lightCount, const GfxWorldVisData* vis,
                            const GfxBrushModel* brushModels, uint32_t brushModelCount);
// A light's record as built; null past the lights.
const GfxBspLightSurfaces* R_GetSpotCasterLists(uint32_t primaryLight);
void R_ClearWorldSpotCasterLists();
// The stored level bytes of light's static-model list (one per list position, 0xFF culled),
// or null.
uint8_t* R_SpotCasterModelLevels(uint32_t primaryLight);
// Marks in visible (words of 32 bits, one bit per light) the spot lights among lights past the
// sunCount suns whose reach meets the frustum (planes inward); the world's lights by default: no
// world surface carries a light set that would mark them.
void R_MarkSpotLightsInFrustum(const GfxLight* lights, uint32_t count, uint32_t sunCount, const float (*planes)[4],
                               uint32_t planeCount, uint32_t* visible, uint32_t words);
void R_MarkWorldSpotLightsInFrustum(const float (*planes)[4], uint32_t planeCount, uint32_t* visible, uint32_t words);
