#include "render/frontend/r_scene.h"
#include "render/frontend/r_world_lightmaps.h"
#include "render/frontend/r_spot_casters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_matrix.h"
#include "core/math/math_projection.h"
#include "core/math/math_vector.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "physics/ragdoll.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_backend_services.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_thread.h"
#include "render/draw/r_draw_jobs.h"
#include "render/draw/r_subdiv_draw.h"
#include "render/draw/r_techniques.h"
#include "render/draw/r_world_order.h"
#include "render/draw/r_world_tess.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_client_game.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_frontend_dvars.h"
#include "render/frontend/r_gen_drawsurfs.h"
#include "render/frontend/r_lod.h"
#include "render/frontend/r_mdao_gather.h"
#include "render/frontend/r_model_light.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_ent_surfs.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_scene_vis.h"
#include "render/frontend/r_scene_workers.h"
#include "render/frontend/r_smodel_lighting.h"
#include "render/frontend/r_smodel_passes.h"
#include "render/frontend/r_spot_shadow.h"
#include "render/frontend/r_sun_override.h"
#include "render/frontend/r_sun_shadow.h"
#include "render/frontend/r_support.h"
#include "render/frontend/r_workers.h"
#include "render/frontend/r_world_surfaces.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_post_passes.h"

namespace {

constexpr uint32_t R_DVAR_HASH_LOCK_VIEW = 0x579A1FE8;
constexpr uint32_t R_DVAR_HASH_JITTER_OFF = 0x0221B677;
constexpr uint32_t R_DVAR_HASH_NEAR_PLANE = 0xFA25EC6C;
constexpr uint32_t R_DVAR_HASH_DEPTH_RANGES = 0xE6655726;
constexpr uint32_t R_DVAR_HASH_LOD_SCALE = 0x53E4E5E8;
constexpr uint32_t R_DVAR_HASH_LOD_BIAS = 0xCFCBD9D9;
constexpr uint32_t R_DVAR_HASH_LOD_SCALE2 = 0x60D0FE59;
constexpr uint32_t R_DVAR_HASH_LOD_BIAS2 = 0x763D0498;
constexpr uint32_t R_DVAR_HASH_LOD_FOV_FLOOR = 0x1AAC431A;
constexpr uint32_t R_DVAR_HASH_MIN_LOD = 0x09086254;
constexpr uint32_t R_DVAR_HASH_SUN_SHADOWS = 0x7C8ED14B;
constexpr uint32_t R_DVAR_HASH_PASS_SETTING_C400 = 0xC4005661;
constexpr uint32_t R_DVAR_HASH_ANTI_ALIASING = 0x2CF72D9E;
constexpr uint32_t R_DVAR_HASH_MOTION_BLUR = 0x7B0FAEDC;
constexpr uint32_t R_DVAR_HASH_SHADOW_OVERRIDE = 0xAA1BCCA0;
constexpr uint32_t R_DVAR_HASH_PRIMARY_LIGHTS_ON = 0x27144D2B;
constexpr uint32_t R_DVAR_HASH_SHADOW_WORD = 0x56BCAF17;
constexpr uint32_t R_DVAR_HASH_SPOT_VOLUME_TEST = 0xFBBDC489;
constexpr uint32_t R_DVAR_HASH_SUN_SHADOW_SCALE = 0x4B5B6464;
constexpr uint32_t R_DVAR_HASH_SUN_CASCADES = 0xCD3D077C;
constexpr uint32_t R_DVAR_HASH_SUN_TEXEL_RATIO = 0x3F94C2B1;
constexpr uint32_t R_DVAR_HASH_SUN_SAMPLE_SIZE = 0x96805472;
constexpr uint32_t R_DVAR_HASH_SUN_SAMPLE_SIZE2 = 0xA655B2BA;
constexpr uint32_t R_DVAR_HASH_FULL_SUN_SHADOW_SCALE = 0xA3D8883E;
constexpr uint32_t R_DVAR_HASH_SHADOW_SCALES[2] = {0x285B76ED, 0xF00EBF7C};
// On: the frame's light scales are the two settings above, not the scene's.
constexpr uint32_t R_DVAR_HASH_LIGHT_SCALE_OVERRIDE = 0xAEAAED1F;
constexpr uint32_t R_DVAR_HASH_DEPTH_CONSTANT = 0x5E814AE9;
constexpr uint32_t R_DVAR_HASH_FADE_MODE = 0x552AFDFC;
constexpr uint32_t R_DVAR_HASH_FADE_FAR = 0xA4B2C907;
constexpr uint32_t R_DVAR_HASH_FADE_NEAR = 0x9E413BE9;
constexpr uint32_t R_DVAR_HASH_FADE_COLOR = 0x0463BCD6;
constexpr uint32_t R_DVAR_HASH_FADE_VALUES[3] = {0x84C6C8DD, 0x69138640, 0xB9A3BF0C};
constexpr uint32_t R_DVAR_HASH_AO_VALUES[3] = {0xE640C772, 0x544FC6DF, 0xDED00F77};
constexpr uint32_t R_DVAR_HASH_TINT_A = 0x5682BA40;
constexpr uint32_t R_DVAR_HASH_TINT_A_SCALE = 0x160C99C8;
constexpr uint32_t R_DVAR_HASH_TINT_B = 0xEA461894;
constexpr uint32_t R_DVAR_HASH_CELL_SHADOW_TABLE = 0x3AA3AC7C;
constexpr uint32_t R_DVAR_HASH_LIGHTMAP_OVERRIDE = 0x99BB0904;
constexpr int GFX_VOLUME_SUN_INDEX_BYTE = 0;  // of a world volume's record: its sun's primary light
constexpr float GFX_DEPTH_NEAR_SCALE = 0.984375f;
constexpr uint32_t GFX_SUN_SHADOW_ROWS_LARGE = 3;
constexpr uint32_t GFX_SUN_SHADOW_ROWS_SMALL = 4;

constexpr int GFX_VIRTUAL_SCREEN_WIDTH = 640;
constexpr int GFX_VIRTUAL_SCREEN_HEIGHT = 480;
constexpr uint32_t GFX_DRAW_LIST_SORT_SCENE = 3;
constexpr uint32_t GFX_PROJECTION_MODE_SCENE = 0;
constexpr float GFX_DEPTH_RANGE_MIN_SPAN = 0.0001f;

// Anti-aliasing modes whose projection is jittered from frame to frame.
bool R_AntiAliasModeJitters(uint16_t mode) { return mode == 3 || mode == 5; }

enum GfxLightmapChoice : int {
  GFX_LIGHTMAP_BLACK,
  GFX_LIGHTMAP_UNCHANGED,
  GFX_LIGHTMAP_WHITE,
  GFX_LIGHTMAP_GRAY,
  GFX_LIGHTMAP_VISIBILITY_ONLY,
};
// What a lightmap image slot holds: the lightmap's own image or a built-in one.
enum GfxLightmapImage : int { GFX_LMI_OWN, GFX_LMI_BLACK, GFX_LMI_WHITE, GFX_LMI_GRAY };

// The jobs' records of a view: "add bsp", "add staticmodel", their sun passes and "reactive
// motion" hold pointers to them until the scene's jobs are done.
struct SceneViewJobs {
  GfxBspView bsp;
  GfxStaticModelView smodel;
  // Filled but not queued yet: the camera passes read the sun partitions the sun jobs set.
  uint8_t bspWaiting;
  uint8_t smodelWaiting;
};

struct SceneState {
  GfxSceneView views[GFX_MAX_SCENE_VIEWS];
  GfxFrameSteadiness steadiness;
  GfxLitView litViews[GFX_MAX_SCENE_VIEWS];
  GfxLitView lightListViews[GFX_MAX_SCENE_VIEWS];  // of each view's light lists
  SceneViewJobs jobs[GFX_MAX_SCENE_VIEWS];
  GfxLightmapPair* lightmaps;
  uint32_t lightmapCount;
  const GfxImage* lightmapOwn[GFX_MAX_LIGHTMAPS][2];
  uint8_t lightmapApplied;  // lightmapChoice holds the images last written
  int lightmapChoice[2];    // GfxLightmapImage of the first and second image
  uint8_t pausedRenderThread;
  uint8_t buildingScene;
  GfxSceneViewParms viewParms[GFX_MAX_SCENE_VIEWS];
  GfxSceneViewParms lockedCullView;
  float lockedLodOrigin[3];
  float lockedTanHalfFovY;
  GfxSceneViewParms lastViewParms[GFX_MAX_LOCAL_CLIENTS];
  GfxLodParms clientLod;  // while entities are added
  GfxLodParms frameLod;   // while the view is culled
  GfxSceneWorld world;
  uint8_t sunShadowsLatch;
  uint8_t cameraInSpotVolume;  // of the last view
  uint32_t sunCascadeCount;    // handed to the back end
  int skinCacheParams[2];
  uint32_t frameTimeMs;
  float frameTimeSeconds;
  float frameValues[6];
};
SceneState s_scene;
// The lit technique tables of the two back-end frames.
uint16_t s_litTables[GFX_BACKEND_FRAME_COUNT][R_LIT_TABLE_ENTRIES];

const float s_jitterPattern[4] = {-0.25f, 0.25f, 0.25f, -0.25f};

void R_ToGfxMatrix(const Mat44 in, GfxMatrix* out) { std::memcpy(out->m, in, sizeof(out->m)); }

void R_TranslationMatrix(float x, float y, float z, Mat44 out) {
  Mat44_Identity(out);
  out[3][0] = x;
  out[3][1] = y;
  out[3][2] = z;
}

// The view parameters of a frame's level-of-detail reference and its field of view.
bool R_IsViewLocked() { return Dvar_GetBoolByHash(R_DVAR_HASH_LOCK_VIEW); }

void R_LockCullView(const GfxSceneDef* sceneDef) {
  // The lock takes the view as this scene sees it; the picture keeps following later views.
  GfxSceneViewport real = R_ConvertViewportToReal(sceneDef->viewport, R_GetVidConfig()->sceneWidth,
                                                  R_GetVidConfig()->sceneHeight, GFX_VIRTUAL_SCREEN_WIDTH,
                                                  GFX_VIRTUAL_SCREEN_HEIGHT);
  R_SetupViewParms(sceneDef, real, 0, &s_scene.lockedCullView);
  std::memcpy(s_scene.lockedLodOrigin, sceneDef->viewOrigin, sizeof(s_scene.lockedLodOrigin));
  s_scene.lockedTanHalfFovY = sceneDef->tanHalfFovY;
}

// Model code reads the client game's reference through its own record.
void R_PublishLodSettings(const GfxLodParms* lod) {
  std::memcpy(g_lodSettings.viewPos, lod->origin, sizeof(g_lodSettings.viewPos));
  g_lodSettings.lodFactors[0] = lod->fovFactor;
  g_lodSettings.lodFactors[1] = lod->fovFactorClamped;
  for (int r = 0; r < R_LOD_RAMP_COUNT; r++) {
    g_lodSettings.ramps[r][0] = r == 1 ? lod->lodScale2 : lod->lodScale;
    g_lodSettings.ramps[r][1] = r == 1 ? lod->lodBias2 : lod->lodBias;
  }
  g_lodSettings.minLod = lod->minLod;
}

const float* R_VectorSetting(uint32_t hash) {
  static const float zero[4] = {0, 0, 0, 0};
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? dvar->current.vector : zero;
}

// The block the override settings give: their values now, or the values they start with.
void R_ShadowSettingsFromDvars(bool defaults, GfxShadowSettings* out) {
  *out = {};
  out->primaryLightsOn = R_SettingValue(R_DVAR_HASH_PRIMARY_LIGHTS_ON, defaults).enabled ? 1 : 0;
  out->shadowWord = static_cast<uint32_t>(R_SettingValue(R_DVAR_HASH_SHADOW_WORD, defaults).integer);
  out->spotVolumeTest = R_SettingValue(R_DVAR_HASH_SPOT_VOLUME_TEST, defaults).enabled ? 1 : 0;
  out->sunShadowScale = R_SettingValue(R_DVAR_HASH_SUN_SHADOW_SCALE, defaults).value;
  out->sunCascadeCount = R_SettingValue(R_DVAR_HASH_SUN_CASCADES, defaults).integer;
  out->sunTexelRatio = R_SettingValue(R_DVAR_HASH_SUN_TEXEL_RATIO, defaults).value;
  out->sunSampleSize = R_SettingValue(R_DVAR_HASH_SUN_SAMPLE_SIZE, defaults).value;
  out->sunSampleSize2 = R_SettingValue(R_DVAR_HASH_SUN_SAMPLE_SIZE2, defaults).value;
}

void R_TakeShadowSettings(const GfxSceneDef* def, GfxShadowSettings* out) {
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_SHADOW_OVERRIDE)) {
    *out = def->shadowSettings;
    return;
  }
  R_ShadowSettingsFromDvars(false, out);
}

