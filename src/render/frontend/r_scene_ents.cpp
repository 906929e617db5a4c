/*
 * Collects what one frame will draw or light: entities, brush models, added omni and spot lights
 * and particle clouds, most of them in one static GfxSceneLists. R_ClearScene empties the record
 * lists and R_BeginScene resets the per-frame state; the add functions then claim a record, fill
 * it and choose a level of detail or register the box with the lights. An entity first gets its
 * special-model index, because that index is packed into the list entry. Most counters are claimed
 * atomically, but the DObj count is a plain increment, so DObj adds must come from one thread at a
 * time. When a list is full the item is dropped with a rate-limited warning.
 */
#include "render/frontend/r_scene_ents.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "core/math/math_bounds.h"
#include "core/math/math_quat.h"
#include "database/db_stream.h"
#include "physics/phys_dobj.h"
#include "render/backend/r_backend_data.h"
#include "render/draw/r_ground_disturbance.h"
#include "render/frontend/r_cell_ents.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_mdao_gather.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_vis.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"
#include "render/resources/r_material_sort.h"

namespace {

// The two light score values are read once, in R_BeginScene. The others are read at each add that
// needs them, so a changed setting can take effect partway through a frame.
constexpr uint32_t R_DVAR_HASH_ANTI_ALIASING = 0x2CF72D9E;
constexpr uint32_t R_DVAR_HASH_MOTION_BLUR = 0x7B0FAEDC;
constexpr uint32_t R_DVAR_HASH_OBJECT_MOTION_BLUR = 0xA408A370;
constexpr uint32_t R_DVAR_HASH_LIGHT_SCORE_DISTANCE = 0x43BF4BF5;
constexpr uint32_t R_DVAR_HASH_LIGHT_SCORE_BACK_OFF = 0x98D217E0;
constexpr uint32_t R_DVAR_HASH_SPOT_SHADOWS = 0xE3EDB6E0;
constexpr uint32_t R_DVAR_HASH_SPOT_ENTITY_LISTS = 0xB8277DA8;

// Radii are in world units, angles in radians. The inner margin is half a degree, smaller than the
// 1 degree minimum outer angle, and R_AddSpotLightToScene relies on that when it clamps the inner
// angle.
constexpr float GFX_MIN_LIGHT_RADIUS = 1.01f;
constexpr float GFX_MIN_SPOT_RADIUS = 12.0f;
constexpr float GFX_SPOT_MIN_OUTER = 0.017453292f;  // 1 degree
constexpr float GFX_SPOT_MAX_OUTER = 1.553343f;     // 89 degrees
constexpr float GFX_SPOT_INNER_MARGIN = 0.008726646f;

// The dvar's integer is compared with these directly, so the order is part of the setting's
// meaning.
enum ObjectMotionBlurMode { OMB_OFF, OMB_SCRIPT_ONLY, OMB_ALL, OMB_ALL_BUT_SCRIPT_DISABLED };

// Indexed by GfxSceneEntBuffer, so the entries must stay in that enum's order. A new kind without
// a number here would silently get a capacity of 0.
constexpr uint32_t kBufferCapacity[GFX_SEB_COUNT] = {8192, 256, 2048, 2048, 8192, 64,  768, 256, 8,
                                                    4096, 8192, 16384, 896, 896,  896, 896, 3072, 1024};
constexpr uint32_t TotalBufferSurfs() {
  uint32_t total = 0;
  for (uint32_t c : kBufferCapacity) total += c;
  return total;
}

GfxSceneLists s_lists;
// One array shared by all kinds, 58184 entries in total; R_InitSceneEntityBuffers cuts it into
// consecutive ranges.
GfxDrawSurf s_entSurfs[TotalBufferSurfs()];
GfxSceneEntBuffers s_entBuffers;
GfxBrushModel* s_worldBrushModels;
uint32_t s_worldBrushModelCount;

// A counter claimed atomically: the new index, or -1 with the counter set back to its capacity.
int R_ClaimIndex(uint32_t* counter, uint32_t capacity) {
  // The counter is raised before the test, so it can stand above the capacity for a moment. Code
  // that reads such a count as a length has to clamp it, as R_ClearScene and
  // R_PublishSceneModelCount do.
  const uint32_t index = std::atomic_ref<uint32_t>(*counter).fetch_add(1);
  if (index < capacity) return static_cast<int>(index);
  std::atomic_ref<uint32_t>(*counter).store(capacity);
  return -1;
}

// A claim of `count` records that is undone when it does not fit.
int R_ClaimUndoable(uint32_t* counter, uint32_t count, uint32_t capacity) {
  std::atomic_ref<uint32_t> c(*counter);
  const uint32_t first = c.fetch_add(count);
  // All or nothing: with 254 of 256 taken, a claim of 3 gives 257, is refused and the counter
  // returns to 254, so a claim of 1 or 2 can still succeed.
  if (first + count <= capacity) return static_cast<int>(first);
  c.fetch_sub(count);
  return -1;
}

// A cleared record of an added-light list, or null with the list's warning.
GfxLight* R_ClaimAddedLight(uint32_t* count, GfxLight* lights, uint32_t capacity, int warning) {
  const int index = R_ClaimUndoable(count, 1, capacity);
  if (index < 0) {
    R_WarnRateLimited(warning);
    return nullptr;
  }
  // Light records are reused from frame to frame, so fields that the caller leaves out must not
  // keep an older light's values.
  std::memset(&lights[index], 0, sizeof(GfxLight));
  return &lights[index];
}

void R_AnglesToRotation(const float* angles, float* quat) {
  vec3_t a = {angles[0], angles[1], angles[2]};
  Math_AnglesToQuat(a, quat);
}

void R_Copy3(float* out, const float* in) { std::memcpy(out, in, 3 * sizeof(float)); }

uint32_t R_EntityWord(int specialIndex, int entityNum) {
  // Special index 3 and entity 100 give 3 | 100 << 8 = 0x6403. Only 8 bits hold the special index,
  // which is enough for its 256 records.
  return (static_cast<uint32_t>(specialIndex) & 0xFF) | ((static_cast<uint32_t>(entityNum) & 0xFFF) << 8);
}

bool R_InstanceWantsSpecial(const GfxEntityPose* pose, const DObj* dobj) {
  return (pose && pose->specialByte) || (dobj && (dobj->flags & DOBJ_FLAG_BONE_ROTATION));
}

void R_TouchOverrideImages(const DObj* dobj) {
  if (!dobj) return;
  for (int m = 0; m < DObj_GetNumModels(dobj); m++) {
    // A model slot can be empty, hence the null test.
    if (const XModel* model = DObj_GetModel(dobj, m)) DB_StreamTouchModel(model);
  }
}

// With no pose at all the record keeps the identity rotation R_AllocSpecialModel gave it. A pose
// without a cached head bone falls back to the entity's own angles.
void R_SetBoneRotation(int special, const GfxEntityPose* pose) {
  GfxSceneSpecialModel* record = &s_lists.specialModels[special];
  if (pose && pose->headRotation) {
    std::memcpy(record->boneRotation, pose->headRotation, sizeof(record->boneRotation));
  } else if (pose) {
    R_AnglesToRotation(pose->angles, record->boneRotation);
  }
}

void R_FillDObjEntry(GfxSceneDObj* entry, DObj* dobj, const GfxEntityPose* pose, int entityNum, uint32_t flags,
                     int special, const float* lightingOrigin) {
  // Everything not written below is meant to be zero, including the skinning state, whose 0 means
  // idle.
  std::memset(entry, 0, sizeof(*entry));
  entry->renderFlags = flags;
  entry->entityWord = R_EntityWord(special, entityNum);
  entry->dobj = dobj;
  entry->pose = pose;
  if (pose) {
    R_Copy3(entry->origin, pose->origin);
    R_AnglesToRotation(pose->angles, entry->rotation);
    R_Copy3(entry->prevOrigin, pose->prevOrigin);
    R_AnglesToRotation(pose->prevAngles, entry->prevRotation);
  } else {
    // A zeroed quaternion is no rotation at all; w = 1 makes both the identity. Without a pose the
    // entity stands at the world origin.
    entry->rotation[3] = entry->prevRotation[3] = 1.0f;
  }
  if (lightingOrigin) R_Copy3(entry->lightingOrigin, lightingOrigin);
  R_Copy3(entry->cullOrigin, entry->origin);
  // The bounds start as a cube around the origin with the DObj's radius as half size, so they hold
  // for any rotation. A null DObj gives an empty box.
  const float radius = dobj ? DObj_GetRadius(dobj) : 0.0f;
  for (float& h : entry->halfExtent) h = radius;
  for (int k = 0; k < 3; k++) {
    entry->boxCentre[k] = entry->origin[k];
    entry->boxHalfSize[k] = radius;
  }
  // Negative means the part is not drawn, so a part stays hidden until a level is chosen for it.
  for (int8_t& lod : entry->lods) lod = -1;
}

}  // namespace

