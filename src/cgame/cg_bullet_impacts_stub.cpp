// Stand-ins for the tracers, dynamic entities and reactive entities that bullets and explosions
// reach. Each reports that it was reached.

#include "cgame/cg_bullet_impacts.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_event_services.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_local_ents.h"
#include "core/math/math_vector.h"
#include "cgame/cg_weapon_events.h"

// Not built yet: no tracer counter; no shot carries a tracer.
bool CG_ShouldSpawnTracer(int, int, uint32_t, bool) { return false; }
// Not built yet: the tracer definition is not read; a tracer flies from start to end at a fixed
// speed with a fixed streak.
void CG_SpawnTracer(int localClientNum, uint32_t, bool, const float* start, const float* end) {
  constexpr float kSpeed = 7500.0f;
  constexpr float kStreak = 160.0f;
  CG_ReportEventStep(-1, "CG_SpawnTracer");
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!cgs) return;
  float dir[3];
  Vec3_Sub(end, start, dir);
  const float distance = Vec3NormalizeTo(dir, dir);
  if (distance <= 0.0f) return;
  LocalEntity* le = CG_AllocLocalEntity(localClientNum);
  le->type = CG_LE_TRACER;
  le->pos.trType = TR_LINEAR;
  le->pos.trTime = cgs->time;
  Vec3_Copy(start, le->pos.trBase);
  Vec3_Scale(dir, kSpeed, le->pos.trDelta);
  le->endTime = cgs->time + static_cast<int32_t>(distance / kSpeed * 1000.0f);
  le->tracer.totalDistance = distance;
  le->tracer.streakLength = kStreak;
}
// Not built yet: the client game's impact culling; nothing is culled.
bool CG_IsImpactCulled(int, const float*) { return false; }
