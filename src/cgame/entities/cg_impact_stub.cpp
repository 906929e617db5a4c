#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_impact.h"

// Not built yet: only reported.
void CG_PlaySurfaceImpact(int, int entityNum, const float*, const float*, uint32_t) {
  CG_ReportEventStep(entityNum, "CG_PlaySurfaceImpact");
}