void R_InitSceneEntityBuffers() {
  GfxDrawSurf* p = s_entSurfs;
  // Each kind starts where the one before ends: kind 1 at entry 8192, kind 2 at 8192 + 256 = 8448.
  // Since the array's size is the sum of the same table, the last range ends exactly at its end.
  for (int k = 0; k < GFX_SEB_COUNT; k++) {
    s_entBuffers.base[k] = p;
    s_entBuffers.capacity[k] = kBufferCapacity[k];
    s_entBuffers.count[k] = 0;
    p += kBufferCapacity[k];
  }
}

GfxSceneEntBuffers* R_GetSceneEntBuffers() {
  // The first call sets the ranges up if renderer start has not. A null base marks the table as
  // not yet initialised.
  if (!s_entBuffers.base[0]) R_InitSceneEntityBuffers();
  return &s_entBuffers;
}
GfxSceneLists* R_GetSceneLists() { return &s_lists; }


void R_SetWorldBrushModels(GfxBrushModel* models, uint32_t count) {
  s_worldBrushModels = models;
  // A null table forces the count to 0, so R_GetWorldBrushModel returns null for every index
  // instead of offsetting a null pointer.
  s_worldBrushModelCount = models ? count : 0;
}

GfxBrushModel* R_GetWorldBrushModel(uint32_t index) {
  return index < s_worldBrushModelCount ? &s_worldBrushModels[index] : nullptr;
}

