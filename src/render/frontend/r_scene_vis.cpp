/*
 * Decides in which view slots each scene DObj, model and brush is seen, and gives the visible ones
 * what drawing needs. Culling against the view frustums marks bytes in tables keyed by entity
 * number; the finishing pass combines those bytes with shadow exclusion, starts skinning or builds
 * surface blocks, and writes the result to s_vis, keyed by scene list index. Culling therefore has
 * to run before finishing for the same view. Dynamic map models and brushes take a separate path:
 * they get surface blocks and reference lists, which are handed to a worker command. Effect models
 * carry no entity, so their slot values go straight into s_vis when they are added.
 */
#include "render/frontend/r_scene_vis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "collision/cm_dynent.h"
#include "core/config/dvar.h"
#include "database/db_stream.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_model_surfaces.h"
#include "render/draw/r_code_constants.h"
#include "render/draw/r_skinned_bounds.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_client_game.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_dyn_brush.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_support.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"
#include "render/frontend/r_world_bmodels.h"

namespace {

constexpr uint32_t R_DVAR_HASH_ANTI_ALIASING = 0x2CF72D9E;
constexpr uint32_t R_DVAR_HASH_MOTION_BLUR = 0x7B0FAEDC;
constexpr uint32_t R_DVAR_HASH_OBJECT_MOTION_BLUR = 0xA408A370;
// A placement is 16 bytes of rotation followed by three 4-byte fixed-point coordinates, as
// R_FixedPlacement writes it.
constexpr uint32_t GFX_PLACEMENT_BYTES = 28;
// Each entry is three 8-byte pointers: the placement, the surface record and the previous
// placement. The size holds only with 64-bit pointers.
constexpr uint32_t GFX_BRUSH_SURFACE_ENTRY_BYTES = 24;

// Rows are view slots and columns are indices into the scene lists, unlike the slotVisibility
// tables, whose columns are entity numbers. Brushes have rows for the frustum slots only; spot
// shadows find them through R_InSpotShadowLight instead.
struct SceneVis {
  uint8_t dobj[GFX_VIS_SLOTS][GFX_MAX_SCENE_DOBJS];
  uint8_t model[GFX_VIS_SLOTS][GFX_MAX_SCENE_MODELS];
  uint8_t brush[GFX_VIS_FRUSTUM_SLOTS][GFX_MAX_SCENE_BRUSHES];
  uint8_t omniCulled[GFX_MAX_ADDED_OMNI_LIGHTS];
  uint32_t spotCulled[GFX_MAX_ADDED_SPOT_LIGHTS];
};
SceneVis s_vis;

float R_Distance(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The reach is the box's half size projected on the plane normal, so the test looks at the corner
// farthest along it. With plane (1, 0, 0, -10) and centre x 5, a half size of 4 gives -1 and the
// box is out; 6 gives 1 and it stays. A box outside the frustum but not wholly behind one single
// plane is kept, and a frustum without planes culls nothing.
bool R_BoxBehindPlanes(const float* c, const float* h, const ViewFrustum* fr) {
  for (uint32_t i = 0; i < fr->planeCount; i++) {
    const float* p = fr->planes[i];
    const float reach = std::fabs(p[0]) * h[0] + std::fabs(p[1]) * h[1] + std::fabs(p[2]) * h[2];
    if (p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] + reach <= 0.0f) return true;
  }
  return false;
}

// The radius is added to the plane distance unscaled, so the planes must have unit normals for the
// result to be exact.
bool R_SphereBehindPlanes(const float* c, float r, const ViewFrustum* fr) {
  for (uint32_t i = 0; i < fr->planeCount; i++) {
    const float* p = fr->planes[i];
    if (p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] + r <= 0.0f) return true;
  }
  return false;
}

// The entity number sits in bits 8 to 19; the low byte is separate and holds the special-model
// index for effect models. For example, 0x12A05 gives entity 0x12A and low byte 5.
int R_EntityOf(uint32_t entityWord) { return static_cast<int>((entityWord >> 8) & 0xFFF); }

// Bits run from the top of each word: entity 0 is 0x80000000 of word 0, entity 33 is 0x40000000 of
// word 1. Without a table every entity counts as unlinked.
bool R_EntityLinked(int e) {
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  return b->linkedBits[0] && (b->linkedBits[0][e >> 5] & (0x80000000u >> (e & 31)));
}

uint8_t R_EntityByte(int slot, int e) {
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  return b->slotVisibility[slot] ? b->slotVisibility[slot][e] : 0;
}