// Steps 5 to 8 and 10 of a scene's set-up: the extra outputs and the view's constants.
void R_SetupViewOutputsAndConstants(GfxSceneView* view, const GfxSceneViewParms* viewParms) {
  for (uint32_t& o : view->extraOutputs) o = R_RENDERTARGET_NONE;
  view->extraOutputs[0] = R_RENDERTARGET_SCENE_SPECULAR;
  view->extraOutputs[1] = R_RENDERTARGET_SCENE_ALBEDO;
  const bool highlight = view->sceneFlags & 4;
  if (highlight) view->extraOutputs[2] = R_RENDERTARGET_SCENE_HIGHLIGHTDIR;
  const int aa = Dvar_GetIntByHash(R_DVAR_HASH_ANTI_ALIASING);
  if (aa == 3 || aa == 4 || aa == 5 || Dvar_GetIntByHash(R_DVAR_HASH_MOTION_BLUR) != 0) {
    view->extraOutputs[highlight ? 3 : 2] = R_RENDERTARGET_SCENE_VELOCITY;
  }

  const float d[4] = {viewParms->parms.zNear * GFX_DEPTH_NEAR_SCALE, Dvar_GetFloatByHash(R_DVAR_HASH_DEPTH_CONSTANT),
                      0.0f, 0.0f};
  std::memcpy(view->depthConstants, d, sizeof(d));

  const float mode = static_cast<float>(Dvar_GetIntByHash(R_DVAR_HASH_FADE_MODE));
  const float farDist = Dvar_GetFloatByHash(R_DVAR_HASH_FADE_FAR), nearDist = Dvar_GetFloatByHash(R_DVAR_HASH_FADE_NEAR);
  float* fade = view->distanceFade[0];
  fade[0] = mode;
  if (farDist > nearDist) {
    fade[1] = 1.0f / (farDist - nearDist);
    fade[2] = -nearDist / (farDist - nearDist);
  } else {
    fade[1] = 1.0f;
    fade[2] = -nearDist;
  }
  fade[3] = 0.0f;
  Dvar_GetColorByHash(R_DVAR_HASH_FADE_COLOR, view->distanceFade[1]);
  for (int k = 0; k < 3; k++) view->distanceFade[2][k] = Dvar_GetFloatByHash(R_DVAR_HASH_FADE_VALUES[k]);
  view->distanceFade[2][3] = 0.0f;

  for (int k = 0; k < 3; k++) view->aoConstants[k] = Dvar_GetFloatByHash(R_DVAR_HASH_AO_VALUES[k]);
  view->aoConstants[3] = 0.0f;
  const float* tintA = R_VectorSetting(R_DVAR_HASH_TINT_A);
  const float* tintB = R_VectorSetting(R_DVAR_HASH_TINT_B);
  for (int k = 0; k < 3; k++) {
    view->tintConstants[0][k] = tintA[k];
    view->tintConstants[1][k] = tintB[k];
  }
  view->tintConstants[0][3] = Dvar_GetFloatByHash(R_DVAR_HASH_TINT_A_SCALE);
  view->tintConstants[1][3] = 0.0f;
  for (float& c : view->unitConstants) c = 1.0f;
}

// The light set's diffuse and specular colour scales, which the scene carries as the bits of two
// floats: under the override the settings' values instead.
void R_SetFrameLightScales(const GfxSceneDef* def, GfxBackEndData* frame) {
  const bool override = Dvar_GetBoolByHash(R_DVAR_HASH_LIGHT_SCALE_OVERRIDE);
  for (int k = 0; k < 2; k++) {
    frame->lightScales[k] = override ? R_SettingValue(R_DVAR_HASH_SHADOW_SCALES[k], false).value
                                     : std::bit_cast<float>(def->shadowScales[k]);
  }
}

