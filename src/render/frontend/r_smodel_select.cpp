/*
 * Picks a static model's level from its distance, files the model in a bucket for drawing, and
 * finds which parts of a cached spot shadow have gone stale. A level and a subdivision value go
 * into R_AddStaticModelToBucket, which falls back on the multi rule when that value is 0. Apart
 * from the buckets, R_CollectSpotShadowDirtyRects compares levels with stored ones and projects
 * the changed models into rectangles. Both paths read the world pointer, so it must be set first:
 * without it no model is multi and no rectangle is collected.
 */
#include "render/frontend/r_smodel_select.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "render/draw/r_subdiv.h"
#include "render/draw/r_subdiv_draw.h"
#include "render/frontend/r_scene.h"

namespace {

constexpr uint32_t R_DVAR_HASH_MULTI_INSTANCE = 0x29EF1FBA;
constexpr int GFX_SMODEL_KIND_MULTI = 1;
constexpr int GFX_SMODEL_KIND_SUBDIV = 2;

const GfxStaticModelWorld* s_smodels;

constexpr uint16_t XMODEL_FLAG_NOT_DRAWN = 0x0002;
constexpr uint8_t GFX_SMODEL_NO_LEVEL = 0xFF;

float R_DistanceTo(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

}  // namespace

// Keeps the pointer, not a copy, so the world must outlive its use here.
void R_SetStaticModelWorld(const GfxStaticModelWorld* world) { s_smodels = world; }
const GfxStaticModelWorld* R_GetStaticModelWorld() { return s_smodels; }

int R_StaticModelLod(const GfxStaticModelInst* inst, const GfxLodParms* lod) {
  const float d = R_DistanceTo(inst->origin, lod->origin);
  const float D = d * lod->lodScale + lod->lodBias;
  // The cull test takes D before any scale is divided out, so a larger model is culled no later;
  // the level below does allow for scale. With D 3000, flag entry 11 (2.0) and scale 1.5, the
  // level is looked up at 1000.
  if (inst->cullDist != 0 && lod->fovFactorClamped * D >= static_cast<float>(inst->cullDist)) return GFX_SMODEL_CULLED;
  if (!inst->model) return -1;
  const float a = D / (R_StaticModelLodScale(inst->flags) * inst->scale);
  return XModel_GetLodForDist(inst->model, a * lod->fovFactor, a * lod->fovFactorClamped);
}

int R_StaticModelSubdivKind(const XModel* model, int level, const GfxStaticModelInst* inst, const void* cacheEntry) {
  if (!model || !inst || level < 0 || !(R_SubdivLodFlags(model, static_cast<uint32_t>(level)) & R_SUBDIV_LOD_SUBDIVIDED)) {
    return 0;
  }
  const uint8_t v = R_SubdivLevelForDistance(model, static_cast<uint32_t>(level), inst->origin, inst->axis, inst->scale);
  // A refused refinement gives 0, so the instance still gets a bucket, of kind 0 or 1.
  if (!v || !R_RequestSubdivision(model, static_cast<uint32_t>(level), inst, cacheEntry)) return 0;
  return v;
}

bool R_MultiInstanceEnabled() { return Dvar_GetBoolByHash(R_DVAR_HASH_MULTI_INSTANCE); }

bool R_UseMultiKind(uint32_t modelIndex, int level) { return R_UseMultiKindWith(R_MultiInstanceEnabled(), modelIndex, level); }

bool R_UseMultiKindWith(bool multiInstance, uint32_t modelIndex, int level) {
  return s_smodels && R_UseMultiKindIn(*s_smodels, multiInstance, modelIndex, level);
}

int R_AddStaticModelToBucket(GfxStaticModelBuckets* store, uint32_t modelIndex, int level, int subdivValue) {
  const int kind = subdivValue > 0 ? GFX_SMODEL_KIND_SUBDIV : R_UseMultiKind(modelIndex, level) ? GFX_SMODEL_KIND_MULTI : 0;
  // Level 3 of kind 2 is bucket 14, mask bit 49; level 16 would start at bucket 64 and is refused.
  // Scanning the mask from its highest bit therefore meets lower levels first.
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
    // Touching edges do not count, so a rectangle clamped to zero width at the map's border meets
    // none that lies within the map.
    if (r[0] < m[1] && m[0] < r[1] && r[2] < m[3] && m[2] < r[3]) return true;
  }
  return false;
}

