/*
 * Gathers a frame's glass pieces into two lists and hands them out in drawing order.
 * R_BeginGlassFrame opens the frame by choosing where vertices and indices go; callers then
 * reserve space, fill it and add one surface per piece. Collecting sorts a list by its 64-bit
 * keys, copies it out and empties it, and R_EndGlassFrame tells the mesh buffer how much of it is
 * in use. All state sits in the single static s_glass, which is not locked here.
 */
#include "render/resources/r_glass_surfaces.h"

#include <algorithm>
#include <cstring>

#include "render/backend/r_backend_data.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_material_sort.h"

namespace {

constexpr uint64_t kKeyGlassBit = 1ull << 10;
constexpr int kKeyStateShift = 12;
constexpr uint32_t kStateMask = (1u << 18) - 1;
constexpr int kKeyMaterialShift = 34;
constexpr uint32_t kMaterialMask = (1u << 13) - 1;
constexpr int kKeyOrderShift = 48;
// One bit wider than the 13-bit material field. R_GlassStateKey leaves bit 47 clear, so the group
// equals the sorted material index.
constexpr int kGroupShift = 34;  // bits 34-47
constexpr uint64_t kGroupMask = (1ull << 14) - 1;

struct GlassFrameGlobals {
  // Each list has room for the whole shared limit, since one of them may take every entry.
  GlassSurface lists[2][GFX_GLASS_SURF_LIMIT];
  uint32_t counts[2];
  // Only the counts need saving, as the entries stay where they are in lists.
  uint32_t savedCounts[2];  // carried from a frame's end to the next one's start
  uint32_t lighting[GFX_GLASS_LIGHTING_RECORDS];
  uint8_t* vertices;
  uint16_t* indices;
  uint32_t vertexCount;
  uint32_t indexCount;
  GfxMeshBuffer* mesh;
  bool sorted;
  // Without a mapped frame buffer (no device, tests) the pieces are built here.
  alignas(16) uint8_t ownVertices[GFX_GLASS_VERT_LIMIT * GFX_GLASS_VERTEX_STRIDE];
  uint16_t ownIndices[GFX_GLASS_INDEX_LIMIT];
};
GlassFrameGlobals s_glass;

uint64_t R_GroupOf(const GlassSurface& s) { return (s.key >> kGroupShift) & kGroupMask; }

// The distinct material groups ascending, each group's entries in list order.
uint32_t R_CollectByMaterial(const GlassSurface* list, uint32_t count, GlassSurface* out, uint32_t max) {
  uint32_t order[GFX_GLASS_SURF_LIMIT];
  for (uint32_t i = 0; i < count; i++) order[i] = i;
  // Indices are sorted instead of the 32-byte entries, and stability keeps list order inside a
  // group: groups 7, 3, 7 give the order 1, 0, 2.
  std::stable_sort(order, order + count, [&](uint32_t a, uint32_t b) { return R_GroupOf(list[a]) < R_GroupOf(list[b]); });
  const uint32_t n = std::min(count, max);
  for (uint32_t i = 0; i < n; i++) out[i] = list[order[i]];
  return n;
}

uint32_t R_CollectByOrder(const GlassSurface* list, uint32_t count, GlassSurface* out, uint32_t max) {
  uint32_t order[GFX_GLASS_SURF_LIMIT];
  for (uint32_t i = 0; i < count; i++) order[i] = i;
  // The index as last tie-break fixes the order of identical keys, which std::sort alone does not.
  // Order values 2, 1, 1 put entries 1 and 2 first, ranked by key, and entry 0 last.
  std::sort(order, order + count, [&](uint32_t a, uint32_t b) {
    const uint64_t oa = list[a].key >> kKeyOrderShift, ob = list[b].key >> kKeyOrderShift;
    if (oa != ob) return oa < ob;
    if (list[a].key != list[b].key) return list[a].key < list[b].key;
    return a < b;
  });
  const uint32_t n = std::min(count, max);
  for (uint32_t i = 0; i < n; i++) out[i] = list[order[i]];
  return n;
}

// Entries beyond max are dropped, not kept for a later call, because the count goes to zero either
// way.
void R_Collect(int which, GlassSurfaceList* out, uint32_t max, bool byOrder) {
  const uint32_t count = s_glass.counts[which];
  out->count = byOrder ? R_CollectByOrder(s_glass.lists[which], count, out->surfaces, max)
                       : R_CollectByMaterial(s_glass.lists[which], count, out->surfaces, max);
  // Emptied for the next frame too: what was carried over is collected with it.
  s_glass.counts[which] = 0;
  s_glass.savedCounts[which] = 0;
}

}  // namespace

