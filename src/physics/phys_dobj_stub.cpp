#include "physics/phys_dobj.h"

#include "anim/dobj.h"

// Not built yet: the game's physics worlds do not exist, so no instance gets physics parts.
void DObj_CreatePhysicsParts(DObj*) {}
void DObj_FreePhysicsParts(DObj* dobj) { dobj->physics = nullptr; }
