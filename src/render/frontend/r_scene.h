#pragma once
// Scene entry: a client view becomes the frame's view record, its view parameters and a private
// copy of the scene definition, and the frame's level-of-detail reference.

#include <cstddef>
#include <cstdint>

#include "render/backend/r_code_state.h"
#include "render/frontend/r_fog.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_view_blocks.h"
#include "render/frontend/r_view_constants.h"

struct Clut;
struct GfxBackEndData;
struct GfxImage;

constexpr int GFX_MAX_SCENE_VIEWS = 4;
constexpr int GFX_MAX_LOCAL_CLIENTS = 2;
constexpr uint32_t GFX_SCENE_FRAME_WAIT_FOR_GPU = 0x2;
constexpr float GFX_ZSCALE = 0.1f;
constexpr float GFX_LOD_FOV_SCALE = 2.118673f;

struct GfxSceneViewport {
  int16_t x, y, width, height;
};

// The primary-light and sun-shadow block; replaced by settings while its override is on.
struct GfxShadowSettings {
  uint8_t primaryLightsOn;
  uint32_t shadowWord;
  uint8_t spotVolumeTest;
  float sunShadowScale;
  int32_t sunCascadeCount;
  float sunTexelRatio;
  float sunSampleSize;
  float sunSampleSize2;
};
static_assert(sizeof(GfxShadowSettings) == 32);

// The scene's ambient-shadow share, handed on by the client game's light set: the level (0 off,
// 2 on), the occluders' reach, where their fade starts, and the capsule and volume strengths.
struct GfxSceneAmbientShadows {
  uint8_t level;
  float cullDistance;
  float fadeStartDistance;
  float capsuleStrength;
  float volumeStrength;
};

// The scene's screen-space occlusion values, handed on by the client game's light set.
struct GfxSceneOcclusion {
  int32_t mode;
  float diminish;  // how bright pixels ease the occlusion
  float strength, power;
  float minStrengthDepth, inverseDepthRange;
  float width;  // of a 720-line display, divided by 720
  float gapFalloff, gradientFalloff, fadeDepth, rejectDepth;
  float hemiStrength, hemiPower, hemiRejectionFalloff;
};

// Filled by the client game for every view it wants drawn.
struct GfxSceneDef {
  GfxSceneViewport viewport;  // virtual-screen units
  uint32_t time;              // ms
  uint32_t toneSwitch;
  float tanHalfFovX, tanHalfFovY;
  float fovExtra[2];
  float viewOrigin[3];
  float viewAxis[3][3];  // forward, left, up
  float zNear;           // not above 0: the near-plane setting
  float viewExtra;
  float frameValues[6];
  uint32_t sceneWord;
  uint8_t postMode;
  uint8_t noDynamicLights;
  float jitterOff;  // above 0: no anti-aliasing jitter
  uint8_t shadowSelect;
  GfxShadowSettings shadowSettings;
  uint32_t shadowScales[2];
  uint8_t blockD[80];
  uint8_t clientValues[56];  // the client game's own; not read here
  uint8_t dofAllowed;
  uint8_t film[60];
  uint8_t blockS1[8], blockC1[8];
  uint8_t blockS2[12], blockC2[12];
  uint8_t colourMatrix[108];
  uint32_t viewId;
  GfxSceneViewport secondaryViewport;
  GfxLight primaryLights[GFX_MAX_PRIMARY_LIGHTS];
  uint8_t passThrough[256];
  GfxSceneViewport thirdViewport;
  uint8_t useThirdViewport;
  uint8_t viewByte;
  uint8_t sunShadowMode;  // 0 by shadow-receiving cells, 1 always, 2 never
  uint8_t shadowFlag;
  GfxViewParms secondViewParms;
  uint8_t mergeLightBits;
  uint32_t activeClient;
  float sunLightOverride;
  uint16_t antiAliasMode;  // first field of the anti-aliasing block
  uint8_t antiAliasing[14];
  uint8_t antiAliasExtra[8];
  uint8_t viewBlock[32];
  uint8_t sky[64];
  uint8_t skyExtra[12];
  uint8_t toneMapping[80];
  uint8_t haze[12];
  uint8_t carried[48];
  uint8_t exposure[44];
  uint8_t distance[12];
  uint8_t debugByte;
  // The colour grading the client game hands on: the table it blends to (null: the identity),
  // its two working tables (the output the view shows, the source a blend started from) and
  // the blend's progress.
  uint8_t colorTableEnabled;
  const Clut* colorTableTarget;
  Clut* colorTableOutput;
  Clut* colorTableSource;
  float colorTableFraction;
  // The client game's fade-in of the scene (0 to 1) and a second fade it leaves at 0.
  float sceneFade;
  float sceneFadeSecond;
  GfxSceneAmbientShadows ambientShadows;
  GfxSceneOcclusion occlusion;
  // The client game's night-vision flag: the view's output draws the goggles over the scene.
  uint8_t nightVision;
};

