/*
 * Gathers the draw surfaces of impact marks from jobs and hands them, sorted, to the views. A job
 * opens with R_BeginMarkBuffers, reserves room in the frame's mark mesh, adds its surfaces and
 * closes with R_EndMarkBuffers, which publishes its counts. The busy flag admits one job at a
 * time, so the counters used in between are plain integers. The emit functions copy a saved list
 * out in material order and empty it.
 */
#include "render/frontend/r_mark_surfs.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "render/backend/r_device.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_material_sort.h"

namespace {

constexpr uint64_t R_MARK_KEY_FIXED_BITS = (1ull << 6) | (1ull << 10);
constexpr uint64_t R_MARK_KEY_SPECIAL = 1ull << 5;
constexpr int R_MARK_KEY_MATERIAL_SHIFT = 34;
constexpr int R_MARK_KEY_INFO_SHIFT = 12;
constexpr uint32_t R_MARK_INFO_WORD_MASK = 0x3FFFF;  // 18 bits

enum MarkList : int { MARK_LIST_WORLD, MARK_LIST_MODEL, MARK_LIST_COUNT };

struct MarkGlobals {
  GfxMarkDrawSurf surfs[MARK_LIST_COUNT][GFX_MARK_SURF_LIMIT];
  GfxMarkDrawInfo infos[GFX_MARK_SURF_LIMIT];  // the world list's
  uint32_t saved[MARK_LIST_COUNT];
  // A job's own counts, started from the saved ones, so the surfaces of a running job stay out of
  // the views until it ends.
  uint32_t working[MARK_LIST_COUNT];
  // The borrowed mesh while a job holds it.
  uint32_t vertsUsed, indicesUsed;
  uint8_t* vertices;
  uint16_t* indices;
  GfxMeshBuffer* mesh;
  std::atomic<int> busy;
  uint32_t sortLo = 0, sortHi = 0x2000;
  GfxBackEndData* frame;
  // Every surface the views ever took, per list: read from other threads.
  std::atomic<uint32_t> emitted[MARK_LIST_COUNT];
};
MarkGlobals s_marks;

uint32_t R_MarkMaterialIndex(const GfxMarkDrawSurf& s) {
  return static_cast<uint32_t>(s.sortKey >> R_MARK_KEY_MATERIAL_SHIFT) & 0x3FFF;
}

// Sorts keys instead of surfaces; the low 30 bits hold the slot, so equal materials keep the order
// they were added in. With a sort group of 100 to 200, materials added as 250, 150, 50, 120 come
// out as 50, 150, 120, 250. If max is below the saved count, the latest additions are dropped, as
// the count is reset either way.
uint32_t R_EmitMarks(int which, GfxMarkDrawSurf* out, GfxMarkList* list, uint32_t max) {
  const uint32_t n = std::min<uint32_t>({s_marks.saved[which], max, GFX_MARK_SURF_LIMIT});
  static thread_local uint64_t keys[GFX_MARK_SURF_LIMIT];
  const GfxMarkDrawSurf* surfs = s_marks.surfs[which];
  for (uint32_t i = 0; i < n; i++) {
    const uint64_t m = R_MarkMaterialIndex(surfs[i]);
    if (m < s_marks.sortLo) {
      keys[i] = m << 30 | i;
    } else if (m < s_marks.sortHi) {
      keys[i] = 1ull << 62 | i;
    } else {
      keys[i] = 1ull << 63 | m << 30 | i;
    }
  }
  std::sort(keys, keys + n);
  for (uint32_t i = 0; i < n; i++) out[i] = surfs[keys[i] & 0x3FFFFFFFu];
  list->surfs = out;
  list->count = n;
  s_marks.saved[which] = 0;
  s_marks.emitted[which].fetch_add(n, std::memory_order_relaxed);
  return n;
}

}  // namespace

void R_SetMarkFrame(GfxBackEndData* frame) { s_marks.frame = frame; }
void R_SetMarkSortGroup(uint32_t lo, uint32_t hi) {
  s_marks.sortLo = lo;
  s_marks.sortHi = hi;
}

bool R_BeginMarkBuffers() {
  if (R_IsDeviceLost()) return false;
  int idle = 0;
  if (!s_marks.busy.compare_exchange_strong(idle, 1)) return false;
  GfxBackEndData* frame = s_marks.frame ? s_marks.frame : R_GetCurrentFrontEndFrame();
  GfxMeshBuffer* mesh = frame ? &frame->meshBuffers[R_MARK_MESH] : nullptr;
  if (!mesh || !mesh->vertices || !mesh->indices || !mesh->vertexStride) {
    // R_EndMarkBuffers must not follow a false return, so the claim is undone here.
    s_marks.busy.store(0);
    return false;
  }
  std::copy(s_marks.saved, s_marks.saved + MARK_LIST_COUNT, s_marks.working);
  s_marks.mesh = mesh;
  // Carries on after what the mesh already holds, so the jobs of one frame append to each other.
  s_marks.vertsUsed = mesh->vertexBytes / mesh->vertexStride;
  s_marks.indicesUsed = mesh->indexCount;
  s_marks.vertices = mesh->vertices;
  s_marks.indices = mesh->indices;
  return true;
}

