#pragma once
// Skinning of model surfaces on the processor, for code outside the renderer.

#include <cstdint>

struct DObj;
struct XModel;
struct XModelSurface;

constexpr int R_SKINNED_VERTEX_FLOATS = 8;  // position first

// Not built yet: writes the surface's vertices skinned by the instance's current skeleton and
// returns how many it wrote: 0 for a surface whose bones the instance hides.
int R_SkinSurfaceVertices(const DObj* dobj, const XModel* model, const XModelSurface* surface, float* vertices);

// The GPU skinning of model surfaces (not built yet): the skinning slot of a skinned model for a
// placement (0 while its skinning data is not ready), and the reservation of a surface's
// vertices in the frame's skinned-vertex cache (false when the cache is full).
uint8_t R_GetModelSkinningSlot(const float* origin, const float (*axis)[3], float scale);
bool R_ReserveSkinnedSurface(const XModelSurface* surface, uint8_t slot, int32_t* cacheValue);
