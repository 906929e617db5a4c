#include "render/frontend/r_spot_shadow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_cull.h"
#include "core/math/math_matrix.h"
#include "core/math/math_projection.h"
#include "core/math/math_vector.h"
#include "render/backend/r_device.h"
#include "render/backend/r_rendertarget.h"
#include "render/frontend/r_client_game.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_ent_surfs.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_scene_vis.h"
#include "render/frontend/r_smodel_passes.h"
#include "render/frontend/r_smodel_select.h"
#include "render/frontend/r_spot_casters.h"
#include "render/frontend/r_support.h"
#include "render/frontend/r_workers.h"

namespace {

// "Disabled", "Enabled", "Enabled Force Cache Flush", "Enabled Force Stencil Clear", "Enabled
// Force Invalidate Depth+Stencil", "Enabled No Stencil".
constexpr uint32_t R_DVAR_HASH_SPOT_SHADOW_CACHE_MODE = 0xAA43BEFB;
constexpr uint32_t kSpotSlotHistory = GFX_MAX_SPOT_SHADOWS;
constexpr uint32_t kEntityCasterSkipFlags = 0x1040;

struct SpotShadowGlobals {
  GfxSpotShadowCacheEntry entries[R_SPOT_SHADOW_CACHE_ENTRIES];
  GfxSpotShadowCacheEntry* head;  // most recently used
  GfxSpotShadowCacheEntry* byLight[R_SPOT_SHADOW_LIGHT_TABLE];
  uint32_t slotLight[kSpotSlotHistory];
  GfxSpotShadowFrameParms parms;
  bool parmsSet;  // by the caller; otherwise the defaults of each frame
  GfxBackEndData* frame;  // null: the current front-end frame's
  uint32_t viewCounts[GFX_MAX_FRAME_VIEWS];
  // The cached strips' dirty rectangles and projections, by slot, for the static-model pass.
  GfxSpotShadowDirtyRects dirty[GFX_MAX_SPOT_SHADOWS];
  GfxSpotShadowProjection projection[GFX_MAX_SPOT_SHADOWS];
};
SpotShadowGlobals s_spot;

GfxBackEndData* R_SpotFrame() { return s_spot.frame ? s_spot.frame : R_GetCurrentFrontEndFrame(); }

// Without a caller's choice: the small map, caching while the cache's images exist, every world
// light cacheable.
GfxSpotShadowFrameParms R_DefaultSpotParms() {
  GfxSpotShadowFrameParms p = {};
  const GfxVidConfig* vid = R_GetVidConfig();
  p.largeTileSize = vid ? vid->sunShadowSize : 0u;
  p.smallTileSize = vid ? vid->spotShadowSize : 0u;
  p.cacheMode = R_HaveCachedSpotShadows() ? 1u : 0u;
  p.filter = 1.0f;
  p.primaryLightCount = R_GetSceneWorld()->primaryLightCount;
  return p;
}

const GfxSpotShadowFrameParms& R_SpotParms() { return s_spot.parms; }

bool R_IsWorldPrimaryLight(uint32_t lightIndex) { return lightIndex > 0 && lightIndex < R_SpotParms().primaryLightCount; }

// The frame's shadowed-light bits hold one of the world's primary lights (1 up to the count).
bool R_AnyPrimaryShadowed() {
  const uint32_t* bits = R_SpotParms().shadowed;
  if (!bits) return false;
  for (uint32_t i = 1; i < R_SpotParms().primaryLightCount; i++) {
    if (bits[i >> 5] & (1u << (i & 31))) return true;
  }
  return false;
}

void R_MoveEntryToFront(GfxSpotShadowCacheEntry* e) { R_MoveToRingFront(&s_spot.head, e); }

int R_ViewSlotOf(const GfxSceneView* view) {
  return view && view->viewIndex >= 0 && view->viewIndex < GFX_MAX_FRAME_VIEWS ? view->viewIndex : 0;
}

}  // namespace