// Slots 0-3 by the rule of cells, frustum and shadow exclusion; 4-7 as the spot-shadow jobs left them.
bool R_CombineSlots(int slots, int viewIndex, int e, uint32_t exclusion, uint8_t* values) {
  // A linked entity takes its byte as it stands, so 0 means not seen. For an unlinked one 0 only
  // means that nothing was written, and it becomes visible unless culling has left a mark. That is
  // why R_CullSceneEntitiesInSlots must have run first.
  const bool linked = R_EntityLinked(e);
  bool any = false;
  for (int s = 0; s < slots; s++) {
    uint8_t v;
    if (s < GFX_VIS_FRUSTUM_SLOTS) {
      const uint32_t kind = R_GetViewFrustum(viewIndex, s)->kind;
      const uint8_t cell = R_EntityByte(s, e);
      // Exclusion wins over the byte: an entity whose flags share a bit with the frustum's kind is
      // dropped from that slot even if its cell is seen.
      v = (kind & exclusion) ? GFX_VIS_NOT : linked ? cell : cell ? cell : GFX_VIS_VISIBLE;
    } else {
      v = R_EntityByte(s, e);
    }
    values[s] = v;
    // Only bit 0 of a value counts as seen; the other bits do not make an object visible.
    any |= (v & 1) != 0;
  }
  return any;
}

void R_StoreSlots(uint8_t (*arrays)[GFX_MAX_SCENE_DOBJS], uint32_t i, const uint8_t* values, int slots) {
  for (int s = 0; s < slots; s++) arrays[s][i] = values[s];
}

// The pose and posed box, by this thread unless another computes them already.
void R_RequestScenePose(GfxSceneDObj* d) {
  int entityNum;
  DObj* dobj;
  R_UpdateSkinnedBounds(d, &entityNum, &dobj, true);
}

// Coordinates are stored in steps of 1/4096 and truncated toward zero: 1.5 becomes 6144. A
// coordinate has to stay within about 524288 units of zero for the product to fit 32 bits.
void R_FixedPlacement(const float* rotation, const float* origin, uint8_t* out) {
  std::memcpy(out, rotation, 16);
  for (int k = 0; k < 3; k++) {
    const int32_t fixed = static_cast<int32_t>(origin[k] * 4096.0f);
    std::memcpy(out + 16 + 4 * k, &fixed, 4);
  }
}

// Whether an object (by its light row) lies inside the primary light of one of the frame's spot
// shadows: it casts into that shadow's list, which draws it from this frame's block.
bool R_InSpotShadowLight(uint32_t rowKind, uint32_t number) {
  const GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  if (!frame) return false;
  const uint32_t count = std::min<uint32_t>(frame->spotShadowCount, GFX_MAX_SPOT_SHADOWS);
  for (uint32_t s = 0; s < count; s++) {
    if (R_LightRowBit(rowKind, number, frame->spotShadows[s].lightIndex)) return true;
  }
  return false;
}

// The map's dynamic models seen by the camera or an active sun slot, or inside a spot shadow's
// light, get their level of detail and surface block, and a reference {block entry, model index};
// one that fails is seen nowhere.
// The entry's model byte holds the level of detail: a single model has no parts to number.
void R_PrepareDynamicModels(int sunSlots, GfxSceneMapBuffers* map) {
  const GfxLodParms* lod = R_GetFrameLodParms();
  for (uint32_t m = 0; m < map->dynModelRecordCount; m++) {
    uint8_t seen = 0;
    // Slot 0 is the camera and slots 1 to sunSlots are the sun's, hence the inclusive bound. A
    // slot without a table adds nothing.
    for (int s = 0; s <= sunSlots; s++) seen |= map->dynModelVis[s] ? map->dynModelVis[s][m] : 0;
    // A model skipped here keeps its visibility bytes; only one that was wanted and could not be
    // added has them cleared.
    if (!(seen & 1) && !R_InSpotShadowLight(GFX_LIGHT_ROW_DYN_MODEL, m)) continue;
    const DynEntityPose& pose = map->dynModelPoses[m];
    const XModel* model = map->dynModelClients[m].model;
    bool added = false;
    // The capacity is tested before any surfaces are added, so a full reference list costs no
    // surface space and is never written past its end.
    if (model && map->dynModelRefCount < map->dynModelRefCapacity) {
      const float d = R_Distance(lod->origin, pose.origin) * lod->lodScale + lod->lodBias;
      DB_StreamTouchModelAtDistance(model, d, lod->fovFactor);
      const int level = XModel_GetLodForDist(model, d * lod->fovFactor, d * lod->fovFactorClamped);
      GfxPlacement placement = {};
      std::memcpy(placement.quat, pose.quat, sizeof(placement.quat));
      std::memcpy(placement.origin, pose.origin, sizeof(placement.origin));
      placement.scale = 1.0f;
      uint32_t entry = 0;
      added = R_AddModelSceneSurfaces(&entry, model, level, nullptr, &placement, 1.0f, nullptr, 1.0f, false, 0, level);
      if (added) {
        // A reference is the 4-byte block entry followed at once by the 2-byte model index, copied
        // bytewise so that the record needs no alignment.
        uint8_t* ref = map->dynModelRefs + size_t{map->dynModelRefCount} * GFX_DYN_MODEL_REF_BYTES;
        const uint16_t index = static_cast<uint16_t>(m);
        std::memcpy(ref, &entry, sizeof(entry));
        std::memcpy(ref + sizeof(entry), &index, sizeof(index));
        map->dynModelRefCount++;
      }
    }
    if (!added) {
      // Every slot table is cleared, including those beyond the active sun slots, so that no later
      // pass looks for a reference that was not made.
      for (uint8_t* vis : map->dynModelVis) {
        if (vis) vis[m] = GFX_VIS_NOT;
      }
    }
  }
}

