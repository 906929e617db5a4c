/*
 * Turns the static models marked visible for a view into draw-surface lists for the camera, sun
 * partitions, cached sun cells, spot shadows and dynamic lights. A pass walks its models, picks a
 * level of detail and gathers instances of one model into buckets by level and kind; when the
 * model changes or a bucket fills, an emit function writes one instance record per bucket and the
 * entries of its surfaces. Passes take memory from the current frame area by atomic adds, so
 * several workers can build lists at once. Ending a pass emits the open buckets, flushes delayed
 * surfaces and closes the sub-lists.
 */
#include "render/frontend/r_smodel_passes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "render/backend/r_light_set.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_subdiv.h"
#include "render/draw/r_subdiv_draw.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"

namespace {

constexpr int R_WARN_MODEL_LIGHTING = 17;
constexpr int R_WARN_SMODEL_INSTANCES = 18;
constexpr int R_WARN_SUN_CELL_FULL = 21;
constexpr int R_WARN_HEAT_MAP_LIGHT = 93;
constexpr uint16_t XMODEL_FLAG_DISTANCE_SORT = 0x0200;
constexpr uint16_t GFX_SMODEL_FLAG_MODEL_LIGHTING = 0x0040 | 0x0200;
constexpr uint32_t GFX_CAMERA_INSTANCE_BYTES = 32768;
// A draw-list value from the material reader at or above this keeps the surface out of the camera
// lists. It also stands in when no reader is set, so without a reader the camera pass emits no
// surfaces.
constexpr uint8_t GFX_SMODEL_DRAW_LIST_NONE = 12;
constexpr int GFX_CATEGORY_OUTSIDE_SUN = 8;  // where category 0 goes outside the sun
// The light field of a draw key: 18 bits above the slot byte. The low 15 hold the instance's
// light-set value and the top 3 say which of the view's first dynamic lights touch it.
constexpr uint64_t GFX_SMODEL_LIGHT_BITS = 0x3FFFFull << 8;
constexpr uint64_t GFX_SMODEL_SLOT_BITS = 0xFF;
constexpr uint32_t GFX_HEAT_MAP_LIGHT = 0xFF;
constexpr uint32_t GFX_HEAT_MAP_SLOT = 0x7F;
// Per camera category: sub-list bytes, delayed entries and the view's draw list (-1: none).
struct CameraCategory {
  // Both sizes are for one sub-list, so a category takes each of them GFX_SMODEL_CATEGORY_SUBLISTS
  // times.
  uint32_t bytes, delayed;
  int list;
};
// Indexed by draw category. Category 8 has the sizes of category 0 because it receives the
// category 0 surfaces of models outside the sun. A row with list -1 gets sub-lists without room,
// and the end of the camera pass does not close them into an output.
constexpr CameraCategory kCameraCategories[GFX_SMODEL_CAMERA_CATEGORIES] = {
    {8192, 256, 0}, {1024, 128, 14}, {1024, 128, 15}, {1024, 128, 16}, {1024, 256, 27}, {0, 0, -1},
    {0, 0, -1},     {0, 0, -1},      {8192, 256, 1},  {0, 0, -1},      {0, 0, -1},      {0, 0, -1},
};
constexpr uint32_t R_DVAR_HASH_SMALLEST_MULTI_BUCKET = 0x2B307120;
constexpr uint16_t XMODEL_FLAG_NOT_DRAWN = 0x0002;
constexpr int GFX_SMODEL_KIND_PLAIN = 0;
constexpr int GFX_SMODEL_KIND_MULTI = 1;
constexpr int GFX_SMODEL_KIND_SUBDIV = 2;
constexpr int GFX_SMODEL_SUBLIST_SUBDIV_PATCHES = 3;  // the subdivided surfaces a second time
constexpr uint32_t GFX_SUN_INSTANCE_BYTES = 16384;
constexpr uint32_t GFX_SUN_SUBLIST_BYTES[GFX_VIEW_SUN_PARTITIONS] = {1024, 2048, 4096};
constexpr uint32_t GFX_SPOT_INSTANCE_BYTES = 8192;
constexpr uint32_t GFX_SPOT_SUBLIST_BYTES = 2048;

// The used counters only grow during a frame and can pass the size of their area, so a reader must
// clamp them. Passes hold pointers into the areas until their lists are drawn, so nothing here is
// handed back before the reset.
struct StaticModelFrameData {
  alignas(8) uint8_t instances[GFX_SMODEL_FRAME_INSTANCE_BYTES];
  alignas(8) uint8_t surfs[GFX_SMODEL_FRAME_SURF_BYTES];
  std::atomic<uint32_t> instancesUsed;
  std::atomic<uint32_t> surfsUsed;
  GfxReactiveMotionSlot reactive[GFX_REACTIVE_MOTION_SLOTS];
  std::atomic<uint32_t> reactiveUsed;
};
// One area a frame, as the stream buffer.
StaticModelFrameData s_frames[2];
// A plain pointer, switched by R_ResetStaticModelFrameData. No pass may be running at the switch,
// or one pass could take its instance window from one area and its surface window from the other.
StaticModelFrameData* s_frame = &s_frames[0];
GfxStaticModelMaterialReader s_material;

// One atomic add; what the frame has left, possibly nothing.
uint8_t* R_ReserveFrameBytes(uint8_t* area, uint32_t areaBytes, std::atomic<uint32_t>* used, uint32_t bytes,
                             uint32_t* got) {
  // The add alone keeps the ranges of different workers apart, so relaxed order is enough. With an
  // area of 100 bytes and 90 used, a request for 30 gets 10 bytes at offset 90; the next caller
  // then sees 120 used and gets 0 bytes at the end pointer. The counter is not rolled back.
  const uint32_t old = used->fetch_add(bytes, std::memory_order_relaxed);
  *got = old >= areaBytes ? 0 : std::min(bytes, areaBytes - old);
  return area + std::min(old, areaBytes);
}

// The key has 13 bits for the sort index, hence the mask. Without a reader every material sorts as
// 0.
uint32_t R_MaterialSortIndex(const Material* m) { return s_material.sortIndex ? s_material.sortIndex(m) & 0x1FFF : 0; }
uint8_t R_MaterialFlags(const Material* m) { return s_material.flags ? s_material.flags(m) : 0; }

// The instance record of a plain or multi bucket: the level's surfaces, the count and the
// models. Returns its offset, or -1 when the window has no room.
int32_t R_WritePlainRecord(GfxStaticModelInstanceData* data, const XModelSurface* surfaces, const uint16_t* models,
                           uint32_t count) {
  // Ten bytes of header (an 8-byte surface pointer and a 2-byte count) plus two per model, rounded
  // up to four. Three models give (6 + 13) & ~3 = 16, two also give 16, and one gives 12. The
  // rounding keeps every record offset a multiple of four, which the packing of surface words
  // relies on.
  const uint32_t size = (count * 2 + 13) & ~3u;
  if (data->used + size > data->capacity) return -1;
  uint8_t* at = data->base + data->used;
  std::memcpy(at, &surfaces, sizeof(surfaces));
  const uint16_t n = static_cast<uint16_t>(count);
  std::memcpy(at + 8, &n, sizeof(n));
  std::memcpy(at + 10, models, count * sizeof(uint16_t));
  const int32_t offset = static_cast<int32_t>(data->used);
  data->used += size;
  return offset;
}

// A bucket taken for emission (its count back to 0) and its instance record; false when the
// bucket is empty or no record was made (warning 18).
struct BucketRecord {
  int kind;  // a multi bucket below the smallest size is drawn plain
  int surfaceCount;
  const XModelSurface* surfaces;
  Material* const* materials;
  uint32_t firstWord;  // of surface 0
};
// Shared by the shadow, dynamic-light and camera emitters, which number their buckets differently,
// so the caller decodes level and kind from the bucket number and passes them in.
bool R_RecordBucket(GfxStaticModelInstanceData* data, const XModel* model, GfxStaticModelBuckets* store, int bucket,
                    int level, int kind, int minMulti, const char* viewType, BucketRecord* out) {
  const uint32_t count = store->counts[bucket];
  // The count goes back to zero before anything can fail, so a bucket whose record finds no room
  // loses its models for this pass and starts again empty. The caller has already cleared its mask
  // bit.
  store->counts[bucket] = 0;
  if (count == 0) return false;
  out->surfaceCount = 0;
  out->surfaces = XModel_GetSurfaces(model, &out->surfaceCount, level);
  out->materials = XModel_GetLodMaterials(model, level);
  out->kind = kind == GFX_SMODEL_KIND_MULTI && static_cast<int>(count) < minMulti ? GFX_SMODEL_KIND_PLAIN : kind;
  int32_t offset = -1;
  if (out->kind == GFX_SMODEL_KIND_SUBDIV) {
    uint32_t at = 0;
    // Zero can only mean failure here, because an empty bucket has returned above. The offset
    // comes back separately, since 0 is a valid offset for the first record.
    if (R_BuildStaticModelSubdivRecord(model, level, store->models[bucket], store->levels[bucket], count, data, &at)) {
      offset = static_cast<int32_t>(at);
    }
  } else {
    offset = R_WritePlainRecord(data, out->surfaces, store->models[bucket], count);
  }
  if (offset < 0) {
    // Also reached when a subdivided record fails for another reason than a full window, such as
    // no memory for its tessellation factors.
    R_WarnRateLimited(R_WARN_SMODEL_INSTANCES, static_cast<int>(data->capacity), viewType);
    return false;
  }
  // The offset is a multiple of four, so multiplying by four leaves the low four bits clear for
  // the surface number that callers add. Offset 32 gives 128, and surface 5 becomes word 133. The
  // windows requested here are at most 32768 bytes, so the 16-bit cast loses nothing.
  out->firstWord = uint32_t{static_cast<uint16_t>(offset)} * 4;
  return true;
}

// The sub-lists a surface of a bucket goes to: a subdivided surface to sub-list 3 (its patches)
// and then 2 (its faces), a surface of the subdivided kind without tables to 0, the others to
// their kind's. Returns how many.
int R_SurfaceTargets(const BucketRecord& rec, int surface, int targets[2]) {
  if (rec.kind != GFX_SMODEL_KIND_SUBDIV) {
    targets[0] = rec.kind;
    return 1;
  }
  if (!rec.surfaces || !R_SubdivData(&rec.surfaces[surface]) || !rec.surfaces[surface].subdivCount) {
    targets[0] = GFX_SMODEL_KIND_PLAIN;
    return 1;
  }
  targets[0] = GFX_SMODEL_SUBLIST_SUBDIV_PATCHES;
  targets[1] = GFX_SMODEL_KIND_SUBDIV;
  return 2;
}

// A caster's sub-list: a subdivided surface is delayed into sub-list 3 (its patches) under its
// material's key and then goes to sub-list 2 (its faces); the others go to their kind's.
GfxStaticModelSubList* R_CasterTarget(GfxStaticModelSubList* subs, const BucketRecord& rec, int surface, uint64_t key,
                                      uint32_t word) {
  int targets[2];
  if (R_SurfaceTargets(rec, surface, targets) == 1) return &subs[targets[0]];
  // The patches go in under the material's own key even when the material casts with the shared
  // caster. Only the faces, in the returned sub-list, can take the shared key.
  R_DelayStaticModelDrawSurf(&subs[targets[0]], key, word);
  return &subs[targets[1]];
}

// Each model whose bit is set, most significant bit first; the walk reads a word before its
// models, so clearing their bits on the way is safe.
template <typename Visit>
void R_ForEachMarkedModel(const uint32_t* bits, uint32_t count, Visit visit) {
  // Model 0 is the top bit of word 0 and model 33 is bit 0x40000000 of word 1. The walk therefore
  // goes up in model index, and the first index at or past the count ends it, since bits beyond
  // the last model name nothing.
  for (uint32_t w = 0; w < (count + 31) / 32; w++) {
    for (uint32_t set = bits[w]; set; set &= ~(0x80000000u >> __builtin_clz(set))) {
      const uint32_t m = w * 32 + static_cast<uint32_t>(__builtin_clz(set));
      if (m >= count) return;
      visit(m);
    }
  }
}

float R_DistanceTo(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// What the camera pass works out for a bitmask word's models before it visits them, by the
// model's place in the word: D (d x lodScale + lodBias), a (D over the instance's scale), the
// level (-1 for none), the instance's part of the pass key, and what the visit then has left to
// do. The distances and levels go four neighbouring models at a time, each lane with the scalar
// rule's operations in its order, so that the results are the same to the bit: the square roots
// and divisions of different models overlap, where one model at a time waits on each.
constexpr int32_t GFX_CAMERA_CULLED = -1;    // by its cull distance: dropped
constexpr int32_t GFX_CAMERA_NO_LEVEL = -2;  // dropped after its pass key is taken
// Reused from word to word. Only the groups of four that hold a marked model are written, so an
// entry may be read only for a model whose bit is set; the others keep values of an earlier word.
struct CameraWord {
  alignas(16) float D[32];
  alignas(16) float a[32];
  alignas(16) int32_t level[32];
  alignas(16) uint32_t key[32];    // slot byte | light set << 8; all ones for model lighting or a cache word
  alignas(16) int32_t bucket[32];  // for a plain or multi model of the pass's run; or the above
  const XModel* chunkModel[8];     // the model of four neighbours, null when they differ
};
struct CameraWordRules {
  __m128 eye[3], lodScale, lodBias, fovFactor, fovFactorClamped;
  __m128i longFlags;   // instance flags that send a model the long way
  __m128i multiMask;   // 2 when the multi kind is on, else 0
  // The model that table belongs to. Neighbouring groups usually share a model, so its level table
  // is read again only when this changes.
  const XModel* tableModel;
  XModelLodTable table;
};

void R_InitCameraWordRules(const GfxLodParms* lod, bool multiInstance, bool modelLighting, CameraWordRules* r) {
  for (int k = 0; k < 3; k++) r->eye[k] = _mm_set1_ps(lod->origin[k]);
  r->lodScale = _mm_set1_ps(lod->lodScale);
  r->lodBias = _mm_set1_ps(lod->lodBias);
  r->fovFactor = _mm_set1_ps(lod->fovFactor);
  r->fovFactorClamped = _mm_set1_ps(lod->fovFactorClamped);
  // These instances cannot be settled from the word's arithmetic alone: the multi flags change how
  // the kind is chosen, and model lighting needs a call that can refuse the model. They are sent
  // through the full visit instead.
  r->longFlags = _mm_set1_epi32(GFX_SMODEL_FLAG_MULTI_IF_CLEAR | GFX_SMODEL_FLAG_MULTI_IF_SET |
                                (modelLighting ? GFX_SMODEL_FLAG_MODEL_LIGHTING : 0));
  // The value 2 is the multi kind already shifted to its place in the bucket number, where kind
  // sits above the sun bit.
  r->multiMask = _mm_set1_epi32(multiInstance ? 2 : 0);
  r->tableModel = nullptr;
}

// Works bit by bit, so each lane of the mask must be all ones or all zeros, as the SSE compares
// produce it.
__m128i R_Select(__m128i mask, __m128i yes, __m128i no) { return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no)); }

