#pragma once
// The client's physics worlds, as the client game starts them for a level.

// Starts the pool of model-instance physics records afresh; with rebuild set, every client model
// instance that exists gets its record again.
void Phys_InitDObjPhysicsPool(bool rebuild);
