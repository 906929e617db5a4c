/*
 * Owns the one memory block behind the per-entity visibility arrays, plus two static tables of
 * primary-light bits, and clears them on request. R_InitSceneBuffers has to run before the arrays
 * are used; before it and after shutdown the pointers in s_buffers are null, and the functions
 * here that touch the arrays skip them. The map's arrays belong to the caller:
 * R_SetSceneMapBuffers only stores a pointer, and a null one turns the map clears into no-ops.
 * R_ClearFrameVisibility and R_ClearDynamicEntityCellBits both finish by taking the collision
 * map's current dynamic-entity records into that structure.
 */
#include "render/frontend/r_scene_buffers.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "collision/cm_dynent.h"
#include "core/config/dvar.h"
#include "core/memory/mem_heap.h"
#include "render/draw/r_skin.h"
#include "render/draw/r_skinned_bounds.h"
#include "render/frontend/r_cell_ents.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_dyn_brush.h"

namespace {

constexpr uint32_t R_DVAR_HASH_NEAR_FAR_SPLIT = 0xDF9A1737;
constexpr int GFX_SPLIT_OFF = 0;

constexpr size_t ENTITY_BIT_BYTES = GFX_SCENE_ENTITIES / 8;

GfxSceneBuffers s_buffers;
// Doubles as the started flag: while it is null, the pointers in s_buffers must not be followed.
void* s_block;
GfxSceneMapBuffers* s_map;
uint32_t s_visibleLights[GFX_PRIMARY_LIGHT_RESULT_VIEWS][GFX_PRIMARY_LIGHT_RESULT_WORDS];
uint32_t s_shadowedLights[GFX_PRIMARY_LIGHT_RESULT_VIEWS][GFX_PRIMARY_LIGHT_RESULT_WORDS];

// Rounds up to whole 32-bit words: 33 bits give 64 / 32 = 2, and 0 bits give 0. Widening before
// the addition keeps counts near the top of uint32_t from wrapping where size_t has 64 bits.
size_t R_BitWords(uint32_t bits) { return (size_t{bits} + 31) / 32; }

void R_ClearWords(uint32_t* words, size_t count) {
  if (words && count) std::memset(words, 0, count * sizeof(uint32_t));
}

// Relaxed stores make each word's write atomic but order nothing else, so a reader on another
// thread needs its own synchronisation to see a finished fill.
void R_FillWords(std::atomic<uint32_t>* words, size_t count, uint32_t value) {
  if (!words) return;
  for (size_t i = 0; i < count; i++) words[i].store(value, std::memory_order_relaxed);
}

}  // namespace

void R_InitSceneBuffers() {
  if (s_block) return;
  // One committed block, carved in the table's order; exhaustion is fatal in the allocator.
  const size_t bytes = ENTITY_BIT_BYTES + GFX_ENTITY_VIS_SLOTS * size_t{GFX_SCENE_ENTITIES} +
                       2 * GFX_SCENE_ENTITIES * sizeof(uint16_t) +
                       GFX_ENTITY_KINDS * (ENTITY_BIT_BYTES + GFX_SCENE_ENTITIES * sizeof(uint64_t));
  // The size has to match the steps of p below: 16384 + 256 + 4096 + 4096 + 256 + 16384 = 41472
  // bytes with the present constants. An array added to the carving alone would run past the
  // block.
  s_block = Mem_VirtualAllocCommitted(bytes);
  uint8_t* p = static_cast<uint8_t*>(s_block);
  // The 8-byte slots first keep every array aligned.
  for (auto& slots : s_buffers.entitySlots) {
    slots = reinterpret_cast<uint64_t*>(p);
    p += GFX_SCENE_ENTITIES * sizeof(uint64_t);
  }
  for (auto& bits : s_buffers.linkedBits) {
    bits = reinterpret_cast<uint32_t*>(p);
    p += ENTITY_BIT_BYTES;
  }
  s_buffers.sceneModelIndex = reinterpret_cast<uint16_t*>(p);
  p += GFX_SCENE_ENTITIES * sizeof(uint16_t);
  s_buffers.sceneDObjIndex = reinterpret_cast<uint16_t*>(p);
  p += GFX_SCENE_ENTITIES * sizeof(uint16_t);
  s_buffers.brushNotDrawn = p;
  p += ENTITY_BIT_BYTES;
  for (auto& slot : s_buffers.slotVisibility) {
    slot = p;
    p += GFX_SCENE_ENTITIES;
  }
  // Index 0 counts as a real scene entry, so zeroed memory would not do here: the index arrays
  // need GFX_NO_SCENE_ENTRY in them before the first lookup.
  R_ResetSceneEntityIndices();
  R_BindCellEntityJobs();
  R_BindBoundEntJob();
  R_BindSkinModelJob();
}