// The map's dynamic brushes seen by the camera or an active sun slot, or inside a spot shadow's
// light, get a surface block placed by their pose and a reference {block entry, brush index};
// one that fails is seen nowhere.
void R_PrepareDynamicBrushes(int sunSlots, GfxSceneMapBuffers* map) {
  for (uint32_t b = 0; b < map->dynBrushRecordCount; b++) {
    uint8_t seen = 0;
    for (int s = 0; s <= sunSlots; s++) seen |= map->dynBrushVis[s] ? map->dynBrushVis[s][b] : 0;
    if (!(seen & 1) && !R_InSpotShadowLight(GFX_LIGHT_ROW_DYN_BRUSH, b)) continue;
    const GfxDynBrushRecord& record = map->dynBrushRecords[b];
    // Model 0 is the world itself, never a dynamic brush.
    const GfxBrushModel* brushModel = record.brushModel ? R_GetWorldBrushModel(record.brushModel) : nullptr;
    // A brush without a model or surfaces has nothing to draw; it is passed over with its
    // visibility bytes unchanged and uses up no reference.
    if (!brushModel || !brushModel->surfaceCount) continue;
    uint8_t placement[GFX_PLACEMENT_BYTES];
    R_FixedPlacement(record.quat, record.origin, placement);
    uint32_t entry = 0;
    // The room for a reference is checked first, so that no block is allocated that nothing could
    // refer to.
    const bool added = map->dynBrushRefCount < map->dynBrushRefCapacity &&
                       R_AllocBrushSurfaceBlock(&entry, brushModel, placement, nullptr);
    if (added) {
      uint8_t* ref = map->dynBrushRefs + size_t{map->dynBrushRefCount} * GFX_DYN_BRUSH_REF_BYTES;
      // The scene surface buffer is 0x40000 bytes: its word offsets fit 16 bits.
      const uint16_t fields[2] = {static_cast<uint16_t>(entry), static_cast<uint16_t>(b)};
      std::memcpy(ref, fields, sizeof(fields));
      map->dynBrushRefCount++;
      continue;
    }
    for (uint8_t* vis : map->dynBrushVis) {
      if (vis) vis[b] = GFX_VIS_NOT;
    }
  }
}

}  // namespace

// These return a row of s_vis, to be indexed by scene list index. The slot is not checked: brushes
// have fewer rows than DObjs and models.
uint8_t* R_SceneDObjVis(int slot) { return s_vis.dobj[slot]; }
uint8_t* R_SceneModelVis(int slot) { return s_vis.model[slot]; }
uint8_t* R_SceneBrushVis(int slot) { return s_vis.brush[slot]; }