void R_ClearScene() {
  // Only the records in use are cleared, which is why the counts are zeroed afterwards and not
  // before. The clamp keeps a counter that ran past its list from clearing beyond the array.
  std::memset(s_lists.dobjs, 0, std::min<uint32_t>(s_lists.dobjCount, GFX_MAX_SCENE_DOBJS) * sizeof(GfxSceneDObj));
  std::memset(s_lists.models, 0,
              std::min<uint32_t>(s_lists.modelCount, GFX_MAX_SCENE_MODELS) * sizeof(GfxSceneModel));
  std::memset(s_lists.brushes, 0,
              std::min<uint32_t>(s_lists.brushCount, GFX_MAX_SCENE_BRUSHES) * sizeof(GfxSceneBrush));
  std::memset(s_lists.entityWords, 0, sizeof(s_lists.entityWords));
  s_lists.dobjCount = 0;
  s_lists.modelCount = 0;
  s_lists.publishedModelCount = 0;
  s_lists.brushCount = 0;
  // Index 0 means "no special record", so the first claim has to return 1.
  s_lists.specialModelCount = 1;
  s_lists.cloudCount = 0;
  R_ClearGroundDisturbances();
  if (R_GetWorldVisData()) R_ResetSceneEntityIndices();
}

void R_BeginScene(int localClientNum) {
  s_lists.localClient = localClientNum;
  // The added lights are the dynamic lights' own: they gather and cull them.
  R_ResetDynamicLights();
  s_lists.dynamicLightLimit = R_GetAddedLights()->budget;
  s_lists.lightScoreDistance = Dvar_GetFloatByHash(R_DVAR_HASH_LIGHT_SCORE_DISTANCE);
  s_lists.lightScoreBackOff = Dvar_GetFloatByHash(R_DVAR_HASH_LIGHT_SCORE_BACK_OFF);
  GfxSceneEntBuffers* buffers = R_GetSceneEntBuffers();
  // Only the counts are reset; the old surfaces stay in the buffers and are overwritten as the new
  // frame fills them.
  for (int32_t& count : buffers->count) count = 0;
  if (R_GetWorldVisData()) R_ClearFrameVisibility();
  s_lists.directDObjCount = 0;
  s_lists.firstDirectDObj = -1;
  R_BeginMdaoSceneModels();
  s_lists.soundRefreshRequest = 0;
  // The renderer configuration names no view-model instance until the client game sets one.
  s_lists.viewModelDObj = -1;
  s_lists.streamingScale = 1.0f;
  R_BeginSkinningFrame(R_GetFrontEndFrameCounter());
}

