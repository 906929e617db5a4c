#include "bgame/sv_world.h"

#include "bgame/cm_trace.h"

int SV_IsPathClear(const float* start, const float* end, const Bounds* shape, int, int,
                   uint32_t contents, bool, uint32_t, bool) {
  return CM_SightTrace(0, start, end, shape, 0, contents, nullptr) == 0 ? 1 : 0;
}