void R_SetSpotShadowFrameParms(const GfxSpotShadowFrameParms* parms) {
  s_spot.parmsSet = parms != nullptr;
  if (parms) s_spot.parms = *parms;
}

void R_BeginSpotShadowFrame(GfxBackEndData* frame) {
  R_BindSpotShadowEntityJob();
  if (!s_spot.parmsSet) s_spot.parms = R_DefaultSpotParms();
  s_spot.frame = frame;
  GfxBackEndData* data = R_SpotFrame();
  if (data) data->spotShadowCount = 0;
  std::memset(s_spot.viewCounts, 0, sizeof(s_spot.viewCounts));
}

void R_InitSpotShadowCache() {
  for (int k = 0; k < R_SPOT_SHADOW_CACHE_ENTRIES; k++) {
    GfxSpotShadowCacheEntry* e = &s_spot.entries[k];
    e->index = static_cast<uint32_t>(k);
    e->light = R_SPOT_SHADOW_NO_LIGHT;
    e->version = R_SPOT_SHADOW_NEW_VERSION;
    e->redrawPending = 0;
  }
  R_LinkRing(s_spot.entries, R_SPOT_SHADOW_CACHE_ENTRIES);
  s_spot.head = &s_spot.entries[0];
  std::fill(std::begin(s_spot.byLight), std::end(s_spot.byLight), nullptr);
  std::fill(std::begin(s_spot.slotLight), std::end(s_spot.slotLight), R_SPOT_SHADOW_NO_LIGHT);
}

const GfxSpotShadowCacheEntry* R_GetSpotShadowCacheEntry(uint32_t index) {
  return index < R_SPOT_SHADOW_CACHE_ENTRIES ? &s_spot.entries[index] : nullptr;
}

void R_SetupSpotShadowView(const GfxLight* light, bool primary, GfxSpotShadow* spot) {
  static const float kUp[3] = {0, 0, 1};
  GfxViewParms* vp = &spot->viewParms;
  float forward[3] = {-light->dir[0], -light->dir[1], -light->dir[2]};
  Math_NormalizeVec3(forward);
  float side[3], up[3];
  if (std::fabs(Vec3_Dot(light->dir, kUp)) > 0.99f) {
    Vec3_PerpendicularUnit(forward, side);
  } else {
    Vec3_Cross(forward, kUp, side);
    Math_NormalizeVec3(side);
  }
  Vec3_Cross(side, forward, up);
  Vec3_Copy(forward, vp->axis[0]);
  Vec3_Scale(side, -1.0f, vp->axis[1]);  // the view's second axis points left
  Vec3_Copy(up, vp->axis[2]);
  Vec3_Copy(light->origin, vp->origin);
  const float c = std::clamp(light->cosOuter, 0.001f, 0.999f);
  spot->tangent = std::sqrt(1.0f - c * c) / c;
  vp->tanHalfFovX = vp->tanHalfFovY = spot->tangent;
  const float zNear = primary ? 1.0f : 1.0f + light->nearDist;
  const float zFar = std::max(light->radius, zNear + 1.0f);
  vp->zNear = vp->altZNear = zNear;
  const float(*axis)[3] = vp->axis;
  // Camera-relative, as every view's: the code state takes the origin off the world first.
  Mat44_ViewFromAxis(axis, vp->viewMatrix.m);
  Mat44_Perspective(spot->tangent, spot->tangent, zNear, zFar, vp->projectionMatrix.m);
  // The projection keeps depth n (f - d) / ((f - n) d): 1 at the near plane, 0 at the far one.
  spot->zTransform[0] = (zFar - zNear) / (zNear * zFar);
  spot->zTransform[1] = 1.0f / zFar;
  Mat44_Multiply(vp->viewMatrix.m, vp->projectionMatrix.m, vp->viewProjectionMatrix.m);
}

