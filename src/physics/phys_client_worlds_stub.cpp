#include "physics/phys_client_worlds.h"

// Not built yet: no model-instance physics records.
void Phys_InitDObjPhysicsPool() {}
