// Stand-ins for the tracers, dynamic entities and reactive entities that bullets and explosions
// reach. Each reports that it was reached.

#include "cgame/cg_bullet_impacts.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_event_services.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_local_ents.h"
#include "core/math/math_vector.h"
#include "cgame/cg_weapon_events.h"

// Not built yet: the client game's impact culling; nothing is culled.
bool CG_IsImpactCulled(int, const float*) { return false; }
