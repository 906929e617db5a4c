#include "cgame/cg_trace.h"

#include "bgame/cm_trace.h"

// Not built yet: the client game has no entities, and its glass stays whole.
float CG_TraceFraction(const float*, const float*, const Bounds*, uint16_t, uint32_t) {
  return 1.0f;
}
int CG_TraceFirstHit(int, const float*, const float*, uint32_t) { return 0; }
void CG_PointTrace(TraceResult* result, const float*, const float*, uint16_t, uint32_t) {
  CM_ClearTrace(result);
}
void CG_ClipTraceToEntities(const TraceJobRequest*, TraceResult*) {}
bool CG_ResolveTraceEndEntity(int16_t, float*) { return false; }
bool CG_GlassIsSolid(uint32_t) { return true; }
void CG_DeferredTraceJob(const void*) {}