int R_CachedSpotStaticModelLod(const GfxStaticModelInst* inst, const GfxLodParms* lod) {
  const float d = R_DistanceTo(inst->origin, lod->origin);
  if (inst->cullDist != 0 && d * lod->fovFactorClamped >= static_cast<float>(inst->cullDist)) return -1;
  if (!inst->model || !(inst->scale > 0.0f)) return -1;
  // Unlike R_StaticModelLod, this divides by scale before adding the bias and ignores the flags'
  // scale table: d 1000, scale 2, lodScale 1.5 and bias 100 give 850, not 800.
  const float scaled = d / inst->scale;
  return XModel_GetLodForDist(inst->model, scaled * lod->lodScale + lod->lodBias, scaled * lod->fovFactorClamped);
}

void R_ProjectStaticModelRect(const GfxStaticModelInst* inst, const GfxSpotShadowProjection* spot, float* rect) {
  float lo[2] = {0, 0}, hi[2] = {0, 0};
  const XModelBounds& b = inst->model->bounds;
  for (int corner = 0; corner < 8; corner++) {
    float local[3];
    // Bit k of the corner number picks the side on axis k: corner 5 is +x, -y, +z.
    for (int k = 0; k < 3; k++) local[k] = (b.centre[k] + ((corner >> k) & 1 ? b.halfSize[k] : -b.halfSize[k])) * inst->scale;
    float p[4] = {0, 0, 0, 1};
    for (int k = 0; k < 3; k++) {
      p[k] = inst->origin[k] - spot->origin[k] + local[0] * inst->axis[0][k] + local[1] * inst->axis[1][k] +
             local[2] * inst->axis[2][k];
    }
    float clip[4];
    for (int j = 0; j < 4; j++) {
      clip[j] = p[0] * spot->viewProjection[0][j] + p[1] * spot->viewProjection[1][j] + p[2] * spot->viewProjection[2][j] +
                p[3] * spot->viewProjection[3][j];
    }
    // A corner level with or behind the light would divide by zero or flip sides; with the floor,
    // x 1 at w -2 becomes 1000 and clamps to the right edge.
    const float w = std::max(clip[3], 0.001f);
    const float xy[2] = {clip[0] / w, clip[1] / w};
    for (int k = 0; k < 2; k++) {
      lo[k] = corner ? std::min(lo[k], xy[k]) : xy[k];
      hi[k] = corner ? std::max(hi[k], xy[k]) : xy[k];
    }
  }
  const float halfW = spot->width / 2, halfH = spot->height / 2;
  // Texel y runs down the map: the projection's top is texel 0.
  rect[0] = std::clamp(lo[0] * halfW + halfW, 0.0f, spot->width);
  rect[1] = std::clamp(hi[0] * halfW + halfW, 0.0f, spot->width);
  // Flipping y swaps the ends: at height 512, a top of 0.5 gives texel 128 and a bottom of -0.5
  // gives 384.
  rect[2] = std::clamp(hi[1] * -halfH + halfH, 0.0f, spot->height);
  rect[3] = std::clamp(lo[1] * -halfH + halfH, 0.0f, spot->height);
}

void R_CollectSpotShadowDirtyRects(GfxSpotShadowDirtyRects* record, const uint16_t* list, uint32_t count,
                                   uint8_t* storedLevels, const GfxLodParms* lod, const GfxSpotShadowProjection* spot) {
  // The redraw flags are left as the caller set them. Stored levels go by list position, so the
  // list must keep its order between calls.
  record->rectCount = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (!s_smodels || list[i] >= s_smodels->count) continue;
    const GfxStaticModelInst& inst = s_smodels->insts[list[i]];
    if ((inst.flags & (GFX_SMODEL_FLAG_NO_SHADOW | GFX_SMODEL_FLAG_NEVER_CACHED)) || !inst.model ||
        (inst.model->flags & XMODEL_FLAG_NOT_DRAWN)) {
      continue;
    }
    // A culled model stays "no level": it changes once as it goes, not again every frame.
    const int level = R_CachedSpotStaticModelLod(&inst, lod);
    if (static_cast<int8_t>(storedLevels[i]) == level) continue;
    // Stored even under a full redraw, or the same change would be found again next time.
    storedLevels[i] = level < 0 ? GFX_SMODEL_NO_LEVEL : static_cast<uint8_t>(level);
    if (record->fullRedraw) continue;
    record->partialRedraw = 1;
    if (record->rectCount >= GFX_SPOT_DIRTY_RECT_MAX) {
      record->fullRedraw = 1;
      record->partialRedraw = 0;
      continue;
    }
    R_ProjectStaticModelRect(&inst, spot, record->rects[record->rectCount++]);
  }
}
