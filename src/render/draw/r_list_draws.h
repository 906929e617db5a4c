#pragma once
// The per-technique draws of world runs and static-model groups: each draws the run at its
// stream's cursor position with the state already set and leaves the cursor after it.

#include <cstdint>

#include "render/draw/r_drawsurf_list.h"

// World runs (worldStream 0 for stream A, 1 for B); the lit forms bind the lighting textures,
// the tessellated forms draw modes 1, 3 and 4.
void R_DrawBspStream(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor, uint32_t worldStream);
void R_DrawBspStreamLit(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor, uint32_t worldStream);
void R_DrawBspStreamTess(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor, uint32_t worldStream);
void R_DrawBspStreamLitTess(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor, uint32_t worldStream);

// Static-model groups of streams 1 to 4; the sampled forms for technique type 13 and the
// prepass of materials other than the designated one.
void R_DrawStaticModelSurfsK4(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawStaticModelSurfsK4Sampled(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawStaticModelSurfsK5(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawStaticModelSurfsK5Sampled(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawStaticModelSurfsK6(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawStaticModelSurfsK6Sampled(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawStaticModelSurfsK7(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawStaticModelSurfsK7Sampled(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
