#include "cgame/glass/cg_glass_marks.h"

// Not built yet: no breakable glass, so a mark reaches no piece.
bool Glass_GetPiecesInSphere(const float*, float, uint16_t*, uint32_t, uint32_t* count) {
  *count = 0;
  return true;
}
bool Glass_GetPieceTriangles(uint16_t, const float (*)[3], uint16_t*, uint32_t, float (*)[3], uint32_t,
                             uint32_t* indexCount, float*) {
  *indexCount = 0;
  return true;
}
// Not built yet: no pane is drawn.
bool Glass_GetMarkPane(uint16_t, GlassMarkPane* out) {
  *out = {};
  return false;
}
