#include "render/frontend/r_mdao_gather.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "core/math/math_quat.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device.h"
#include "render/draw/r_skin.h"
#include "render/frontend/r_client_game.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_smodel_select.h"
#include "render/resources/post/r_post_view.h"

// A model's image records are its occlusion volumes.
static_assert(sizeof(XModelImageRecord) == sizeof(GfxMdaoVolume) &&
              offsetof(XModelImageRecord, image) == offsetof(GfxMdaoVolume, texture));
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

namespace {

// An animated instance hanging volumes on bones: its entity (whose pose the client game
// computes) and its placement with the frame's mark.
struct MdaoAnimatedInstance {
  DObj* dobj;
  int entityNum;
  GfxMdaoPlacement placement;
};

constexpr int kMdaoMaxBones = 256;

struct MdaoGatherGlobals {
  GfxMdaoPlacement statics[GFX_MAX_STATIC_MODELS];
  GfxMdaoPlacement sceneModels[GFX_MDAO_MAX_SCENE_MODELS];
  uint32_t sceneModelCount;
  MdaoAnimatedInstance animated[GFX_MDAO_MAX_ANIMATED_MODELS];
  uint32_t animatedCount;
  // One animated instance at a time, on the thread that sets up the frame's first view.
  GfxMdaoAnimatedPart parts[GFX_SCENE_MODEL_MAX_PARTS];
  Mat43 bones[kMdaoMaxBones];
  Mat43 bases[kMdaoMaxBones];
  GfxMdaoView views[GFX_MAX_SCENE_VIEWS];
  GfxMdaoOccluders* record;  // the frame's, while a view with ambient shadows is built
  const GfxMdaoView* current;
};
MdaoGatherGlobals s_gather;

void R_SetMdaoPlacement(GfxMdaoPlacement* p, const float* origin, const float* quat, float scale, const XModel* model) {
  std::memcpy(p->origin, origin, sizeof(p->origin));
  std::memcpy(p->quat, quat, sizeof(p->quat));
  p->scale = scale;
  p->added = 0;
  p->volumes = R_ModelMdaoVolumes(model, &p->volumeCount);
}

// The four side planes of the view's frustum, normals inwards.
void R_MdaoSidePlanes(const GfxViewParms* parms, float (*planes)[4]) {
  const float* f = parms->axis[0];
  const float* l = parms->axis[1];
  const float* u = parms->axis[2];
  const float tan[2] = {parms->tanHalfFovX, parms->tanHalfFovY};
  const float* side[2] = {l, u};
  for (int i = 0; i < 4; i++) {
    const float sign = (i & 1) ? 1.0f : -1.0f;
    const float* s = side[i >> 1];
    float n[3], len2 = 0.0f;
    for (int k = 0; k < 3; k++) {
      n[k] = f[k] * tan[i >> 1] + sign * s[k];
      len2 += n[k] * n[k];
    }
    const float inv = len2 > 0.0f ? 1.0f / std::sqrt(len2) : 0.0f;
    float d = 0.0f;
    for (int k = 0; k < 3; k++) {
      planes[i][k] = n[k] * inv;
      d -= planes[i][k] * parms->origin[k];
    }
    planes[i][3] = d;
  }
}

// A pose or base record (rotation of any length with its scale, translation) as a matrix.
void R_MdaoPoseMatrix(const float* quat, float scale, const float* trans, const float* offset, Mat43 out) {
  float rows[3][3];
  R_PoseRotation(quat, scale, rows);
  std::memcpy(out, rows, sizeof(rows));
  for (int k = 0; k < 3; k++) out[3][k] = trans[k] + offset[k];
}

struct MdaoBoneRequest {
  MdaoAnimatedInstance* instance;
  GfxMdaoAnimatedModel* model;
};

// The wanted bones' world matrices; without a skeleton the bones are dropped, not guessed.
void R_ComputeMdaoBones(const uint32_t* wanted, void* arg) {
  const auto* request = static_cast<const MdaoBoneRequest*>(arg);
  bool any = false;
  for (int w = 0; w < 8; w++) any |= wanted[w] != 0;
  if (!any) return;
  const DObjAnimMat* poses = g_rClientGame.computeMarkedBones(request->instance->dobj, request->instance->entityNum, wanted);
  if (!poses) {
    request->model->bones = nullptr;
    return;
  }
  // The skeleton lies about the scene origin.
  const float* origin = R_GetSkinningOrigin();
  for (uint32_t b = 0; b < request->model->boneCount; b++) {
    if (!DObj_TestBone(wanted, int(b))) continue;
    const DObjAnimMat& pose = poses[b];
    R_MdaoPoseMatrix(pose.quat, pose.transWeight, pose.trans, origin, s_gather.bones[b]);
  }
}

void R_AddMdaoAnimatedInstance(GfxMdaoOccluders* record, const GfxMdaoView* view, MdaoAnimatedInstance* instance) {
  DObj* dobj = instance->dobj;
  const int boneCount = std::min(DObj_GetNumBones(dobj), kMdaoMaxBones);
  const int partCount = std::min(DObj_GetNumModels(dobj), GFX_SCENE_MODEL_MAX_PARTS);
  uint32_t hidden[8];
  DObj_GetHidePartBits(dobj, hidden);
  static const float kNoOffset[3] = {0.0f, 0.0f, 0.0f};
  for (int m = 0; m < partCount; m++) {
    const XModel* model = DObj_GetModel(dobj, m);
    const int boneBase = DObj_GetModelBoneBase(dobj, m);
    GfxMdaoAnimatedPart& part = s_gather.parts[m];
    part = {};
    part.volumes = R_ModelMdaoVolumes(model, &part.volumeCount);
    part.boneBase = uint32_t(std::max(boneBase, 0));
    // A model whose first bone is hidden is not drawn, so it darkens nothing either.
    part.hidden = !model || boneBase < 0 || (boneBase < boneCount && DObj_TestBone(hidden, boneBase));
    if (part.hidden) continue;
    part.flags = model->flags;
    const XModelBaseMat* base = XModel_GetBaseMats(model);
    const int bones = std::min(XModel_GetNumBones(model), boneCount - boneBase);
    for (int b = 0; base && b < bones; b++)
      R_MdaoPoseMatrix(base[b].quat, base[b].scale, base[b].trans, kNoOffset, s_gather.bases[boneBase + b]);
  }
  GfxMdaoAnimatedModel model = {};
  model.entity = &instance->placement;
  Mat33 axis;
  Quat_ToAxis(instance->placement.quat, axis);
  std::memcpy(model.model, axis, sizeof(axis));
  std::memcpy(model.model[3], instance->placement.origin, sizeof(model.model[3]));
  model.parts = s_gather.parts;
  model.partCount = uint32_t(partCount);
  model.bones = s_gather.bones;
  model.bases = s_gather.bases;
  model.boneCount = uint32_t(std::max(boneCount, 0));
  MdaoBoneRequest request = {instance, &model};
  model.computeBones = R_ComputeMdaoBones;
  model.computeArg = &request;
  R_AddMdaoAnimatedModel(record, view, &model);
}

}  // namespace

