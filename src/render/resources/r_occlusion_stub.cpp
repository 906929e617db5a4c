#include "render/resources/r_occlusion.h"

// Not built yet: the renderer keeps no occlusion queries.
uint16_t R_AllocOcclusionQuery(int, uint32_t, uint32_t, float, int) { return R_OCCLUSION_QUERY_NONE; }
void R_FreeOcclusionQuery(uint16_t) {}