// The frame's lit techniques for the view's lights: the world's light sets, then one set per
// primary light that is not a sun.
void R_BuildViewLitTechniques(GfxSceneView* view, const GfxSceneDef* def, GfxBackEndData* frame, bool sunShadows) {
  GfxLitView* lit = &s_scene.litViews[view->viewIndex];
  *lit = {};
  R_SetFrameLightScales(def, frame);
  std::memcpy(lit->lightScales, frame->lightScales, sizeof(lit->lightScales));
  // No view scales the flagged techniques' lights apart: both pairs leave them as they are.
  for (auto& pair : lit->scaleFactors) pair[0] = pair[1] = 1.0f;
  lit->lights = frame->primaryLights;
  lit->lightCount = frame->primaryLightCount;
  if (const GfxLightGrid* grid = R_GetLightGrid()) {
    lit->staticSets = grid->lightSets;
    lit->staticSetCount = std::min(grid->lightSetCount, R_LIGHT_SET_DYNAMIC);
    lit->reservedLightCount = grid->reservedLights;
  }
  lit->firstPrimaryLight = std::min(s_scene.world.sunLightCount + 1, frame->primaryLightCount);
  lit->lightSetCount = std::min(lit->staticSetCount + (frame->primaryLightCount - lit->firstPrimaryLight),
                                R_LIGHT_SET_DYNAMIC);
  lit->shadowsOn = sunShadows ? 1 : 0;
  lit->shadowedLights = R_GetShadowedLightBits(view->viewIndex);
  lit->spotShadows = frame->spotShadows;
  std::memcpy(lit->eye, view->viewParms.parms.origin, sizeof(lit->eye));
  R_BuildLitTechniqueTable(R_GetFrameLitTable(frame), lit);
}

}  // namespace

R_LodSettings g_lodSettings = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f}, {{1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}}, 0, 1.0f};

GfxSceneViewport R_ConvertViewportToReal(GfxSceneViewport in, int realWidth, int realHeight, int virtualWidth,
                                         int virtualHeight) {
  if (virtualWidth <= 0 || virtualHeight <= 0) return {0, 0, 0, 0};
  const int32_t x0 = in.x * realWidth / virtualWidth;
  const int32_t y0 = in.y * realHeight / virtualHeight;
  const int32_t x1 = (in.x + in.width) * realWidth / virtualWidth;
  const int32_t y1 = (in.y + in.height) * realHeight / virtualHeight;
  return {static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1 - x0),
          static_cast<int16_t>(y1 - y0)};
}

void R_SetupViewParms(const GfxSceneDef* sceneDef, GfxSceneViewport realViewport, uint32_t frameNumber,
                      GfxSceneViewParms* out) {
  std::memset(out, 0, sizeof(*out));
  GfxViewParms& p = out->parms;
  // An empty viewport has no jitter: a per-pixel offset of nothing divides by zero.
  if (!(Dvar_GetFloatByHash(R_DVAR_HASH_JITTER_OFF) > 0.0f) && !(sceneDef->jitterOff > 0.0f) &&
      R_AntiAliasModeJitters(sceneDef->antiAliasMode) && realViewport.width > 0 && realViewport.height > 0) {
    const uint32_t k = frameNumber % 2;
    out->jitter[0] = 2.0f / realViewport.width * s_jitterPattern[2 * k];
    out->jitter[1] = 2.0f / realViewport.height * s_jitterPattern[2 * k + 1];
  }
  std::memcpy(p.origin, sceneDef->viewOrigin, sizeof(p.origin));
  std::memcpy(p.axis, sceneDef->viewAxis, sizeof(p.axis));
  p.tanHalfFovX = sceneDef->tanHalfFovX;
  p.tanHalfFovY = sceneDef->tanHalfFovY;
  out->fovExtra[0] = sceneDef->fovExtra[0];
  out->fovExtra[1] = sceneDef->fovExtra[1];
  out->viewExtra = sceneDef->viewExtra;
  const Dvar* ranges = Dvar_FindByHash(R_DVAR_HASH_DEPTH_RANGES);
  const float r[4] = {ranges ? ranges->current.vector[0] : 0.0f, ranges ? ranges->current.vector[1] : 1.0f,
                      ranges ? ranges->current.vector[2] : 0.0f, ranges ? ranges->current.vector[3] : 1.0f};
  out->depthRangeA[0] = r[0];
  out->depthRangeA[1] = std::max(r[1], r[0] + GFX_DEPTH_RANGE_MIN_SPAN);
  out->depthRangeB[0] = r[2];
  out->depthRangeB[1] = std::max(r[3], r[2] + GFX_DEPTH_RANGE_MIN_SPAN);
  p.zNear = sceneDef->zNear > 0.0f ? sceneDef->zNear : Dvar_GetFloatByHash(R_DVAR_HASH_NEAR_PLANE);
  out->zScale = GFX_ZSCALE;

  Mat44 view, projection, viewProjection, inverse, translation, withOrigin;
  // Camera-relative: the matrices take positions less the view origin, and the inverse with
  // the origin gives world positions back.
  Mat44_ViewFromAxis(p.axis, view);
  Mat44_InfinitePerspective(p.tanHalfFovX, p.tanHalfFovY, p.zNear, projection);
  if (out->jitter[0] != 0.0f || out->jitter[1] != 0.0f) {
    Mat44 jittered;
    R_TranslationMatrix(out->jitter[0], out->jitter[1], 0.0f, translation);
    Mat44_Multiply(projection, translation, jittered);
    std::memcpy(projection, jittered, sizeof(Mat44));
  }
  Mat44_Multiply(view, projection, viewProjection);
  Mat44_Inverse(viewProjection, inverse);
  R_TranslationMatrix(p.origin[0], p.origin[1], p.origin[2], translation);
  Mat44_Multiply(inverse, translation, withOrigin);
  R_ToGfxMatrix(view, &p.viewMatrix);
  R_ToGfxMatrix(projection, &p.projectionMatrix);
  R_ToGfxMatrix(viewProjection, &p.viewProjectionMatrix);
  R_ToGfxMatrix(withOrigin, &out->inverseViewProjectionWithOrigin);
}

void R_SetLodParms(const GfxSceneDef* sceneDef, GfxLodParms* lodParms, float lodFovScale) {
  const bool locked = R_IsViewLocked();
  std::memcpy(lodParms->origin, locked ? s_scene.lockedLodOrigin : sceneDef->viewOrigin, sizeof(lodParms->origin));
  lodParms->lodScale = Dvar_GetFloatByHash(R_DVAR_HASH_LOD_SCALE);
  lodParms->lodBias = Dvar_GetFloatByHash(R_DVAR_HASH_LOD_BIAS);
  lodParms->lodScale2 = Dvar_GetFloatByHash(R_DVAR_HASH_LOD_SCALE2);
  lodParms->lodBias2 = Dvar_GetFloatByHash(R_DVAR_HASH_LOD_BIAS2);
  const float tanY = locked ? s_scene.lockedTanHalfFovY : sceneDef->tanHalfFovY;
  lodParms->fovFactor = tanY * GFX_LOD_FOV_SCALE * lodFovScale;
  lodParms->fovFactorClamped = std::min(lodParms->fovFactor, 1.0f);
  const float floor = Dvar_GetFloatByHash(R_DVAR_HASH_LOD_FOV_FLOOR);
  if (floor != 0.0f) {
    lodParms->fovFactor = std::max(lodParms->fovFactor, floor);
    lodParms->fovFactorClamped = std::max(lodParms->fovFactorClamped, floor);
  }
  lodParms->minLod = Dvar_GetIntByHash(R_DVAR_HASH_MIN_LOD);
}

uint32_t R_GetFrameSceneTimeMs() { return s_scene.frameTimeMs; }

void R_SetSceneDefDefaults(GfxSceneDef* sceneDef) {
  R_ShadowSettingsFromDvars(true, &sceneDef->shadowSettings);
  for (int k = 0; k < 2; k++) sceneDef->shadowScales[k] = R_SettingValue(R_DVAR_HASH_SHADOW_SCALES[k], true).unsignedInt;
  R_SetViewBlockDefaults(sceneDef);
  sceneDef->colorTableEnabled = 0;
  sceneDef->colorTableTarget = nullptr;
  sceneDef->colorTableOutput = sceneDef->colorTableSource = nullptr;
  sceneDef->colorTableFraction = 0.0f;
  sceneDef->nightVision = 0;
}