void R_SetupSpotShadowLookup(const GfxLight* light, GfxSpotShadow* spot) {
  const float n = static_cast<float>(spot->stripsPerMap ? spot->stripsPerMap : 1);
  const float slot = spot->stripOffset * n;
  // Clip space to the atlas: u = (x + w) / 2, v = w (2 slot + 1) / 2n - y / 2n.
  float toAtlas[4][4] = {};
  toAtlas[0][0] = 0.5f;
  toAtlas[1][1] = -1.0f / (2.0f * n);
  toAtlas[2][2] = 1.0f;
  toAtlas[3][0] = 0.5f;
  toAtlas[3][1] = (2.0f * slot + 1.0f) / (2.0f * n);
  toAtlas[3][3] = 1.0f;
  // From the view's rotation alone, then the translation from the light's origin: exact far
  // from the world's origin.
  GfxMatrix rotation = spot->viewParms.viewMatrix;
  rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
  float rotated[4][4];
  Mat44_Multiply(rotation.m, spot->viewParms.projectionMatrix.m, rotated);
  Mat44_Multiply(rotated, toAtlas, spot->lookup);
  for (int c = 0; c < 4; c++) {
    float t = 0.0f;
    for (int r = 0; r < 3; r++) t += light->origin[r] * spot->lookup[r][c];
    spot->lookup[3][c] -= t;
  }
}

void R_LookupSpotShadowCache(const GfxSceneView* view, uint32_t slot, GfxSpotShadow* spot) {
  const GfxSpotShadowFrameParms& parms = R_SpotParms();
  const uint32_t light = spot->lightIndex;
  spot->rebuildStrip = slot < kSpotSlotHistory && s_spot.slotLight[slot] != light ? 1u : 0u;
  if (slot < kSpotSlotHistory) s_spot.slotLight[slot] = light;
  GfxSpotShadowCacheEntry* e = light < R_SPOT_SHADOW_LIGHT_TABLE ? s_spot.byLight[light] : nullptr;
  if (e) {
    R_MoveEntryToFront(e);
    spot->rebuildAll = 0;
  } else {
    e = s_spot.head->prev;
    if (e->light < R_SPOT_SHADOW_LIGHT_TABLE) s_spot.byLight[e->light] = nullptr;
    e->light = light;
    if (light < R_SPOT_SHADOW_LIGHT_TABLE) s_spot.byLight[light] = e;
    R_MoveEntryToFront(e);
    spot->rebuildAll = 1;
  }
  if (e->version != parms.version) {
    spot->rebuildAll = spot->rebuildStrip = 1;
    e->version = parms.version;
  }
  const bool uncached = parms.uncached && (parms.uncached[light >> 5] & (0x80000000u >> (light & 31)));
  if (R_IsWorldPrimaryLight(light) && !uncached) {
    spot->hasCache = 1;
    if (e->redrawPending) {
      spot->rebuildAll = 1;
      e->redrawPending = 0;
    }
  } else {
    spot->hasCache = 0;
    spot->rebuildAll = spot->rebuildStrip = 1;
    e->redrawPending = 1;
  }
  spot->rebuildStatic = 0;
  spot->cacheSlot = e->index;
  (void)view;
}

