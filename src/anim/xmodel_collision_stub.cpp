#include "anim/xmodel_collision.h"

// Not built yet: models have no collision surfaces to trace.
int XModel_TraceCollision(const XModel*, TraceResult*, const float*, const float*, uint32_t) {
  return -1;
}
