#pragma once
// The occlusion wrapper's object for a graphics world, built while the world loads.

#include <cstdint>

// Writes the object built from the world's occlusion bytes into the 8-byte field (null for null
// data or no occlusion runtime).
void R_BuildOcclusionData(void* field, const void* data, uint32_t byteSize);