// Call it once per set of flags: in the last mode it flips the bit, so a second call would undo
// the first.
uint32_t R_AdjustObjectMotionBlurFlag(uint32_t renderFlags) {
  const int aa = Dvar_GetIntByHash(R_DVAR_HASH_ANTI_ALIASING);
  // These anti-aliasing modes set the flag on every object, before the motion blur settings are
  // even read.
  if (aa == 3 || aa == 4 || aa == 5) return renderFlags | GFX_RF_MOTION_BLUR;
  const int mode = Dvar_GetIntByHash(R_DVAR_HASH_MOTION_BLUR) != 0 ? Dvar_GetIntByHash(R_DVAR_HASH_OBJECT_MOTION_BLUR)
                                                                  : OMB_OFF;
  switch (mode) {
    case OMB_SCRIPT_ONLY: return renderFlags;
    case OMB_ALL: return renderFlags | GFX_RF_MOTION_BLUR;
    // Here the caller's bit means "disabled", so it is inverted: 0x800 in gives 0 out, and 0 in
    // gives 0x800.
    case OMB_ALL_BUT_SCRIPT_DISABLED: return renderFlags ^ GFX_RF_MOTION_BLUR;
    default: return renderFlags & ~GFX_RF_MOTION_BLUR;
  }
}

int R_AllocSpecialModel(uint32_t renderFlags, float fade, uint32_t extra, const GfxEntityPose* pose,
                        const DObj* dobj, bool readInstance) {
  // Most entities need no record and share index 0. The pose's special byte and the bone-rotation
  // flag count only when readInstance is set, which R_AddDObjToSceneDirect leaves off.
  const bool needed = fade != 0.0f || extra != 0 || (renderFlags & GFX_RF_SPECIAL) ||
                      (readInstance && R_InstanceWantsSpecial(pose, dobj));
  if (!needed) return 0;
  const int index = R_ClaimIndex(&s_lists.specialModelCount, GFX_MAX_SCENE_SPECIAL_MODELS);
  if (index < 0) {
    R_WarnRateLimited(R_WARN_TOO_MANY_SPECIAL_MODELS, GFX_MAX_SCENE_SPECIAL_MODELS);
    // Distinct from 0: the callers drop the entity on -1, whereas 0 lets it be drawn without a
    // record.
    return -1;
  }
  GfxSceneSpecialModel* record = &s_lists.specialModels[index];
  std::memset(record, 0, sizeof(*record));
  record->flags = renderFlags & GFX_RF_SPECIAL;
  record->fade = fade;
  record->extra = extra;
  const uint8_t alpha = pose ? pose->alphaByte : 255;
  // The alpha byte maps to 0..1, so 128 gives about 0.502. A byte of 0 becomes the smallest normal
  // float, so the stored alpha is never exactly zero.
  record->alpha = alpha ? alpha / 255.0f : 1.17549435e-38f;
  record->boneRotation[3] = 1.0f;
  return index;
}

uint32_t R_AllocSceneModelIndex() {
  const int index = R_ClaimIndex(&s_lists.modelCount, GFX_MAX_SCENE_MODELS);
  if (index < 0) {
    R_WarnRateLimited(R_WARN_TOO_MANY_MODELS, GFX_MAX_SCENE_MODELS);
    // The failure value is the capacity itself, so callers must test with >= before they index the
    // list.
    return GFX_MAX_SCENE_MODELS;
  }
  return static_cast<uint32_t>(index);
}

void R_SelectSceneModelLod(GfxSceneModel* entry) {
  const GfxLodParms* lod = R_GetClientLodParms();
  const float d[3] = {entry->origin[0] - lod->origin[0], entry->origin[1] - lod->origin[1],
                      entry->origin[2] - lod->origin[2]};
  // An entity 5 units away with scale 2 and bias 1 has a distance of 11. Streaming uses this value
  // as it is, while the level lookup below also multiplies it by the two field-of-view factors.
  const float lodDistance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * lod->lodScale + lod->lodBias;
  if (entry->model) DB_StreamTouchModelAtDistance(entry->model, lodDistance, 2.0f * s_lists.streamingScale);
  entry->streamingWord = 0;
  const int level = entry->model ? XModel_GetLodForDist(entry->model, lod->fovFactor * lodDistance,
                                                        lod->fovFactorClamped * lodDistance)
                                 : -1;
  // The field is unsigned, so a negative level (too far away, or no model) is stored as 255, which
  // means not drawn.
  entry->lod = level < 0 ? 255 : static_cast<uint8_t>(level);
}