// Only ever writes the culled mark and leaves other bytes alone, so the tables must already hold
// the cell results or zeros for this view. R_CombineSlots then reads the marks by entity number.
void R_CullSceneEntitiesInSlots(int slotCount, int viewIndex) {
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  const GfxSceneLists* lists = R_GetSceneLists();
  slotCount = std::clamp(slotCount, 0, GFX_VIS_FRUSTUM_SLOTS);
  const uint32_t dobjs = std::min<uint32_t>(lists->dobjCount, GFX_MAX_SCENE_DOBJS);
  const uint32_t models = std::min<uint32_t>(lists->publishedModelCount, GFX_MAX_SCENE_MODELS);
  const uint32_t brushes = std::min<uint32_t>(lists->brushCount, GFX_MAX_SCENE_BRUSHES);
  for (int s = 0; s < slotCount; s++) {
    const ViewFrustum* fr = R_GetViewFrustum(viewIndex, s);
    uint8_t* vis = b->slotVisibility[s];
    if (!vis) continue;
    for (uint32_t i = 0; i < dobjs; i++) {
      const GfxSceneDObj& d = lists->dobjs[i];
      // The box is used only in the other skinning states. A DObj skipped here keeps its byte, so
      // an unlinked one with a byte of 0 comes out visible instead of being judged by its box.
      if (d.skinningState == GFX_SKIN_IDLE || d.skinningState == GFX_SKIN_DONE) continue;
      if (R_BoxBehindPlanes(d.boxCentre, d.boxHalfSize, fr)) vis[R_EntityOf(d.entityWord)] = GFX_VIS_CULLED;
    }
    for (uint32_t i = 0; i < models; i++) {
      const GfxSceneModel& m = lists->models[i];
      const int e = R_EntityOf(m.entityWord);
      // Models without an entity have no byte of their own here; their slots were tested when
      // R_AddEffectModelToScene added them.
      if (e == GFX_NO_ENTITY) continue;
      if (R_SphereBehindPlanes(m.origin, m.radius, fr)) vis[e] = GFX_VIS_CULLED;
    }
    for (uint32_t i = 0; i < brushes; i++) {
      const GfxSceneBrush& br = lists->brushes[i];
      if (!br.brushModel) continue;
      // The model's box turns with its entity: a mover turned away from its own box is still seen.
      float centre[3], half[3];
      R_SceneBrushBox(&br, centre, half);
      if (R_BoxBehindPlanes(centre, half, fr)) vis[br.entityNum & 0xFFF] = GFX_VIS_CULLED;
    }
  }
}

void R_SceneDObjStreamingFeedback(int dobjIndex) {
  GfxSceneDObj* d = &R_GetSceneLists()->dobjs[dobjIndex];
  const GfxLodParms* lod = R_GetFrameLodParms();
  for (int m = 0; m < DObj_GetNumModels(d->dobj); m++) {
    const XModel* model = DObj_GetModel(d->dobj, m);
    if (!model) continue;
    // (|lod origin - origin| - radius) x D; the touch adds 256 and multiplies by its factor.
    DB_StreamTouchModelAtDistance(model, R_Distance(lod->origin, d->origin) - 256.0f, lod->fovFactor);
  }
}

// Picks a level for each part's model from the DObj's distance, scaled and biased once for all
// parts. A part without a model gets -1, and parts beyond GFX_SCENE_MODEL_MAX_PARTS get no level.
// The pose is requested last, once the levels are in place.
void R_SetSceneDObjLod(int dobjIndex) {
  GfxSceneDObj* d = &R_GetSceneLists()->dobjs[dobjIndex];
  const GfxLodParms* lod = R_GetClientLodParms();
  const float dist = R_Distance(lod->origin, d->origin) * lod->lodScale + lod->lodBias;
  const int count = std::min(DObj_GetNumModels(d->dobj), GFX_SCENE_MODEL_MAX_PARTS);
  for (int m = 0; m < count; m++) {
    const XModel* model = DObj_GetModel(d->dobj, m);
    d->lods[m] = model ? static_cast<int8_t>(XModel_GetLodForDist(model, lod->fovFactor * dist,
                                                                  lod->fovFactorClamped * dist))
                       : -1;
  }
  g_rClientGame.requestPose(d, !R_EntityLinked(R_EntityOf(d->entityWord)));
}

// Covers the DObjs of the direct range whether or not they are seen; a negative first index means
// there are none. The end is limited to the list: first 10, count 5 and 12 DObjs in the list give
// 10 and 11.
void R_StartForcedDObjSkinning() {
  GfxSceneLists* lists = R_GetSceneLists();
  if (lists->firstDirectDObj < 0) return;
  const uint32_t end = std::min<uint32_t>(lists->firstDirectDObj + lists->directDObjCount, lists->dobjCount);
  for (uint32_t i = static_cast<uint32_t>(lists->firstDirectDObj); i < end; i++) {
    // The pose is requested before skinning starts, the same order as in
    // R_FinishSceneEntityVisibility.
    R_RequestScenePose(&lists->dobjs[i]);
    R_StartSceneDObjSkinning(&lists->dobjs[i], lists->dobjs[i].dobj, 0);
  }
}

