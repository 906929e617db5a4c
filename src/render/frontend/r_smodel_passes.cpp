#include "render/frontend/r_smodel_passes.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"

namespace {

constexpr int R_WARN_SMODEL_INSTANCES = 18;
constexpr uint32_t R_DVAR_HASH_SMALLEST_MULTI_BUCKET = 0x2B307120;
constexpr uint16_t XMODEL_FLAG_NOT_DRAWN = 0x0002;
constexpr int GFX_SMODEL_KIND_PLAIN = 0;
constexpr int GFX_SMODEL_KIND_MULTI = 1;
constexpr int GFX_SMODEL_KIND_SUBDIV = 2;
constexpr uint32_t GFX_SUN_INSTANCE_BYTES = 16384;
constexpr uint32_t GFX_SUN_SUBLIST_BYTES[GFX_SUN_PARTITIONS] = {1024, 2048, 4096};
constexpr uint32_t GFX_SPOT_INSTANCE_BYTES = 8192;
constexpr uint32_t GFX_SPOT_SUBLIST_BYTES = 2048;

struct StaticModelFrameData {
  alignas(8) uint8_t instances[GFX_SMODEL_FRAME_INSTANCE_BYTES];
  alignas(8) uint8_t surfs[GFX_SMODEL_FRAME_SURF_BYTES];
  std::atomic<uint32_t> instancesUsed;
  std::atomic<uint32_t> surfsUsed;
};
StaticModelFrameData s_frame;
GfxStaticModelMaterialReader s_material;

// One atomic add; what the frame has left, possibly nothing.
uint8_t* R_ReserveFrameBytes(uint8_t* area, uint32_t areaBytes, std::atomic<uint32_t>* used, uint32_t bytes,
                             uint32_t* got) {
  const uint32_t old = used->fetch_add(bytes, std::memory_order_relaxed);
  *got = old >= areaBytes ? 0 : std::min(bytes, areaBytes - old);
  return area + std::min(old, areaBytes);
}

uint32_t R_MaterialSortIndex(const Material* m) { return s_material.sortIndex ? s_material.sortIndex(m) & 0x1FFF : 0; }
uint8_t R_MaterialFlags(const Material* m) { return s_material.flags ? s_material.flags(m) : 0; }

// The instance record of a plain or multi bucket: the level's surfaces, the count and the
// models. Returns its offset, or -1 when the window has no room.
int32_t R_WritePlainRecord(GfxStaticModelInstanceData* data, const XModelSurface* surfaces, const uint16_t* models,
                           uint32_t count) {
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

bool R_ModelNotDrawn(const XModel* model) { return !model || (model->flags & XMODEL_FLAG_NOT_DRAWN); }

void R_ClearStaticModelBit(uint32_t* bits, uint32_t m) { bits[m >> 5] &= ~(0x80000000u >> (m & 31)); }

// A model joins the pass: a new model first emits the buckets of the previous one.
void R_TakeStaticModel(GfxStaticModelShadowPass* pass, const XModel* model) {
  if (model == pass->model) return;
  R_EmitStaticModelsShadow(pass, pass->buckets.mask);
  pass->model = model;
}

// Buckets the model; the 128th model of a bucket emits it at once.
void R_BucketStaticModel(GfxStaticModelShadowPass* pass, uint32_t index, int level) {
  const int bucket = R_AddStaticModelToBucket(&pass->buckets, index, level, 0);
  if (bucket >= 0 && pass->buckets.counts[bucket] >= GFX_SMODEL_BUCKET_MODELS) {
    R_EmitStaticModelsShadow(pass, 1ull << (63 - bucket));
  }
}

GfxStaticModelView* R_RecordView(const void* record) {
  GfxStaticModelView* view;
  std::memcpy(&view, record, sizeof(view));
  return view;
}

}  // namespace

void R_SetStaticModelMaterialReader(const GfxStaticModelMaterialReader* reader) {
  s_material = reader ? *reader : GfxStaticModelMaterialReader{};
}

void R_ResetStaticModelFrameData() {
  s_frame.instancesUsed.store(0, std::memory_order_relaxed);
  s_frame.surfsUsed.store(0, std::memory_order_relaxed);
}

void R_BeginStaticModelShadowPass(GfxStaticModelShadowPass* pass, const char* viewType, uint32_t casterSortIndex,
                                  uint32_t instanceBytes, uint32_t subListBytes) {
  pass->viewType = viewType;
  pass->data = {casterSortIndex & 0x1FFF, nullptr, 0, 0};
  pass->data.base = R_ReserveFrameBytes(s_frame.instances, GFX_SMODEL_FRAME_INSTANCE_BYTES, &s_frame.instancesUsed,
                                        instanceBytes, &pass->data.capacity);
  uint32_t got = 0;
  uint8_t* surfs = R_ReserveFrameBytes(s_frame.surfs, GFX_SMODEL_FRAME_SURF_BYTES, &s_frame.surfsUsed,
                                       subListBytes * GFX_SMODEL_CATEGORY_SUBLISTS, &got);
  for (int k = 0; k < GFX_SMODEL_CATEGORY_SUBLISTS; k++) {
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
  store.mask &= ~mask;
  const XModel* model = pass->model;
  const int minMulti = Dvar_GetIntByHash(R_DVAR_HASH_SMALLEST_MULTI_BUCKET);
  const uint64_t sharedKey = uint64_t{pass->data.casterSortIndex} << GFX_SMODEL_SORT_INDEX_SHIFT | GFX_SMODEL_SHADOW_KEY_SLOT;
  for (; mask; mask &= ~(0x8000000000000000ull >> __builtin_clzll(mask))) {
    const int bucket = __builtin_clzll(mask);
    const int level = bucket >> 2;
    int kind = bucket & 3;
    const uint32_t count = store.counts[bucket];
    store.counts[bucket] = 0;
    if (!model || count == 0) continue;
    int surfaceCount = 0;
    const XModelSurface* surfaces = XModel_GetSurfaces(model, &surfaceCount, level);
    Material* const* materials = XModel_GetLodMaterials(model, level);
    // Subdivided records need the subdivision data of their levels, which no level gives here.
    if (kind == GFX_SMODEL_KIND_MULTI && static_cast<int>(count) < minMulti) kind = GFX_SMODEL_KIND_PLAIN;
    const int32_t offset =
        kind == GFX_SMODEL_KIND_SUBDIV ? -1 : R_WritePlainRecord(&pass->data, surfaces, store.models[bucket], count);
    if (offset < 0) {
      R_WarnRateLimited(R_WARN_SMODEL_INSTANCES, static_cast<int>(pass->data.capacity), pass->viewType);
      continue;
    }
    const uint32_t firstWord = uint32_t{static_cast<uint16_t>(offset)} * 4;
    for (int i = 0; i < surfaceCount && materials; i++) {
      const Material* material = materials[i];
      const uint8_t flags = R_MaterialFlags(material);
      if (!(flags & (GFX_MATERIAL_CASTS_SHARED | GFX_MATERIAL_CASTS_OWN))) continue;
      const uint32_t word = firstWord + static_cast<uint32_t>(i);
      GfxStaticModelSubList* target = &pass->subs[kind];
      if (flags & GFX_MATERIAL_CASTS_SHARED) {
        R_AppendStaticModelDrawSurf(target, sharedKey, word);
      } else {
        const uint64_t key = uint64_t{R_MaterialSortIndex(material)} << GFX_SMODEL_SORT_INDEX_SHIFT | GFX_SMODEL_SHADOW_KEY_SLOT;
        R_DelayStaticModelDrawSurf(target, key, word);
      }
    }
  }
}

void R_EndStaticModelShadowPass(GfxStaticModelShadowPass* pass, GfxStaticModelListOutput* out) {
  R_EmitStaticModelsShadow(pass, pass->buckets.mask);
  R_FlushDelayedStaticModelSurfs(pass->subs, GFX_SMODEL_CATEGORY_SUBLISTS);
  for (int k = 0; k < GFX_SMODEL_CATEGORY_SUBLISTS; k++) R_CloseStaticModelSubList(&pass->subs[k], pass->data.base, &out[k]);
}

void R_AddStaticModelSunPartition(GfxStaticModelView* view, int partition) {
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  if (!smodels || partition < 0 || partition >= GFX_SUN_PARTITIONS || !view->partitionBits[partition]) return;
  uint32_t* bits = view->partitionBits[partition];
  const bool cachedByCells = view->useSunCache && view->cellCounts[0] >= 1;
  const uint32_t light = view->activePrimaryLight;
  const bool perLightMask = view->perLightData && light >= 1 && view->lightCasterMaskCount;
  const uint32_t maskBit = perLightMask ? std::min(light, view->lightCasterMaskCount) - 1 : 0;
  GfxStaticModelShadowPass pass;
  R_BeginStaticModelShadowPass(&pass, "shadow", view->casterSortIndex, GFX_SUN_INSTANCE_BYTES,
                               GFX_SUN_SUBLIST_BYTES[partition]);
  const uint32_t words = (smodels->count + 31) / 32;
  for (uint32_t w = 0; w < words; w++) {
    for (uint32_t set = bits[w]; set; set &= ~(0x80000000u >> __builtin_clz(set))) {
      const uint32_t m = w * 32 + static_cast<uint32_t>(__builtin_clz(set));
      if (m >= smodels->count) break;
      const GfxStaticModelInst& inst = smodels->insts[m];
      if (inst.flags & GFX_SMODEL_FLAG_NO_SHADOW) continue;
      if (cachedByCells && !(inst.flags & GFX_SMODEL_FLAG_NEVER_CACHED)) continue;  // the cells draw it
      if (perLightMask && (maskBit >= 8 || !(inst.casterLightMask & (1u << maskBit)))) continue;
      if (inst.lightSet == 0) continue;
      const int level = R_StaticModelLod(&inst, view->lod);
      if (level == GFX_SMODEL_CULLED) {
        R_ClearStaticModelBit(bits, m);
        continue;
      }
      R_TakeStaticModel(&pass, inst.model);
      if (R_ModelNotDrawn(inst.model) || level < 0) continue;
      R_BucketStaticModel(&pass, m, level);
    }
  }
  R_EndStaticModelShadowPass(&pass, view->lists[GFX_BSP_LIST_SUN + partition]);
}

void R_AddStaticModelSunWorkerCmd(const void* record) {
  GfxStaticModelView* view = R_RecordView(record);
  if (!view) return;
  // The sun cache cells' records come with the cached sun shadows; until then the partitions
  // draw every model.
  const uint32_t partitions = std::min<uint32_t>(view->activePartitions, GFX_SUN_PARTITIONS);
  for (uint32_t p = 0; p < partitions; p++) R_AddStaticModelSunPartition(view, static_cast<int>(p));
}

void R_AddStaticModelSpotShadow(GfxStaticModelView* view, int spot, uint32_t primaryLight) {
  const GfxStaticModelWorld* smodels = R_GetStaticModelWorld();
  const GfxBspWorld* world = view->world;
  if (!smodels || !world || spot < 0 || spot >= GFX_SPOT_SHADOWS) return;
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

void R_BindStaticModelWorkerCmds() { R_SetWorkerCmdHandler(WRKCMD_ADD_STATICMODEL_SUN, R_AddStaticModelSunWorkerCmd); }