const GfxMdaoVolume* R_ModelMdaoVolumes(const XModel* model, uint32_t* count) {
  *count = 0;
  if (!model || !model->imageRecords || !model->imageRecordCount) return nullptr;
  *count = model->imageRecordCount;
  return reinterpret_cast<const GfxMdaoVolume*>(model->imageRecords);
}

void R_LoadMdaoStaticModels(const GfxStaticModelInst* insts, uint32_t count) {
  if (!insts || !count) {
    R_SetMdaoStaticModels(nullptr, 0);
    return;
  }
  count = std::min(count, GFX_MAX_STATIC_MODELS);
  for (uint32_t i = 0; i < count; i++) {
    const GfxStaticModelInst& inst = insts[i];
    float quat[4];
    Math_AxisToQuat(inst.axis, quat);
    R_SetMdaoPlacement(&s_gather.statics[i], inst.origin, quat, inst.scale, inst.model);
  }
  R_SetMdaoStaticModels(s_gather.statics, count);
}

void R_BeginMdaoSceneModels() {
  s_gather.sceneModelCount = 0;
  s_gather.animatedCount = 0;
}

void R_NoteMdaoSceneModel(DObj* dobj, const GfxEntityPose* pose, int entityNum) {
  if (!dobj || !pose || DObj_GetNumModels(dobj) < 1) return;
  const XModel* first = DObj_GetModel(dobj, 0);
  bool boned = false;
  for (int m = 0; m < std::min(DObj_GetNumModels(dobj), GFX_SCENE_MODEL_MAX_PARTS) && !boned; m++) {
    uint32_t count = 0;
    const GfxMdaoVolume* v = R_ModelMdaoVolumes(DObj_GetModel(dobj, m), &count);
    for (uint32_t i = 0; v && i < count; i++) boned |= v[i].bone >= 0;
  }
  float quat[4];
  Math_AnglesToQuat(pose->angles, quat);
  // Past a list's room a model casts no ambient shadow this frame; the draw is not affected.
  if (boned) {
    if (s_gather.animatedCount >= GFX_MDAO_MAX_ANIMATED_MODELS) return;
    MdaoAnimatedInstance* instance = &s_gather.animated[s_gather.animatedCount++];
    instance->dobj = dobj;
    instance->entityNum = entityNum;
    R_SetMdaoPlacement(&instance->placement, pose->origin, quat, 1.0f, first);
    return;
  }
  uint32_t volumes = 0;
  if (!R_ModelMdaoVolumes(first, &volumes) || s_gather.sceneModelCount >= GFX_MDAO_MAX_SCENE_MODELS) return;
  R_SetMdaoPlacement(&s_gather.sceneModels[s_gather.sceneModelCount++], pose->origin, quat, 1.0f, first);
}

