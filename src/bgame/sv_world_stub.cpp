#include "bgame/sv_world.h"

#include "bgame/cm_trace.h"
#include "game/g_records.h"

// Not built yet: no area tree exists; the entity only counts as linked.
void SV_LinkEntity(GameEntity* ent) { ent->linked = 1; }

int SV_IsPathClear(const float* start, const float* end, const Bounds* shape, int, int,
                   uint32_t contents, bool, uint32_t, bool) {
  return CM_SightTrace(0, start, end, shape, 0, contents, nullptr) == 0 ? 1 : 0;
}