// Lays out one placement followed by an entry per surface, all pointing back to that placement:
// three surfaces take 28 + 3 * 24 = 100 bytes. On false nothing has been allocated and the
// reference is unchanged.
bool R_AllocBrushSurfaceBlock(uint32_t* reference, const GfxBrushModel* brushModel, const uint8_t* placement,
                              const uint8_t* prevPlacement) {
  const uint32_t bytes = GFX_PLACEMENT_BYTES + GFX_BRUSH_SURFACE_ENTRY_BYTES * brushModel->surfaceCount;
  const int32_t at = R_AllocSceneSurfaceBytes(bytes);
  if (at < 0) return false;
  uint8_t* block = R_GetSceneSurfaceBuffer() + at;
  std::memcpy(block, placement, GFX_PLACEMENT_BYTES);
  const uint8_t* prev = nullptr;  // 28-byte placements
  if (prevPlacement) {
    const int32_t blur = R_AllocMotionBlurBytes(GFX_PLACEMENT_BYTES);
    // Running out of motion-blur space is not a failure: the entries get a null previous placement
    // and the brush is still drawn.
    if (blur >= 0) {
      std::memcpy(R_GetMotionBlurArea() + blur, prevPlacement, GFX_PLACEMENT_BYTES);
      prev = R_GetMotionBlurArea() + blur;
    }
  }
  for (uint32_t s = 0; s < brushModel->surfaceCount; s++) {
    // The world's record of the surface; past the loaded world's surfaces, null: not drawn.
    const void* entry[3] = {block, R_GetWorldBrushSurfaceRecord(brushModel->firstSurface + s), prev};
    // Entries start 28 bytes into the block, where pointers need not fall on an 8-byte boundary,
    // so they are copied as bytes.
    std::memcpy(block + GFX_PLACEMENT_BYTES + GFX_BRUSH_SURFACE_ENTRY_BYTES * s, entry, sizeof(entry));
  }
  *reference = (static_cast<uint32_t>(at) + GFX_PLACEMENT_BYTES) / 4;
  return true;
}

