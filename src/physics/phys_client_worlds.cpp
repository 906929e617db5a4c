#include "physics/phys_client_worlds.h"

#include "physics/phys_dobj.h"

void Phys_InitDObjPhysicsPool(bool rebuild) {
  // Records still held have bodies in worlds the new pool hands out again: they go first.
  DObjPhysics_ShutdownAll();
  DObjPhysics_Init(rebuild);
}
