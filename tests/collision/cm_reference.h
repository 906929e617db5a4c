#pragma once
// Brute-force reference traces: every brush, every triangle and border of the world, with no
// partition tree, no k-d walk and no culling, for checking the real traces against.

#include <cstdint>

#include "collision/cm_trace.h"

void CmReferenceTrace(TraceResult* result, const float* start, const float* end,
                      const Bounds* shape, uint32_t contents, const GlassFilter* glass);
// Whether any world brush or triangle blocks the segment (0 clear). The sight test of a brush
// lets its 0.125 skin count; with CM_REFERENCE_CONTACTS a brush must also pass the box cull of
// the trace's brush list, so that only real contacts block.
enum CmReferenceSightRule { CM_REFERENCE_CONTACTS, CM_REFERENCE_WITH_SKIN };
uint32_t CmReferenceSight(const float* start, const float* end, const Bounds* shape,
                          uint32_t contents, const GlassFilter* glass, CmReferenceSightRule rule);
// Whether the shape at a point overlaps any world brush (every brush, no tree).
bool CmReferenceStationaryBrushes(const float* point, const Bounds* shape, uint32_t contents);