// Call only after R_BeginMarkBuffers returned true: an unmatched call could take busy to -1, and
// the exchange from 0 would then fail for later jobs. The flag is released last, once the counts
// are written.
void R_EndMarkBuffers() {
  std::copy(s_marks.working, s_marks.working + MARK_LIST_COUNT, s_marks.saved);
  if (s_marks.mesh) {
    s_marks.mesh->vertexBytes = s_marks.vertsUsed * s_marks.mesh->vertexStride;
    s_marks.mesh->indexCount = s_marks.indicesUsed;
  }
  s_marks.mesh = nullptr;
  s_marks.busy.fetch_sub(1);
}

bool R_AllocMarkIndices(uint32_t count, uint16_t** indices) {
  // The sum is 64-bit so that a huge count can't wrap round and pass.
  if (s_marks.indicesUsed + uint64_t{count} > R_MARK_INDEX_LIMIT) {
    R_WarnRateLimited(R_WARN_MARK_INDICES);
    return false;
  }
  *indices = s_marks.indices + s_marks.indicesUsed;
  s_marks.indicesUsed += count;
  return true;
}

bool R_AllocMarkVertsAndIndices(uint32_t vertexCount, uint16_t* firstVertex, uint32_t indexCount, uint16_t** indices) {
  if (s_marks.vertsUsed + uint64_t{vertexCount} > R_MARK_VERT_LIMIT) {
    R_WarnRateLimited(R_WARN_MARK_VERTS);
    return false;
  }
  // The vertex count moves only after this succeeds, so a failure leaves both counters as they
  // were.
  if (!R_AllocMarkIndices(indexCount, indices)) return false;
  *firstVertex = static_cast<uint16_t>(s_marks.vertsUsed);
  s_marks.vertsUsed += vertexCount;
  return true;
}

// Steps by a fixed 144 bytes, so the mesh's stride has to match.
void* R_GetMarkVertex(uint32_t index) { return s_marks.vertices + size_t{R_MARK_VERTEX_BYTES} * index; }

void R_AddMarkDrawSurf(const Material* material, const GfxMarkSurfaceInfo* info, uint64_t value, uint32_t indexCount,
                       const float* values, uint32_t word) {
  const bool special = info->kind == GFX_MARK_KIND_ANIMATED_MODEL && info->modelIndex >= GFX_MARK_SPECIAL_MODEL_INDEX;
  const int which = special ? MARK_LIST_MODEL : MARK_LIST_WORLD;
  uint32_t& count = s_marks.working[which];
  if (count >= GFX_MARK_SURF_LIMIT) {
    R_WarnRateLimited(R_WARN_MARK_SURFS);
    return;
  }
  const uint32_t at = count++;
  GfxMarkDrawSurf& s = s_marks.surfs[which][at];
  s = {};
  // The slot before sorting, which still leads to the draw info afterwards.
  s.position = at;
  // Material 3 with surface word 0x40005 gives 3 << 34 | 5 << 12 | 0x440: the mask keeps the word
  // clear of the material bits.
  s.sortKey = uint64_t{R_GetMaterialSortedIndex(material)} << R_MARK_KEY_MATERIAL_SHIFT |
              uint64_t{info->surfaceWord & R_MARK_INFO_WORD_MASK} << R_MARK_KEY_INFO_SHIFT |
              (special ? R_MARK_KEY_SPECIAL : 0) | R_MARK_KEY_FIXED_BITS;
  s.value = value;
  s.triCount = static_cast<uint16_t>(indexCount / 3);
  s.kind = info->kind;
  s.surfaceByte = info->surfaceByte;
  s.surfaceByte2 = info->surfaceByte2;
  s.number = info->number;
  // Model marks carry no draw info; values and word go unused for them.
  if (which != MARK_LIST_WORLD) return;
  GfxMarkDrawInfo& d = s_marks.infos[at];
  d = {};
  if (info->kind == GFX_MARK_KIND_WORLD_LAYERED) {
    for (int l = 0; l < GFX_MARK_LAYERS && info->layers[l].value; l++) {
      d.layers[l].value = info->layers[l].value;
      std::memcpy(d.layers[l].params, info->layers[l].params, sizeof(d.layers[l].params));
    }
  }
  if (values) std::memcpy(d.values, values, sizeof(d.values));
  d.word = word;
}

void R_EmitWorldMarkSurfs(GfxMarkDrawSurf* out, GfxMarkList* list, uint32_t max, GfxMarkDrawInfo* infos) {
  const uint32_t saved = std::min<uint32_t>(s_marks.saved[MARK_LIST_WORLD], GFX_MARK_SURF_LIMIT);
  // Copied before the count is reset, and left unsorted because surfaces refer to it by position.
  // The array needs room for the whole saved list, whatever max is.
  if (infos) std::copy(s_marks.infos, s_marks.infos + saved, infos);
  R_EmitMarks(MARK_LIST_WORLD, out, list, max);
}

uint32_t R_GetWorldMarkSurfTotal() { return s_marks.emitted[MARK_LIST_WORLD].load(std::memory_order_relaxed); }

void R_EmitModelMarkSurfs(GfxMarkDrawSurf* out, GfxMarkList* list, uint32_t max) {
  R_EmitMarks(MARK_LIST_MODEL, out, list, max);
}

// Steps over neighbours whose whole key is equal: keys A, A, B move the cursor by two, then by
// one.
void R_NextMarkSurfGroup(GfxMarkSurfCursor* cursor) {
  if (cursor->current >= cursor->end) return;
  const uint64_t key = cursor->current->sortKey;
  do {
    cursor->current++;
  } while (cursor->current < cursor->end && cursor->current->sortKey == key);
}
