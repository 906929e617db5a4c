#pragma once
// Occlusion queries as the effects hold them: a slot per effect that needs one.

#include <cstdint>

constexpr uint16_t R_OCCLUSION_QUERY_NONE = 65535;

// Not built yet: no query slots exist, so none is ever free (65535).
uint16_t R_AllocOcclusionQuery(int localClient, uint32_t owner, uint32_t kind, float radius, int reserved);
// Not built yet: returns a slot.
void R_FreeOcclusionQuery(uint16_t slot);
// Not built yet: moves the query's test sphere.
void R_SetOcclusionQueryOrigin(uint16_t slot, const float* origin);
// Not built yet: the query's visible fraction of its last result (0..1).
float R_GetOcclusionQueryVisibility(uint16_t slot);
// A visibility eased from `current` toward `target` over one frame of `frameMsec`: up by
// frameMsec / fadeInMsec, down by frameMsec / fadeOutMsec, straight there for a time of 0 or less.
float R_ApproachVisibility(float current, float target, int32_t frameMsec, int32_t fadeInMsec, int32_t fadeOutMsec);