// A nibble of a bitmask word as four lanes of 0 or 1, its most significant bit first.
alignas(16) constexpr int32_t kNibbleLanes[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, 1}, {0, 1, 0, 0}, {0, 1, 0, 1}, {0, 1, 1, 0}, {0, 1, 1, 1},
    {1, 0, 0, 0}, {1, 0, 0, 1}, {1, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 0}, {1, 1, 0, 1}, {1, 1, 1, 0}, {1, 1, 1, 1}};

// Fills the arrays for each group of four that has a marked model. Distance, cull, level, key and
// bucket are computed for all four lanes whether marked or not; the caller reads just the marked
// ones. The results must agree with the visit step of the camera pass, which decides the same
// things one model at a time.
void R_PrepareCameraWord(uint32_t w, uint32_t word, uint32_t sun, uint32_t count, const GfxStaticModelInst* insts,
                         CameraWordRules* r, CameraWord* out) {
  for (uint32_t c = 0; c < 32; c += 4) {
    const uint32_t first = w * 32 + c;
    if (!((word << c) & 0xF0000000u) || first >= count) continue;
    // Lanes past the last model repeat it.
    const GfxStaticModelInst* at = insts + first;
    const GfxStaticModelInst* lanes[4];
    if (count - first >= 4) {
      for (uint32_t k = 0; k < 4; k++) lanes[k] = at + k;
    } else {
      // With two models left the lanes are 0, 1, 1, 1, so no load runs past the end of the
      // instance array. The repeated lanes have no bit in the masked word and are not read back.
      for (uint32_t k = 0; k < 4; k++) lanes[k] = at + std::min(k, count - first - 1);
    }
    // Each record's origin and the axis word after it, turned into x, y and z of the four.
    __m128 x = _mm_loadu_ps(lanes[0]->origin), y = _mm_loadu_ps(lanes[1]->origin), z = _mm_loadu_ps(lanes[2]->origin),
           rest = _mm_loadu_ps(lanes[3]->origin);
    _MM_TRANSPOSE4_PS(x, y, z, rest);
    const __m128 dx = _mm_sub_ps(x, r->eye[0]), dy = _mm_sub_ps(y, r->eye[1]), dz = _mm_sub_ps(z, r->eye[2]);
    const __m128 scale =
        _mm_mul_ps(_mm_setr_ps(R_StaticModelLodScale(lanes[0]->flags), R_StaticModelLodScale(lanes[1]->flags),
                               R_StaticModelLodScale(lanes[2]->flags), R_StaticModelLodScale(lanes[3]->flags)),
                   _mm_setr_ps(lanes[0]->scale, lanes[1]->scale, lanes[2]->scale, lanes[3]->scale));
    // Floating-point addition is not associative, so keep this order of x, y and then z.
    // Regrouping or fusing the steps could change the last bit of the distance, and with it the
    // level of a model standing on a switching distance.
    const __m128 sq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    const __m128 D = _mm_add_ps(_mm_mul_ps(_mm_sqrt_ps(sq), r->lodScale), r->lodBias);
    const __m128 a = _mm_div_ps(D, scale);
    _mm_store_ps(out->D + c, D);
    _mm_store_ps(out->a + c, a);
    const __m128 dist = _mm_mul_ps(a, r->fovFactor), cullDist = _mm_mul_ps(a, r->fovFactorClamped);
    const XModel* model = lanes[0]->model;
    __m128i level;
    // One table lookup can serve the group only when all four share a model. A null first model
    // counts as mixed, so the path below can give each null lane level -1.
    const bool oneModel = model && lanes[1]->model == model && lanes[2]->model == model && lanes[3]->model == model;
    out->chunkModel[c / 4] = oneModel ? model : nullptr;
    if (oneModel) {
      if (model != r->tableModel) {
        XModel_GetLodTable(model, &r->table);
        r->tableModel = model;
      }
      level = XModel_GetLodsForDist4(r->table, dist, cullDist);
    } else {
      alignas(16) float laneDist[4], laneCull[4];
      _mm_store_ps(laneDist, dist);
      _mm_store_ps(laneCull, cullDist);
      alignas(16) int32_t levels[4];
      for (int k = 0; k < 4; k++) {
        levels[k] = lanes[k]->model ? XModel_GetLodForDist(lanes[k]->model, laneDist[k], laneCull[k]) : -1;
      }
      level = _mm_load_si128(reinterpret_cast<const __m128i*>(levels));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(out->level + c), level);
    // The records' last 16 bytes: cull distance and flags; two unused; light set and reactive
    // distance; first multi level, slot byte, reference material and caster mask.
    __m128 t0 = _mm_loadu_ps(reinterpret_cast<const float*>(&lanes[0]->cullDist));
    __m128 t1 = _mm_loadu_ps(reinterpret_cast<const float*>(&lanes[1]->cullDist));
    __m128 t2 = _mm_loadu_ps(reinterpret_cast<const float*>(&lanes[2]->cullDist));
    __m128 t3 = _mm_loadu_ps(reinterpret_cast<const float*>(&lanes[3]->cullDist));
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
    const __m128i cullFlags = _mm_castps_si128(t0), lightSet = _mm_castps_si128(t2), bytes = _mm_castps_si128(t3);
    const __m128i low16 = _mm_set1_epi32(0xFFFF), low8 = _mm_set1_epi32(0xFF);
    // The same layout as the visit step's key with no dynamic lights and no sort field, which lets
    // the pass compare the two directly. Light set 5 with slot byte 0x7F gives 0x57F.
    const __m128i key = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(bytes, 8), low8), _mm_slli_epi32(_mm_and_si128(lightSet, low16), 8));
    // A model going the long way never matches the run's key (at most 24 bits).
    const __m128i longWay = _mm_xor_si128(
        _mm_cmpeq_epi32(_mm_and_si128(_mm_srli_epi32(cullFlags, 16), r->longFlags), _mm_setzero_si128()), _mm_set1_epi32(-1));
    _mm_store_si128(reinterpret_cast<__m128i*>(out->key + c), _mm_or_si128(key, longWay));
    const __m128i cullDistance = _mm_and_si128(cullFlags, low16);
    const __m128 cullFloat = _mm_cvtepi32_ps(cullDistance);
    // A cull distance of 0 means no limit, so those lanes are masked out of the compare. A model
    // exactly at its cull distance counts as culled, as in the visit step.
    const __m128i culled = _mm_andnot_si128(_mm_cmpeq_epi32(cullDistance, _mm_setzero_si128()),
                                            _mm_castps_si128(_mm_cmpge_ps(_mm_mul_ps(r->fovFactorClamped, D), cullFloat)));
    // SSE2 has a greater-than compare for signed lanes but no greater-or-equal, so level >= first
    // is written as level > first - 1. With a first multi level of 2, level 2 passes and level 1
    // does not.
    const __m128i multi = _mm_and_si128(_mm_cmpgt_epi32(level, _mm_sub_epi32(_mm_and_si128(bytes, low8), _mm_set1_epi32(1))),
                                        r->multiMask);
    const __m128i inSun = _mm_load_si128(reinterpret_cast<const __m128i*>(kNibbleLanes[(sun << c) >> 28]));
    // Level times 8, plus kind times 2, plus the sun bit. Level 2, multi and in the sun gives 16 +
    // 2 + 1 = 19, the number the visit step also computes.
    __m128i bucket = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(level, 3), multi), inSun);
    bucket = R_Select(_mm_cmplt_epi32(level, _mm_setzero_si128()), _mm_set1_epi32(GFX_CAMERA_NO_LEVEL), bucket);
    // Applied last so that culled wins over no level. The two are not interchangeable: a culled
    // model is dropped without a look at its key, while a model without a level first has to match
    // or change the pass key.
    bucket = R_Select(culled, _mm_set1_epi32(GFX_CAMERA_CULLED), bucket);
    _mm_store_si128(reinterpret_cast<__m128i*>(out->bucket + c), bucket);
  }
}