void R_AddDObjToScene(DObj* dobj, const GfxEntityPose* pose, int entityNum, uint32_t renderFlags,
                      const float* lightingOrigin, float fade, uint32_t extra) {
  if (!dobj || entityNum < 0 || entityNum >= GFX_SCENE_ENTITY_WORDS) return;
  renderFlags = R_AdjustObjectMotionBlurFlag(renderFlags);
  const int special = R_AllocSpecialModel(renderFlags, fade, extra, pose, dobj, true);
  if (special < 0) return;
  // Any one of these needs the full record with its per-part levels. What remains is a DObj with
  // at most one model, no bone tree and no physics record, and it fits the smaller GfxSceneModel.
  const bool useDObj = (renderFlags & GFX_RF_USE_DOBJ) || DObj_GetTree(dobj) || DObj_GetNumModels(dobj) > 1 ||
                       DObj_HasPhysicsRecord(dobj);
  const GfxSceneBuffers* buffers = R_GetSceneBuffers();
  if (useDObj) {
    if (s_lists.dobjCount >= GFX_MAX_SCENE_DOBJS) {
      R_WarnRateLimited(R_WARN_TOO_MANY_DOBJS, GFX_MAX_SCENE_DOBJS);
      return;
    }
    const uint32_t index = s_lists.dobjCount++;
    GfxSceneDObj* entry = &s_lists.dobjs[index];
    R_FillDObjEntry(entry, dobj, pose, entityNum, renderFlags & GFX_RF_MASK, special, lightingOrigin);
    // Maps the entity number back to its record. The 16-bit index is wide enough for 512 DObjs as
    // well as for 1536 models below.
    if (buffers->sceneDObjIndex) buffers->sceneDObjIndex[entityNum] = static_cast<uint16_t>(index);
    R_SetSceneDObjLod(static_cast<int>(index));
  } else {
    const uint32_t index = R_AllocSceneModelIndex();
    if (index >= GFX_MAX_SCENE_MODELS) return;
    GfxSceneModel* entry = &s_lists.models[index];
    std::memset(entry, 0, sizeof(*entry));
    entry->renderFlags = renderFlags & GFX_RF_MASK;
    entry->entityWord = R_EntityWord(special, entityNum);
    entry->model = DObj_GetModel(dobj, 0);
    entry->dobj = dobj;
    if (pose) {
      entry->materialTime = pose->materialTime;
      R_Copy3(entry->origin, pose->origin);
      R_AnglesToRotation(pose->angles, entry->rotation);
      R_Copy3(entry->prevOrigin, pose->prevOrigin);
      R_AnglesToRotation(pose->prevAngles, entry->prevRotation);
    } else {
      // As in R_FillDObjEntry, no pose means the identity rotation at the world origin.
      entry->rotation[3] = entry->prevRotation[3] = 1.0f;
    }
    entry->scale = entry->prevScale = 1.0f;
    entry->radius = entry->model ? entry->model->radius : 0.0f;
    if (lightingOrigin) R_Copy3(entry->lightingOrigin, lightingOrigin);
    if (buffers->sceneModelIndex) buffers->sceneModelIndex[entityNum] = static_cast<uint16_t>(index);
    R_SelectSceneModelLod(entry);
  }
  R_NoteMdaoSceneModel(dobj, pose, entityNum);
  R_TouchOverrideImages(dobj);
  // The flag by itself makes R_AllocSpecialModel claim a record here, and record 0 must not be
  // written because it stands for none.
  if (special > 0 && (dobj->flags & DOBJ_FLAG_BONE_ROTATION)) R_SetBoneRotation(special, pose);
}

void R_AddDObjToSceneDirect(DObj* dobj, const GfxEntityPose* pose, int entityNum, uint32_t renderFlags,
                            const float* lightingOrigin, float fade, uint32_t extra, bool firstFlag) {
  if (!dobj || entityNum < 0 || entityNum >= GFX_SCENE_ENTITY_WORDS) return;
  // The caller's flags are used as they come, without the motion blur adjustment; the blur bit is
  // removed below whatever the settings say.
  const int special = R_AllocSpecialModel(renderFlags, fade, extra, pose, dobj, false);
  if (special < 0) return;
  if (s_lists.dobjCount >= GFX_MAX_SCENE_DOBJS) {
    R_WarnRateLimited(R_WARN_TOO_MANY_DOBJS, GFX_MAX_SCENE_DOBJS);
    return;
  }
  const uint32_t index = s_lists.dobjCount++;
  GfxSceneDObj* entry = &s_lists.dobjs[index];
  // The entity-to-record table is not updated for a direct add, so looking up the entity number
  // there does not lead to this entry.
  R_FillDObjEntry(entry, dobj, pose, entityNum, renderFlags & ~GFX_RF_MOTION_BLUR & GFX_RF_MASK, special,
                  lightingOrigin);
  // No level-of-detail step: models drawn for the view itself take their first level.
  for (int m = 0; m < std::min(DObj_GetNumModels(dobj), GFX_SCENE_MODEL_MAX_PARTS); m++) entry->lods[m] = 0;
  // If several adds in a frame pass firstFlag, the last one wins.
  if (firstFlag) s_lists.viewModelDObj = static_cast<int32_t>(index);
  // The first index and the count describe one unbroken range only while no R_AddDObjToScene call
  // comes between the direct adds, since both take from the same list.
  if (s_lists.firstDirectDObj < 0) s_lists.firstDirectDObj = static_cast<int32_t>(index);
  s_lists.directDObjCount++;
  if (pose) {
    // The client game's pose is the caller's; its update marks are cleared for the next frame.
    auto* writable = const_cast<GfxEntityPose*>(pose);
    // The pose must therefore live in writable memory, even though the parameter is const.
    writable->updateWord = 0;
    writable->updateByte = 0;
  }
  // The entry is handed over by pointer, so it has to be completely filled before this call.
  R_AddBoundEntWorkerCmd(entry);
  R_TouchOverrideImages(dobj);
}

