#include "physics/phys_entity_body.h"

// Not built yet: the game's physics worlds do not exist, so no body is kept.
void Phys_SetEntityBrushModelBody(int, int, const float*, const float*, const float*, const float*,
                                  uint32_t, int, uint32_t, int) {}
void Phys_RemoveEntityBodyInternal(int, int) {}