// The sort index of the instance's reference material, in its model's level-0 materials.
uint32_t R_ReferenceSortIndex(const GfxStaticModelInst& inst) {
  const int levelSurfaces = XModel_GetLodSurfaceCount(inst.model, 0);
  Material* const* materials = XModel_GetLodMaterials(inst.model, 0);
  return inst.referenceMaterial < levelSurfaces && materials ? R_MaterialSortIndex(materials[inst.referenceMaterial]) : 0;
}

// The sun's casters: a model lit by a light set, whose caster light mask names the view's
// active light when the view asks the world's per-light masks.
bool R_CastsForSun(const GfxStaticModelView* view, const GfxStaticModelInst& inst) {
  const uint32_t light = view->activePrimaryLight;
  if (view->perLightData && light >= 1 && view->lightCasterMaskCount) {
    // Lights past the last mask share the last bit: light 5 with a mask count of 3 tests bit 2.
    // The instance's mask is tested for bits 0 to 7 only, so a higher bit means the model does not
    // cast for this light.
    const uint32_t bit = std::min(light, view->lightCasterMaskCount) - 1;
    if (bit >= 8 || !(inst.casterLightMask & (1u << bit))) return false;
  }
  return inst.lightSet != 0;
}

// The clamp comes before the cast because converting a float outside the range of the integer type
// is undefined in C++.
uint16_t R_ClampTexel(float v, uint32_t r) { return static_cast<uint16_t>(std::clamp(v, 0.0f, static_cast<float>(r))); }

// The instance's bounds through the cell's projection, rounded outward to texels of the cell.
void R_SunCellRect(const GfxStaticModelInst& inst, const GfxSunCacheCell& cell, GfxSunCacheCellEntry* e) {
  float lo[2] = {0, 0}, hi[2] = {0, 0};
  const XModelBounds& b = inst.model->bounds;
  for (int corner = 0; corner < 8; corner++) {
    float p[3];
    for (int k = 0; k < 3; k++) {
      p[k] = inst.origin[k];
      for (int a = 0; a < 3; a++) {
        const float local = (b.centre[a] + ((corner >> a) & 1 ? b.halfSize[a] : -b.halfSize[a])) * inst.scale;
        p[k] += local * inst.axis[a][k];
      }
    }
    for (int j = 0; j < 2; j++) {
      const float v = p[0] * cell.projection[0][j] + p[1] * cell.projection[1][j] + p[2] * cell.projection[2][j] +
                      cell.projection[3][j];
      lo[j] = corner ? std::min(lo[j], v) : v;
      hi[j] = corner ? std::max(hi[j], v) : v;
    }
  }
  // Maps -1..1 to texels. At resolution 1024 a low x of -0.5 becomes texel 256. Because y is
  // flipped, the top edge comes from the highest projected y: 0.5 becomes 256 as well.
  const float half = static_cast<float>(cell.resolution) / 2;
  // Texel y runs down the square, as in the shadow maps.
  const uint16_t x0 = R_ClampTexel(std::floor(lo[0] * half + half), cell.resolution);
  // The low 12 bits hold the left texel and the top 4 the level. A new entry starts with no level,
  // so the level update that follows sees any real level as a change and marks the entry for
  // drawing.
  e->x0Level = static_cast<uint16_t>((x0 & 0x0FFF) | GFX_SUN_CELL_NO_LEVEL << 12);
  e->x1Changed = static_cast<uint16_t>(R_ClampTexel(std::ceil(hi[0] * half + half), cell.resolution) & 0x7FFF);
  e->y0 = R_ClampTexel(std::floor(hi[1] * -half + half), cell.resolution);
  e->y1 = R_ClampTexel(std::ceil(lo[1] * -half + half), cell.resolution);
}

bool R_ModelNotDrawn(const XModel* model) { return !model || (model->flags & XMODEL_FLAG_NOT_DRAWN); }

void R_ClearStaticModelBit(uint32_t* bits, uint32_t m) { bits[m >> 5] &= ~(0x80000000u >> (m & 31)); }

// A model joins the pass: a new model first emits the buckets of the previous one.
void R_TakeStaticModel(GfxStaticModelShadowPass* pass, const XModel* model) {
  if (model == pass->model) return;
  // Must come before the assignment below. Bucket numbers hold a level and a kind but no model,
  // and the emitter reads pass->model to find the surfaces, so changing it first would draw the
  // old instances with the new model.
  R_EmitStaticModelsShadow(pass, pass->buckets.mask);
  pass->model = model;
}

// The instance's subdivision value at a level: above 0 when it is refined this frame, so that
// every pass draws it from the refined points.
int R_StaticModelSubdivValue(const GfxStaticModelWorld& smodels, uint32_t m, int level) {
  const uint8_t* entry = smodels.cacheEntries ? smodels.cacheEntries + m * GFX_SMODEL_CACHE_ENTRY_BYTES : nullptr;
  const GfxStaticModelInst& inst = smodels.insts[m];
  return R_StaticModelSubdivKind(inst.model, level, &inst, entry);
}

// Buckets the model by its kind; the 128th model of a bucket emits it at once.
void R_BucketStaticModel(GfxStaticModelShadowPass* pass, uint32_t index, int level) {
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  const int subdiv = smodels && index < smodels->count ? R_StaticModelSubdivValue(*smodels, index, level) : 0;
  const int bucket = R_AddStaticModelToBucket(&pass->buckets, index, level, subdiv);
  if (bucket >= 0 && pass->buckets.counts[bucket] >= GFX_SMODEL_BUCKET_MODELS) {
    // Bucket 0 is the top bit of the mask. Emitting as soon as the bucket is full keeps a free
    // place for the next model, since the store holds no more than GFX_SMODEL_BUCKET_MODELS for
    // each bucket.
    R_EmitStaticModelsShadow(pass, 1ull << (63 - bucket));
  }
}

// The light reaches the box and none of its planes has the box wholly behind it.
bool R_DynLightTouchesBox(const GfxStaticModelDynLight& light, const GfxCullBox& box) {
  float distSq = 0;
  for (int k = 0; k < 3; k++) {
    // The distance outside the box along one axis, 0 when the light is within the box's span. A
    // light at 10 and a box centred on 0 with half size 4 are 6 apart.
    const float out = std::max(std::fabs(light.origin[k] - box.centre[k]) - box.halfSize[k], 0.0f);
    distSq += out * out;
  }
  if (distSq > light.radius * light.radius) return false;
  for (uint32_t i = 0; i < light.planeCount; i++) {
    const float* p = light.planes[i];
    const float reach = std::fabs(p[0]) * box.halfSize[0] + std::fabs(p[1]) * box.halfSize[1] + std::fabs(p[2]) * box.halfSize[2];
    // reach is the box's extent along the plane normal, so the sum is the signed distance of its
    // farthest corner. At zero or below, no corner is in front of the plane.
    if (p[0] * box.centre[0] + p[1] * box.centre[1] + p[2] * box.centre[2] + p[3] + reach <= 0) return false;
  }
  return true;
}

void R_MarkStaticModelLight(const GfxStaticModelView* view, uint32_t light) {
  if (light < view->lightUseCount) {
    // Passes on several workers can mark lights in the same word, so the bit is set atomically.
    // Light 33 is bit 0x40000000 of word 1.
    view->lightUseBits[light >> 5].fetch_or(0x80000000u >> (light & 31), std::memory_order_relaxed);
  }
}

// A light-set value's lights: a combined set's, or the single light past the sets.
void R_MarkLightSetValue(const GfxStaticModelView* view, uint32_t value) {
  if (value < view->combinedLightSetCount) {
    if (!view->combinedLightSets) return;
    const GfxLightSet& set = view->combinedLightSets[value];
    for (int i = 0; i < std::min<int>(set.count, R_LIGHT_SET_MAX_LIGHTS); i++) R_MarkStaticModelLight(view, set.lights[i]);
    return;
  }
  // Values from combinedLightSetCount on are single lights. With 100 combined sets and a first
  // single light of 4, value 102 names light 6.
  R_MarkStaticModelLight(view, value - view->combinedLightSetCount + view->firstSingleLight);
}