// The renderer's copy of a scene, made in the scratch region for one view.
struct GfxSceneParms {
  GfxSceneDef def;  // primary lights only up to primaryLightCount
  GfxSceneViewport realViewport;
  GfxSceneViewport virtualViewport;
  GfxSceneViewport realSecondaryViewport;
  GfxSceneViewport realThirdViewport;  // the real main viewport unless useThirdViewport
  uint8_t volumeRecord[32];
  uint8_t volumeLookedUp;
  float volumeSunScale;
  uint32_t frameFlags;
  uint32_t primaryLightCount;
};

// What the view keeps beside the back end's view parameters.
struct GfxSceneViewParms {
  GfxViewParms parms;
  GfxMatrix inverseViewProjectionWithOrigin;
  float depthRangeA[2], depthRangeB[2];
  float zScale;
  float fovExtra[2];
  float viewExtra;
  float jitter[2];  // clip-space units
};

struct GfxLodParms {
  float origin[3];
  float lodScale, lodBias;
  float lodScale2, lodBias2;
  float fovFactor, fovFactorClamped;
  int32_t minLod;
};

constexpr int GFX_SCENE_EXTRA_OUTPUTS = 4;
constexpr int GFX_SUN_CASCADE_VALUES = 27;

// The view record of a scene view of the frame.
struct GfxSceneView {
  int32_t viewIndex;
  uint32_t localClient;
  uint32_t viewId;
  GfxSceneViewport thirdViewport;
  const uint8_t* commandStart;
  uint32_t drawListSortMode;
  uint8_t sceneFlags;  // GFX_SCENE_*; bit value 4: the highlight-direction output
  uint8_t sunShadowMode;  // the scene's: 0 by shadow-receiving cells, 1 always, 2 never
  uint8_t sunLightIndex;  // the primary light of the view's sun; 0 none
  uint8_t usesSun;        // a sun light of the world is marked in the frame's light mask
  uint8_t prepared;       // its per-view parameters are filled
  uint8_t noDynamicLights;  // the scene's
  uint8_t insideSpotShadowVolume;
  uint32_t spotShadowSlotCount;  // spot lights taken as primary-light slots
  uint32_t extraOutputs[GFX_SCENE_EXTRA_OUTPUTS];  // render target ids
  // The sun shadow map.
  GfxShadowSettings shadowSettings;
  uint32_t sunShadowResolution;
  uint32_t sunShadowUsedSize;  // even
  uint32_t sunShadowTarget, sunShadowTransTarget;
  uint32_t sunShadowRows;
  float sunShadowWorldTexelSize;
  float sunCascades[GFX_SUN_CASCADE_VALUES];  // the cascades' constants for the view's shaders
  // Constants of the view.
  float depthConstants[4];
  float distanceFade[3][4];
  float aoConstants[4];
  float tintConstants[2][4];
  float unitConstants[4];
  float sidePlanes[4][4];  // of the culling view's camera frustum
  GfxViewFogConstants fog;
  float distance[3];  // the distance block
  float postConstants[8];
  GfxViewportConstants viewportConstants;
  GfxTemporalMatrices temporal;
  float temporalAlternation[4];
  GfxViewBlocks blocks;
  GfxSceneViewParms viewParms;
};

