#include "render/resources/r_occlusion.h"

// Not built yet: the renderer keeps no occlusion queries.
uint16_t R_AllocOcclusionQuery(int, uint32_t, uint32_t, float, int) { return R_OCCLUSION_QUERY_NONE; }
void R_FreeOcclusionQuery(uint16_t) {}
void R_SetOcclusionQueryOrigin(uint16_t, const float*) {}
float R_GetOcclusionQueryVisibility(uint16_t) { return 1.0f; }