// Works on half-open index ranges and writes s_vis only at the indices inside them. Each object's
// slots are combined first; if any slot sees it, its drawing data is prepared, and a failure there
// zeroes its slots before they are stored. Without a table for slot 0 it returns early and s_vis
// keeps its earlier contents.
void R_FinishSceneEntityVisibility(const GfxSceneEntityRange* range, int viewIndex) {
  GfxSceneLists* lists = R_GetSceneLists();
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  if (!b->slotVisibility[0]) return;
  const GfxLodParms* lod = R_GetFrameLodParms();
  uint8_t values[GFX_VIS_SLOTS];
  for (uint32_t i = range->dobjFirst; i < range->dobjEnd && i < lists->dobjCount; i++) {
    GfxSceneDObj* d = &lists->dobjs[i];
    const int e = R_EntityOf(d->entityWord);
    const bool any = R_CombineSlots(GFX_VIS_SLOTS, viewIndex, e, d->renderFlags & GFX_RF_SHADOW_EXCLUDE, values);
    bool failed = false;  // a visible model whose preparation fails is not drawn in any slot
    // A linked DObj only reports its streaming distance here; posing and skinning are started for
    // unlinked ones alone.
    if (any && R_EntityLinked(e)) {
      R_SceneDObjStreamingFeedback(static_cast<int>(i));
    } else if (any) {
      R_RequestScenePose(d);
      const uint32_t state = R_StartSceneDObjSkinning(d, d->dobj, 0);
      // DObjs of the direct range, which R_StartForcedDObjSkinning also walks, are skinned here
      // too but get no streaming touch.
      const bool marked = lists->firstDirectDObj >= 0 && i >= static_cast<uint32_t>(lists->firstDirectDObj) &&
                          i < lists->firstDirectDObj + lists->directDObjCount;
      if (state > GFX_SKIN_DONE) {
        if (!marked) R_SceneDObjStreamingFeedback(static_cast<int>(i));
      } else {
        failed = true;
      }
    }
    if (failed) std::memset(values, 0, sizeof(values));
    R_StoreSlots(s_vis.dobj, i, values, GFX_VIS_SLOTS);
  }
  for (uint32_t i = range->modelFirst; i < range->modelEnd && i < GFX_MAX_SCENE_MODELS; i++) {
    GfxSceneModel* m = &lists->models[i];
    const int e = R_EntityOf(m->entityWord);
    const uint32_t exclusion = m->renderFlags & GFX_RF_SHADOW_EXCLUDE;
    bool any = false;
    if (e == GFX_NO_ENTITY) {
      // With no entity number there is no table byte to combine, so the values already in s_vis
      // are the input. Exclusion is applied to the frustum slots, and the remaining slots pass
      // through as they are.
      for (int s = 0; s < GFX_VIS_SLOTS; s++) {
        uint8_t& v = s_vis.model[s][i];
        if (s < GFX_VIS_FRUSTUM_SLOTS && (R_GetViewFrustum(viewIndex, s)->kind & exclusion)) v = 0;
        values[s] = v;
        any |= (v & 1) != 0;
      }
    } else {
      any = R_CombineSlots(GFX_VIS_SLOTS, viewIndex, e, exclusion, values);
    }
    if (any && m->model) {
      // A scale of zero or less is taken as 1, which also keeps the division below valid.
      const float scale = m->scale > 0.0f ? m->scale : 1.0f;
      // Dividing by the scale treats a large model as nearer: at 2000 units and scale 2 the
      // distance passed is 1000 - 256 = 744.
      DB_StreamTouchModelAtDistance(m->model, R_Distance(lod->origin, m->origin) / scale - 256.0f, lod->fovFactor);
      GfxPlacement placement = {};
      std::memcpy(placement.quat, m->rotation, sizeof(placement.quat));
      std::memcpy(placement.origin, m->origin, sizeof(placement.origin));
      placement.scale = scale;
      // The previous placement differs only in rotation and origin; it shares the current scale.
      GfxPlacement prev = placement;
      std::memcpy(prev.quat, m->prevRotation, sizeof(prev.quat));
      std::memcpy(prev.origin, m->prevOrigin, sizeof(prev.origin));
      // Level 255: the model is not drawn at this distance.
      if (m->lod == 255 || !R_AddModelSceneSurfaces(&m->surfaceEntry, m->model, m->lod, nullptr, &placement, scale,
                                                    &prev, 1.0f, (m->renderFlags & GFX_RF_MOTION_BLUR) != 0, 0, 0)) {
        std::memset(values, 0, sizeof(values));
      }
    }
    for (int s = 0; s < GFX_VIS_SLOTS; s++) s_vis.model[s][i] = values[s];
  }
  for (uint32_t i = range->brushFirst; i < range->brushEnd && i < lists->brushCount; i++) {
    GfxSceneBrush* br = &lists->brushes[i];
    const int e = br->entityNum & 0xFFF;
    R_CombineSlots(GFX_VIS_FRUSTUM_SLOTS, viewIndex, e, br->renderFlags & GFX_RF_SHADOW_EXCLUDE, values);
    bool any = false;
    for (int s = 0; s < GFX_VIS_FRUSTUM_SLOTS; s++) any |= (values[s] & 1) != 0;
    // Brush values cover the frustum slots only, so a brush that just casts into a spot shadow is
    // found here. It still needs a block, although its stored slots stay unseen.
    any = any || R_InSpotShadowLight(GFX_LIGHT_ROW_ENTITY, static_cast<uint32_t>(e));
    if (any && br->brushModel) {
      // Brush models have no streaming distances of their own yet.
      uint8_t placement[GFX_PLACEMENT_BYTES], prev[GFX_PLACEMENT_BYTES];
      R_FixedPlacement(br->rotation, br->origin, placement);
      R_FixedPlacement(br->prevRotation, br->prevOrigin, prev);
      if (!R_AllocBrushSurfaceBlock(&br->surfaceBlock, br->brushModel, placement,
                                    (br->renderFlags & GFX_RF_MOTION_BLUR) ? prev : nullptr)) {
        // Bits here run from the low end of each byte, opposite to linkedBits: entity 13 is bit
        // 0x20 of byte 1.
        b->brushNotDrawn[e >> 3] |= static_cast<uint8_t>(1u << (e & 7));
        std::memset(values, 0, GFX_VIS_FRUSTUM_SLOTS);
      }
    }
    for (int s = 0; s < GFX_VIS_FRUSTUM_SLOTS; s++) s_vis.brush[s][i] = values[s];
  }
}

