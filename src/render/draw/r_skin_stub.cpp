#include "render/draw/r_skin.h"

#include <cstring>

#include "anim/xmodel_types.h"

// Not built yet: the vertices as stored (a vertex's first 12 bytes as its position), unskinned,
// and no surface counts as hidden.
int R_SkinSurfaceVertices(const DObj*, const XModel*, const XModelSurface* surface, float* vertices) {
  if (!surface->verts) return 0;
  for (int v = 0; v < surface->vertCount; v++) {
    std::memcpy(vertices + R_SKINNED_VERTEX_FLOATS * v, surface->verts + XSURFACE_VERTEX_SIZE * v, 3 * sizeof(float));
  }
  return surface->vertCount;
}
