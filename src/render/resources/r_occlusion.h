#pragma once
// Occlusion queries as the effects hold them: a slot per effect that needs one.

#include <cstdint>

constexpr uint16_t R_OCCLUSION_QUERY_NONE = 65535;

// Not built yet: no query slots exist, so none is ever free (65535).
uint16_t R_AllocOcclusionQuery(int localClient, uint32_t owner, uint32_t kind, float radius, int reserved);
// Not built yet: returns a slot.
void R_FreeOcclusionQuery(uint16_t slot);