// The reference counts are read before and after each pass, so the command covers just the
// references added by this call. A missing table leaves its range empty, and the command is issued
// all the same. Without a view no sun slots are considered, only the camera and the spot shadows.
void R_PrepareDynamicEntities(const GfxSceneView* view) {
  GfxSceneEntityRange range = {};
  range.view = view;
  GfxSceneMapBuffers* map = R_GetSceneMapBuffers();
  if (map && map->dynModelPoses && map->dynModelRefs) {
    range.dynModelFirst = map->dynModelRefCount;
    R_PrepareDynamicModels(view ? std::clamp(view->shadowSettings.sunCascadeCount, 0, 3) : 0, map);
    range.dynModelEnd = map->dynModelRefCount;
  }
  if (map && map->dynBrushRecords && map->dynBrushRefs) {
    range.dynBrushFirst = map->dynBrushRefCount;
    R_PrepareDynamicBrushes(view ? std::clamp(view->shadowSettings.sunCascadeCount, 0, 3) : 0, map);
    range.dynBrushEnd = map->dynBrushRefCount;
  }
  R_AddWorkerCmd(WRKCMD_ADD_SCENE_ENT, &range);
}

// Adds a model without an entity and returns its index in the scene model list. Any result not
// below GFX_MAX_SCENE_MODELS means it was not added: no model, a scale that is not positive (NaN
// included), culled in every frustum slot, no level for its distance, or no room.
uint32_t R_AddEffectModelToScene(const XModel* model, const float* origin, const float* rotation, float scale,
                                 uint32_t flags, const void* materialOverride, const float* litColour,
                                 const float* unlitColour, const float* lightScale) {
  if (!model || !(scale > 0.0f)) return GFX_MAX_SCENE_MODELS;
  const GfxSceneViewParms* viewParms = R_GetLastViewParms(0);
  (void)viewParms;
  uint8_t slots[GFX_VIS_FRUSTUM_SLOTS];
  bool all = true;
  // The last views built: the frustum slots of view 0 hold them.
  for (int s = 0; s < GFX_VIS_FRUSTUM_SLOTS; s++) {
    const ViewFrustum* fr = R_GetViewFrustum(0, s);
    slots[s] = R_SphereBehindPlanes(origin, model->radius * scale, fr) ? GFX_VIS_CULLED : GFX_VIS_VISIBLE;
    all &= slots[s] == GFX_VIS_CULLED;
  }
  if (all) return GFX_MAX_SCENE_MODELS;
  const int aa = Dvar_GetIntByHash(R_DVAR_HASH_ANTI_ALIASING);
  // These three settings force the motion-blur flag on, whatever the caller passed and whatever
  // the blur settings say.
  if (aa == 3 || aa == 4 || aa == 5) {
    flags |= GFX_RF_MOTION_BLUR;
  } else {
    // With motion blur off the mode is 0, whatever the per-object setting. Mode 0 clears the
    // caller's flag, 2 sets it, 3 inverts it, and other values leave it as passed.
    const int mode = Dvar_GetIntByHash(R_DVAR_HASH_MOTION_BLUR) == 0 ? 0 : Dvar_GetIntByHash(R_DVAR_HASH_OBJECT_MOTION_BLUR);
    if (mode == 0) flags &= ~GFX_RF_MOTION_BLUR;
    if (mode == 2) flags |= GFX_RF_MOTION_BLUR;
    if (mode == 3) flags ^= GFX_RF_MOTION_BLUR;
  }
  const GfxLodParms* lod = R_GetClientLodParms();
  const float distance = R_Distance(origin, lod->origin);
  // Distance is divided by the scale before the frame's scale and bias apply, so a model at scale
  // 2 and 1000 units picks its level as if at 500.
  const float d = distance / scale * lod->lodScale + lod->lodBias;
  const int level = XModel_GetLodForDist(model, d * lod->fovFactor, d * lod->fovFactorClamped);
  if (level < 0) return GFX_MAX_SCENE_MODELS;
  int special = 0;
  if (flags & GFX_RF_SPECIAL) {
    special = R_AllocSpecialModel(flags, 0.0f, 1, nullptr, nullptr, false);
    if (special < 0) return GFX_MAX_SCENE_MODELS;
    GfxSceneSpecialModel* record = &R_GetSceneLists()->specialModels[special];
    // Cleared first, so that a record whose colours are not all supplied reads as zeros with no
    // flags set.
    std::memset(record, 0, sizeof(*record));
    if ((flags & R_DRAW_FLAG_EFFECT_COLORS) && litColour && unlitColour && lightScale) {
      record->flags = flags & GFX_RF_SPECIAL;
      // Four lit, four unlit and three light-scale floats are packed in that order. The record
      // splits them in two fields, with the last light-scale component going to extendedLast.
      float colours[11];
      std::memcpy(colours, litColour, 4 * sizeof(float));
      std::memcpy(colours + 4, unlitColour, 4 * sizeof(float));
      std::memcpy(colours + 8, lightScale, 3 * sizeof(float));
      static_assert(sizeof(record->extended) + sizeof(record->extendedLast) == sizeof(colours));
      std::memcpy(record->extended, colours, sizeof(record->extended));
      std::memcpy(&record->extendedLast, colours + 10, sizeof(record->extendedLast));
    }
  }
  const uint32_t index = R_AllocSceneModelIndex();
  if (index >= GFX_MAX_SCENE_MODELS) return index;
  GfxSceneModel* m = &R_GetSceneLists()->models[index];
  std::memset(m, 0, sizeof(*m));
  // The special index goes in the low byte and GFX_NO_ENTITY in the entity bits, which is what
  // sends this model down the no-entity branches of culling and finishing.
  m->entityWord = (static_cast<uint32_t>(special) & 0xFF) | (uint32_t{GFX_NO_ENTITY} << 8);
  m->model = model;
  std::memcpy(m->origin, origin, sizeof(m->origin));
  std::memcpy(m->rotation, rotation, sizeof(m->rotation));
  // The previous placement equals the current one, so a motion-blurred effect model shows no
  // movement of its own from this record.
  std::memcpy(m->prevOrigin, origin, sizeof(m->prevOrigin));
  std::memcpy(m->prevRotation, rotation, sizeof(m->prevRotation));
  m->scale = m->prevScale = scale;
  m->radius = model->radius * scale;
  m->lod = static_cast<uint8_t>(level);
  m->renderFlags = flags & GFX_RF_MASK;
  m->materialOverride = materialOverride;
  // Stored directly because the finishing pass reads these values back for models without an
  // entity. Slots past the frustum ones start unseen, which also overwrites what an earlier model
  // left at this index.
  for (int s = 0; s < GFX_VIS_SLOTS; s++) s_vis.model[s][index] = s < GFX_VIS_FRUSTUM_SLOTS ? slots[s] : 0;
  DB_StreamTouchModelAtDistance(model, distance / scale, 2.0f * R_GetSceneLists()->streamingScale);
  return index;
}

