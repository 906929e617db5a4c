#pragma once
// Standing on and riding movers.

#include <cstdint>

struct PlayerState;

// Not built yet: the ground's up is world z and no mover was used (0).
int BG_GetGroundUpDirection(const PlayerState* ps, uint8_t module, float* out);
