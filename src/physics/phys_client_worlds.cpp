#include "physics/phys_client_worlds.h"

#include "physics/phys_dobj.h"

// The pool lets go of the records it still holds before it starts again.
void Phys_InitDObjPhysicsPool(bool rebuild) { DObjPhysics_Init(rebuild); }