void R_SetFrameSceneParms(const GfxSceneDef* sceneDef, float lodFovScale) {
  if (Dvar_TakeModified(Dvar_FindByHash(R_DVAR_HASH_LOCK_VIEW))) R_LockCullView(sceneDef);
  R_SetLodParms(sceneDef, &s_scene.clientLod, lodFovScale);
  R_PublishLodSettings(&s_scene.clientLod);
  s_scene.frameTimeMs = sceneDef->time;
  s_scene.frameTimeSeconds = static_cast<float>(sceneDef->time) * 0.001f;
  std::memcpy(s_scene.frameValues, sceneDef->frameValues, sizeof(s_scene.frameValues));
  // The client game's adds are done: the views cull the scene models added so far.
  R_PublishSceneModelCount();
}

void R_BeginSceneView(int* viewIndex) {
  GfxBackEndData* data = R_GetCurrentFrontEndFrame();
  if (!data) Com_Error(ERR_DROP, "R_BeginSceneView: no frame is being built");
  if (data->viewCount >= GFX_MAX_SCENE_VIEWS) {
    Com_Error(ERR_DROP, "R_BeginSceneView: more than %i scene views in a frame", GFX_MAX_SCENE_VIEWS);
  }
  *viewIndex = static_cast<int>(data->viewCount);
  R_AllocViewInfo();
  data->sceneIndex = static_cast<uint32_t>(*viewIndex);
  data->sceneCount = data->viewCount;
}

void R_RenderScene(int localClientNum, const GfxSceneDef* sceneDef, int viewIndex, float lodFovScale,
                   uint32_t frameFlags) {
  if (viewIndex < 0 || viewIndex >= GFX_MAX_SCENE_VIEWS) {
    Com_Error(ERR_DROP, "R_RenderScene: view %i is not a scene view", viewIndex);
  }
  if (localClientNum < 0 || localClientNum >= GFX_MAX_LOCAL_CLIENTS) localClientNum = 0;
  GfxBackEndData* data = R_GetCurrentFrontEndFrame();
  ScratchBuffer scratch;
  auto* sceneParms = static_cast<GfxSceneParms*>(
      Scratch_GetBuffer(Scratch_Begin(&scratch, sizeof(GfxSceneParms))));

  GfxSceneView* view = &s_scene.views[viewIndex];
  std::memset(view, 0, sizeof(*view));
  if (data) {
    GfxViewInfo* info = &data->views[viewIndex];
    R_MarkViewCommandStart(info);
    view->commandStart = info->commandStart;
  }
  R_AddCmdSetProjectionMode(GFX_PROJECTION_MODE_SCENE);

  const GfxVidConfig* vid = R_GetVidConfig();
  const int realW = static_cast<int>(vid->sceneWidth), realH = static_cast<int>(vid->sceneHeight);
  const GfxSceneViewport real = R_ConvertViewportToReal(sceneDef->viewport, realW, realH,
                                                        GFX_VIRTUAL_SCREEN_WIDTH, GFX_VIRTUAL_SCREEN_HEIGHT);
  GfxSceneViewParms* viewParms = &s_scene.viewParms[viewIndex];
  R_SetupViewParms(sceneDef, real, R_GetFrontEndFrameCounter(), viewParms);
  if (viewIndex == 0) {
    // Only the main view tessellates: every view's factors are measured with its scale.
    viewParms->parms.tessScale = R_SceneViewTessScale();
    R_SetMainViewTessScale(viewParms->parms.tessScale);
    R_SetTessView(0, &viewParms->parms.viewProjectionMatrix, &viewParms->parms.projectionMatrix,
                  viewParms->parms.origin, static_cast<float>(realH));
    const float tanY = viewParms->parms.tanHalfFovY > 0.0f ? viewParms->parms.tanHalfFovY : 1.0f;
    R_SetSubdivView(viewParms->parms.origin, 0.5f * static_cast<float>(realH) / tanY);
  }

  // The copy: everything but the primary lights the loaded world does not have.
  const uint32_t lights = std::min<uint32_t>(s_scene.world.primaryLightCount, GFX_MAX_PRIMARY_LIGHTS);
  const size_t lightsAt = offsetof(GfxSceneDef, primaryLights);
  const size_t afterLights = offsetof(GfxSceneDef, passThrough);
  std::memcpy(&sceneParms->def, sceneDef, lightsAt);
  std::memcpy(sceneParms->def.primaryLights, sceneDef->primaryLights, lights * sizeof(GfxLight));
  std::memcpy(reinterpret_cast<uint8_t*>(&sceneParms->def) + afterLights,
              reinterpret_cast<const uint8_t*>(sceneDef) + afterLights, sizeof(GfxSceneDef) - afterLights);
  sceneParms->primaryLightCount = lights;
  sceneParms->virtualViewport = sceneDef->viewport;
  sceneParms->realViewport = real;
  sceneParms->realThirdViewport =
      sceneDef->useThirdViewport ? R_ConvertViewportToReal(sceneDef->thirdViewport, realW, realH,
                                                           GFX_VIRTUAL_SCREEN_WIDTH, GFX_VIRTUAL_SCREEN_HEIGHT)
                                 : real;
  sceneParms->realSecondaryViewport = R_ConvertViewportToReal(sceneDef->secondaryViewport, realW, realH,
                                                              GFX_VIRTUAL_SCREEN_WIDTH, GFX_VIRTUAL_SCREEN_HEIGHT);
  sceneParms->frameFlags = frameFlags;
  // The first world volume that holds the view origin, the default volume 0 without one.
  static_assert(sizeof(sceneParms->volumeRecord) == sizeof(GfxWorldVolume));
  std::memcpy(sceneParms->volumeRecord, R_GetWorldVolume(R_FindWorldVolume(sceneDef->viewOrigin)),
              sizeof(sceneParms->volumeRecord));
  sceneParms->volumeLookedUp = 1;
  sceneParms->volumeSunScale = 1.0f;

  // The volume's record names the sun.
  // The client game places the sun for its flare from the direction, or forgets it.
  if (R_SetupSunLight(sceneParms->def.primaryLights, lights, sceneParms->volumeRecord[GFX_VOLUME_SUN_INDEX_BYTE],
                      s_scene.world.sunShadowsAvailable != 0, static_cast<int32_t>(sceneDef->time))) {
    g_rClientGame.updateSunPosition(localClientNum, R_GetFrameSun()->dir);
  } else {
    g_rClientGame.clearSunPosition(localClientNum);
  }
  R_ApplyLightmapOverride();
  R_SetLodParms(sceneDef, &s_scene.frameLod, lodFovScale);
  const GfxSceneViewParms* cull = R_IsViewLocked() ? &s_scene.lockedCullView : viewParms;
  R_SetupScene(localClientNum, viewIndex, sceneParms, cull, viewParms, &s_scene.lastViewParms[localClientNum]);
  s_scene.lastViewParms[localClientNum] = *viewParms;
  Scratch_End(&scratch);
}

