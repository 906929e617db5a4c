// Stand-ins for the tracers, dynamic entities and reactive entities that bullets and explosions
// reach. Each reports that it was reached.

#include "cgame/cg_bullet_impacts.h"
#include "cgame/cg_event_services.h"
#include "cgame/cg_weapon_events.h"

// Not built yet: no tracer counter; no shot carries a tracer.
bool CG_ShouldSpawnTracer(int, int, uint32_t, bool) { return false; }
// Not built yet: only reported.
void CG_SpawnTracer(int, uint32_t, bool, const float*, const float*) { CG_ReportEventStep(-1, "CG_SpawnTracer"); }
// Not built yet: only reported.
void DynEnt_Explosion(int, int attacker, bool, const float*, float, float, float, int, int) {
  CG_ReportEventStep(attacker, "DynEnt_Explosion");
}
// Not built yet: only reported.
void CG_TriggerReactiveEnts(int, const float*, float) { CG_ReportEventStep(-1, "CG_TriggerReactiveEnts"); }
// Not built yet: the client game's impact culling; nothing is culled.
bool CG_IsImpactCulled(int, const float*) { return false; }
