#include "render/frontend/r_glass_mesh.h"

#include <cstring>

#include "render/frontend/r_warnings.h"

namespace {

struct GlassMeshFrame {
  GfxGlassVertex vertices[GFX_GLASS_VERT_LIMIT];
  uint16_t indices[GFX_GLASS_INDEX_LIMIT];
  uint32_t vertexCount, indexCount;
  GfxGlassDrawSurf surfaces[2][GFX_GLASS_SURF_LIMIT];
  uint32_t surfaceCount[2];
  GfxGlassDrawInfo drawInfo[GFX_GLASS_SLOTS];
};
GlassMeshFrame s_glassMesh;

}  // namespace

// Not built yet: CPU arrays with the frame limits, kept until the next frame's begin.
void R_BeginGlassMesh() {
  s_glassMesh.vertexCount = s_glassMesh.indexCount = 0;
  s_glassMesh.surfaceCount[0] = s_glassMesh.surfaceCount[1] = 0;
  std::memset(s_glassMesh.drawInfo, 0, sizeof(s_glassMesh.drawInfo));
}
void R_EndGlassMesh() {}
bool R_ReserveGlassVerts(uint32_t count, uint32_t* firstVertex) {
  if (s_glassMesh.vertexCount + count > GFX_GLASS_VERT_LIMIT) {
    R_WarnRateLimited(R_WARN_GLASS_VERT_LIMIT);
    return false;
  }
  *firstVertex = s_glassMesh.vertexCount;
  s_glassMesh.vertexCount += count;
  return true;
}
bool R_ReserveGlassIndices(uint32_t count, uint16_t** indices, uint32_t* firstIndex) {
  if (s_glassMesh.indexCount + count > GFX_GLASS_INDEX_LIMIT) {
    R_WarnRateLimited(R_WARN_GLASS_INDEX_LIMIT);
    return false;
  }
  *firstIndex = s_glassMesh.indexCount;
  *indices = &s_glassMesh.indices[s_glassMesh.indexCount];
  s_glassMesh.indexCount += count;
  return true;
}
void R_ReturnGlassVerts(uint32_t count) { s_glassMesh.vertexCount -= count < s_glassMesh.vertexCount ? count : s_glassMesh.vertexCount; }
void R_ReturnGlassIndices(uint32_t count) { s_glassMesh.indexCount -= count < s_glassMesh.indexCount ? count : s_glassMesh.indexCount; }
GfxGlassVertex* R_GetGlassVertex(uint32_t vertex) { return &s_glassMesh.vertices[vertex % GFX_GLASS_VERT_LIMIT]; }
void R_AddGlassSurface(const GfxGlassDrawSurf* surface) {
  if (s_glassMesh.surfaceCount[0] + s_glassMesh.surfaceCount[1] >= GFX_GLASS_SURF_LIMIT) {
    R_WarnRateLimited(R_WARN_GLASS_SURF_LIMIT);
    return;
  }
  const int list = surface->drawByte ? 1 : 0;
  if (surface->slot < GFX_GLASS_SLOTS)
    s_glassMesh.drawInfo[surface->slot] = {1, surface->drawByte, static_cast<uint16_t>(s_glassMesh.surfaceCount[list])};
  s_glassMesh.surfaces[list][s_glassMesh.surfaceCount[list]++] = *surface;
}
GfxGlassDrawInfo R_GetGlassDrawInfo(uint32_t slot) {
  return slot < GFX_GLASS_SLOTS ? s_glassMesh.drawInfo[slot] : GfxGlassDrawInfo{};
}
const GfxGlassDrawSurf* R_GetGlassSurfaces(int list, uint32_t* count) {
  *count = s_glassMesh.surfaceCount[list & 1];
  return s_glassMesh.surfaces[list & 1];
}
void R_SampleGlassLight(const float*, uint16_t* cacheEntry, uint8_t* lighting) {
  if (*cacheEntry == 0) *cacheEntry = 1;
  std::memset(lighting, 255, 8);
}