// The lights of the pass's light bits; bits 15-17 name the view's first dynamic lights.
void R_MarkPassLights(const GfxStaticModelView* view, uint32_t lightBits) {
  if (!view->lightUseBits) return;
  if (lightBits < 0x8000) {
    R_MarkLightSetValue(view, lightBits);
    return;
  }
  // For light bits 0x10005 the low 15 bits name light-set value 5, and bit 16 adds the view's
  // dynamic light 1.
  R_MarkLightSetValue(view, lightBits & 0x7FFF);
  for (uint32_t k = 0; k < GFX_SMODEL_DYN_LIGHT_BITS && k < view->dynLightCount; k++) {
    if (lightBits & (1u << (15 + k))) R_MarkStaticModelLight(view, view->dynLights[k].lightNumber);
  }
}

GfxStaticModelView* R_RecordView(const void* record) {
  GfxStaticModelView* view;
  // The worker record begins with the view pointer. It is copied out so that the record needs no
  // particular alignment.
  std::memcpy(&view, record, sizeof(view));
  return view;
}

}  // namespace

// Null puts back an empty reader. Sort indices and material flags then read as 0, so shadow passes
// find no casters until a reader is set again.
void R_SetStaticModelMaterialReader(const GfxStaticModelMaterialReader* reader) {
  s_material = reader ? *reader : GfxStaticModelMaterialReader{};
}

// Switches to the other area and empties it, which leaves the area just filled intact until the
// next reset. Call it once per frame, before any pass of that frame starts.
void R_ResetStaticModelFrameData() {
  s_frame = s_frame == &s_frames[0] ? &s_frames[1] : &s_frames[0];
  s_frame->instancesUsed.store(0, std::memory_order_relaxed);
  s_frame->surfsUsed.store(0, std::memory_order_relaxed);
  s_frame->reactiveUsed.store(0, std::memory_order_relaxed);
}

// Works in two rounds that must agree. The first adds up the tessellation-factor bytes of each
// instance on each subdivided surface; after one allocation for the total, the second queues the
// commands at running offsets in the same order. Returns the number of models, or 0 on failure.
// data->used moves only at the end, so a failed call leaves the instance window as it was.
uint32_t R_BuildStaticModelSubdivRecord(const XModel* model, int level, const uint16_t* models, const uint8_t* levels,
                                        uint32_t count, GfxStaticModelInstanceData* data, uint32_t* recordOffset) {
  int surfaceCount = 0;
  const XModelSurface* surfaces = model ? XModel_GetSurfaces(model, &surfaceCount, level) : nullptr;
  if (!surfaces || count == 0 || count > GFX_SMODEL_BUCKET_MODELS || surfaceCount <= 0 ||
      surfaceCount > GFX_SMODEL_RECORD_SURFACES) {
    return 0;
  }
  // A plain record plus one level byte per model, rounded up to four, then a 4-byte factor offset
  // per surface. Two models and three surfaces give (6 + 13 + 12) & ~3 = 28, which is 16 for the
  // first part and 12 for the offsets. The room is checked before any factor memory is taken.
  const uint32_t size = (count * 3 + 13 + static_cast<uint32_t>(surfaceCount) * 4) & ~3u;
  if (data->used + size > data->capacity) return 0;
  const GfxStaticModelWorld* world = R_GetStaticModelWorld();
  // The factors of every instance's patches, through the level each is drawn to.
  uint32_t total = 0;
  for (int s = 0; s < surfaceCount; s++) {
    if (!R_SubdivData(&surfaces[s])) continue;
    for (uint32_t i = 0; i < count; i++) {
      // The level bytes hold the subdivision value less one, hence the + 1. The loop below must
      // use the same level, or the running offsets would leave the bytes counted here.
      total += R_SubdivFactorBytes(&surfaces[s], R_SubdivDrawLevel(&surfaces[s], levels[i] + 1u));
    }
  }
  // Surfaces without subdivision tables keep offset 0, so the array can be indexed by surface
  // number without gaps.
  uint32_t offsets[GFX_SMODEL_RECORD_SURFACES] = {};
  if (total > 0) {
    uint32_t running = 0;
    if (!world || !R_AllocSkinnedVerts(total, &running)) return 0;
    ComputeCmdList* list = R_GetCurrentComputeCmdList();
    for (int s = 0; s < surfaceCount; s++) {
      const XModelSurface* surface = &surfaces[s];
      if (!R_SubdivData(surface)) continue;
      offsets[s] = running;
      for (uint32_t i = 0; i < count; i++) {
        if (models[i] >= world->count) return 0;
        const GfxStaticModelInst& inst = world->insts[models[i]];
        const uint32_t last = R_SubdivDrawLevel(surface, levels[i] + 1u);
        const void* info = world->cacheEntries ? world->cacheEntries + size_t{models[i]} * GFX_SMODEL_CACHE_ENTRY_BYTES : nullptr;
        if (!R_AddSubdivTessCmdsPlaced(list, last, surface, running, inst.origin, inst.axis, inst.scale, info)) return 0;
        running += R_SubdivFactorBytes(surface, last);
      }
    }
  }
  uint8_t* at = data->base + data->used;
  std::memcpy(at, &surfaces, sizeof(surfaces));
  const uint16_t n = static_cast<uint16_t>(count);
  std::memcpy(at + 8, &n, sizeof(n));
  std::memcpy(at + 10, models, count * sizeof(uint16_t));
  std::memcpy(at + 10 + 2 * count, levels, count);
  // Starts at the first multiple of four past the level bytes. Three models end at byte 19, so the
  // offsets begin at 20.
  std::memcpy(at + ((10 + 3 * count + 3) & ~3u), offsets, static_cast<uint32_t>(surfaceCount) * sizeof(uint32_t));
  *recordOffset = data->used;
  data->used += size;
  return count;
}

uint32_t R_AllocReactiveMotionSlot(std::atomic<uint32_t>* counter) {
  const uint32_t slot = counter->fetch_add(1, std::memory_order_relaxed);
  if (slot < GFX_REACTIVE_MOTION_SLOTS) return slot;
  // Puts the counter back to the limit so that repeated requests in a full frame do not keep
  // driving it up. Requests past the limit all get slot 0.
  counter->store(GFX_REACTIVE_MOTION_SLOTS, std::memory_order_relaxed);
  R_WarnRateLimited(R_WARN_MAX_REACTIVE_MOTION);
  return 0;
}

const GfxReactiveMotionSlot* R_GetReactiveMotionSlots(uint32_t* used) {
  *used = std::min(s_frame->reactiveUsed.load(std::memory_order_relaxed), GFX_REACTIVE_MOTION_SLOTS);
  return s_frame->reactive;
}

void R_ReactiveMotionWorkerCmd(const void* record) {
  GfxStaticModelView* view = R_RecordView(record);
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  if (!view || !smodels || !view->reactiveBits || !view->lod) return;
  const GfxLodParms& lod = *view->lod;
  // A model qualifies when the camera or either of the first two sun partitions sees it. Null
  // lists count as empty.
  const uint32_t* seen[3] = {view->cameraBits, view->partitionBits[0], view->partitionBits[1]};
  for (uint32_t w = 0; w < (smodels->count + 31) / 32; w++) {
    uint32_t bits = 0;
    for (const uint32_t* s : seen) bits |= s ? s[w] : 0;
    bits &= view->reactiveBits[w];
    while (bits) {
      const int b = __builtin_clz(bits);
      bits &= ~(0x80000000u >> b);
      const uint32_t i = 32 * w + static_cast<uint32_t>(b);
      if (i >= smodels->count) break;
      const GfxStaticModelInst& inst = smodels->insts[i];
      const float r = inst.reactiveDist;
      if (r != 0.0f) {
        const float d = R_DistanceTo(inst.origin, lod.origin) * lod.lodScale2 + lod.lodBias2;
        // Compares squares: the model is kept only while the scaled distance is below its reactive
        // distance. With a reactive distance of 500 and a factor of 1, a model at 400 takes a slot
        // and one at 500 does not. A reactive distance of 0 means no limit.
        if (r * r <= d * d * lod.fovFactorClamped * lod.fovFactorClamped) continue;
      }
      const uint32_t slot = R_AllocReactiveMotionSlot(&s_frame->reactiveUsed);
      GfxReactiveMotionSlot& out = s_frame->reactive[slot];
      std::memcpy(out.axis, inst.axis, sizeof(out.axis));
      std::memcpy(out.origin, inst.origin, sizeof(out.origin));
      out.scale = inst.scale;
      if (view->reactiveSlots) view->reactiveSlots[i] = static_cast<uint16_t>(slot);
    }
  }
}

// Takes one instance window and one surface window from the frame area and empties the buckets.
// Every pass begun here has to go through R_EndStaticModelShadowPass, which is where its remaining
// buckets and delayed surfaces reach the output lists.
void R_BeginStaticModelShadowPass(GfxStaticModelShadowPass* pass, const char* viewType, uint32_t casterSortIndex,
                                  uint32_t instanceBytes, uint32_t subListBytes) {
  pass->viewType = viewType;
  pass->data = {casterSortIndex & 0x1FFF, nullptr, 0, 0};
  pass->data.base = R_ReserveFrameBytes(s_frame->instances, GFX_SMODEL_FRAME_INSTANCE_BYTES, &s_frame->instancesUsed,
                                        instanceBytes, &pass->data.capacity);
  uint32_t got = 0;
  uint8_t* surfs = R_ReserveFrameBytes(s_frame->surfs, GFX_SMODEL_FRAME_SURF_BYTES, &s_frame->surfsUsed,
                                       subListBytes * GFX_SMODEL_CATEGORY_SUBLISTS, &got);
  for (int k = 0; k < GFX_SMODEL_CATEGORY_SUBLISTS; k++) {
    // When the area is nearly full the earlier sub-lists are served first. With 1024 bytes wanted
    // for each and 2500 granted, the first two get 1024, the third 452 and the fourth none.
    const uint32_t from = std::min(got, subListBytes * k);
    const uint32_t size = std::min(got - from, subListBytes);
    R_InitStaticModelSubList(&pass->subs[k], surfs + from, size, pass->delayed[k], GFX_SMODEL_SUBLIST_DELAYED);
  }
  pass->buckets.mask = 0;
  std::memset(pass->buckets.counts, 0, sizeof(pass->buckets.counts));
  pass->model = nullptr;
}

