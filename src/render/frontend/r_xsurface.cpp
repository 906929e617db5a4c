/*
 * Reads model surface vertices from their packed form into plain float and integer arrays that the
 * caller supplies, sized by the surface's vertex count.
 */
#include "render/frontend/r_xsurface.h"

#include <cstring>

#include "anim/xmodel_types.h"
#include "core/math/math_half.h"

namespace {
constexpr uint32_t XVERT_WORD_OFFSET = 16;
constexpr uint32_t XVERT_TEXCOORD_OFFSET = 20;
}  // namespace

int R_GetSurfaceVertexStride(const XModelSurface*) { return XSURFACE_VERTEX_SIZE; }

int R_GetSurfaceVertexCount(const XModelSurface* surface) { return surface->vertCount; }

// The 4 puts a one in the result whatever the flags: 0 gives 4 >> 2 = 1, and 8 gives 12 >> 2 = 3.
int R_GetSurfaceCountFromFlags(uint32_t flags) { return static_cast<int>(((flags & 8) | 4) >> 2); }

void R_UnpackSurfaceVertices(const XModelSurface* surface, float* positions, float* texCoords, int32_t* words) {
  // Without stored vertices the caller's arrays are left as they were.
  if (!surface->verts) return;
  const bool noWords = surface->flags & XSURFACE_FLAG_VERTS_A;
  for (int v = 0; v < surface->vertCount; v++) {
    const uint8_t* vert = surface->verts + XSURFACE_VERTEX_SIZE * v;
    std::memcpy(positions + 3 * v, vert, 3 * sizeof(float));
    if (words) {
      if (noWords) {
        words[v] = -1;
      } else {
        std::memcpy(&words[v], vert + XVERT_WORD_OFFSET, sizeof(int32_t));
      }
    }
    if (texCoords) {
      uint32_t packed;
      // Copied out because a byte pointer promises no alignment for a 32-bit read.
      std::memcpy(&packed, vert + XVERT_TEXCOORD_OFFSET, sizeof(packed));
      texCoords[2 * v] = Math_HalfToFloat(static_cast<uint16_t>(packed & 0xFFFF));
      texCoords[2 * v + 1] = Math_HalfToFloat(static_cast<uint16_t>(packed >> 16));
    }
  }
}
