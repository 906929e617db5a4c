#pragma once
// Brush-model surfaces (model-stream kind 8): world surfaces of a brush model, drawn from the
// world's vertex and index buffers under the object matrix of the brush model's placement.

#include <cstdint>

#include "render/draw/r_drawsurf_list.h"

struct GfxCodeState;
struct GfxWorldSurface;

// The placement a brush model's block in the frame's scene surface buffer starts with: a unit
// quaternion {x, y, z, w} and an origin in 1/4096 units (the rigid bones' form).
struct GfxBrushPlacement {
  float rotation[4];
  int32_t origin[3];
};
static_assert(sizeof(GfxBrushPlacement) == 28);

// One entry per surface behind the block's placement; an entry's key names its place.
struct GfxBrushSurfaceEntry {
  const GfxBrushPlacement* placement;  // the block's: the placement constants
  const GfxWorldSurface* surface;      // the world's surface record
  const GfxBrushPlacement* prevPlacement;  // the motion-blur copy, null none
};
static_assert(sizeof(GfxBrushSurfaceEntry) == 24);

// The object matrix: the rotation's axis rows, then the origin less the context's view origin
// (both in 1/4096 units before the subtraction).
void R_SetObjectMatrixFromPlacement(GfxCodeState* state, const GfxBrushPlacement* placement);
// Kind 8's run from the cursor's entry; the cursor is left after the run.
void R_DrawBModelSurfs(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
