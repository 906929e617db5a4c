// Stand-ins for the client view's weapon code that the local entities and lasers reach. Each
// reports that it was reached.

#include <cmath>

#include "cgame/cg_event_services.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_local_ent_services.h"
#include "cgame/cg_local_ents.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"

// Not built yet: the beam leaves the entity's origin along its angles' forward axis and hits
// nothing.
bool CG_GetLaserTagPoints(int localClientNum, int entityNum, WeaponValue, bool, uint32_t, uint32_t, uint32_t, uint8_t,
                          uint8_t, int, float* start, float* end, float* fraction) {
  const ClientEntity* ce = CG_GetClientEntity(localClientNum, entityNum);
  if (!ce) return false;
  float forward[3];
  Math_AngleVectors(ce->lerpAngles, forward, nullptr, nullptr);
  Vec3_Copy(ce->lerpOrigin, start);
  Vec3_MA(start, 8192.0f, forward, end);
  *fraction = 1.0f;
  CG_ReportEventStep(entityNum, "CG_GetLaserTagPoints");
  return true;
}

// Not built yet: only reported.
void CG_StopEffectOnTag(int, const EffectDef*, int entityNum, uint32_t, uint32_t) {
  CG_ReportEventStep(entityNum, "CG_StopEffectOnTag");
}
