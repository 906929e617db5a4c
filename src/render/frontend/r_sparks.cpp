/*
 * Collects a frame's spark meshes while effects run, then hands them back ordered for drawing. A
 * caller reserves vertices, fills them through the returned address and registers a surface, whose
 * record and sort entry share one index. The getter sorts into the caller's array and leaves the
 * stored entries alone; the run iterator then steps through that result by material.
 */
#include "render/frontend/r_sparks.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/platform/sys_thread.h"
#include "render/backend/r_mesh_buffer.h"
#include "render/draw/r_code_mesh.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

namespace {

int s_sparkUsers;  // under CRITSECT_FX_SURFACES
GfxBackEndData* s_sparkFrame;

GfxMeshBuffer* R_SparkStream() {
  GfxBackEndData* frame = R_GetSparkFlareFrame();
  return frame ? &frame->meshBuffers[R_SPARK_STREAM] : nullptr;
}

}  // namespace

void R_SetSparkFlareFrame(GfxBackEndData* frame) { s_sparkFrame = frame; }
GfxBackEndData* R_GetSparkFlareFrame() { return s_sparkFrame ? s_sparkFrame : R_GetCurrentFrontEndFrame(); }

void R_BeginSparkVerts() {
  Sys_EnterCriticalSection(CRITSECT_FX_SURFACES);
  s_sparkUsers++;
  Sys_LeaveCriticalSection(CRITSECT_FX_SURFACES);
}

void R_EndSparkVerts() {
  Sys_EnterCriticalSection(CRITSECT_FX_SURFACES);
  s_sparkUsers--;
  Sys_LeaveCriticalSection(CRITSECT_FX_SURFACES);
}

int R_GetSparkVertUsers() { return s_sparkUsers; }

bool R_AllocSparkVerts(uint32_t count, uint32_t* first) {
  GfxMeshBuffer* stream = R_SparkStream();
  if (stream && R_ReserveMeshVertices(stream, count, first)) return true;
  R_WarnRateLimited(R_WARN_SPARK_VERTS);
  return false;
}

void* R_SparkVertPtr(uint32_t index) {
  GfxMeshBuffer* stream = R_SparkStream();
  return stream && stream->vertices ? stream->vertices + size_t{stream->vertexStride} * index : nullptr;
}

void R_AddSparkSurf(const Material* material, uint64_t value, uint32_t indexCount, uint32_t firstVertex,
                    const float* params, uint16_t sortValue) {
  GfxBackEndData* frame = R_GetSparkFlareFrame();
  if (!frame) return;
  // Tested before a slot is claimed, so a refused material leaves no unfilled entry behind.
  if (!R_MaterialIsEffect(material)) {
    R_WarnRateLimited(R_WARN_NON_EFFECT_MATERIAL, material && material->info.name ? material->info.name : "<none>",
                      "<sparksurf>");
    return;
  }
  // The atomic add gives concurrent callers separate slots. The count keeps rising past the limit,
  // so readers must clamp it, and it rises before the slot is filled, so read the surfaces only
  // after the adders finish.
  const uint32_t index = std::atomic_ref<uint32_t>(frame->sparkCount).fetch_add(1);
  if (index >= GFX_SPARK_SURF_LIMIT) {
    R_WarnRateLimited(R_WARN_SPARK_SURFS);
    return;
  }
  GfxSparkSurf& surf = frame->sparkSurfs[index];
  surf.triCount = indexCount / 3;
  surf.value = value;
  surf.firstVertex = firstVertex;
  std::memcpy(surf.params, params, sizeof(surf.params));
  frame->sparkSortEntries[index] = {static_cast<uint16_t>(R_GetMaterialSortedIndex(material)),
                                    static_cast<uint16_t>(index), sortValue};
}

uint32_t R_SortSparkSurfs(const GfxSparkSortEntry* entries, uint32_t count, const uint16_t* rangeStarts,
                          uint32_t rangeIndex, GfxSparkSortEntry* out) {
  count = std::min<uint32_t>(count, GFX_SPARK_SURF_LIMIT);
  // Without starts the range is empty at 0: every entry counts as above it and is sorted by
  // material.
  const uint32_t lo = rangeStarts ? rangeStarts[rangeIndex] : 0, hi = rangeStarts ? rangeStarts[rangeIndex + 1] : 0;
  uint64_t keys[GFX_SPARK_SURF_LIMIT];
  // Bit 62 marks the range, bit 63 what lies above it. The material sits from bit 30, and the
  // input index below breaks ties. For the range 10 to 20, materials 25, 12, 5, 11 come out as 5,
  // 12, 11, 25.
  for (uint32_t i = 0; i < count; i++) {
    const uint64_t k = entries[i].materialKey;
    if (k < lo) {
      keys[i] = k << 30 | i;
    } else if (k >= hi) {
      keys[i] = 1ull << 63 | k << 30 | i;
    } else {
      keys[i] = 1ull << 62 | i;
    }
  }
  std::sort(keys, keys + count);
  // Entries are still being read here, so out must not overlap them.
  for (uint32_t i = 0; i < count; i++) out[i] = entries[keys[i] & 0x3FFFFFFFu];
  return count;
}

uint32_t R_GetSparkSurfs(GfxSparkSortEntry* out, uint32_t max) {
  GfxBackEndData* frame = R_GetSparkFlareFrame();
  if (!frame) return 0;
  // The cut to max comes before the sort, so it drops the highest slots, not the last materials.
  const uint32_t count = std::min(std::atomic_ref<uint32_t>(frame->sparkCount).load(), max);
  const uint16_t* starts = R_GetMaterialGroupStarts();
  const uint32_t range = std::min<uint32_t>(frame->sparkRangeIndex, R_MATERIAL_SORT_GROUPS - 2);
  return R_SortSparkSurfs(frame->sparkSortEntries, count, starts, range, out);
}

// Inside the range equal materials need not be adjacent: 12, 12, 11, 12 makes three runs.
void R_NextSparkMaterialRun(GfxSparkRunIterator* it) {
  if (it->current >= it->end) return;
  const uint16_t key = it->current->materialKey;
  do {
    it->current++;
  } while (it->current < it->end && it->current->materialKey == key);
}
