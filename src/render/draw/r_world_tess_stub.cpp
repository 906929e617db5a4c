#include "render/draw/r_world_tess.h"

// Not built yet: no tessellation slot has constants or indirect arguments; nothing is drawn.
void R_SetTessPatchConstants(GfxGpuStateCache*, uint32_t) {}
void R_DrawTessIndirect(GfxGpuStateCache*, uint32_t, uint32_t) {}