// What the loaded world offers the scene (no world: no lights, no sun).
struct GfxSceneWorld {
  uint32_t primaryLightCount;
  uint32_t sunLightCount;  // primary lights 1 .. S are the world's sun lights
  uint8_t sunShadowsAvailable;
};

// Calls of a frame, main thread only.
void R_BeginSceneView(int* viewIndex);
void R_RenderScene(int localClientNum, const GfxSceneDef* sceneDef, int viewIndex, float lodFovScale,
                   uint32_t frameFlags);
void R_SetupScene(int localClientNum, int viewIndex, GfxSceneParms* sceneParms, const GfxSceneViewParms* cullViewParms,
                  GfxSceneViewParms* viewParms, GfxSceneViewParms* lastViewParms);
// A scene definition's shadow settings, sky, tone-mapping and haze blocks at the settings'
// defaults, as the client game prepares it.
void R_SetSceneDefDefaults(GfxSceneDef* sceneDef);
void R_SetFrameSceneParms(const GfxSceneDef* sceneDef, float lodFovScale);
// The scene time the frame's last R_SetFrameSceneParms stored (ms).
uint32_t R_GetFrameSceneTimeMs();
void R_SetLodParms(const GfxSceneDef* sceneDef, GfxLodParms* lodParms, float lodFovScale);
void R_SetSunShadowsAvailable(bool force);
// The map has sun shadows, the latch is set and a sun light is marked in the frame's light mask.
bool R_GetSunShadowsAvailable(const GfxBackEndData* frame);
void R_SetSkinCacheParams(int a, int b);
bool R_GetPassSettingC400();
// The frame loop's minimum-frame-time wait is over: the frame clock has run the minimum frame
// time since the last frame started.
bool R_FrameTimeElapsed();
// Step 1 of a view's set-up: the client game's sun-shadow permission into the latch; true when
// the view draws sun shadows (the world has them and the latch allows them).
bool R_TakeSunShadowsLatch(int localClientNum);
// Steps 3 and 4 of the sun jobs on the frame: its light mask from the view's shadowed-light
// choice (the sun lights along the sun), the view's lit techniques, and the view's sun light.
void R_MarkViewLights(GfxSceneView* view, const GfxSceneParms* sceneParms, GfxBackEndData* frame, bool sunShadows);
// The frame's lit technique table (entries by vertex type << 17 + light set) and the lighting of
// a view that built it, for the view's draw lists.
uint16_t* R_GetFrameLitTable(const GfxBackEndData* frame);
const struct GfxLitView* R_GetSceneLitView(int viewIndex);
// The lit view of the view's light lists, over its light list (primary lights, then dynamic
// ones): a list's light index names its light. Null for a view index out of range.
const struct GfxLitView* R_BuildLightListLitView(int viewIndex, const struct GfxLight* lights, uint32_t lightCount,
                                                 const uint32_t* shadowedLights);

// Pieces of the view set-up.
// Virtual-screen units to real pixels, truncating 32-bit arithmetic; no size gives zero.
GfxSceneViewport R_ConvertViewportToReal(GfxSceneViewport in, int realWidth, int realHeight, int virtualWidth,
                                         int virtualHeight);
// Steps 5 and 6 of a scene: jitter, parameters, depth ranges and matrices.
void R_SetupViewParms(const GfxSceneDef* sceneDef, GfxSceneViewport realViewport, uint32_t frameNumber,
                      GfxSceneViewParms* out);

