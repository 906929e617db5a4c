#include "render/frontend/r_xsurface.h"

#include <cstring>

#include "anim/xmodel_types.h"

int XSurface_GetVertexCount(const XModelSurface* surface) { return surface->vertCount; }

// Not built yet: the packing of stored vertices is the renderer's; until it is built a vertex's
// first 12 bytes are taken as its position.
void XSurface_GetVertexPositions(const XModelSurface* surface, float* positions) {
  if (!surface->verts) return;
  for (int v = 0; v < surface->vertCount; v++) {
    std::memcpy(positions + 3 * v, surface->verts + XSURFACE_VERTEX_SIZE * v, 3 * sizeof(float));
  }
}
