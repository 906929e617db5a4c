#pragma once
// The front end's side of the model ambient-occlusion occluders: the world's static models and
// the frame's scene models as placements, each view's occlusion range and side planes, and the
// gathering calls made from view set-up and the cell static-model jobs.

#include <cstdint>

#include "render/backend/r_mdao.h"

struct DObj;
struct GfxBackEndData;
struct GfxEntityPose;
struct GfxSceneAmbientShadows;
struct GfxSceneDef;
struct GfxViewOcclusion;
struct GfxStaticModelInst;
struct GfxViewParms;
struct XModel;

// Scene models with occlusion volumes a frame keeps for the gather.
constexpr uint32_t GFX_MDAO_MAX_SCENE_MODELS = 512;
// Of them, animated instances with volumes on bones.
constexpr uint32_t GFX_MDAO_MAX_ANIMATED_MODELS = 64;

// A model's occlusion volumes, as the model asset stores them (null when it has none).
const GfxMdaoVolume* R_ModelMdaoVolumes(const XModel* model, uint32_t* count);

// The loaded world's static models as placements; null / 0 forgets them.
void R_LoadMdaoStaticModels(const GfxStaticModelInst* insts, uint32_t count);

// Starts the frame's list of scene models.
void R_BeginMdaoSceneModels();
// A scene model whose volumes may darken the view: an instance whose models hang volumes on
// bones is kept as animated (its bones are posed when the view lists it), else its first model
// at the pose; models without volumes are not kept.
void R_NoteMdaoSceneModel(DObj* dobj, const GfxEntityPose* pose, int entityNum);

// The view's occlusion range and side planes from the scene; false when the scene has no
// ambient shadows. The first view of a frame also starts the frame's occluder record and adds
// the frame's scene models to it.
bool R_SetupMdaoView(int viewIndex, const GfxSceneAmbientShadows* scene, const GfxViewParms* parms,
                     GfxBackEndData* frame);
// The view R_SetupMdaoView made current for the jobs; null without ambient shadows.
const GfxMdaoView* R_GetCurrentMdaoView();
// Ends the current view (its jobs are done).
void R_EndMdaoView();
// The cell static-model job's share: the static models the view's bits mark.
void R_GatherMdaoCellModels(const uint32_t* bits, uint32_t words);

// The level's share of the view's occlusion block, from the scene: its screen-space occlusion
// values and its ambient-shadow level (0 when the ambient shadows' targets are unmade). No scene:
// an empty block, no occlusion.
void R_LevelOcclusionOfScene(const GfxSceneDef* scene, GfxViewOcclusion* out);

// Whether the renderer made the ambient shadows' targets: the published configuration can turn
// them off (with the depth-of-field features), and a view then asks for no ambient shadows.
bool R_AmbientShadowTargetsMade();