// An occluder volume: nine slabs (the axes, then x+y, x-y, x+z, x-z, y+z, y-z) and extra planes
// of {normal, distance, half-width}. The world's light volumes are used as loaded: the layout is
// the stored record's.
struct GfxKDop {
  float centres[9];
  float halfWidths[9];
  uint32_t planeCount;
  const float* planes;
};
static_assert(sizeof(GfxKDop) == 88 && offsetof(GfxKDop, planeCount) == 72 && offsetof(GfxKDop, planes) == 80);
// Steps 1 to 5 of the sun shadow set-up: the settings block, the map, its size and targets.
void R_SetupSunShadowTargets(GfxSceneView* view, const GfxSceneParms* sceneParms, bool sunShadows,
                             const float* cullOrigin);
bool R_IsCameraInSpotShadowVolume(const float* origin);
// Steps 16 to 20 of a scene: the dynamic entities, the scene entities' visibility and their
// "add scene ent" job, then the static culling.
void R_StartSceneEntityJobs(GfxSceneView* view, int viewIndex);
// The culling view's frustum and side planes and the cells it sees through the portals.
void R_StartSunShadow(const GfxSceneViewParms* cullViewParms, GfxSceneView* view, bool sunShadows);
// The world streams' record ("add bsp", queued by the sun jobs) and reactive motion of the view.
void R_StartBspJobs(GfxSceneView* view);
// "add staticmodel" (queued by the sun jobs) and "glass verts", after the view's spot lights took
// their primary-light slots.
void R_StartStaticModelJobs(GfxSceneView* view);
void R_MarkSpotShadowLights(GfxSceneView* view);
// The view's sun: merged light bits, the frame's light mask, the sun light and its jobs; then the
// camera passes of the world and the static models, which split by the sun partitions.
void R_StartSunJobs(GfxSceneView* view, const GfxSceneParms* sceneParms, const GfxSceneViewParms* cullViewParms,
                    bool sunShadows);
void R_StartDynMarkJob(uint32_t activeClient);

// The per-view records the world-stream and static-model jobs are given.
struct GfxBspView;
struct GfxStaticModelView;
GfxBspView* R_GetSceneBspView(int viewIndex);
GfxStaticModelView* R_GetSceneStaticModelView(int viewIndex);

// "dyn mark verts": the record the effects' mark job reads.
struct GfxDynMarkVertsCmd {
  const void* marks;  // the client's mark data; null: none
  const void* entities;
  const void* models;
  int32_t viewModelDObj;  // -1 none
  uint32_t localClient;
  uint32_t worldModelCount;
  uint32_t configValue;
  uint32_t dobjCount, brushCount, modelCount;
  uint8_t reserved[36];
};
static_assert(sizeof(GfxDynMarkVertsCmd) == 88);

// A lightmap of the world as the map stores it: the two images the drawing uses. The zone keeps
// the records 4-byte aligned.
#pragma pack(push, 4)
struct GfxLightmapPair {
  const GfxImage* images[2];
};
#pragma pack(pop)
static_assert(sizeof(GfxLightmapPair) == 16);
constexpr int GFX_MAX_LIGHTMAPS = 256;
// The loaded map's lightmaps (null: none), whose own images are kept for the override's
// "Unchanged"; more than GFX_MAX_LIGHTMAPS is a drop error.
void R_SetWorldLightmaps(GfxLightmapPair* lightmaps, uint32_t count);
// The lightmap choice of setting 0x99BB0904 applied to every lightmap of the world.
void R_ApplyLightmapOverride();

bool R_BoxOutsideKDop(const GfxKDop* volume, const float* centre, const float* halfSize);

// State for tests and the world loader.
GfxSceneWorld* R_GetSceneWorld();
const GfxSceneView* R_GetSceneView(int viewIndex);
const GfxLodParms* R_GetClientLodParms();
const GfxLodParms* R_GetFrameLodParms();
const GfxSceneViewParms* R_GetLastViewParms(int localClientNum);
void R_ResetSceneState();

// Whether the main thread is between the start of the frame's scene set-up and the issue of that
// frame; the issue and the error clean-up end it.
bool R_IsBuildingScene();
void R_EndSceneBuilding();
