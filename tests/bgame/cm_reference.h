#pragma once
// Brute-force reference traces: every brush, every triangle and border of the world, with no
// partition tree, no k-d walk and no culling, for checking the real traces against.

#include <cstdint>

#include "bgame/cm_trace.h"

void CmReferenceTrace(TraceResult* result, const float* start, const float* end,
                      const Bounds* shape, uint32_t contents, const GlassFilter* glass);
// Whether any world brush or triangle blocks the segment (0 clear).
uint32_t CmReferenceSight(const float* start, const float* end, const Bounds* shape,
                          uint32_t contents, const GlassFilter* glass);
// Whether the shape at a point overlaps any world brush (every brush, no tree).
bool CmReferenceStationaryBrushes(const float* point, const Bounds* shape, uint32_t contents);