void R_SetupScene(int localClientNum, int viewIndex, GfxSceneParms* sceneParms, const GfxSceneViewParms* cullViewParms,
                  GfxSceneViewParms* viewParms, GfxSceneViewParms* lastViewParms) {
  g_rClientGame.captureSceneView(localClientNum, sceneParms->def.viewOrigin, sceneParms->def.viewAxis);
  const bool sunShadows = R_TakeSunShadowsLatch(localClientNum);
  GfxSceneView* view = &s_scene.views[viewIndex];
  view->viewIndex = viewIndex;
  view->localClient = static_cast<uint32_t>(localClientNum);
  view->viewId = sceneParms->def.viewId;
  view->thirdViewport = sceneParms->realThirdViewport;
  R_SetupSunShadowTargets(view, sceneParms, sunShadows, cullViewParms->parms.origin);
  view->drawListSortMode = GFX_DRAW_LIST_SORT_SCENE;
  view->viewParms = *viewParms;
  // The cell shadow table follows its setting's changes.
  if (Dvar_TakeModified(Dvar_FindByHash(R_DVAR_HASH_CELL_SHADOW_TABLE))) R_RebuildCellShadowTable();
  view->sunShadowMode = sceneParms->def.sunShadowMode;
  // The scene's sun record: the primary light its world volume names (0: none).
  view->sunLightIndex = sceneParms->volumeRecord[GFX_VOLUME_SUN_INDEX_BYTE];
  // No scene field forces a prepass.
  view->sceneFlags = R_SceneFlagsByte(false, R_IsSSSEnabled()) | (R_DrawJobsAllowed() ? GFX_SCENE_EARLY_DRAW : 0);
  // Ambient shadows read the highlight direction the opaque passes write (the same bit).
  const GfxSceneAmbientShadows* ambient = &sceneParms->def.ambientShadows;
  if (ambient->level && R_AmbientShadowTargetsMade()) view->sceneFlags |= GFX_VIEW_MODEL_AO;
  R_SetupViewOutputsAndConstants(view, viewParms);
  GfxViewFogInput fog = {R_GetFrameFog(), sceneParms->def.noDynamicLights, sceneParms->volumeSunScale, {}, {}};
  for (int k = 0; k < 3; k++) {
    fog.origin[k] = viewParms->parms.origin[k];
    fog.viewMatrixRow2[k] = viewParms->parms.viewMatrix.m[2][k];
  }
  R_SetupViewFog(&fog, &view->fog);
  R_SetupDistanceBlock(sceneParms, view->distance);
  R_SetupPostConstants(view->distance, view->postConstants);
  // The last frame's view, or this one's when the client has none yet.
  const GfxSceneViewParms* last = lastViewParms ? lastViewParms : viewParms;
  const GfxVidConfig* vid = R_GetVidConfig();
  R_SetupViewportConstants(sceneParms, static_cast<int>(vid->sceneWidth), static_cast<int>(vid->sceneHeight),
                           viewParms->parms.origin, last->parms.origin, &view->viewportConstants);
  R_SetupTemporalMatrices(sceneParms, viewParms, last, Dvar_GetIntByHash(R_DVAR_HASH_MOTION_BLUR) != 0,
                          &view->temporal);
  R_SetupTemporalAlternation(R_GetFrontEndFrameCounter(), sceneParms->def.antiAliasMode,
                             g_rClientGame.medianFps(), g_rClientGame.frameTimeJitterMs(), Sys_GetTimeUs(), &s_scene.steadiness,
                             view->temporalAlternation);
  R_SetupViewBlocks(sceneParms, &view->blocks);
  g_rClientGame.queueAimSightTraces(localClientNum);
  g_rClientGame.updatePlayerVisibility(localClientNum);
  g_rClientGame.updateStowedModels(localClientNum);
  g_rClientGame.updateCrosshairTarget(localClientNum);
  view->prepared = 1;
  R_ClearPrimaryLightSources();
  GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  if (frame) {
    // The scene copy is scratch: the frame keeps its own primary-light records.
    frame->primaryLightCount = std::min<uint32_t>(sceneParms->primaryLightCount, GFX_MAX_PRIMARY_LIGHTS);
    std::memcpy(frame->primaryLights, sceneParms->def.primaryLights, frame->primaryLightCount * sizeof(GfxLight));
    // The sun the view's world volume names, which lights the world's surfaces.
    const uint32_t sun = sceneParms->volumeRecord[GFX_VOLUME_SUN_INDEX_BYTE];
    frame->sunLightIndex = sun < frame->primaryLightCount && frame->primaryLights[sun].type == GFX_LIGHT_DIRECTIONAL ? sun : 0;
    Vec3_Copy(R_GetFrameSun()->dir, frame->sunDirection);
    frame->activeClient = sceneParms->def.activeClient;
    frame->spotShadowCount = 0;
    // What the back end's passes and the view output read: the view, where it lies on the
    // screen, and the scene target its lists are drawn into and its output shows.
    GfxViewInfo* info = &frame->views[viewIndex];
    info->flags = view->sceneFlags;
    info->localClient = view->localClient;
    // The view's first per-view word: whether it draws shadow maps this frame.
    info->shadowFlag = sunShadows ? 1 : 0;
    R_GetClearColor(info->clearColor, static_cast<int>(view->localClient));
    // The main thread changes the state while the back end draws an earlier frame.
    const HudFxState* hudFx = R_GetHudFxState(static_cast<int>(view->localClient));
    if (hudFx) info->hudFx = *hudFx;
    else info->hudFx = {};
    info->viewParms = viewParms->parms;
    info->viewTime = static_cast<int32_t>(sceneParms->def.time);
    const GfxSceneViewport& real = sceneParms->realViewport;
    info->sceneViewport = {real.x, real.y, real.width, real.height};
    info->outputViewport = info->sceneViewport;
    R_SetupViewColorGrading(&sceneParms->def, info);
    info->nightVision = sceneParms->def.nightVision;
    R_SetupViewTonemap(&view->blocks, info);
    R_SetupViewVeil(&view->blocks, info);
    // The view's occlusion from the settings and the scene's level values. A view whose
    // post-opaque pass runs starts on the pair, which that pass flips back into the scene target.
    GfxViewOcclusion level;
    R_LevelOcclusionOfScene(&sceneParms->def, &level);
    R_SetupViewOcclusion(info, &level);
    // The occluders the view's jobs and scene models list for the ambient-shadow pass.
    R_SetupMdaoView(viewIndex, ambient, &viewParms->parms, frame);
    for (int b = 0; b < R_CODE_CONSTANT_BLOCKS; b++) {
      R_GetCodeConstantBlock(localClientNum, b, info->codeConstantBlocks[b]);
    }
    // The view's fog reaches the picture through the post-opaque pass, so it is known before
    // the pass's scene target is picked.
    R_SetupViewPostFog(&view->fog, !R_GetFrameFog()->atmosFogEnabled, viewParms->parms.viewMatrix.m, &info->post.fog);
    info->sceneTarget = R_PostOpaqueSceneTarget(info);
    // The draw workers may record the view's lists before the back end reaches the view and
    // sets its pair up: they draw into the view's first target all the same.
    info->pingPong.index = 0;
    info->pingPong.target[0] = info->sceneTarget;
    info->pingPong.target[1] =
        info->sceneTarget == R_RENDERTARGET_SCENE ? R_RENDERTARGET_SCENE_PINGPONG : R_RENDERTARGET_SCENE;
  }
  view->noDynamicLights = sceneParms->def.noDynamicLights;
  R_SetGenDrawSurfsTarget(viewIndex, frame, frame ? &frame->views[viewIndex] : nullptr);
  // A pause this thread made for the lightmap rewrite ends before the jobs start.
  if (s_scene.pausedRenderThread) {
    s_scene.pausedRenderThread = 0;
    R_ResumeRenderThread();
  }
  s_scene.buildingScene = 1;
  if (viewIndex == 0) R_BeginSpotShadowFrame(nullptr);
  R_StartSunShadow(cullViewParms, view, sunShadows);
  if (frame) {
    static const uint8_t kClearedLists[] = {0, 1, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 27, 28, 29, 30};
    for (uint8_t l : kClearedLists) R_ClearDrawList(&frame->views[viewIndex].drawLists[l]);
    // The light lists of the frame this record last held name that frame's surfaces.
    frame->views[viewIndex].lightListCount = 0;
  }
  R_StartBspJobs(view);
  R_StartStaticModelJobs(view);
  R_StartSunJobs(view, sceneParms, cullViewParms, sunShadows);
  R_StartSceneEntityJobs(view, viewIndex);
  R_StartDynMarkJob(sceneParms->def.activeClient);
  GfxGenDrawSurfsCmd gen = {0, static_cast<uint32_t>(localClientNum), sceneParms, cullViewParms, viewParms, view,
                            sunShadows ? 1u : 0u, 0, 0};
  R_AddWorkerCmd(WRKCMD_GEN_DRAWSURFS, &gen);
  // Every scene job of types 1 to 36 is done when the view is handed on.
  R_FinishSceneWorkerCmds();
  R_EndMdaoView();
  g_rClientGame.clearSceneViewCapture();
}

GfxBspView* R_GetSceneBspView(int viewIndex) {
  return viewIndex >= 0 && viewIndex < GFX_MAX_SCENE_VIEWS ? &s_scene.jobs[viewIndex].bsp : nullptr;
}