void R_EmitStaticModelsShadow(GfxStaticModelShadowPass* pass, uint64_t mask) {
  GfxStaticModelBuckets& store = pass->buckets;
  mask &= store.mask;
  // The bits are cleared before the buckets are drawn, so a bucket is emitted once however the
  // work below ends. Bits for buckets that are not open have been masked off already.
  store.mask &= ~mask;
  const XModel* model = pass->model;
  const int minMulti = Dvar_GetIntByHash(R_DVAR_HASH_SMALLEST_MULTI_BUCKET);
  // Casters that need nothing of their own material share this key, so their surfaces all sort
  // alike and can be appended at once. Materials that cast with their own shading are delayed
  // under their own sort index.
  const uint64_t sharedKey = uint64_t{pass->data.casterSortIndex} << GFX_SMODEL_SORT_INDEX_SHIFT | GFX_SMODEL_SHADOW_KEY_SLOT;
  for (; mask; mask &= ~(0x8000000000000000ull >> __builtin_clzll(mask))) {
    const int bucket = __builtin_clzll(mask);
    BucketRecord rec;
    // Shadow and dynamic-light buckets are numbered level times 4 plus kind, without the camera's
    // sun bit. Bucket 9 is level 2, kind 1.
    if (!model || !R_RecordBucket(&pass->data, model, &store, bucket, bucket >> 2, bucket & 3, minMulti, pass->viewType,
                                  &rec)) {
      continue;
    }
    for (int i = 0; i < rec.surfaceCount && rec.materials; i++) {
      const Material* material = rec.materials[i];
      const uint8_t flags = R_MaterialFlags(material);
      if (!(flags & (GFX_MATERIAL_CASTS_SHARED | GFX_MATERIAL_CASTS_OWN))) continue;
      const uint32_t word = rec.firstWord + static_cast<uint32_t>(i);
      const uint64_t key = uint64_t{R_MaterialSortIndex(material)} << GFX_SMODEL_SORT_INDEX_SHIFT | GFX_SMODEL_SHADOW_KEY_SLOT;
      GfxStaticModelSubList* target = R_CasterTarget(pass->subs, rec, i, key, word);
      // A material with both flags takes the shared path, since this test comes first.
      if (flags & GFX_MATERIAL_CASTS_SHARED) {
        R_AppendStaticModelDrawSurf(target, sharedKey, word);
      } else {
        R_DelayStaticModelDrawSurf(target, key, word);
      }
    }
  }
}

void R_EndStaticModelShadowPass(GfxStaticModelShadowPass* pass, GfxStaticModelListOutput* out) {
  // Emission can still add delayed surfaces, so it has to come before the flush, and the flush
  // before the sub-lists are closed. Any other order would leave surfaces out of the lists.
  R_EmitStaticModelsShadow(pass, pass->buckets.mask);
  R_FlushDelayedStaticModelSurfs(pass->subs, GFX_SMODEL_CATEGORY_SUBLISTS);
  for (int k = 0; k < GFX_SMODEL_CATEGORY_SUBLISTS; k++) R_CloseStaticModelSubList(&pass->subs[k], pass->data.base, &out[k]);
}

void R_AddStaticModelSunPartition(GfxStaticModelView* view, int partition) {
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  if (!smodels || partition < 0 || partition >= GFX_VIEW_SUN_PARTITIONS || !view->partitionBits[partition]) return;
  uint32_t* bits = view->partitionBits[partition];
  const bool cachedByCells = view->useSunCache && view->cellCounts[0] >= 1;
  GfxStaticModelShadowPass pass;
  R_BeginStaticModelShadowPass(&pass, "shadow", view->casterSortIndex, GFX_SUN_INSTANCE_BYTES,
                               GFX_SUN_SUBLIST_BYTES[partition]);
  R_ForEachMarkedModel(bits, smodels->count, [&](uint32_t m) {
    const GfxStaticModelInst& inst = smodels->insts[m];
    if (inst.flags & GFX_SMODEL_FLAG_NO_SHADOW) return;
    if (cachedByCells && !(inst.flags & GFX_SMODEL_FLAG_NEVER_CACHED)) return;  // the cells draw it
    if (!R_CastsForSun(view, inst)) return;
    const int level = R_StaticModelLod(&inst, view->lod);
    if (level == GFX_SMODEL_CULLED) {
      // Only a culled model loses its partition bit, which later readers of these bits then no
      // longer see. A model that merely has no level at this distance keeps the bit and is just
      // not drawn here.
      R_ClearStaticModelBit(bits, m);
      return;
    }
    R_TakeStaticModel(&pass, inst.model);
    if (R_ModelNotDrawn(inst.model) || level < 0) return;
    R_BucketStaticModel(&pass, m, level);
  });
  R_EndStaticModelShadowPass(&pass, view->lists[GFX_BSP_LIST_SUN + partition]);
}

void R_AddStaticModelSunWorkerCmd(const void* record) {
  GfxStaticModelView* view = R_RecordView(record);
  if (!view) return;
  const uint32_t partitions = std::min<uint32_t>(view->activePartitions, GFX_VIEW_SUN_PARTITIONS);
  // The cells go before the partitions because their level update reads the partition bits, and
  // the partition walk clears the bits of culled models. In the other order such a model would be
  // passed over and its cell entry would keep the old level.
  if (view->useSunCache) {
    for (uint32_t p = 0; p < partitions; p++) {
      const uint32_t cells = std::min<uint32_t>(view->cellCounts[p], GFX_SUN_CACHE_CELLS);
      for (uint32_t j = 0; j < cells; j++) R_AddStaticModelSunCell(view, static_cast<int>(p), static_cast<int>(j));
    }
  }
  for (uint32_t p = 0; p < partitions; p++) R_AddStaticModelSunPartition(view, static_cast<int>(p));
}

void R_BuildSunCacheCell(GfxStaticModelView* view, int p, int j) {
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  GfxSunCacheCell* cell = view->cells[p][j];
  const uint32_t* bits = view->cellBits[p][j];
  // Emptied before the early return, so a cell without visibility bits ends up with no entries
  // rather than those of an earlier build.
  cell->entryCount = 0;
  if (!smodels || !bits) return;
  bool full = false;
  R_ForEachMarkedModel(bits, smodels->count, [&](uint32_t m) {
    // The bit walk has no way to stop early, so the flag turns the remaining visits into no-ops.
    // It also limits the warning to one request per build.
    if (full) return;
    const GfxStaticModelInst& inst = smodels->insts[m];
    if (inst.flags & (GFX_SMODEL_FLAG_NO_SHADOW | GFX_SMODEL_FLAG_NEVER_CACHED)) return;
    if (!R_CastsForSun(view, inst) || R_ModelNotDrawn(inst.model)) return;
    if (cell->entryCount >= GFX_SUN_CELL_MAX_SMODELS) {
      R_WarnRateLimited(R_WARN_SUN_CELL_FULL);
      full = true;
      return;
    }
    GfxSunCacheCellEntry* e = &cell->entries[cell->entryCount++];
    e->model = static_cast<uint16_t>(m);
    R_SunCellRect(inst, *cell, e);
  });
}

// Compares each visible entry's stored level with the one wanted now. A changed entry gets its new
// level and a changed bit, and its rectangle joins the cell's dirty list for
// R_AddStaticModelSunCell. Losing the level counts as a change too, because the old shadow has to
// go from the cell.
void R_UpdateSunCacheCellLods(GfxStaticModelView* view, int p, int j) {
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  GfxSunCacheCell* cell = view->cells[p][j];
  cell->dirtyCount = 0;
  if (!smodels) return;
  const uint32_t* visible = view->partitionBits[p];
  for (uint32_t k = 0; k < cell->entryCount; k++) {
    GfxSunCacheCellEntry& e = cell->entries[k];
    e.x1Changed &= 0x7FFF;
    // An entry the partition does not see keeps its stored level and is not marked changed. It can
    // still be drawn when its rectangle meets a dirty one.
    if (e.model >= smodels->count || !visible || !(visible[e.model >> 5] & (0x80000000u >> (e.model & 31)))) continue;
    const int lod = R_StaticModelLod(&smodels->insts[e.model], view->lod);
    const uint32_t level = lod < 0 ? GFX_SUN_CELL_NO_LEVEL : static_cast<uint32_t>(lod);
    if (level == static_cast<uint32_t>(e.x0Level >> 12)) continue;
    const uint16_t rect[4] = {static_cast<uint16_t>(e.x0Level & 0x0FFF), static_cast<uint16_t>(e.x1Changed & 0x7FFF),
                              e.y0, e.y1};
    // Each entry adds at most one rectangle, so dirtyCount never passes entryCount.
    std::memcpy(cell->dirtyRects[cell->dirtyCount++], rect, sizeof(rect));
    e.x1Changed |= 0x8000;
    e.x0Level = static_cast<uint16_t>((e.x0Level & 0x0FFF) | level << 12);
  }
}

void R_AddStaticModelSunCell(GfxStaticModelView* view, int p, int j) {
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  if (!smodels || p < 0 || p >= GFX_VIEW_SUN_PARTITIONS || j < 0 || j >= GFX_SUN_CACHE_CELLS || !view->cells[p][j]) return;
  GfxSunCacheCell* cell = view->cells[p][j];
  // The order matters: a rebuild leaves all entries without a level, the update then gives levels
  // and dirty rectangles, and only after that can the loop below choose what to draw.
  if (cell->rebuild) R_BuildSunCacheCell(view, p, j);
  R_UpdateSunCacheCellLods(view, p, j);
  GfxStaticModelShadowPass pass;
  R_BeginStaticModelShadowPass(&pass, "shadow", view->casterSortIndex, GFX_SUN_INSTANCE_BYTES, GFX_SUN_SUBLIST_BYTES[p]);
  for (uint32_t k = 0; k < cell->entryCount; k++) {
    const GfxSunCacheCellEntry& e = cell->entries[k];
    const uint32_t level = e.x0Level >> 12;
    if (level == GFX_SUN_CELL_NO_LEVEL || e.model >= smodels->count) continue;
    const uint16_t x0 = e.x0Level & 0x0FFF, x1 = e.x1Changed & 0x7FFF;
    bool draw = e.x1Changed & 0x8000;
    for (uint32_t r = 0; r < cell->dirtyCount && !draw; r++) {
      const uint16_t* d = cell->dirtyRects[r];
      // The rectangles are half open, so ones that merely share an edge do not overlap: 0..10 and
      // 10..20 fail because 10 < 10 is false. An unchanged model in a dirty rectangle is drawn
      // again along with the changed one.
      draw = d[0] < x1 && x0 < d[1] && d[2] < e.y1 && e.y0 < d[3];
    }
    if (!draw) continue;
    R_TakeStaticModel(&pass, smodels->insts[e.model].model);
    R_BucketStaticModel(&pass, e.model, static_cast<int>(level));
  }
  R_EndStaticModelShadowPass(&pass, view->lists[GFX_BSP_LIST_SUN_CELL + GFX_SUN_CACHE_CELLS * p + j]);
}

