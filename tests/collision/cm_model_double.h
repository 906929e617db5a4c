#pragma once
// A model double for static-model collision: it takes the place of the model asset's collision
// surfaces in this test program. A double's surfaces are boxes in the model's own frame, traced
// as points (the model traces of static models are point traces). Models that are not doubles
// are traced as the engine traces them.

#include <cstdint>
#include <vector>

struct XModel;

struct CmModelSurface {
  float mins[3];
  float maxs[3];
  uint32_t contents;
};

// The double lives until the program ends.
const XModel* CmMakeModelDouble(const std::vector<CmModelSurface>& surfaces);
// Traces the static-model walk handed to the double.
int CmModelDoubleTraceCount(const XModel* model);
// Where the segment enters the box (slab method) and the axis and sign of the face it enters
// by; false when it misses or starts inside.
bool CmSegmentEntersBox(const CmModelSurface& box, const float* start, const float* end,
                        float* fraction, int* axis, float* sign);
