#include "render/frontend/r_smodel_select.h"

#include <cmath>
#include <cstring>

#include "anim/xmodel.h"
#include "core/config/dvar.h"
#include "render/frontend/r_scene.h"

namespace {

constexpr uint32_t R_DVAR_HASH_MULTI_INSTANCE = 0x29EF1FBA;
constexpr int GFX_SMODEL_KIND_MULTI = 1;
constexpr int GFX_SMODEL_KIND_SUBDIV = 2;
constexpr uint32_t GFX_SMODEL_CACHE_WORD_AT = 16;  // the entry's fifth word

const float s_lodScaleTable[16] = {0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.125f,
                                   1.25f, 1.5f,   1.75f, 2.0f, 2.5f,   3.0f,   3.5f, 4.0f};

const GfxStaticModelWorld* s_smodels;

}  // namespace

void R_SetStaticModelWorld(const GfxStaticModelWorld* world) { s_smodels = world; }

int R_StaticModelLod(const GfxStaticModelInst* inst, const GfxLodParms* lod) {
  float delta[3];
  for (int k = 0; k < 3; k++) delta[k] = inst->origin[k] - lod->origin[k];
  const float d = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
  const float D = d * lod->lodScale + lod->lodBias;
  if (inst->cullDist != 0 && lod->fovFactorClamped * D >= static_cast<float>(inst->cullDist)) return GFX_SMODEL_CULLED;
  if (!inst->model) return -1;
  const float a = D / (s_lodScaleTable[inst->flags & GFX_SMODEL_FLAG_LOD_SCALE_BITS] * inst->scale);
  return XModel_GetLodForDist(inst->model, a * lod->fovFactor, a * lod->fovFactorClamped);
}

bool R_UseMultiKind(uint32_t modelIndex, int level) {
  if (!s_smodels || modelIndex >= s_smodels->count || !Dvar_GetBoolByHash(R_DVAR_HASH_MULTI_INSTANCE)) return false;
  const GfxStaticModelInst& inst = s_smodels->insts[modelIndex];
  if (level < inst.firstMultiLevel) return false;
  uint32_t word = 0;
  if (s_smodels->cacheEntries) {
    std::memcpy(&word, s_smodels->cacheEntries + size_t{modelIndex} * GFX_SMODEL_CACHE_ENTRY_BYTES + GFX_SMODEL_CACHE_WORD_AT,
                sizeof(word));
  }
  if ((inst.flags & GFX_SMODEL_FLAG_MULTI_IF_CLEAR) && word != 0) return false;
  if ((inst.flags & GFX_SMODEL_FLAG_MULTI_IF_SET) && word != 0xFFFFFFFFu) return false;
  return true;
}

int R_AddStaticModelToBucket(GfxStaticModelBuckets* store, uint32_t modelIndex, int level, int subdivValue) {
  const int kind = subdivValue > 0 ? GFX_SMODEL_KIND_SUBDIV : R_UseMultiKind(modelIndex, level) ? GFX_SMODEL_KIND_MULTI : 0;
  const int bucket = level * 4 + kind;
  if (level < 0 || bucket >= GFX_SMODEL_BUCKETS) return -1;
  uint16_t& count = store->counts[bucket];
  if (count >= GFX_SMODEL_BUCKET_MODELS) return -1;
  store->models[bucket][count] = static_cast<uint16_t>(modelIndex);
  store->levels[bucket][count] = subdivValue > 0 ? static_cast<uint8_t>(subdivValue - 1) : 0;
  count++;
  store->mask |= 1ull << (63 - bucket);
  return bucket;
}

bool R_StaticModelInDirtyRect(const float* m, const float (*rects)[4], uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    const float* r = rects[i];
    if (r[0] < m[1] && m[0] < r[1] && r[2] < m[3] && m[2] < r[3]) return true;
  }
  return false;
}