void R_AddStaticModelSpotShadow(GfxStaticModelView* view, int spot, uint32_t primaryLight) {
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  const GfxBspWorld* world = view->world;
  if (!smodels || !world || spot < 0 || spot >= GFX_VIEW_SPOT_SHADOWS) return;
  // The candidates come from the world's list for this light, not from visibility bits. Without a
  // record the function returns before a pass begins, and the view's list for this spot is not
  // written.
  const GfxBspLightSurfaces* record = R_SpotLightSurfaces(world, primaryLight);
  if (!record) return;
  const GfxBspLightSurfaces& light = *record;
  GfxStaticModelShadowPass pass;
  R_BeginStaticModelShadowPass(&pass, "shadow", view->casterSortIndex, GFX_SPOT_INSTANCE_BYTES, GFX_SPOT_SUBLIST_BYTES);
  for (uint32_t k = 0; k < light.staticModelCount && light.staticModels; k++) {
    const uint32_t m = light.staticModels[k];
    if (m >= smodels->count) continue;
    const GfxStaticModelInst& inst = smodels->insts[m];
    if ((inst.flags & GFX_SMODEL_FLAG_NO_SHADOW) || R_ModelNotDrawn(inst.model)) continue;
    const int level = R_StaticModelLod(&inst, view->lod);
    if (level < 0) continue;  // culled, or no level at that distance
    R_TakeStaticModel(&pass, inst.model);
    R_BucketStaticModel(&pass, m, level);
  }
  R_EndStaticModelShadowPass(&pass, view->lists[GFX_BSP_LIST_SPOT + spot]);
}

// Runs two shadow passes side by side over the light's models. Those flagged as never cached go to
// the per-frame list; the others go to the cache list, and only when the dirty record asks for a
// full redraw or their projected rectangle meets a dirty one.
void R_AddStaticModelSpotShadowCached(GfxStaticModelView* view, int spot, uint32_t primaryLight) {
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  const GfxBspWorld* world = view->world;
  if (!smodels || !world || spot < 0 || spot >= GFX_VIEW_SPOT_SHADOWS) return;
  const GfxBspLightSurfaces* record = R_SpotLightSurfaces(world, primaryLight);
  if (!record) return;
  const GfxSpotShadowDirtyRects* dirty = view->spotDirty[spot];
  const GfxSpotShadowProjection* projection = view->spotProjection[spot];
  const bool full = dirty && dirty->fullRedraw;
  // A partial redraw needs the projection to place models in the map. Without it, and with no full
  // redraw asked for, cacheable models are left out.
  const bool partial = dirty && dirty->partialRedraw && projection;
  GfxStaticModelShadowPass frame, cache;
  R_BeginStaticModelShadowPass(&frame, "shadow", view->casterSortIndex, GFX_SPOT_INSTANCE_BYTES, GFX_SPOT_SUBLIST_BYTES);
  R_BeginStaticModelShadowPass(&cache, "shadow", view->casterSortIndex, GFX_SPOT_INSTANCE_BYTES, GFX_SPOT_SUBLIST_BYTES);
  for (uint32_t k = 0; k < record->staticModelCount && record->staticModels; k++) {
    const uint32_t m = record->staticModels[k];
    if (m >= smodels->count) continue;
    const GfxStaticModelInst& inst = smodels->insts[m];
    if ((inst.flags & GFX_SMODEL_FLAG_NO_SHADOW) || R_ModelNotDrawn(inst.model)) continue;
    GfxStaticModelShadowPass* set = &frame;
    if (!(inst.flags & GFX_SMODEL_FLAG_NEVER_CACHED)) {
      // A cacheable model is drawn into the cache only when the record asks for it.
      if (!full && !partial) continue;
      if (!full) {
        float rect[4];
        R_ProjectStaticModelRect(&inst, projection, rect);
        if (!R_StaticModelInDirtyRect(rect, dirty->rects, std::min(dirty->rectCount, GFX_SPOT_DIRTY_RECT_MAX))) continue;
      }
      set = &cache;
    }
    const int level = R_CachedSpotStaticModelLod(&inst, view->lod);
    if (level < 0) continue;
    // Each set remembers its own current model, so switching between the two sets does not cut
    // short a run of equal models in either.
    R_TakeStaticModel(set, inst.model);
    R_BucketStaticModel(set, m, level);
  }
  R_EndStaticModelShadowPass(&frame, view->lists[GFX_BSP_LIST_SPOT + spot]);
  R_EndStaticModelShadowPass(&cache, view->lists[GFX_BSP_LIST_SPOT_CACHED + spot]);
}

// One walk over the buckets serves two outputs: the surfaces the light shines on, left out for a
// shadowed light, and the casters for its shadow map, left out when the light asks for none. Both
// refer to the same instance record, so the models are written once.
void R_EmitStaticModelsDynLight(GfxStaticModelDynLightPass* pass, uint64_t mask) {
  GfxStaticModelBuckets& store = pass->buckets;
  mask &= store.mask;
  store.mask &= ~mask;
  const XModel* model = pass->model;
  if (!mask || !model) return;
  const GfxStaticModelLightTarget* light = pass->light;
  const int minMulti = Dvar_GetIntByHash(R_DVAR_HASH_SMALLEST_MULTI_BUCKET);
  const uint64_t passKey = pass->passKey;
  if (!light->shadowed) R_FlushDelayedBelowKey(pass->lit, passKey, pass->referenceSortIndex);
  for (; mask; mask &= ~(0x8000000000000000ull >> __builtin_clzll(mask))) {
    const int bucket = __builtin_clzll(mask);
    BucketRecord rec;
    if (!R_RecordBucket(&pass->data, model, &store, bucket, bucket >> 2, bucket & 3, minMulti, "dynlight", &rec)) continue;
    for (int i = 0; i < rec.surfaceCount && rec.materials; i++) {
      const Material* material = rec.materials[i];
      const uint32_t sortIndex = R_MaterialSortIndex(material);
      const uint64_t key = (passKey & ~GFX_SMODEL_SORT_INDEX_BITS) | uint64_t{sortIndex} << GFX_SMODEL_SORT_INDEX_SHIFT;
      const uint32_t word = rec.firstWord + static_cast<uint32_t>(i);
      if (!light->shadowed) {
        int targets[2];
        const int n = R_SurfaceTargets(rec, i, targets);
        for (int t = 0; t < n; t++) {
          GfxStaticModelSubList* target = &pass->lit[targets[t]];
          // Only the reference material's surfaces may be appended right away, since their sort
          // index is the one the flush above was made against. Others wait in the delayed entries
          // under their own key.
          if (sortIndex == pass->referenceSortIndex) {
            R_AppendStaticModelDrawSurf(target, key, word);
          } else {
            R_DelayStaticModelDrawSurf(target, key, word);
          }
        }
      }
      const uint8_t flags = R_MaterialFlags(material);
      if (!light->casters || !(flags & (GFX_MATERIAL_CASTS_SHARED | GFX_MATERIAL_CASTS_OWN))) continue;
      GfxStaticModelSubList* target = R_CasterTarget(pass->casters, rec, i, key, word);
      if (flags & GFX_MATERIAL_CASTS_SHARED) {
        R_AppendStaticModelDrawSurf(target, passKey, word);
      } else {
        R_DelayStaticModelDrawSurf(target, key, word);
      }
    }
  }
}

void R_AddStaticModelDynLight(GfxStaticModelView* view, const GfxStaticModelLightTarget* light, const uint16_t* list,
                              uint32_t count) {
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  if (!smodels || !light || !list) return;
  GfxStaticModelDynLightPass pass;
  pass.light = light;
  pass.data = {view->casterSortIndex & 0x1FFF, nullptr, 0, 0};
  pass.data.base = R_ReserveFrameBytes(s_frame->instances, GFX_SMODEL_FRAME_INSTANCE_BYTES, &s_frame->instancesUsed,
                                       GFX_SPOT_INSTANCE_BYTES, &pass.data.capacity);
  uint32_t got = 0;
  // One reservation covers both groups of sub-lists: the first half becomes the lit ones and the
  // second half the casters. When the frame area runs short, the caster sub-lists are the first to
  // lose room.
  uint8_t* surfs = R_ReserveFrameBytes(s_frame->surfs, GFX_SMODEL_FRAME_SURF_BYTES, &s_frame->surfsUsed,
                                       2 * GFX_SMODEL_CATEGORY_SUBLISTS * GFX_SPOT_SUBLIST_BYTES, &got);
  for (int k = 0; k < 2 * GFX_SMODEL_CATEGORY_SUBLISTS; k++) {
    const uint32_t from = std::min(got, GFX_SPOT_SUBLIST_BYTES * k);
    GfxStaticModelSubList* sub =
        k < GFX_SMODEL_CATEGORY_SUBLISTS ? &pass.lit[k] : &pass.casters[k - GFX_SMODEL_CATEGORY_SUBLISTS];
    R_InitStaticModelSubList(sub, surfs + from, std::min(got - from, GFX_SPOT_SUBLIST_BYTES), pass.delayed[k],
                             GFX_SMODEL_SUBLIST_DELAYED);
  }
  pass.buckets.mask = 0;
  std::memset(pass.buckets.counts, 0, sizeof(pass.buckets.counts));
  pass.model = nullptr;
  pass.referenceSortIndex = 0;
  // The parts of the key that stay fixed for the whole light: its shader index from bit 8 and the
  // caster material's sort index. Slot byte and distance field are added for each run of one
  // model.
  const uint64_t lightKey = uint64_t{light->shaderLightIndex & 0xFFFF} << 8 |
                            uint64_t{view->casterSortIndex & 0x1FFF} << GFX_SMODEL_SORT_INDEX_SHIFT;
  pass.passKey = lightKey | GFX_SMODEL_SHADOW_KEY_SLOT;
  for (uint32_t k = 0; k < count; k++) {
    const uint32_t m = list[k];
    if (m >= smodels->count) continue;
    const GfxStaticModelInst& inst = smodels->insts[m];
    if (R_ModelNotDrawn(inst.model)) continue;
    const int level = R_StaticModelLod(&inst, view->lod);
    if (level < 0) continue;  // culled (the list stays as it is), or no level at that distance
    // Emission uses the pass's model, reference index and key, so it runs before any of them
    // changes. The new key takes its slot byte and distance from the first instance of the run and
    // serves the whole run, so the order of the incoming list matters.
    if (inst.model != pass.model) {
      R_EmitStaticModelsDynLight(&pass, pass.buckets.mask);
      pass.model = inst.model;
      pass.referenceSortIndex = R_ReferenceSortIndex(inst);
      const uint64_t sortField =
          (inst.model->flags & XMODEL_FLAG_DISTANCE_SORT) ? R_ComputeDistanceSortKey(view->origin, inst.origin, 0) : 0;
      pass.passKey = lightKey | inst.slotByte | sortField << GFX_SMODEL_SORT_FIELD_SHIFT;
    }
    const int bucket = R_AddStaticModelToBucket(&pass.buckets, m, level, R_StaticModelSubdivValue(*smodels, m, level));
    if (bucket >= 0 && pass.buckets.counts[bucket] >= GFX_SMODEL_BUCKET_MODELS) {
      R_EmitStaticModelsDynLight(&pass, 1ull << (63 - bucket));
    }
  }
  R_EmitStaticModelsDynLight(&pass, pass.buckets.mask);
  if (!light->shadowed && light->lit) {
    R_FlushDelayedStaticModelSurfs(pass.lit, GFX_SMODEL_CATEGORY_SUBLISTS);
    for (int k = 0; k < GFX_SMODEL_CATEGORY_SUBLISTS; k++) R_CloseStaticModelSubList(&pass.lit[k], pass.data.base, &light->lit[k]);
  }
  if (light->casters && light->casterOut) {
    R_FlushDelayedStaticModelSurfs(pass.casters, GFX_SMODEL_CATEGORY_SUBLISTS);
    for (int k = 0; k < GFX_SMODEL_CATEGORY_SUBLISTS; k++) {
      R_CloseStaticModelSubList(&pass.casters[k], pass.data.base, &light->casterOut[k]);
    }
  }
}

