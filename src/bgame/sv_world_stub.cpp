#include "bgame/sv_world.h"

#include "game/g_records.h"

// Not built yet: no area tree exists; the entity only counts as linked.
void SV_LinkEntity(GameEntity* ent) { ent->linked = 1; }
