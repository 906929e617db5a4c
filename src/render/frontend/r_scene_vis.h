#pragma once
// Scene entity visibility: a direct frustum test of every scene entity against a view's frustum
// slots, combined with the cell jobs' bytes and the entities' shadow-exclusion bits into each
// entity's final bytes per slot; visible entities are prepared for their surfaces.

#include <cstdint>

struct GfxSceneView;
struct GfxBrushModel;
struct XModel;

constexpr int GFX_VIS_SLOTS = 8;
constexpr int GFX_VIS_FRUSTUM_SLOTS = 4;
constexpr uint8_t GFX_VIS_NOT = 0;
constexpr uint8_t GFX_VIS_VISIBLE = 1;
constexpr uint8_t GFX_VIS_CULLED = 2;

// The range of scene entries the "add scene ent" job handles.
struct GfxSceneEntityRange {
  const GfxSceneView* view;
  uint32_t sortFlag;
  uint32_t dobjFirst, dobjEnd;
  uint32_t modelFirst, modelEnd;
  uint32_t brushFirst, brushEnd;
  uint32_t dynModelFirst, dynModelEnd;
  uint32_t dynBrushFirst, dynBrushEnd;
};
static_assert(sizeof(GfxSceneEntityRange) == 56);

// The final bytes of each scene list, by slot.
uint8_t* R_SceneDObjVis(int slot);
uint8_t* R_SceneModelVis(int slot);
uint8_t* R_SceneBrushVis(int slot);  // slots 0-3

void R_CullSceneEntitiesInSlots(int slotCount, int viewIndex);
void R_FinishSceneEntityVisibility(const GfxSceneEntityRange* range, int viewIndex);
void R_PrepareDynamicEntities(const GfxSceneView* view);
// The skinning of the frame's directly added animated models.
void R_StartForcedDObjSkinning();
void R_SetSceneDObjLod(int dobjIndex);
void R_SceneDObjStreamingFeedback(int dobjIndex);
bool R_AllocBrushSurfaceBlock(uint32_t* reference, const GfxBrushModel* brushModel, const uint8_t* placement,
                              const uint8_t* prevPlacement);
// The scene model index, or GFX_MAX_SCENE_MODELS or more when nothing was added. With the
// lit-colour flag the three colours (4, 4 and 3 floats; null: none) become the special model's
// effect colours, which the model's effect materials draw with.
uint32_t R_AddEffectModelToScene(const XModel* model, const float* origin, const float* rotation, float scale,
                                 uint32_t flags, const void* materialOverride, const float* litColour = nullptr,
                                 const float* unlitColour = nullptr, const float* lightScale = nullptr);

// Per added light: 1 when its sphere lies wholly behind a plane of the view's camera slot.
void R_CullDynamicLightsForView(int viewIndex);
void R_CullSpotLightsForView(int viewIndex);
const uint8_t* R_GetOmniLightCulled();
const uint32_t* R_GetSpotLightCulled();
