#pragma once
// The client's physics worlds, as the client game starts them for a level.

// The client physics worlds, created once; a later call leaves them as they are.
void Phys_InitClientWorlds();
// Not built yet: the pool of model-instance physics records.
void Phys_InitDObjPhysicsPool();