void R_ShutdownSceneBuffers() {
  if (!s_block) return;
  Mem_VirtualFree(s_block);
  s_block = nullptr;
  s_buffers = {};
}

const GfxSceneBuffers* R_GetSceneBuffers() { return &s_buffers; }

// The pointer is kept, not the contents, so the structure must stay alive until another map or
// null is set.
void R_SetSceneMapBuffers(GfxSceneMapBuffers* map) { s_map = map; }
GfxSceneMapBuffers* R_GetSceneMapBuffers() { return s_map; }

namespace {

// The current collision map's dynamic-entity records; entities past the map's rows or the
// collision map's count are never drawn. Rows linked for another collision map's records are
// cleared: their poses are gone with it.
void R_TakeDynEntRecords(GfxSceneMapBuffers* map) {
  const CollisionDynEntLists* lists = CM_GetDynEntLists();
  const bool records = lists && lists->poses[DYNENT_LIST_MODEL] && lists->clients[DYNENT_LIST_MODEL];
  const DynEntityPose* poses = records ? lists->poses[DYNENT_LIST_MODEL] : nullptr;
  // The address of the pose array stands for the identity of the record set: the same address
  // keeps the linked rows, a different one or null clears all cellCount rows.
  if (poses != map->dynModelPoses) {
    R_ClearWords(map->dynModelCellBits, size_t{map->cellCount} * map->dynModelCellWords);
  }
  map->dynModelPoses = poses;
  map->dynModelClients = records ? lists->clients[DYNENT_LIST_MODEL] : nullptr;
  // The smaller count wins: 300 records against 256 map rows give 256, so an index below this
  // count is valid in both.
  map->dynModelRecordCount = records ? std::min<uint32_t>(lists->count[DYNENT_LIST_MODEL], map->dynModelCount) : 0;
  // The dynamic brushes' culling boxes are the renderer's own records: none past their pool.
  const bool brushes = lists && lists->poses[DYNENT_LIST_BRUSH];
  const DynEntityPose* brushPoses = brushes ? lists->poses[DYNENT_LIST_BRUSH] : nullptr;
  if (brushPoses != map->dynBrushPoses) {
    R_ClearWords(map->dynBrushCellBits, size_t{map->cellCount} * map->dynBrushCellWords);
  }
  map->dynBrushPoses = brushPoses;
  map->dynBrushRecords = R_GetDynBrushRecord(0);
  map->dynBrushBoxes = R_GetDynBrushBoxes();
  // This shrinks the map's own count for good, and it has to come before the record count below,
  // which is limited by it.
  map->dynBrushCount = std::min(map->dynBrushCount, GFX_MAX_DYN_BRUSHES);
  map->dynBrushRecordCount = brushes ? std::min<uint32_t>(lists->count[DYNENT_LIST_BRUSH], map->dynBrushCount) : 0;
}

}  // namespace