GfxStaticModelView* R_GetSceneStaticModelView(int viewIndex) {
  return viewIndex >= 0 && viewIndex < GFX_MAX_SCENE_VIEWS ? &s_scene.jobs[viewIndex].smodel : nullptr;
}

void R_StartBspJobs(GfxSceneView* view) {
  GfxBspView* bsp = &s_scene.jobs[view->viewIndex].bsp;
  std::memset(static_cast<void*>(bsp), 0, sizeof(*bsp));
  R_RefreshWorldSurfaceKeys();
  bsp->world = R_GetBspWorld();
  std::memcpy(bsp->origin, view->viewParms.parms.origin, sizeof(bsp->origin));
  std::memcpy(bsp->lodOrigin, s_scene.frameLod.origin, sizeof(bsp->lodOrigin));
  bsp->fovFactor = s_scene.frameLod.fovFactor;
  const GfxWorldVisData* vis = R_GetWorldVisData();
  // The culling jobs set these bits by atomic OR; the stream jobs are held until they finish.
  bsp->cameraBits = vis ? reinterpret_cast<const uint32_t*>(vis->surfaceBits[0]) : nullptr;
  bsp->casterMaskOff = R_SunCasterMaskOff();
  s_scene.jobs[view->viewIndex].bspWaiting = 1;
  GfxStaticModelView* smodel = &s_scene.jobs[view->viewIndex].smodel;
  std::memset(static_cast<void*>(smodel), 0, sizeof(*smodel));
  smodel->world = bsp->world;
  smodel->lod = &s_scene.frameLod;
  std::memcpy(smodel->origin, view->viewParms.parms.origin, sizeof(smodel->origin));
  smodel->cameraBits = vis ? reinterpret_cast<uint32_t*>(vis->staticModelBits[0]) : nullptr;
  for (int p = 0; p < GFX_VIEW_SUN_PARTITIONS; p++) {
    smodel->partitionBits[p] = vis ? reinterpret_cast<uint32_t*>(vis->staticModelBits[1 + p]) : nullptr;
  }
  smodel->reactiveBits = vis ? vis->reactiveMotionBits : nullptr;
  smodel->reactiveSlots = vis ? vis->reactiveMotionSlots : nullptr;
  smodel->allocModelLighting = R_AllocStaticModelCameraLighting;
  // The slots the camera passes took since the last view are sampled before this view's draws.
  R_UpdateStaticModelLighting();
  const void* motion = smodel;
  R_AddWorkerCmd(WRKCMD_REACTIVE_MOTION, &motion);
}

void R_StartStaticModelJobs(GfxSceneView* view) {
  // The frame's static-model areas are reset once per frame, when the back end starts it.
  R_MarkSpotShadowLights(view);
  s_scene.jobs[view->viewIndex].smodelWaiting = 1;
}

// The camera passes split the view's surfaces and models by the sun partitions, so they are
// queued once the sun jobs have set them: queued earlier, a worker could take one before the
// partitions are known and the picture would change with the workers' timing.
static void R_QueueViewCameraJobs(int viewIndex) {
  SceneViewJobs* jobs = &s_scene.jobs[viewIndex];
  if (jobs->bspWaiting) {
    jobs->bspWaiting = 0;
    const void* record = &jobs->bsp;
    R_AddWorkerCmd(WRKCMD_ADD_BSP, &record);
  }
  if (jobs->smodelWaiting) {
    jobs->smodelWaiting = 0;
    const void* record = &jobs->smodel;
    R_AddWorkerCmd(WRKCMD_ADD_STATICMODEL, &record);
  }
}

void R_MarkSpotShadowLights(GfxSceneView* view) {
  GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  view->spotShadowSlotCount = 0;
  if (frame) frame->spotShadowSlotCount = 0;
  const GfxAddedLights* added = R_GetAddedLights();
  if (added->budget == 0 || view->noDynamicLights) return;
  R_CullSpotLightsForView(view->viewIndex);
  uint32_t* visible = R_GetVisibleLightBits(view->viewIndex);
  const uint32_t spots = std::min<uint32_t>(added->spotCount, GFX_MAX_ADDED_SPOT_LIGHTS);
  for (uint32_t i = 0; i < spots; i++) {
    if (added->spots[i].spotShadowIndex >= 0) continue;
    // The view's light list puts the frame's lights after the world's primary lights, and
    // never at light 0.
    const uint32_t slot =
        std::max<uint32_t>(s_scene.world.primaryLightCount, R_FIRST_VIEW_LIGHT) + view->spotShadowSlotCount;
    if (slot >= GFX_PRIMARY_LIGHT_WORDS * 32) break;
    if (visible) visible[slot >> 5] |= 1u << (slot & 31);
    R_MarkPrimaryLight(GFX_PLS_SPOT, slot);
    view->spotShadowSlotCount++;
  }
  if (frame) frame->spotShadowSlotCount = view->spotShadowSlotCount;
}

void R_MarkViewLights(GfxSceneView* view, const GfxSceneParms* sceneParms, GfxBackEndData* frame, bool sunShadows) {
  std::memset(frame->lightMask, 0, sizeof(frame->lightMask));
  if (s_scene.world.sunShadowsAvailable && s_scene.sunShadowsLatch && view->prepared) {
    // Marks in the frame's light mask the sun lights along the sun and the spot-shadowed lights.
    R_SelectSceneViewShadowedLights(view, static_cast<int32_t>(sceneParms->def.time), frame);
  }
  R_BuildViewLitTechniques(view, &sceneParms->def, frame, sunShadows);
  view->usesSun = 0;
  if (!sunShadows) return;
  const uint32_t suns = std::min<uint32_t>(s_scene.world.sunLightCount, GFX_FRAME_LIGHT_MASK_WORDS * 32 - 1);
  for (uint32_t i = 1; i <= suns; i++) {
    if (frame->lightMask[i >> 5] & (1u << (i & 31))) {
      view->usesSun = 1;
      return;
    }
  }
}

bool R_TakeSunShadowsLatch(int localClientNum) {
  s_scene.sunShadowsLatch = g_rClientGame.sunShadowsAllowed(localClientNum);
  return s_scene.world.sunShadowsAvailable && s_scene.sunShadowsLatch;
}

void R_StartSunJobs(GfxSceneView* view, const GfxSceneParms* sceneParms, const GfxSceneViewParms* cullViewParms,
                    bool sunShadows) {
  const int viewIndex = view->viewIndex;
  if (sceneParms->def.mergeLightBits) {
    // The merge needs the lights the camera passes mark: they run before the partitions are set.
    R_QueueViewCameraJobs(viewIndex);
    R_FinishWorkerCmdType(WRKCMD_UMBRA_STATIC);
    R_FinishWorkerCmdType(WRKCMD_CELL_STATIC);
    R_FinishWorkerCmdType(WRKCMD_ADD_BSP);
    R_FinishWorkerCmdType(WRKCMD_ADD_STATICMODEL);
    R_MergePrimaryLightBits(viewIndex);
  }
  const uint32_t suns = std::min<uint32_t>(s_scene.world.sunLightCount, GFX_PRIMARY_LIGHT_WORDS * 32 - 1);
  uint32_t* visible = R_GetVisibleLightBits(viewIndex);
  // The scene's sun lights everything the view sees: no world surface carries a light set that
  // would mark it, so its record's light is marked here.
  const uint32_t sceneSun = view->sunLightIndex;
  if (visible && sceneSun >= 1 && sceneSun <= suns) visible[sceneSun >> 5] |= 1u << (sceneSun & 31);
  // Nor does any carry the world's spot lights: those the camera's frustum meets are marked, so
  // that they may be chosen for a shadow.
  if (const ViewFrustum* camera = R_GetViewFrustum(viewIndex, 0)) {
    R_MarkWorldSpotLightsInFrustum(camera->planes, std::min<uint32_t>(camera->planeCount, GFX_FRUSTUM_MAX_PLANES), visible,
                                   GFX_PRIMARY_LIGHT_WORDS);
  }
  if (!view->shadowSettings.primaryLightsOn && visible) {
    for (uint32_t i = 1; i <= suns; i++) visible[i >> 5] &= ~(1u << (i & 31));
  }
  GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  view->usesSun = 0;
  if (frame) R_MarkViewLights(view, sceneParms, frame, sunShadows);
  if (sunShadows && frame) {
    R_AddCachedSunShadowTiles(view, &frame->sunShadow, view->usesSun != 0);
    s_scene.cameraInSpotVolume = view->shadowSettings.spotVolumeTest &&
                                         R_IsCameraInSpotShadowVolume(cullViewParms->parms.origin)
                                     ? 1
                                     : 0;
    if (view->usesSun) {
      // The partitions' casters: the surfaces and models their cell jobs found (visibility sets
      // 1 to 3).
      GfxBspView* bspView = &s_scene.jobs[viewIndex].bsp;
      GfxStaticModelView* smodelView = &s_scene.jobs[viewIndex].smodel;
      const GfxWorldVisData* vis = R_GetWorldVisData();
      const uint32_t parts = vis ? std::min<uint32_t>(frame->sunShadow.partitionCount, GFX_VIEW_SUN_PARTITIONS) : 0;
      bspView->activePartitions = smodelView->activePartitions = parts;
      for (uint32_t p = 0; p < parts; p++) {
        bspView->partitionBits[p] = reinterpret_cast<const uint32_t*>(vis->surfaceBits[1 + p]);
      }
      const void* bsp = bspView;
      const void* smodel = smodelView;
      R_AddWorkerCmd(WRKCMD_ADD_BSP_SUN, &bsp);
      R_AddWorkerCmd(WRKCMD_ADD_STATICMODEL_SUN, &smodel);
    }
  }
  R_QueueViewCameraJobs(viewIndex);
  // Effect shadow casters held for it start now.
  if (frame) std::atomic_ref<uint8_t>(frame->sunJobsStarted).store(1, std::memory_order_release);
}