// Values too wide for their field are masked, so they cannot spill into the next one. State 3,
// material 5 and order 2 give 0x0002001400003400.
uint64_t R_GlassStateKey(uint32_t stateValue, uint32_t sortedMaterial, uint16_t order) {
  return kKeyGlassBit | (static_cast<uint64_t>(stateValue & kStateMask) << kKeyStateShift) |
         (static_cast<uint64_t>(sortedMaterial & kMaterialMask) << kKeyMaterialShift) |
         (static_cast<uint64_t>(order) << kKeyOrderShift);
}

void R_BeginGlassFrame() {
  GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  GfxMeshBuffer* mesh = frame ? &frame->meshBuffers[R_GLASS_MESH_BUFFER] : nullptr;
  // The mapped buffer serves only with a 32-byte stride, because vertex addresses are computed
  // from that constant. The counts continue from what the buffer already holds, so new pieces are
  // appended.
  if (mesh && mesh->vertices && mesh->indices && mesh->vertexStride == GFX_GLASS_VERTEX_STRIDE) {
    s_glass.mesh = mesh;
    s_glass.vertices = mesh->vertices;
    s_glass.indices = mesh->indices;
    s_glass.vertexCount = mesh->vertexBytes / GFX_GLASS_VERTEX_STRIDE;
    s_glass.indexCount = mesh->indexCount;
  } else {
    s_glass.mesh = nullptr;
    s_glass.vertices = s_glass.ownVertices;
    s_glass.indices = s_glass.ownIndices;
    s_glass.vertexCount = 0;
    s_glass.indexCount = 0;
  }
  // Surfaces left uncollected at the last frame's end come back here. The lighting records start
  // empty, so they describe only pieces added after this call.
  s_glass.counts[0] = s_glass.savedCounts[0];
  s_glass.counts[1] = s_glass.savedCounts[1];
  std::memset(s_glass.lighting, 0, sizeof(s_glass.lighting));
}

void R_EndGlassFrame() {
  s_glass.savedCounts[0] = s_glass.counts[0];
  s_glass.savedCounts[1] = s_glass.counts[1];
  // The built-in arrays have no mesh buffer to report their sizes to.
  if (!s_glass.mesh) return;
  s_glass.mesh->vertexBytes = s_glass.vertexCount * GFX_GLASS_VERTEX_STRIDE;
  s_glass.mesh->indexCount = s_glass.indexCount;
}

bool R_ReserveGlassVertices(uint32_t count, uint16_t* outFirstVertex) {
  // Comparing with the remaining space avoids a sum that could wrap for a huge count; it relies on
  // vertexCount being within the limit. Before the first R_BeginGlassFrame the pointer is null and
  // the request fails.
  if (!s_glass.vertices || count > GFX_GLASS_VERT_LIMIT - s_glass.vertexCount) {
    R_WarnRateLimited(R_WARN_GLASS_VERT_LIMIT);
    return false;
  }
  *outFirstVertex = static_cast<uint16_t>(s_glass.vertexCount);
  s_glass.vertexCount += count;
  return true;
}