bool R_SetupMdaoView(int viewIndex, const GfxSceneAmbientShadows* scene, const GfxViewParms* parms,
                     GfxBackEndData* frame) {
  s_gather.current = nullptr;
  s_gather.record = nullptr;
  if (viewIndex < 0 || viewIndex >= GFX_MAX_SCENE_VIEWS || !scene || !scene->level || !parms || !frame ||
      !frame->occluders || !R_AmbientShadowTargetsMade()) {
    return false;
  }
  GfxMdaoView* view = &s_gather.views[viewIndex];
  *view = {};
  std::memcpy(view->origin, parms->origin, sizeof(view->origin));
  view->occlusionDistance = scene->cullDistance;
  view->fadeStart = scene->fadeStartDistance;
  view->strength = scene->volumeStrength;
  R_MdaoSidePlanes(parms, view->sidePlanes);
  view->occlusionOn = true;
  // The record is uploaded for the frame's first view: later views add nothing to it.
  if (viewIndex != 0) return true;
  R_ResetMdaoOccluders(frame->occluders, view);
  for (uint32_t i = 0; i < s_gather.sceneModelCount; i++) {
    R_AddMdaoEntity(frame->occluders, view, &s_gather.sceneModels[i]);
  }
  for (uint32_t i = 0; i < s_gather.animatedCount; i++) {
    R_AddMdaoAnimatedInstance(frame->occluders, view, &s_gather.animated[i]);
  }
  s_gather.record = frame->occluders;
  s_gather.current = view;
  return true;
}

const GfxMdaoView* R_GetCurrentMdaoView() { return s_gather.current; }

void R_EndMdaoView() {
  s_gather.current = nullptr;
  s_gather.record = nullptr;
}

void R_GatherMdaoCellModels(const uint32_t* bits, uint32_t words) {
  if (!s_gather.current || !s_gather.record || !bits) return;
  R_AddMdaoCellModels(s_gather.record, s_gather.current, bits, words);
}

// The published configuration's feature bit that leaves the ambient shadows' targets unmade.
constexpr uint32_t kFeatureNoAmbientShadows = 0x10;

bool R_AmbientShadowTargetsMade() {
  const GfxVidConfig* vid = R_GetVidConfig();
  return vid && !(vid->featureFlags & kFeatureNoAmbientShadows);
}

void R_LevelOcclusionOfScene(const GfxSceneDef* scene, GfxViewOcclusion* out) {
  *out = {};
  if (!scene) return;
  const GfxSceneOcclusion& o = scene->occlusion;
  // The occlusion values hold with or without ambient shadows; those need their targets.
  out->ambientShadows = R_AmbientShadowTargetsMade() ? scene->ambientShadows.level : 0;
  out->intensity = o.strength;
  out->luminanceScale = o.diminish;
  out->p0 = o.power;
  out->radius = o.width * 720.0f;
  // The strength ramps up as (z - b) x a from the minimum strength depth over the depth range.
  out->a = o.inverseDepthRange;
  out->b = o.minStrengthDepth;
  // The rejection depth's pixel scale is the sample radius of a 720-line display, kept off 0:
  // the fade depth is scaled to the target's lines.
  out->g = std::max(out->radius, 1.0f);
  out->c = o.gapFalloff;
  out->d = o.gradientFalloff;
  out->e = o.fadeDepth;
  out->f = o.rejectDepth;
  out->hemiIntensity = o.hemiStrength;
  out->hemiValues[0] = o.hemiPower;
  out->hemiValues[1] = o.hemiRejectionFalloff;
}