void R_BindStaticModelWorkerCmds() {
  R_SetWorkerCmdHandler(WRKCMD_ADD_STATICMODEL, R_AddStaticModelWorkerCmd);
  R_SetWorkerCmdHandler(WRKCMD_REACTIVE_MOTION, R_ReactiveMotionWorkerCmd);
  R_SetWorkerCmdHandler(WRKCMD_ADD_STATICMODEL_SUN, R_AddStaticModelSunWorkerCmd);
}

void R_EmitStaticModelsCamera(GfxStaticModelCameraPass* pass, uint64_t mask) {
  GfxStaticModelBuckets& store = pass->buckets;
  mask &= store.mask;
  store.mask &= ~mask;
  const XModel* model = pass->model;
  if (!mask || !model) return;
  const uint32_t lightBits = static_cast<uint32_t>((pass->passKey & GFX_SMODEL_LIGHT_BITS) >> 8);
  // Done only once there are models to emit. A light that appears just in the key of a run whose
  // models were all dropped is therefore not marked as used.
  R_MarkPassLights(pass->view, lightBits);
  const int minMulti = Dvar_GetIntByHash(R_DVAR_HASH_SMALLEST_MULTI_BUCKET);
  const bool sortFieldClear = (pass->passKey & GFX_SMODEL_SORT_FIELD_BITS) == 0;
  for (; mask; mask &= ~(0x8000000000000000ull >> __builtin_clzll(mask))) {
    const int bucket = __builtin_clzll(mask);
    // Undoes the camera's numbering: 19 is binary 10011, so level 2, kind 1, in the sun.
    const int level = bucket >> 3;
    int kind = (bucket >> 1) & 3;
    const bool inSun = bucket & 1;
    BucketRecord rec;
    if (!R_RecordBucket(&pass->data, model, &store, bucket, level, kind, minMulti, "camera", &rec)) continue;
    kind = rec.kind;
    for (int i = 0; i < rec.surfaceCount && rec.materials; i++) {
      const Material* material = rec.materials[i];
      int category = s_material.drawList ? s_material.drawList(material) : GFX_SMODEL_DRAW_LIST_NONE;
      if (category >= GFX_SMODEL_DRAW_LIST_NONE) continue;
      if (!inSun && category == 0) category = GFX_CATEGORY_OUTSIDE_SUN;
      const uint32_t sortIndex = R_MaterialSortIndex(material);
      uint64_t key = (pass->passKey & ~GFX_SMODEL_SORT_FIELD_BITS) | uint64_t{sortIndex} << GFX_SMODEL_SORT_INDEX_SHIFT;
      if (category == 3) {
        // Blended surfaces keep their distance unless their sort byte pins them first or last.
        const uint8_t sortByte = s_material.sortByte ? s_material.sortByte(material) : 0;
        // At or above the upper limit the field is all ones and sorts last; at or below the lower
        // limit it stays 0 and sorts first. Only sort bytes strictly between the two use the
        // distance from the pass key.
        if (sortByte >= s_material.upperSortLimit) {
          key |= GFX_SMODEL_SORT_FIELD_BITS;
        } else if (sortByte > s_material.lowerSortLimit) {
          key |= pass->passKey & GFX_SMODEL_SORT_FIELD_BITS;
        }
      }
      if (pass->view->heatMap && s_material.hasHeatMap && s_material.hasHeatMap(material)) {
        if (((key & GFX_SMODEL_LIGHT_BITS) >> 8) == GFX_HEAT_MAP_LIGHT && (key & GFX_SMODEL_SLOT_BITS) == GFX_HEAT_MAP_SLOT) {
          R_WarnRateLimited(R_WARN_HEAT_MAP_LIGHT);
        }
        // A heat-map surface gives up its own light and slot for this fixed pair, which makes the
        // low bits of the key 0xFF7F. The warning above fires when the instance's key already held
        // exactly that pair, as the two could then no longer be told apart.
        key = (key & ~(GFX_SMODEL_LIGHT_BITS | GFX_SMODEL_SLOT_BITS)) | uint64_t{GFX_HEAT_MAP_LIGHT} << 8 | GFX_HEAT_MAP_SLOT;
      }
      const uint32_t word = rec.firstWord + static_cast<uint32_t>(i);
      GfxStaticModelSubList* categorySubs = pass->subs[category];
      int targets[2];
      const int n = R_SurfaceTargets(rec, i, targets);
      for (int t = 0; t < n; t++) {
        GfxStaticModelSubList* target = &categorySubs[targets[t]];
        if (sortIndex == pass->referenceSortIndex && sortFieldClear) {
          // Delayed surfaces that belong before this key go out first, so that the direct append
          // keeps the sub-lists in key order. This shortcut is closed to runs with a distance
          // field, whose surfaces are all delayed.
          R_FlushDelayedBelowKey(categorySubs, pass->passKey, pass->referenceSortIndex);
          R_AppendStaticModelDrawSurf(target, key, word);
        } else {
          R_DelayStaticModelDrawSurf(target, key, word);
        }
      }
    }
  }
}

namespace {

// What the camera pass reads of a model once for its run of instances (models do not change
// during a frame).
struct CameraModel {
  const XModel* model;
  GfxStaticModelStreaming streaming;
  bool notDrawn;
  bool distanceSort;
  uint32_t subdivLevels;  // bit l: level l holds subdivision surfaces
  bool shortWay;          // drawn, no sort field, no subdivision: the word's work decides
};

void R_ReadCameraModel(const GfxStaticModelView* view, const XModel* model, CameraModel* out) {
  out->model = model;
  out->streaming = view->modelStreaming && model ? view->modelStreaming(model) : GfxStaticModelStreaming{nullptr, 0};
  out->notDrawn = R_ModelNotDrawn(model);
  out->shortWay = false;
  // The remaining fields are left unset for a model that is not drawn, so notDrawn must be checked
  // before reading distanceSort or subdivLevels. The visit step does so by dropping the model
  // first.
  if (out->notDrawn) return;
  out->distanceSort = model->flags & XMODEL_FLAG_DISTANCE_SORT;
  out->subdivLevels = 0;
  // Only the levels the model has: a level past them is never chosen.
  for (int l = 0; l < std::min<int>(model->numLods, XMODEL_LOD_COUNT); l++) {
    if (R_SubdivLodFlags(model, static_cast<uint32_t>(l)) & R_SUBDIV_LOD_SUBDIVIDED) out->subdivLevels |= 1u << l;
  }
  out->shortWay = !out->distanceSort && !out->subdivLevels;
}

}  // namespace