bool R_ReserveGlassIndices(uint32_t count, uint16_t** outPointer) {
  if (!s_glass.indices || count > GFX_GLASS_INDEX_LIMIT - s_glass.indexCount) {
    R_WarnRateLimited(R_WARN_GLASS_INDEX_LIMIT);
    return false;
  }
  *outPointer = s_glass.indices + s_glass.indexCount;
  s_glass.indexCount += count;
  return true;
}

// Space is given back from the end, so only the latest reservation may be returned; returning an
// earlier one would free its successor's space. The count stops at zero.
void R_ReturnGlassVertices(uint32_t count) { s_glass.vertexCount -= std::min(count, s_glass.vertexCount); }
void R_ReturnGlassIndices(uint32_t count) { s_glass.indexCount -= std::min(count, s_glass.indexCount); }

// The number counts from the start of the buffer, as R_ReserveGlassVertices reports it, and is not
// checked against the vertices in use.
uint8_t* R_GetGlassVertex(uint32_t number) {
  return s_glass.vertices ? s_glass.vertices + static_cast<size_t>(GFX_GLASS_VERTEX_STRIDE) * number : nullptr;
}
uint8_t* R_NextGlassVertex(uint8_t* vertex) { return vertex + GFX_GLASS_VERTEX_STRIDE; }

void R_AddGlassSurface(const GlassSurfaceDesc* desc) {
  // The limit covers both lists together. A refused piece leaves no lighting record either.
  if (s_glass.counts[0] + s_glass.counts[1] >= GFX_GLASS_SURF_LIMIT) {
    R_WarnRateLimited(R_WARN_GLASS_SURF_LIMIT);
    return;
  }
  const int which = desc->secondList ? 1 : 0;
  GlassSurface& s = s_glass.lists[which][s_glass.counts[which]++];
  s = {};
  s.key = R_GlassStateKey(desc->stateValue, R_GetMaterialSortedIndex(desc->material), desc->order);
  s.byte8 = 0;
  s.stencil = desc->stencil;
  s.triCount = static_cast<uint16_t>(desc->indexCount / 3);
  s.firstIndex = desc->firstIndex;
  s.lightProbe = desc->lightProbe;
  if (desc->hasLightingRecord && desc->lightingSlot < GFX_GLASS_LIGHTING_RECORDS) {
    // Bit 0 marks the slot as drawn, bits 8-15 hold the stencil and bits 16-31 the light probe:
    // stencil 2 with probe 5 is 0x00050201. R_GetGlassDrawInfo unpacks the same layout.
    s_glass.lighting[desc->lightingSlot] = 1u | static_cast<uint32_t>(desc->stencil) << 8 |
                                           static_cast<uint32_t>(desc->lightProbe) << 16;
  }
}

void R_CollectGlassSurfacesFirst(GlassSurfaceList* out, uint32_t max) { R_Collect(0, out, max, s_glass.sorted); }
void R_CollectGlassSurfacesSecond(GlassSurfaceList* out, uint32_t max) { R_Collect(1, out, max, false); }

// Only neighbours are compared. Material grouping ignores state and order, so equal keys may lie
// apart there and then form separate runs.
void R_SkipEqualStateKeys(const GlassSurface** cursor, const GlassSurface* end) {
  const GlassSurface* at = *cursor;
  if (at >= end) return;
  const uint64_t key = at->key;
  while (at < end && at->key == key) at++;
  *cursor = at;
}

void R_SetSortedGlass(bool sorted) { s_glass.sorted = sorted; }
uint32_t R_GetGlassSurfaceCount(int list) { return s_glass.counts[list & 1]; }

// A slot out of range and a slot without a piece this frame both read as zero, so drawn is 0.
GfxGlassDrawInfo R_GetGlassDrawInfo(uint32_t slot) {
  if (slot >= GFX_GLASS_LIGHTING_RECORDS) return {};
  const uint32_t r = s_glass.lighting[slot];
  return {static_cast<uint8_t>(r & 0xFF), static_cast<uint8_t>((r >> 8) & 0xFF), static_cast<uint16_t>(r >> 16)};
}
