#pragma once
// The bodies a physics world keeps for game entities (the server world 35 holds the kinematic
// bodies of moving brush models).

#include <cstdint>

#include "physics/phys_world.h"

// Not built yet: sets or moves the entity's kinematic body of its inline model (the shape is
// rebuilt only when the model changed).
void Phys_SetEntityBrushModelBody(int world, int entityNum, const float* origin,
                                  const float* orientation, const float* linearVelocity,
                                  const float* angularVelocity, uint32_t model, int part,
                                  uint32_t contents, int flags);
// Not built yet: removes the entity's body; nothing when it has none.
void Phys_RemoveEntityBodyInternal(int world, int entityNum);
