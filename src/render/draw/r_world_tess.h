#pragma once
// The world tessellation services the stream drawers call.

#include <cstdint>

struct GfxGpuStateCache;

// Binds the patch constants of a tessellation slot.
void R_SetTessPatchConstants(GfxGpuStateCache* cache, uint32_t slot);
// Draws a tessellated run of a tessellation type from its slot's indirect arguments.
void R_DrawTessIndirect(GfxGpuStateCache* cache, uint32_t tessType, uint32_t slot);
