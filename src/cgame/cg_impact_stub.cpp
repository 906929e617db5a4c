#include "cgame/cg_event_services.h"
#include "cgame/cg_impact.h"

// Not built yet: no entity has a client-side physics body.
bool CG_GetEntityPhysicsBody(int, int, int*, wqBodyHandle*, float*, float*, float*) { return false; }
// Not built yet: only reported.
void CG_PlaySurfaceImpact(int, int entityNum, const float*, const float*, uint32_t) {
  CG_ReportEventStep(entityNum, "CG_PlaySurfaceImpact");
}