int R_AddSpotShadow(const GfxSceneView* view, GfxLight* light, uint32_t lightIndex, float parameter) {
  GfxBackEndData* frame = R_SpotFrame();
  if (!frame || !light) return -1;
  const int viewSlot = R_ViewSlotOf(view);
  // The per-slot history has four entries; a view's light list shadows at most two lights.
  if (frame->spotShadowCount >= GFX_MAX_SPOT_SHADOWS || s_spot.viewCounts[viewSlot] >= R_SPOT_SHADOWS_PER_VIEW) return -1;
  const GfxSpotShadowFrameParms& parms = R_SpotParms();
  const uint32_t slot = frame->spotShadowCount++;
  s_spot.viewCounts[viewSlot]++;
  light->spotShadowIndex = static_cast<int32_t>(slot);
  GfxSpotShadow* spot = &frame->spotShadows[slot];
  std::memset(spot, 0, sizeof(*spot));
  spot->parameter = parameter;
  spot->lightIndex = static_cast<uint16_t>(lightIndex);
  spot->light = light;
  const bool large = parms.highQuality && slot < 3;
  const uint32_t tile = large ? parms.largeTileSize : parms.smallTileSize;
  spot->atlas = large ? R_RENDERTARGET_SHADOWMAP_LARGE : R_RENDERTARGET_SHADOWMAP_SMALL;
  spot->stripsPerMap = large ? 3u : 4u;
  spot->clear = parms.highQuality ? (slot == 0 || (slot == 3 && !R_AnyPrimaryShadowed())) : slot == 0;
  spot->rect = {0, static_cast<int16_t>(tile * slot), static_cast<int16_t>(tile), static_cast<int16_t>(tile)};
  spot->texelSize[0] = tile ? parms.filter / static_cast<float>(tile) : 0.0f;
  spot->texelSize[1] = tile ? parms.filter / static_cast<float>(spot->stripsPerMap * tile) : 0.0f;
  spot->stripOffset = static_cast<float>(slot) / static_cast<float>(spot->stripsPerMap);
  const bool primary = R_IsWorldPrimaryLight(lightIndex);
  R_SetupSpotShadowView(light, primary, spot);
  R_SetupSpotShadowLookup(light, spot);
  if (parms.cacheMode) {
    R_LookupSpotShadowCache(view, slot, spot);
    if (parms.cacheMode == 2 || parms.cacheMode == 4) spot->rebuildStrip = 1;
  }
  if (primary) {
    // The animated models lit by the light are tested against its cone on the workers.
    const GfxSceneLists* lists = R_GetSceneLists();
    const uint32_t count = std::min<uint32_t>(lists->dobjCount, GFX_MAX_SCENE_DOBJS);
    for (uint32_t d = 0; d < count; d++) {
      if (lists->dobjs[d].renderFlags & kEntityCasterSkipFlags) continue;
      const GfxSpotShadowEntCmd cmd = {slot, d, {}};
      R_AddWorkerCmd(WRKCMD_SPOT_SHADOW_ENT, &cmd);
    }
  }
  return static_cast<int>(slot);
}

void R_SpotShadowEntityJob(const void* record) {
  GfxSpotShadowEntCmd cmd;
  std::memcpy(&cmd, record, sizeof(cmd));
  GfxBackEndData* frame = R_SpotFrame();
  if (!frame || cmd.spot >= frame->spotShadowCount || cmd.dobj >= GFX_MAX_SCENE_DOBJS) return;
  const GfxSpotShadow& spot = frame->spotShadows[cmd.spot];
  if (!spot.light) return;
  GfxSceneDObj& dobj = R_GetSceneLists()->dobjs[cmd.dobj];
  MathBox box;
  Vec3_Copy(dobj.boxCentre, box.centre);
  Vec3_Copy(dobj.boxHalfSize, box.halfSize);
  // The cone test takes the light's own direction, back towards the light.
  if (Math_BoxOutsideCone(spot.light->origin, spot.light->dir, spot.light->cosOuter, &box)) {
    // The scene holds the client game's pose read-only but for its use state.
    if (dobj.pose) g_rClientGame.poseMarkUsed(const_cast<GfxEntityPose*>(dobj.pose));
    return;
  }
  if (R_AddSkinnedEntitySurfaces(&dobj)) R_SceneDObjVis(static_cast<int>(cmd.spot) + 4)[cmd.dobj] = 1;
}

void R_BindSpotShadowEntityJob() { R_SetWorkerCmdHandler(WRKCMD_SPOT_SHADOW_ENT, R_SpotShadowEntityJob); }