void R_AddBrushModelToScene(const GfxBrushModel* brushModel, const float* origin, const float* angles,
                            const float* prevOrigin, const float* prevAngles, int entityNum, uint32_t renderFlags) {
  // A brush model without surfaces has nothing to draw and takes no record.
  if (!brushModel || !brushModel->surfaceCount) return;
  const int index = R_ClaimIndex(&s_lists.brushCount, GFX_MAX_SCENE_BRUSHES);
  if (index < 0) {
    R_WarnRateLimited(R_WARN_TOO_MANY_BRUSHES, GFX_MAX_SCENE_BRUSHES);
    return;
  }
  GfxSceneBrush* entry = &s_lists.brushes[index];
  std::memset(entry, 0, sizeof(*entry));
  entry->entityNum = static_cast<uint16_t>(entityNum);
  entry->brushModel = brushModel;
  R_Copy3(entry->origin, origin);
  R_AnglesToRotation(angles, entry->rotation);
  // A missing previous position or angle is replaced by the current one, so the brush counts as
  // not having moved. The current origin and angles themselves must not be null.
  R_Copy3(entry->prevOrigin, prevOrigin ? prevOrigin : origin);
  R_AnglesToRotation(prevAngles ? prevAngles : angles, entry->prevRotation);
  entry->renderFlags = R_AdjustObjectMotionBlurFlag(renderFlags);
  R_ResetBrushModelFrameWord(const_cast<GfxBrushModel*>(brushModel));
  // The entity's light row follows its placed box: the spot shadows take it by the lights around it.
  float centre[3], half[3];
  // The box is computed from the entry's stored rotation and origin, so this must follow the
  // copies above.
  R_SceneBrushBox(entry, centre, half);
  R_UpdateLightRowForBox(GFX_LIGHT_ROW_ENTITY, entry->entityNum & 0xFFF, centre, half);
}

void R_SceneBrushBox(const GfxSceneBrush* brush, float* centre, float* half) {
  Mat33 axis;
  Quat_ToAxis(brush->rotation, axis);
  Math_TransformBox(axis, brush->origin, brush->brushModel->centre, brush->brushModel->halfSize, centre, half);
}

void R_ResetBrushModelFrameWord(GfxBrushModel* brushModel) {
  // Relaxed order makes only this word atomic; it does not publish any other write to other
  // threads.
  std::atomic_ref<uint32_t>(brushModel->frameWord).store(0, std::memory_order_relaxed);
}

void R_PublishSceneModelCount() {
  // A snapshot: models added after this call are not counted until it is called again. If a failed
  // claim has left modelCount at 1537, the clamp still publishes 1536.
  s_lists.publishedModelCount = std::min<uint32_t>(s_lists.modelCount, GFX_MAX_SCENE_MODELS);
}

uint32_t* R_GetSceneEntityWord(int entityNum) {
  if (entityNum < 0 || entityNum >= GFX_SCENE_ENTITY_WORDS) return nullptr;
  // The pointer leads into the shared lists, and R_ClearScene zeroes the word behind it.
  return &s_lists.entityWords[entityNum];
}

