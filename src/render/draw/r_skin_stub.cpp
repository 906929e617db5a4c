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

// Not built yet: no model's skinning data is ever ready, and no cache holds a surface.
uint8_t R_GetModelSkinningSlot(const float*, const float (*)[3], float) { return 0; }
bool R_ReserveSkinnedSurface(const XModelSurface*, uint8_t, int32_t*) { return false; }