// The cached strip's static models whose level of detail changed since the strip was drawn:
// their rectangles become the record's dirty regions, which the back end redraws from the
// world-only map; more than the record holds redraw the whole cached map.
void R_MarkSpotShadowDirtyModels(GfxStaticModelView* smodel, uint32_t s, GfxSpotShadow* spot) {
  GfxSpotShadowDirtyRects& dirty = s_spot.dirty[s];
  GfxSpotShadowProjection& projection = s_spot.projection[s];
  smodel->spotDirty[s] = &dirty;
  smodel->spotProjection[s] = &projection;
  Vec3_Copy(spot->light->origin, projection.origin);
  GfxMatrix rotation = spot->viewParms.viewMatrix;
  rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
  Mat44_Multiply(rotation.m, spot->viewParms.projectionMatrix.m, projection.viewProjection);
  projection.width = static_cast<float>(spot->rect.width);
  projection.height = static_cast<float>(spot->rect.height);
  dirty.fullRedraw = spot->rebuildAll;
  dirty.partialRedraw = 0;
  const GfxBspLightSurfaces* record = smodel->world ? R_SpotLightSurfaces(smodel->world, spot->lightIndex) : nullptr;
  uint8_t* levels = R_SpotCasterModelLevels(spot->lightIndex);
  if (record && levels) {
    R_CollectSpotShadowDirtyRects(&dirty, record->staticModels, record->staticModelCount, levels, smodel->lod,
                                  &projection);
  }
  spot->rebuildAll = dirty.fullRedraw;
  spot->dirtyCount = 0;
  if (dirty.partialRedraw && dirty.rectCount > static_cast<uint32_t>(GFX_SPOT_DIRTY_REGIONS)) {
    spot->rebuildAll = 1;
  } else if (dirty.partialRedraw) {
    spot->rebuildStatic = 1;
    spot->dirtyCount = dirty.rectCount;
    std::memcpy(spot->dirty, dirty.rects, dirty.rectCount * sizeof(spot->dirty[0]));
  }
}

uint32_t R_SpotShadowCacheViewMode() {
  if (!R_HaveCachedSpotShadows()) return 0;
  const int mode = Dvar_GetIntByHash(R_DVAR_HASH_SPOT_SHADOW_CACHE_MODE);
  return mode > 0 ? static_cast<uint32_t>(mode) : 0u;
}

void R_SetupSpotShadows(const GfxSceneView* view) {
  GfxBackEndData* frame = R_SpotFrame();
  if (!frame) return;
  GfxBspView* bsp = R_GetSceneBspView(view->viewIndex);
  GfxStaticModelView* smodel = R_GetSceneStaticModelView(view->viewIndex);
  const bool caching = R_SpotParms().cacheMode != 0;
  const uint32_t count = std::min<uint32_t>(frame->spotShadowCount, GFX_MAX_SPOT_SHADOWS);
  for (uint32_t s = 0; s < count; s++) {
    GfxSpotShadow& spot = frame->spotShadows[s];
    if (!R_IsWorldPrimaryLight(spot.lightIndex) || !spot.light) continue;
    // The world's surfaces and static models the light reaches: a cached strip keeps those that
    // never move in its cached maps, drawn again only when the record asks.
    if (bsp && smodel && s < static_cast<uint32_t>(GFX_VIEW_SPOT_SHADOWS)) {
      const bool cached = caching && spot.hasCache;
      bsp->cachesSpotShadows = caching;
      if (cached) R_MarkSpotShadowDirtyModels(smodel, s, &spot);
      bsp->spotCached[s] = cached;
      bsp->spotRedraw[s] = cached && (spot.rebuildAll || spot.rebuildStatic);
      R_AddBspSpotShadowSurfaces(bsp, static_cast<int>(s), spot.lightIndex);
      if (cached) {
        R_AddStaticModelSpotShadowCached(smodel, static_cast<int>(s), spot.lightIndex);
      } else {
        R_AddStaticModelSpotShadow(smodel, static_cast<int>(s), spot.lightIndex);
      }
    }
    R_AddSpotShadowCasters(static_cast<int>(s), spot.lightIndex);
  }
}