// Tests against slot 0, the camera's frustum, only. The result is kept twice, in s_vis and in the
// added lights' skip list, and entries past the current count are not refreshed.
void R_CullDynamicLightsForView(int viewIndex) {
  GfxAddedLights* added = R_GetAddedLights();
  const ViewFrustum* fr = R_GetViewFrustum(viewIndex, 0);
  for (uint32_t i = 0; i < std::min<uint32_t>(added->omniCount, GFX_MAX_ADDED_OMNI_LIGHTS); i++) {
    const GfxLight& l = added->omnis[i];
    s_vis.omniCulled[i] = R_SphereBehindPlanes(l.origin, l.radius, fr) ? 1 : 0;
    added->omniSkip[i] = s_vis.omniCulled[i];  // the gathering passes these over
  }
}

// Uses the whole sphere of the light's radius and ignores the cone, so a spot light pointing away
// from the view can still be kept.
void R_CullSpotLightsForView(int viewIndex) {
  GfxAddedLights* added = R_GetAddedLights();
  const ViewFrustum* fr = R_GetViewFrustum(viewIndex, 0);
  for (uint32_t i = 0; i < std::min<uint32_t>(added->spotCount, GFX_MAX_ADDED_SPOT_LIGHTS); i++) {
    const GfxLight& l = added->spots[i];
    s_vis.spotCulled[i] = R_SphereBehindPlanes(l.origin, l.radius, fr) ? 1 : 0;
    added->spotSkip[i] = s_vis.spotCulled[i];
  }
}

// Both arrays run parallel to the added light lists and are meaningful only up to the light counts
// at the time of the last cull.
const uint8_t* R_GetOmniLightCulled() { return s_vis.omniCulled; }
const uint32_t* R_GetSpotLightCulled() { return s_vis.spotCulled; }
