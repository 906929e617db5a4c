#pragma once
// The animated models that carry the local client's spot-light effects.

constexpr int FX_MAX_SPOT_LIGHT_CARRIERS = 2;

// Not built yet: no effect carries a spot light, so there is no carrier. Fills up to
// FX_MAX_SPOT_LIGHT_CARRIERS DObj pointers and returns how many.
int FX_GetSpotLightCarriers(const void** carriers);
