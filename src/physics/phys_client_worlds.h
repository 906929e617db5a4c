#pragma once
// The client's physics worlds, as the client game starts them for a level.

// Not built yet: the pool of model-instance physics records.
void Phys_InitDObjPhysicsPool();
