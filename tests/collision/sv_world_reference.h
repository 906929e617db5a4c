#pragma once
// The brute-force reference of the server's world traces: the world, then every entity of the
// server's array in number order, culled by its bounds and clipped as the server clips them,
// with no area tree.

#include <cstdint>

#include "collision/cm_trace.h"

void SvReferenceTrace(TraceResult* result, const float* start, const float* end,
                      const Bounds* shape, uint32_t contents, int entityCount);
