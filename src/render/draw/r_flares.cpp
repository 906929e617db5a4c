/*
 * Lets one writer at a time append flare geometry to the frame's mesh buffer and register the
 * elements that draw it. R_BeginFlares loads a shared descriptor from the stream, allocations
 * advance its counters, and R_EndFlares stores the counters back and opens the way for the next
 * pass. Elements pile up over successive passes until R_ResetFlareFrame clears their count.
 */
#include "render/draw/r_flares.h"

#include <atomic>

#include "render/backend/r_backend_data.h"
#include "render/draw/r_code_mesh.h"
#include "render/frontend/r_warnings.h"

namespace {

struct FlareGlobals {
  std::atomic<uint32_t> open;
  GfxFlareDesc desc;
  GfxFlareElem elems[R_FLARE_ELEM_LIMIT];
};
FlareGlobals s_flares;

}  // namespace

bool R_BeginFlares(GfxFlareDesc** out) {
  *out = nullptr;
  uint32_t slot;
  GfxMeshBuffer* buffers;
  if (!R_CodeMeshFrame(&slot, &buffers)) return false;
  GfxMeshBuffer* mb = &buffers[R_FLARE_STREAM];
  if (!mb->vertices || !mb->indices || !mb->vertexStride) return false;
  uint32_t idle = 0;
  // Swapping 0 for 1 atomically admits a single caller. It comes after the buffer checks, so a
  // failed check never leaves the pass marked open.
  if (!s_flares.open.compare_exchange_strong(idle, 1)) return false;
  GfxFlareDesc& d = s_flares.desc;
  d.vertices = mb->vertices;
  d.indices = mb->indices;
  d.stride = mb->vertexStride;
  // The stream counts vertices in bytes and the descriptor in whole vertices: 640 bytes at a
  // stride of 32 start the pass at vertex 20.
  d.vertsUsed = d.vertBase = mb->vertexBytes / mb->vertexStride;
  d.indicesUsed = mb->indexCount;
  d.vertCapacity = mb->vertexCapacity / mb->vertexStride;
  d.indexCapacity = mb->indexCapacity;
  d.vertWarning = R_WARN_FLARE_VERTS;
  d.indexWarning = R_WARN_FLARE_INDICES;
  d.stream = mb;
  *out = &d;
  return true;
}

// Both capacities are checked before anything is changed, so a refused request leaves the
// descriptor as it was. Negative counts are refused with the same warnings.
bool R_AllocFlareGeometry(GfxFlareAlloc* out, GfxFlareDesc* desc, int vertexCount, int indexCount) {
  if (vertexCount < 0 || desc->vertsUsed + static_cast<uint32_t>(vertexCount) > desc->vertCapacity) {
    R_WarnRateLimited(static_cast<int>(desc->vertWarning));
    return false;
  }
  if (indexCount < 0 || desc->indicesUsed + static_cast<uint32_t>(indexCount) > desc->indexCapacity) {
    R_WarnRateLimited(static_cast<int>(desc->indexWarning));
    return false;
  }
  // Indices are 16 bits wide and relative to vertBase, so the base moves up once the window would
  // be exceeded. With a window of 65536, base 0 and 65000 vertices used, a request for 1000 makes
  // 65000 the new base and firstVertex 0.
  if (desc->vertsUsed - desc->vertBase + static_cast<uint32_t>(vertexCount) > R_CODE_MESH_INDEX_WINDOW)
    desc->vertBase = desc->vertsUsed;
  out->baseVertex = desc->vertBase;
  out->firstVertex = static_cast<uint16_t>(desc->vertsUsed - desc->vertBase);
  out->indices = desc->indices + desc->indicesUsed;
  out->reserved = 0;
  desc->vertsUsed += static_cast<uint32_t>(vertexCount);
  desc->indicesUsed += static_cast<uint32_t>(indexCount);
  return true;
}

void* R_FlareVertPtr(GfxFlareDesc* desc, uint32_t vertex) { return desc->vertices + size_t{desc->stride} * vertex; }
uint16_t* R_FlareIndexBase(GfxFlareDesc* desc) { return desc->indices; }

void R_AddFlareElem(GfxFlareDesc* desc, const Material* material, uint32_t firstIndex, uint32_t triangleCount,
                    uint32_t baseVertex) {
  if (desc->elemCount >= R_FLARE_ELEM_LIMIT) {
    R_WarnRateLimited(R_WARN_FLARE_ELEMS);
    return;
  }
  // Elements go to the shared array while the count lives in the descriptor, so desc must be the
  // one R_BeginFlares handed out.
  s_flares.elems[desc->elemCount++] = {material, triangleCount, firstIndex, baseVertex};
}

bool R_EndFlares(GfxFlareDesc** desc) {
  if (*desc) {
    (*desc)->stream->indexCount = (*desc)->indicesUsed;
    (*desc)->stream->vertexBytes = (*desc)->vertsUsed * (*desc)->stride;
  }
  *desc = nullptr;
  // The flag is cleared only after the counts are written back, so the next pass to open starts
  // behind this one's geometry.
  uint32_t was = 1;
  return s_flares.open.compare_exchange_strong(was, 0);
}

const GfxFlareElem* R_GetFlareElems(uint32_t* count) {
  *count = s_flares.desc.elemCount;
  return s_flares.elems;
}

void R_ResetFlareFrame() { s_flares.desc.elemCount = 0; }
