#include "game/g_trace.h"

// Not built yet: no world and no entities to hit.
void G_TraceBox(TraceResult* result, const float*, const float*, const Bounds*, uint16_t, uint32_t) {
  *result = TraceResult{};
  result->fraction = 1.0f;
  result->hitId = 2047;
}
