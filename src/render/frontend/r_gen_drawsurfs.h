#pragma once
// The four-stage "gen drawsurfs" job: a view's entity surface buffers and gathered surfaces
// become its draw lists, and each list gets its "draw" job once it is complete.

#include <cstdint>

#include "render/frontend/r_drawlist.h"

struct GfxBackEndData;
struct GfxSceneParms;
struct GfxSceneView;
struct GfxSceneViewParms;
struct GfxViewInfo;

constexpr int GFX_VIEW_LIST_COUNT = 84;  // 66 records; prepass lists 66.. use record n - 66
constexpr uint32_t GFX_SORT_MODE_DEFAULT = 13;
constexpr uint32_t GFX_SORT_MODE_NO_DYNAMIC_LIGHTS = 8;
constexpr uint32_t GFX_SORT_MODE_MOTIONBLUR = 57;
constexpr uint8_t GFX_SCENE_EARLY_DRAW = 8;

// The information block that ends a view draw-list record.
struct GfxDrawListInfo {
  uint32_t sortMode;
  const GfxSceneView* view;
  float origin[3];
  uint32_t active;
  uint32_t mode0;
  int32_t mode1;
};

// The job's command record.
struct GfxGenDrawSurfsCmd {
  uint32_t stage;
  uint32_t localClient;
  const GfxSceneParms* sceneParms;
  const GfxSceneViewParms* cullViewParms;
  const GfxSceneViewParms* viewParms;
  GfxSceneView* view;
  uint32_t sunShadows;
  uint8_t thermal;
  uint8_t streamUpdate;
};
static_assert(sizeof(GfxGenDrawSurfsCmd) == 48);

// The "draw" job's record.
struct GfxDrawListCmd {
  GfxBackEndData* frame;
  GfxViewInfo* view;
  uint32_t listIndex;
  uint32_t sunValues[2];
};
static_assert(sizeof(GfxDrawListCmd) == 32);

// The six per-frame sources of primary-light bits, cleared for every view.
enum GfxPrimaryLightSource : int {
  GFX_PLS_MODELS,
  GFX_PLS_DOBJS,
  GFX_PLS_BRUSHES,
  GFX_PLS_STATIC_MODELS,
  GFX_PLS_SPOT,
  GFX_PLS_WORLD_USE,
  GFX_PLS_COUNT,
};
uint32_t* R_GetPrimaryLightSource(int source);
void R_ClearPrimaryLightSources();
// Sets light bit i of a source (least significant first); safe from several threads.
void R_MarkPrimaryLight(int source, uint32_t light);
void R_MergePrimaryLightBits(int viewIndex);

// Where the view's lists go: the back-end frame and its record of the view (null: none).
void R_SetGenDrawSurfsTarget(int viewIndex, GfxBackEndData* frame, GfxViewInfo* info);
void R_BindGenDrawSurfsJob();
void R_GenerateDrawSurfsJob(const void* record);
void R_QueueDrawListJob(const GfxSceneView* view, uint32_t listIndex, int jobType);
void R_QueueSunShadowDrawJobs(const GfxSceneView* view);
void R_PrepareDynamicLights(const GfxSceneView* view, const GfxSceneParms* sceneParms, uint32_t sunShadows);

const GfxDrawListInfo* R_GetDrawListInfo(int viewIndex, uint32_t listIndex);
// The early-draw flag the last stage 1 set.
bool R_GetEarlyDrawFlag();
GfxDrawSurfArea* R_GetFrameDrawSurfArea(const GfxBackEndData* frame);
