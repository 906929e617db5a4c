// The client game's answers to the physics.
#include "cgame/art/cg_water_volumes.h"
#include "cgame/cg_small_services.h"
#include "cgame/glass/cg_glass_states.h"
#include "physics/phys_hooks.h"
#include "physics/phys_world.h"

// The physics makes water volumes for every client world.
static_assert(CG_WATER_WORLDS == PHYS_CLIENT_WORLD_COUNT);

const PhysClientGameHooks g_physClientGame = {CG_IsGlassSolid, CG_PlayCollisionSound, CG_CreatePhysicsVolumes,
                                              CG_DestroyPhysicsVolumes, CG_ApplyPhysicsVolumes};