void R_AddOmniLightToScene(const float* origin, const float* vector, float radius, float r, float g, float b,
                           const GfxEffectLightParms* parms) {
  // Written as a negated test so that a NaN radius is refused along with zero and negative ones.
  if (!R_GetWorldVisData() || !(radius > 0.0f)) return;
  GfxLight* light = R_ClaimAddedLight(&R_GetAddedLights()->omniCount, R_GetAddedLights()->omnis, GFX_MAX_ADDED_OMNI_LIGHTS, R_WARN_MAX_ADDED_DLIGHTS);
  if (!light) return;
  light->type = 3;
  light->attenuationCurve = 1;
  light->entityLists = 0;
  light->color[0] = r;
  light->color[1] = g;
  light->color[2] = b;
  R_Copy3(light->origin, origin);
  light->radius = std::max(radius, GFX_MIN_LIGHT_RADIUS);
  if (parms) {
    float scale;
    // The second parameter word holds the bits of a float, so it is copied bytewise instead of
    // being converted as an integer. It scales the vector and is not passed on, which is why the
    // third and fourth words move down to slots 1 and 2.
    std::memcpy(&scale, &parms->shaderWords[1], sizeof(scale));
    light->shaderWords[0] = parms->shaderWords[0];
    for (int k = 0; k < 3; k++) light->shaderVector[k] = vector ? scale * vector[k] : 0.0f;
    light->shaderWords[1] = parms->shaderWords[2];
    light->shaderWords[2] = parms->shaderWords[3];
  }
  // The cleared record would say 0, which reads as a real shadow index; -1 means none.
  light->spotShadowIndex = -1;
  light->def = R_GetDefaultLightDef();
}

void R_AddSpotLightToScene(const float* origin, const float* direction, const float* up, float radius,
                           float innerAngle, float outerAngle, float r, float g, float b, const GfxLightDef* lightDef,
                           const GfxEffectLightParms* parms) {
  // Unlike the omni light, a spot light cannot do without parms, since its radius, angles and
  // colour are all scaled by them.
  if (!parms || !R_GetWorldVisData() || !(radius * parms->radiusScale > 0.0f)) return;
  GfxLight* light = R_ClaimAddedLight(&R_GetAddedLights()->spotCount, R_GetAddedLights()->spots, GFX_MAX_ADDED_SPOT_LIGHTS, R_WARN_MAX_ADDED_SPOTLIGHTS);
  if (!light) return;
  light->type = 2;
  light->def = lightDef ? lightDef : R_GetDefaultLightDef();
  R_Copy3(light->origin, origin);
  for (int k = 0; k < 3; k++) {
    // The direction is stored reversed: it points from the lit area back towards the light.
    light->dir[k] = -direction[k];
    light->up[k] = up[k];
    light->shaderVector[k] = parms->upScale * up[k];
  }
  light->color[0] = r * parms->intensity;
  light->color[1] = g * parms->intensity;
  light->color[2] = b * parms->intensity;
  // The cap is applied before the minimum: 300 * 2 with a maximum of 500 gives 500, and 4 * 1 is
  // raised to 12. A maxRadius below 12 therefore still yields 12.
  float reach = std::min(radius * parms->radiusScale, parms->maxRadius);
  reach = std::max(reach, GFX_MIN_SPOT_RADIUS);
  light->radius = std::max(reach, GFX_MIN_LIGHT_RADIUS);
  light->exponent = parms->exponent;
  for (int k = 0; k < 3; k++) light->shaderWords[k] = parms->shaderWords[k];
  light->shadowed = Dvar_GetBoolByHash(R_DVAR_HASH_SPOT_SHADOWS) && parms->shadow ? 1 : 0;
  const float outer = std::clamp(outerAngle * parms->outerScale, GFX_SPOT_MIN_OUTER, GFX_SPOT_MAX_OUTER);
  // Inner stays at least half a degree inside outer, so cosInner is always greater than cosOuter.
  // With outer 1.0 and inner 1.2, inner becomes about 0.991. Since outer is never below 1 degree,
  // the upper limit here stays above 0, as std::clamp requires.
  const float inner = std::clamp(innerAngle * parms->innerScale, 0.0f, outer - GFX_SPOT_INNER_MARGIN);
  light->cosOuter = std::cos(outer);
  light->cosInner = std::cos(inner);
  // Limiting the near distance to 90% of the radius keeps the length positive: radius 100 and near
  // 95 give 90 and a length of 10.
  light->nearDist = std::min(parms->nearDist, 0.9f * light->radius);
  light->length = light->radius - light->nearDist;
  light->entityLists =
      Dvar_GetBoolByHash(R_DVAR_HASH_SPOT_ENTITY_LISTS) && Dvar_GetBoolByHash(R_DVAR_HASH_SPOT_SHADOW_CASTERS) ? 1 : 0;
  light->attenuationCurve = 1;
  light->spotShadowIndex = -1;
  light->scales[0] = light->scales[1] = 1.0f;
  // The effects number the modes differently: 1 and 2 change places, and any other value becomes
  // 0.
  light->mode = parms->mode == 1 ? 2 : parms->mode == 2 ? 1 : 0;
}