// Prepares 32 models at a time and sends each marked one down one of two ways. The short way
// continues a run of one model and key using just the prepared bucket number; the visit step
// handles everything else and starts new runs. Dropped models lose their camera bit. Both ways
// must treat a model alike, so a rule changed in one has to change in the other.
void R_AddStaticModelCamera(GfxStaticModelView* view) {
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  if (!smodels || !view->cameraBits) return;
  // About 100 KB of sub-lists, delayed entries and buckets, on the worker's stack.
  GfxStaticModelCameraPass pass;
  pass.view = view;
  pass.data = {view->casterSortIndex & 0x1FFF, nullptr, 0, 0};
  pass.data.base = R_ReserveFrameBytes(s_frame->instances, GFX_SMODEL_FRAME_INSTANCE_BYTES, &s_frame->instancesUsed,
                                       GFX_CAMERA_INSTANCE_BYTES, &pass.data.capacity);
  uint32_t total = 0;
  for (const CameraCategory& c : kCameraCategories) total += c.bytes * GFX_SMODEL_CATEGORY_SUBLISTS;
  uint32_t got = 0;
  uint8_t* surfs = R_ReserveFrameBytes(s_frame->surfs, GFX_SMODEL_FRAME_SURF_BYTES, &s_frame->surfsUsed, total, &got);
  uint32_t at = 0, delayedAt = 0;
  for (int c = 0; c < GFX_SMODEL_CAMERA_CATEGORIES; c++) {
    for (int k = 0; k < GFX_SMODEL_CATEGORY_SUBLISTS; k++) {
      const uint32_t from = std::min(got, at);
      const uint32_t size = std::min(got - from, kCameraCategories[c].bytes);
      R_InitStaticModelSubList(&pass.subs[c][k], surfs + from, size, pass.delayed + delayedAt, kCameraCategories[c].delayed);
      at += kCameraCategories[c].bytes;
      delayedAt += kCameraCategories[c].delayed;
    }
  }
  pass.buckets.mask = 0;
  std::memset(pass.buckets.counts, 0, sizeof(pass.buckets.counts));
  pass.passKey = GFX_SMODEL_SHADOW_KEY_SLOT;
  pass.model = nullptr;
  pass.referenceSortIndex = 0;

  const uint32_t partitions = std::min<uint32_t>(view->activePartitions, GFX_VIEW_SUN_PARTITIONS);
  const GfxLodParms* lod = view->lod;
  CameraModel current;
  current.model = nullptr;
  // Reading a null model sets every field used before the first real model arrives: no streaming
  // record, not drawn and no short way.
  R_ReadCameraModel(view, nullptr, &current);
  uint32_t* bits = view->cameraBits;
  const bool multiInstance = R_MultiInstanceEnabled();  // settings hold still during a pass
  const float fovFactor = lod->fovFactor, fovFactorClamped = lod->fovFactorClamped;
  // Only the first dynamic lights have a bit.
  const uint32_t dynLights = view->boxes ? std::min<uint32_t>(view->dynLightCount, GFX_SMODEL_DYN_LIGHT_BITS) : 0;
  const auto lowerStreaming = [&](float a) {
    if (!current.streaming.distance) return;
    // Every visited model, culled or not: a lost lower value only streams a frame later.
    const float wanted = (a - current.streaming.bias) * fovFactor;
    if (wanted < current.streaming.distance->load(std::memory_order_relaxed)) {
      current.streaming.distance->store(wanted, std::memory_order_relaxed);
    }
  };
  const auto addToBucket = [&](int bucket, uint32_t m, int subdiv) {
    uint16_t& n = pass.buckets.counts[bucket];
    // Stored less one, so value 3 is kept as 2 and an instance without subdivision as 0.
    // R_BuildStaticModelSubdivRecord adds the one back.
    pass.buckets.levels[bucket][n] = static_cast<uint8_t>(subdiv > 0 ? subdiv - 1 : 0);
    pass.buckets.models[bucket][n++] = static_cast<uint16_t>(m);
    // Written only when it changes: most models join a bucket already open.
    const uint64_t bit = 1ull << (63 - bucket);
    if (!(pass.buckets.mask & bit)) pass.buckets.mask |= bit;
    if (n >= GFX_SMODEL_BUCKET_MODELS) R_EmitStaticModelsCamera(&pass, bit);
  };
  // The steps for one model; false drops it from the camera bits.
  const auto visit = [&](uint32_t m, float D, float a, int level) {
    const GfxStaticModelInst& inst = smodels->insts[m];
    if (inst.model != current.model) R_ReadCameraModel(view, inst.model, &current);
    lowerStreaming(a);
    const bool culled = inst.cullDist != 0 && fovFactorClamped * D >= static_cast<float>(inst.cullDist);
    if (culled || current.notDrawn) return false;
    uint32_t lightBits = inst.lightSet;
    for (uint32_t k = 0; k < dynLights; k++) {
      // Dynamic light k takes bit 15 + k, above the light-set value: light 1 adds 0x10000. This
      // makes the key depend on the instance's box, so neighbours of one model can fall into
      // different runs.
      if (R_DynLightTouchesBox(view->dynLights[k], view->boxes[m])) lightBits |= 1u << (15 + k);
    }
    const uint64_t sortField = current.distanceSort ? R_ComputeDistanceSortKey(view->origin, inst.origin, 0) : 0;
    const uint64_t key = inst.slotByte | uint64_t{lightBits} << 8 | sortField << GFX_SMODEL_SORT_FIELD_SHIFT;
    if (inst.model != pass.model || key != pass.passKey) {
      // The open buckets belong to the old model and key, both of which the emitter reads, so they
      // have to go out before either is replaced.
      R_EmitStaticModelsCamera(&pass, pass.buckets.mask);
      pass.passKey = key;
      if (inst.model != pass.model) {
        pass.model = inst.model;
        pass.referenceSortIndex = R_ReferenceSortIndex(inst);
      }
    }
    if (level < 0) return false;
    // A refined instance is drawn from what the GPU refines: the subdivided kind.
    const int subdiv = (current.subdivLevels >> level) & 1 ? R_StaticModelSubdivValue(*smodels, m, level) : 0;
    // Asked only after the cull and level tests, so that no lighting slot is spent on a model that
    // will not be drawn. A refusal drops the model from the camera bits for this pass.
    if ((inst.flags & GFX_SMODEL_FLAG_MODEL_LIGHTING) && view->allocModelLighting && !view->allocModelLighting(m)) {
      R_WarnRateLimited(R_WARN_MODEL_LIGHTING);
      return false;
    }
    bool inSun = false;
    for (uint32_t p = 0; p < partitions && !inSun; p++) {
      inSun = view->partitionBits[p] && (view->partitionBits[p][m >> 5] & (0x80000000u >> (m & 31)));
    }
    const bool multi = !subdiv && R_UseMultiKindIn(*smodels, multiInstance, m, level);
    const int kind = subdiv ? GFX_SMODEL_KIND_SUBDIV : multi ? GFX_SMODEL_KIND_MULTI : GFX_SMODEL_KIND_PLAIN;
    const int bucket = level * 8 + kind * 2 + (inSun ? 1 : 0);
    if (bucket < GFX_SMODEL_BUCKETS) addToBucket(bucket, m, subdiv);
    return true;
  };

  CameraWordRules rules;
  R_InitCameraWordRules(lod, multiInstance, view->allocModelLighting != nullptr, &rules);
  CameraWord word;
  // The bucket the short way last added to, its count held here (in a register) while models keep
  // joining it, so that one model's add does not wait on the count the one before stored; the
  // count goes back to the store before anything else reads it.
  int openBucket = -1;
  uint32_t openCount = 0;
  // The run the short way continues, as the last visit left it: its model (null for none) and
  // pass key.
  const XModel* runModel = nullptr;
  uint64_t runKey = 0;
  const uint32_t count = smodels->count;
  for (uint32_t w = 0; w < (count + 31) / 32; w++) {
    // Bits past the last model (a word's end) name nothing.
    const uint32_t marked = count - w * 32 >= 32 ? bits[w] : bits[w] & ~(0xFFFFFFFFu >> (count - w * 32));
    if (!marked) continue;
    uint32_t sun = 0;  // the word's models inside an active sun partition
    for (uint32_t p = 0; p < partitions; p++) sun |= view->partitionBits[p] ? view->partitionBits[p][w] : 0;
    R_PrepareCameraWord(w, marked, sun, count, smodels->insts, &rules, &word);
    uint32_t dropped = 0;
    // Most significant bit first: the lowest bit of the reversed word. The word was read before
    // its models, so clearing their bits on the way is safe.
    for (uint32_t set = R_ReverseBits(marked); set; set &= set - 1) {
      const uint32_t k = static_cast<uint32_t>(__builtin_ctz(set));
      const uint32_t m = w * 32 + k;
      const uint32_t bit = 0x80000000u >> k;
      const int32_t code = word.bucket[k];
      // The short way: a model of the pass's run, with its key, whose steps only drop it or add
      // it to a bucket, as worked out with the word.
      if (word.chunkModel[k / 4] == runModel && runModel && (code == GFX_CAMERA_CULLED || word.key[k] == runKey)) {
        lowerStreaming(word.a[k]);
        if (code < 0) {
          dropped |= bit;
          continue;
        }
        const int bucket = code;
        if (bucket != openBucket) {
          if (openBucket >= 0) pass.buckets.counts[openBucket] = static_cast<uint16_t>(openCount);
          openBucket = bucket;
          openCount = pass.buckets.counts[bucket];
          pass.buckets.mask |= 1ull << (63 - bucket);
        }
        // No level byte: only the subdivided kind's buckets read theirs.
        pass.buckets.models[bucket][openCount++] = static_cast<uint16_t>(m);
        if (openCount >= GFX_SMODEL_BUCKET_MODELS) {
          // The emitter reads the count from the store and sets it to zero there, so the local
          // count is written back first and the bucket is forgotten. The next add then reloads a
          // count of 0.
          pass.buckets.counts[bucket] = static_cast<uint16_t>(openCount);
          openBucket = -1;
          R_EmitStaticModelsCamera(&pass, 1ull << (63 - bucket));
        }
        continue;
      }
      // The visit can add to this bucket or emit it, so the store must be up to date and the local
      // count must not be used afterwards.
      if (openBucket >= 0) pass.buckets.counts[openBucket] = static_cast<uint16_t>(openCount);
      openBucket = -1;
      if (!visit(m, word.D[k], word.a[k], word.level[k])) dropped |= bit;
      // Dynamic lights rule out the short way since each box has to be tested against them. The
      // last check matters after a culled visit: current has then moved to the new model while the
      // pass still holds the old one, so no run may continue from it.
      const bool shortWay = !dynLights && current.shortWay && current.model == pass.model;
      runModel = shortWay ? current.model : nullptr;
      runKey = pass.passKey;
    }
    // Bits are gathered and cleared once per word, so later users of the camera bits see only the
    // models this pass kept.
    if (dropped) bits[w] &= ~dropped;
  }
  // The last open count is still held locally. Without this store the final emission would use an
  // out-of-date count and lose the models added since.
  if (openBucket >= 0) pass.buckets.counts[openBucket] = static_cast<uint16_t>(openCount);
  R_EmitStaticModelsCamera(&pass, pass.buckets.mask);
  for (int c = 0; c < GFX_SMODEL_CAMERA_CATEGORIES; c++) {
    R_FlushDelayedStaticModelSurfs(pass.subs[c], GFX_SMODEL_CATEGORY_SUBLISTS);
    if (kCameraCategories[c].list < 0) continue;
    for (int k = 0; k < GFX_SMODEL_CATEGORY_SUBLISTS; k++) {
      R_CloseStaticModelSubList(&pass.subs[c][k], pass.data.base, &view->lists[kCameraCategories[c].list][k]);
    }
  }
}

void R_AddStaticModelWorkerCmd(const void* record) {
  GfxStaticModelView* view = R_RecordView(record);
  if (view) R_AddStaticModelCamera(view);
}