void R_StartDynMarkJob(uint32_t activeClient) {
  const GfxSceneLists* lists = R_GetSceneLists();
  GfxDynMarkVertsCmd cmd = {};
  cmd.viewModelDObj = lists->viewModelDObj;
  cmd.localClient = activeClient;
  cmd.dobjCount = std::min<uint32_t>(lists->dobjCount, GFX_MAX_SCENE_DOBJS);
  cmd.brushCount = std::min<uint32_t>(lists->brushCount, GFX_MAX_SCENE_BRUSHES);
  cmd.modelCount = lists->publishedModelCount;
  R_AddWorkerCmd(WRKCMD_DYN_MARK_VERTS, &cmd);
}

void R_SetWorldLightmaps(GfxLightmapPair* lightmaps, uint32_t count) {
  if (!lightmaps) count = 0;
  if (count > GFX_MAX_LIGHTMAPS) Com_Error(ERR_DROP, "more than %i lightmaps in the world (%u)", GFX_MAX_LIGHTMAPS, count);
  s_scene.lightmaps = count ? lightmaps : nullptr;
  s_scene.lightmapCount = count;
  for (uint32_t i = 0; i < count; i++) {
    for (int k = 0; k < 2; k++) s_scene.lightmapOwn[i][k] = lightmaps[i].images[k];
  }
  s_scene.lightmapApplied = 0;
}

void R_ApplyLightmapOverride() {
  int first = GFX_LMI_OWN, second = GFX_LMI_OWN;
  switch (Dvar_GetIntByHash(R_DVAR_HASH_LIGHTMAP_OVERRIDE)) {
    case GFX_LIGHTMAP_BLACK: first = second = GFX_LMI_BLACK; break;
    case GFX_LIGHTMAP_UNCHANGED:
      if (R_GetFrameSun()->overrideWithShadows) first = GFX_LMI_WHITE;
      break;
    case GFX_LIGHTMAP_WHITE: first = second = GFX_LMI_WHITE; break;
    case GFX_LIGHTMAP_VISIBILITY_ONLY: second = GFX_LMI_BLACK; break;
    default: first = second = GFX_LMI_GRAY; break;
  }
  if (s_scene.lightmapApplied && first == s_scene.lightmapChoice[0] && second == s_scene.lightmapChoice[1]) return;
  // The render thread may be drawing with the images: it waits until the scene's jobs start.
  if (s_scene.lightmapCount && R_IsRendererThreaded() && !R_IsRenderThreadPaused() && Sys_IsMainThread()) {
    R_PauseRenderThread();
    s_scene.pausedRenderThread = 1;
  }
  s_scene.lightmapApplied = 1;
  s_scene.lightmapChoice[0] = first;
  s_scene.lightmapChoice[1] = second;
  const GfxBuiltinImages* builtins = R_GetBuiltinImages();
  const int choice[2] = {first, second};
  for (uint32_t i = 0; i < s_scene.lightmapCount; i++) {
    // The pair is packed to the zone's 4 bytes: written through itself, not a pointer.
    GfxLightmapPair& pair = s_scene.lightmaps[i];
    for (int k = 0; k < 2; k++) {
      switch (choice[k]) {
        case GFX_LMI_BLACK: pair.images[k] = builtins->black; break;
        case GFX_LMI_WHITE: pair.images[k] = builtins->white; break;
        case GFX_LMI_GRAY: pair.images[k] = builtins->grey; break;
        default: pair.images[k] = s_scene.lightmapOwn[i][k]; break;
      }
    }
  }
  R_RefreshWorldLightmapRecords();
}

bool R_IsBuildingScene() { return s_scene.buildingScene != 0; }
void R_EndSceneBuilding() { s_scene.buildingScene = 0; }

void R_StartSceneEntityJobs(GfxSceneView* view, int viewIndex) {
  R_BindSceneEntSurfacesJob();
  R_BindGenDrawSurfsJob();
  R_BindDrawWorkerCmd();
  R_FinishWorkerCmdType(WRKCMD_CELL_DYN_BRUSH);
  R_FinishWorkerCmdType(WRKCMD_CELL_DYN_MODEL);
  R_PrepareDynamicEntities(view);
  R_FinishWorkerCmdType(WRKCMD_CELL_SCENE_ENT);
  for (int t = WRKCMD_DPVS_ENT_0; t < WRKCMD_DPVS_ENT_0 + 6; t++) R_FinishWorkerCmdType(t);
  R_FinishWorkerCmdType(WRKCMD_BOUND_ENT);
  R_FinishWorkerCmdType(WRKCMD_SPOT_SHADOW_ENT);
  const GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  if (frame && view->localClient == frame->activeClient) Ragdoll_UpdateLocalClient(static_cast<int>(view->localClient));
  R_CullSceneEntitiesInSlots(GFX_VIS_FRUSTUM_SLOTS, viewIndex);
  const GfxSceneLists* lists = R_GetSceneLists();
  GfxSceneEntityRange range = {};
  range.view = view;
  range.dobjEnd = std::min<uint32_t>(lists->dobjCount, GFX_MAX_SCENE_DOBJS);
  range.modelEnd = lists->publishedModelCount;
  range.brushEnd = std::min<uint32_t>(lists->brushCount, GFX_MAX_SCENE_BRUSHES);
  R_FinishSceneEntityVisibility(&range, viewIndex);
  R_FinishWorkerCmdType(WRKCMD_ADD_SCENE_ENT);
  R_AddWorkerCmd(WRKCMD_ADD_SCENE_ENT, &range);
  R_FinishWorkerCmdType(WRKCMD_UMBRA_STATIC);
  R_FinishWorkerCmdType(WRKCMD_CELL_STATIC);
}

