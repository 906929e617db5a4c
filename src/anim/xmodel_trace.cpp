#include "anim/xmodel_collision_local.h"

// Apart from the other collision queries, so that collision tests can stand a model double in for it.
int XModel_Trace(const XModel* model, TraceResult* trace, const float* start, const float* end, uint32_t contentsMask) {
  return XModel_TraceModelSpace(model, trace, start, end, contentsMask);
}
