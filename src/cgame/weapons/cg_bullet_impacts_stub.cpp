// Stand-ins for the tracers, dynamic entities and reactive entities that bullets and explosions
// reach. Each reports that it was reached.

#include "bgame/bg_trajectory.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_local_ents.h"
#include "cgame/weapons/cg_bullet_impacts.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "core/math/math_vector.h"

// Not built yet: the client game's impact culling; nothing is culled.
bool CG_IsImpactCulled(int, const float*) { return false; }