void R_SetCloudDrawInfo(GfxParticleCloud* cloud, const Material* effect, uint8_t kind) {
  // The cloud stream's entry: sorted material in bits 0-12, the record in 16-23, the kind as its
  // surface type in 24-29. Without a material there is nothing to draw it with.
  const Material* material = effect;
  // The record number comes from pointer arithmetic, so the cloud must be an element of
  // s_lists.clouds. The limit of 256 clouds is exactly what the 8 bits can hold.
  const uint32_t record = static_cast<uint32_t>(cloud - s_lists.clouds) & 0xFF;
  cloud->effect = effect;
  cloud->kind = material ? kind : 0;
  // Sorted index 5, record 2 and kind 19 give 0x13020005.
  cloud->drawInfo = material ? (R_GetMaterialSortedIndex(material) & 0x1FFF) | record << 16 | uint32_t{kind} << 24 : 0;
}

namespace {
GfxParticleCloud* R_ClaimClouds(const Material* effect, uint32_t count, uint8_t kind) {
  const int first = R_ClaimUndoable(&s_lists.cloudCount, count, GFX_PARTICLE_CLOUD_LIMIT);
  if (first < 0) {
    R_WarnRateLimited(R_WARN_PARTICLE_CLOUD_LIMIT);
    return nullptr;
  }
  // A spark cloud is drawn from its first record; the two after it only hold its earlier moments.
  R_SetCloudDrawInfo(&s_lists.clouds[first], effect, kind);
  for (uint32_t i = 1; i < count; i++) s_lists.clouds[first + i] = {};
  return &s_lists.clouds[first];
}
}  // namespace

GfxParticleCloud* R_AllocParticleCloud(const Material* effect) { return R_ClaimClouds(effect, 1, 19); }
// The three records are consecutive and are claimed together or not at all; the returned pointer
// is the first.
GfxParticleCloud* R_AllocParticleCloudTriple(const Material* effect) { return R_ClaimClouds(effect, 3, 20); }

bool R_LinkDynItem(uint32_t item, int kind, const float* centre, const float* halfSize) {
  GfxSceneMapBuffers* map = R_GetSceneMapBuffers();
  // The kind selects the tables, 0 for models and 1 for brushes. Each has its own rows, so the
  // same item number can be in use in both.
  if (!map || (kind != 0 && kind != 1)) return false;
  if (kind == 0) {
    R_LinkBoxToCellRows(item, centre, halfSize, map->dynModelCellBits, map->dynModelCellWords);
  } else {
    R_LinkBoxToCellRows(item, centre, halfSize, map->dynBrushCellBits, map->dynBrushCellWords);
  }
  // The spot shadows take the dynamic items inside their lights by these rows.
  return R_UpdateLightRowAndSet(kind == 0 ? GFX_LIGHT_ROW_DYN_MODEL : GFX_LIGHT_ROW_DYN_BRUSH, item, centre, halfSize,
                                false) != nullptr;
}

// Undoes both links of R_LinkDynItem. The kind must be the one the item was linked with, or
// another item's rows are cleared and this one's remain.
void R_UnlinkDynItem(uint32_t item, int kind) {
  GfxSceneMapBuffers* map = R_GetSceneMapBuffers();
  if (!map || (kind != 0 && kind != 1)) return;
  if (kind == 0) {
    R_ClearItemCellBits(item, map->dynModelCellBits, map->dynModelCellWords);
    R_ClearLightRow(GFX_LIGHT_ROW_DYN_MODEL, item);
  } else {
    R_ClearItemCellBits(item, map->dynBrushCellBits, map->dynBrushCellWords);
    R_ClearLightRow(GFX_LIGHT_ROW_DYN_BRUSH, item);
  }
}

void R_UnlinkEntityAndLights(int localClientNum, int entityNum) {
  (void)localClientNum;  // one entity kind a process
  R_UnlinkEntity(0, entityNum);
  // The test must come before the cast, since -1 would turn into row 4294967295.
  if (entityNum >= 0) R_ClearLightRow(GFX_LIGHT_ROW_ENTITY, static_cast<uint32_t>(entityNum));
}
