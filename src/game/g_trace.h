#pragma once
// The game logic's box trace against the world and its entities.

#include <cstdint>

#include "bgame/cm_trace.h"

// Not built yet: nothing is hit.
void G_TraceBox(TraceResult* result, const float* start, const float* end, const Bounds* box, uint16_t skipEntity,
                uint32_t contentMask);
// Not built yet: the point trace of the combat code (model parts with the filter data, static
// models), the pass entity skipped as the option byte says.
void G_PointTraceSkipOption(TraceResult* result, const float* start, const float* end, uint16_t skipEntity,
                            uint32_t contentMask, const void* filterData, uint8_t option);