void R_SetupSunShadowTargets(GfxSceneView* view, const GfxSceneParms* sceneParms, bool sunShadows,
                             const float* cullOrigin) {
  R_TakeShadowSettings(&sceneParms->def, &view->shadowSettings);
  // The partition records exist for three cascades.
  s_scene.sunCascadeCount = static_cast<uint32_t>(std::clamp(view->shadowSettings.sunCascadeCount, 1, 3));
  if (GfxBackEndData* frame = R_GetCurrentFrontEndFrame()) frame->sunCascadeCount = s_scene.sunCascadeCount;
  // The mark a previous view's sun jobs left stays only while the camera is still inside.
  s_scene.cameraInSpotVolume =
      s_scene.cameraInSpotVolume && sunShadows && R_IsCameraInSpotShadowVolume(cullOrigin) ? 1 : 0;
  const bool inSpotVolume = s_scene.cameraInSpotVolume;
  float scale = Dvar_GetBoolByHash(R_DVAR_HASH_FULL_SUN_SHADOW_SCALE) ? 1.0f : view->shadowSettings.sunShadowScale;
  scale = std::max(0.25f, std::min(1.0f, scale));
  const GfxVidConfig* vid = R_GetVidConfig();
  // Inside a spot-shadow volume the small map takes the sun's shadow.
  if (!inSpotVolume) {
    view->sunShadowResolution = vid->sunShadowSize;
    view->sunShadowTarget = R_RENDERTARGET_SHADOWMAP_LARGE;
    view->sunShadowTransTarget = R_RENDERTARGET_TRANS_SHADOWMAP_LARGE;
    view->sunShadowRows = GFX_SUN_SHADOW_ROWS_LARGE;
  } else {
    view->sunShadowResolution = vid->spotShadowSize;
    view->sunShadowTarget = R_RENDERTARGET_SHADOWMAP_SMALL;
    view->sunShadowTransTarget = R_RENDERTARGET_TRANS_SHADOWMAP_SMALL;
    view->sunShadowRows = GFX_SUN_SHADOW_ROWS_SMALL;
    scale = std::min(2.0f * scale, 1.0f);
  }
  view->sunShadowUsedSize =
      static_cast<uint32_t>(std::ceil(static_cast<float>(view->sunShadowResolution) * scale * 0.5f)) * 2;
  view->sunShadowWorldTexelSize =
      view->sunShadowResolution
          ? static_cast<float>(vid->sunShadowSize) * view->shadowSettings.sunTexelRatio / view->sunShadowResolution
          : 0.0f;
}

bool R_IsCameraInSpotShadowVolume(const float*) {
  // No spot-shadow light is active before the spot-shadow code sets one up.
  return false;
}

void R_StartSunShadow(const GfxSceneViewParms* cullViewParms, GfxSceneView* view, bool sunShadows) {
  R_SetupViewFrustum(cullViewParms, view->viewIndex, R_GetViewFarDist());
  if (const ViewFrustum* camera = R_GetViewFrustum(view->viewIndex, 0))
    R_LightGridLogMarkFrustum(view->viewParms.parms.origin, &camera->planes[0][0], static_cast<int>(camera->planeCount));
  R_CopyViewSidePlanes(view->viewIndex, view->sidePlanes);
  R_StartForcedDObjSkinning();
  R_ViewCellVisibility(view, view->viewIndex, nullptr);
  GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  if (!frame) return;
  GfxSunShadow* sun = &frame->sunShadow;
  if (sunShadows && R_ViewSeesShadowCells(view)) {
    R_SetupSunShadow(view, &cullViewParms->parms, sun);
    Vec3_Copy(sun->projection.axes[2], frame->sunShadowDir);
    R_CopySunShadowCascades(sun, view);
    R_QueueSunPartitionCulling(sun, view->viewIndex);
    return;
  }
  sun->partitionCount = 0;
  frame->sunShadowDir[0] = frame->sunShadowDir[1] = 0.0f;
  frame->sunShadowDir[2] = 1.0f;
  std::memset(view->sunCascades, 0, sizeof(view->sunCascades));
  if (view->viewIndex < 0 || view->viewIndex >= GFX_MAX_FRAME_VIEWS) return;
  GfxViewInfo* info = &frame->views[view->viewIndex];
  const uint32_t cascades = std::min<uint32_t>(frame->sunCascadeCount, GFX_MAX_SUN_CASCADES);
  for (uint32_t i = 0; i < cascades; i++) {
    info->drawLists[R_LIST_SHADOW_MAP_FIRST + i] = {};
    if (!info->cachedSun) continue;
    for (uint32_t j = 0; j < GFX_SUN_PARTITIONS; j++) info->drawLists[R_LIST_SUN_CACHED_FIRST + 9 * i + j] = {};
  }
}

void R_SetSunShadowsAvailable(bool force) {
  if (!Sys_IsDatabaseIdle()) return;
  s_scene.world.sunShadowsAvailable = force || Dvar_GetBoolByHash(R_DVAR_HASH_SUN_SHADOWS) ? 1 : 0;
}

bool R_GetSunShadowsAvailable(const GfxBackEndData* frame) {
  if (!frame || !s_scene.world.sunShadowsAvailable || !s_scene.sunShadowsLatch) return false;
  const uint32_t suns = std::min<uint32_t>(s_scene.world.sunLightCount, GFX_FRAME_LIGHT_MASK_WORDS * 32 - 1);
  for (uint32_t i = 1; i <= suns; i++) {
    if (frame->lightMask[i >> 5] & (1u << (i & 31))) return true;
  }
  return false;
}

void R_SetSkinCacheParams(int a, int b) {
  s_scene.skinCacheParams[0] = a;
  s_scene.skinCacheParams[1] = b;
}

bool R_GetPassSettingC400() { return Dvar_GetBoolByHash(R_DVAR_HASH_PASS_SETTING_C400); }

bool R_FrameTimeElapsed() { return Com_MsecSinceFrameStart() >= Com_GetMinFrameMsec(); }

bool R_BoxOutsideKDop(const GfxKDop* volume, const float* centre, const float* halfSize) {
  // The slab directions, unnormalised.
  static const float dirs[9][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},  {1, 1, 0}, {1, -1, 0},
                                   {1, 0, 1}, {1, 0, -1}, {0, 1, 1}, {0, 1, -1}};
  for (int d = 0; d < 9; d++) {
    const float* n = dirs[d];
    const float dist = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2] - volume->centres[d];
    const float reach = std::fabs(n[0]) * halfSize[0] + std::fabs(n[1]) * halfSize[1] +
                        std::fabs(n[2]) * halfSize[2] + volume->halfWidths[d];
    if (std::fabs(dist) >= reach) return true;
  }
  for (uint32_t i = 0; i < volume->planeCount; i++) {
    const float* p = volume->planes + 5 * i;
    const float dist = p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] - p[3];
    const float reach =
        std::fabs(p[0]) * halfSize[0] + std::fabs(p[1]) * halfSize[1] + std::fabs(p[2]) * halfSize[2] + p[4];
    if (std::fabs(dist) >= reach) return true;
  }
  return false;
}

uint16_t* R_GetFrameLitTable(const GfxBackEndData* frame) {
  return s_litTables[frame ? frame->frameIndex % GFX_BACKEND_FRAME_COUNT : 0];
}

const GfxLitView* R_GetSceneLitView(int viewIndex) {
  return viewIndex >= 0 && viewIndex < GFX_MAX_SCENE_VIEWS ? &s_scene.litViews[viewIndex] : nullptr;
}

const GfxLitView* R_BuildLightListLitView(int viewIndex, const GfxLight* lights, uint32_t lightCount,
                                          const uint32_t* shadowedLights) {
  if (viewIndex < 0 || viewIndex >= GFX_MAX_SCENE_VIEWS) return nullptr;
  GfxLitView* lit = &s_scene.lightListViews[viewIndex];
  // The frame's scales, shadows and eye; but no static sets: a list's index is its light's
  // number in the view's own light list, where the dynamic lights follow the primary ones.
  *lit = s_scene.litViews[viewIndex];
  lit->lights = lights;
  lit->lightCount = lights ? lightCount : 0;
  lit->staticSets = nullptr;
  lit->staticSetCount = 0;
  lit->firstPrimaryLight = 0;
  lit->lightSetCount = std::min(lit->lightCount, R_LIGHT_SET_DYNAMIC);
  lit->dynamicLightCount = 0;
  if (shadowedLights) lit->shadowedLights = shadowedLights;
  return lit;
}

GfxSceneWorld* R_GetSceneWorld() { return &s_scene.world; }
const GfxSceneView* R_GetSceneView(int viewIndex) {
  return viewIndex >= 0 && viewIndex < GFX_MAX_SCENE_VIEWS ? &s_scene.views[viewIndex] : nullptr;
}
const GfxLodParms* R_GetClientLodParms() { return &s_scene.clientLod; }
const GfxLodParms* R_GetFrameLodParms() { return &s_scene.frameLod; }
const GfxSceneViewParms* R_GetLastViewParms(int localClientNum) {
  return localClientNum >= 0 && localClientNum < GFX_MAX_LOCAL_CLIENTS ? &s_scene.lastViewParms[localClientNum]
                                                                       : nullptr;
}
void R_ResetSceneState() { s_scene = {}; }