void R_ClearFrameVisibility() {
  // The breakable-glass code keeps no per-frame state of its own yet.
  if (s_block) {
    std::memset(s_buffers.brushNotDrawn, 0, ENTITY_BIT_BYTES);
    for (uint8_t* slot : s_buffers.slotVisibility) std::memset(slot, 0, GFX_SCENE_ENTITIES);
  }
  if (GfxWorldVisData* vis = R_GetWorldVisData()) {
    const size_t surfaceWords = R_BitWords(vis->surfaceCount), modelWords = R_BitWords(vis->staticModelCount);
    for (int v = 0; v < GFX_VIS_VIEW_COUNT; v++) {
      R_FillWords(vis->surfaceBits[v], surfaceWords, 0);
      R_FillWords(vis->staticModelBits[v], modelWords, 0);
    }
    for (int slot = 0; slot < GFX_FRUSTUM_SLOTS; slot++) {
      R_ClearWords(vis->surfaceMasks[slot], surfaceWords);
      R_ClearWords(vis->staticModelMasks[slot], modelWords);
    }
    // With the split off every static model counts as far.
    const bool allFar = Dvar_GetIntByHash(R_DVAR_HASH_NEAR_FAR_SPLIT) == GFX_SPLIT_OFF;
    R_FillWords(vis->farModelBits, modelWords, allFar ? 0xFFFFFFFFu : 0u);
  }
  if (GfxSceneMapBuffers* map = s_map) {
    for (int slot = 0; slot < GFX_FRUSTUM_SLOTS; slot++) {
      if (map->dynModelVis[slot]) std::memset(map->dynModelVis[slot], 0, map->dynModelCount);
      if (map->dynBrushVis[slot]) std::memset(map->dynBrushVis[slot], 0, map->dynBrushCount);
    }
    if (map->dynModelRefs) std::memset(map->dynModelRefs, 0, size_t{map->dynModelRefCapacity} * GFX_DYN_MODEL_REF_BYTES);
    if (map->dynBrushRefs) std::memset(map->dynBrushRefs, 0, size_t{map->dynBrushRefCapacity} * GFX_DYN_BRUSH_REF_BYTES);
    map->dynModelRefCount = 0;
    map->dynBrushRefCount = 0;
    // A collision map unloaded under a loaded world takes its poses with it.
    R_TakeDynEntRecords(map);
  }
}

void R_ResetSceneEntityIndices() {
  if (!s_block) return;
  std::fill_n(s_buffers.sceneModelIndex, GFX_SCENE_ENTITIES, GFX_NO_SCENE_ENTRY);
  std::fill_n(s_buffers.sceneDObjIndex, GFX_SCENE_ENTITIES, GFX_NO_SCENE_ENTRY);
}

void R_ClearPrimaryLightResults(int index) {
  if (index < 0 || index >= GFX_PRIMARY_LIGHT_RESULT_VIEWS) return;
  // Clears 65 of the row's 96 words, which is 65 * 32 = 2080 lights; the words after them are left
  // as they are.
  std::memset(s_visibleLights[index], 0, GFX_PRIMARY_LIGHT_WORDS * sizeof(uint32_t));
  std::memset(s_shadowedLights[index], 0, GFX_PRIMARY_LIGHT_WORDS * sizeof(uint32_t));
}

// The index is not checked here, unlike in R_ClearPrimaryLightResults: callers have to pass 0 to
// 3.
uint32_t* R_GetVisibleLightBits(int viewIndex) { return s_visibleLights[viewIndex]; }
uint32_t* R_GetShadowedLightBits(int viewIndex) { return s_shadowedLights[viewIndex]; }

void R_ClearDynamicEntityCellBits() {
  GfxSceneMapBuffers* map = s_map;
  if (!map) return;
  R_ClearWords(map->dynModelCellBits, size_t{map->cellCount} * map->dynModelCellWords);
  R_ClearWords(map->dynBrushCellBits, size_t{map->cellCount} * map->dynBrushCellWords);
  map->dynModelRefCount = 0;
  R_TakeDynEntRecords(map);
}

bool R_EntityHasSceneDObj(int entity) {
  if (!s_block || entity < 0 || entity >= GFX_SCENE_ENTITIES) return false;
  return s_buffers.sceneDObjIndex[entity] < GFX_NO_SCENE_ENTRY;
}

void R_GetSunPartitionFrusta(int viewIndex, GfxSunPartitionFrusta* out) {
  for (int p = 0; p < GFX_SUN_FRUSTUM_PARTITIONS; p++) {
    // Partition p reads frustum p + 1 of the view, so partitions 0 to 2 come from frusta 1 to 3
    // and frustum 0 is not copied.
    const ViewFrustum* fr = R_GetViewFrustum(viewIndex, p + 1);
    GfxSunPartitionFrustum& o = out->partitions[p];
    o.planeCount = std::min<uint32_t>(fr->planeCount, GFX_FRUSTUM_MAX_PLANES);
    for (uint32_t i = 0; i < o.planeCount; i++) {
      for (int k = 0; k < 3; k++) o.planes[i][k] = fr->planes[i][k];
      // The sign flips so that a point lies on the plane where dot(normal, point) equals the
      // stored distance: a source value of -5 is stored as 5. Entries past planeCount are not
      // written.
      o.planes[i][3] = -fr->planes[i][3];
    }
    std::memcpy(o.values, fr->values, sizeof(o.values));
    o.sourceWord = fr->sourceWord;
  }
}
