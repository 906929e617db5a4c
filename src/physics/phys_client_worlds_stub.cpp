#include "physics/phys_client_worlds.h"

// Not built yet: no client physics worlds.
void Phys_InitClientWorlds() {}
// Not built yet: no model-instance physics records.
void Phys_InitDObjPhysicsPool() {}
