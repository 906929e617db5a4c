#pragma once
// Skinning of model surfaces on the processor, for code outside the renderer.

struct DObj;
struct XModel;
struct XModelSurface;

constexpr int R_SKINNED_VERTEX_FLOATS = 8;  // position first

// Not built yet: writes the surface's vertices skinned by the instance's current skeleton and
// returns how many it wrote: 0 for a surface whose bones the instance hides.
int R_SkinSurfaceVertices(const DObj* dobj, const XModel* model, const XModelSurface* surface, float* vertices);
