#include "bgame/bg_mover.h"

// Not built yet: movers do not tilt the ground.
int BG_GetGroundUpDirection(const PlayerState*, uint8_t, float* out) {
  out[0] = 0.0f;
  out[1] = 0.0f;
  out[2] = 1.0f;
  return 0;
}
