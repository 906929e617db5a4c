#pragma once
// The two back-end frame records that the main thread fills and the render thread executes,
// the main thread's frame (begin, hand-off, issue) and the inline back end used when early
// hand-off is off.

#include <atomic>
#include <cstdint>

#include "render/backend/r_cmd_list.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_frame_helpers.h"
#include "render/backend/r_sun_shadow_data.h"
#include "render/backend/r_ui3d.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_mark_draw.h"
#include "render/draw/r_particle_cloud_draw.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_special_model.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/post/r_hud_effects.h"
#include "render/resources/r_code_constant_blocks.h"
#include "render/resources/r_color_grading.h"
#include "render/resources/r_glass_surfaces.h"
#include "render/resources/r_tonemap.h"
#include "render/resources/r_veil.h"

struct GpuBuffer;
struct GpuCommandBuffer;
struct GpuView;
struct GfxVertexStream;
struct GfxSubdivRecord;

constexpr int GFX_BACKEND_FRAME_COUNT = 2;
constexpr int GFX_FRAME_MESH_BUFFER_COUNT = 9;
constexpr int GFX_MAX_FRAME_VIEWS = 8;
constexpr uint32_t GFX_COMPUTE_CMD_BLOCK_SIZE = 0x100000;
constexpr uint32_t GFX_DYN_VB_NEARLY_FULL_BYTES = 0xE00000;
constexpr int GFX_DYN_VB_RING_SIZE = 3;
constexpr uint32_t GFX_ISSUE_BEGIN_DONE = 0x1;  // the frame's begin ran: the back end counts it
constexpr uint32_t GFX_ISSUE_PRESENT = 0x2;

// A dynamic index stream and vertex stream of one stride, mapped for writing between frames
// and emptied every frame.
struct GfxMeshBuffer {
  uint32_t indexCount;     // 16-bit indices written so far
  uint32_t indexCapacity;  // indices; the stream holds 2 bytes each
  GpuBuffer* indexBuffer;
  uint16_t* indices;      // null while unmapped
  uint16_t* lastIndices;  // the last mapping's pointer, kept after unmap
  uint32_t vertexBytes;   // bytes reserved so far; changed by atomic add
  uint32_t vertexCapacity;
  GpuBuffer* vertexBuffer;
  uint8_t* vertices;  // null while unmapped
  uint32_t vertexStride;
};


// The view's draw lists: kinds 0..65 of GfxDrawListType are the view's own.
constexpr int GFX_VIEW_DRAW_LIST_COUNT = 66;
constexpr int GFX_DRAW_LIST_TYPE_COUNT = 85;
constexpr int GFX_VIEW_CODE_MESH_LISTS = 5;

// A draw list as the list drawers consume it.
// The world's part of a list: the command words of a world draw stream with one u16 key per
// word, the terminating word counted.
struct GfxDrawListWorldStream {
  uint32_t wordCount;
  const uint32_t* words;
  const uint16_t* keys;
};

// A static-model sub-list of a list: its draw surfaces and the instance data their words name.
struct GfxDrawListStaticModels {
  uint32_t byteSize;
  const uint8_t* surfs;
  const void* instanceData;
};
constexpr int GFX_DRAW_LIST_STATIC_MODEL_STREAMS = 4;

struct GfxDrawList {
  uint32_t surfaceCount;
  const void* surfaces;
  GfxDrawListWorldStream world[2];  // the list's first and second world streams
  uint32_t glassCount;
  const void* glass;  // GlassSurface entries: the frame's glass the list draws
  GfxDrawListStaticModels staticModels[GFX_DRAW_LIST_STATIC_MODEL_STREAMS];  // by kind
};

// The scene targets a pass reads and writes: target[index] is current, the other one is written
// by a read-current/write-other pass, which then flips the index.
struct GfxViewPingPong {
  uint32_t finalTarget;
  uint32_t target[2];
  uint32_t index;
};

// View flags.
constexpr uint8_t GFX_VIEW_SKIP_PREPASS = 0x01;
constexpr uint8_t GFX_VIEW_SKIP_LIGHTMAP_PREPASS = 0x02;
constexpr uint8_t GFX_VIEW_MODEL_AO = 0x04;
constexpr uint8_t GFX_VIEW_ALL_LIGHTMAP_PREPASS = 0x10;
constexpr uint8_t GFX_VIEW_NO_SSS = 0x20;
constexpr uint8_t GFX_VIEW_COPY_FLOAT_Z = 0x80;

struct GfxDepthOfField {
  float viewModelStart, viewModelEnd;
  float nearStart, nearEnd;
  float farStart, farEnd;
  float nearBlur, farBlur;
  uint16_t physicalCamera;  // bits 0x1 and 0x2: both set for a physical camera's own passes
  float physicalBlurAmount;
};

// A share of the frame's flare elements: what one scene's flare pass submitted.
struct GfxFlareSubmission {
  uint16_t first;
  uint16_t count;
};
// The view's sun-post list is the list of the frame's flare stream (mesh buffer 9).
constexpr uint32_t GFX_VIEW_SUN_POST_LIST = 8;

// A view of the frame: written by the front end, drawn by the scene passes and the view output.
struct GfxViewInfo {
  const uint8_t* commandStart;  // where the view's commands begin in the frame's list
  GfxRect16 sceneViewport;      // render pixels
  GfxRect16 outputViewport;
  GfxViewParms viewParms;
  int32_t viewTime;
  uint8_t flags;  // GFX_VIEW_*
  uint32_t sceneTarget;
  GfxViewPingPong pingPong;
  uint32_t localClient;
  uint32_t shadowFlag;  // 1: this view draws the sun and spot shadow maps
  uint32_t distortionCount;
  uint32_t ui3dCount;
  const GfxCmdList* uiCommands;  // null: none
  uint8_t volumetricLight;
  float volumetricParms[10];
  float exposureScale;
  uint8_t motionBlur;
  uint32_t velocityMode;
  uint8_t hudEffects;
  HudFxState hudFx;  // the client's HUD effects as the front end saw them
  uint32_t depthHackDof;
  uint32_t ambientOcclusion;
  uint32_t hemisphericalOcclusion;
  float clearColor[4];
  GfxDepthOfField dof;
  uint16_t antiAliasMode;
  uint16_t sampleCount;
  uint32_t colorSet;  // 0: the first set
  uint8_t colorLut;
  GfxColorGradingBlend colorGrading;
  GfxTonemapSettings tonemap;
  GfxVeilSettings veil;
  GfxViewPostSettings post;  // the screen-space passes' settings
  // The client's code-constant blocks as the client game left them for this frame.
  float codeConstantBlocks[R_CODE_CONSTANT_BLOCKS][R_CODE_CONSTANT_BLOCK_VALUES];
  uint32_t daltonize;
  uint32_t nightVision;
  uint32_t nightVisionNoGrain;
  float grain[12];
  float blurRadius;  // 480-line units
  uint32_t waterSheeting;
  float waterSheetingParms[5];
  int32_t waterSheetingTimes[3];  // t0, t1 and the length n of the effect, ms
  uint32_t cachedSun;       // the sun's cached partitions are in use
  uint32_t spotShadowMode;  // 0 none; 3 and 4 clear the stencil when copying; 5 copies without it
  uint32_t viewModelStencil;
  GfxDrawList drawLists[GFX_VIEW_DRAW_LIST_COUNT];
  // The code-mesh streams' sorted surfaces: translucent, emissive, then one per sun partition.
  GfxDrawList codeMeshLists[GFX_VIEW_CODE_MESH_LISTS];
  // Its flares, drawn over the lit scene after the sun.
  GfxFlareSubmission sunPostList;
  // The view's light lists, one per dynamic light that reaches a surface, each with the light's
  // screen rectangle: merged with the decal and trans lists.
  GfxDrawSurfList lightLists[GFX_MAX_LIGHT_LISTS];
  int16_t lightListRects[GFX_MAX_LIGHT_LISTS][4];
  uint32_t lightListCount;
};

constexpr int GFX_FRAME_LIGHT_MASK_WORDS = 65;
constexpr int GFX_MAX_SUN_CASCADES = 3;
constexpr int GFX_SUN_PARTITIONS = 9;
constexpr int GFX_MAX_SPOT_SHADOWS = 4;
constexpr int GFX_SPOT_DIRTY_REGIONS = 4;

struct GfxSunPartition {
  uint8_t redraw;
  uint32_t redrawMask;  // drawn when either mark is set
};
struct GfxSunCascade {
  uint32_t partitionCount;
  GfxSunPartition partitions[GFX_SUN_PARTITIONS];
};

// A spot light's shadow: its strip of an atlas and its cached depth maps.
struct GfxSpotShadow {
  float parameter;  // the caller's (the selection's fade)
  uint16_t lightIndex;
  const struct GfxLight* light;
  GfxRect16 rect;  // atlas pixels: the strip
  GfxViewParms viewParms;
  uint32_t atlas;  // R_RENDERTARGET_SHADOWMAP_LARGE or _SMALL
  uint32_t clear;  // the first strip drawn into its map clears it
  float texelSize[2];  // filter / tile size, filter / (strips x tile size)
  float tangent;
  uint32_t stripsPerMap;
  float stripOffset;  // slot / strips per map
  float lookup[4][4];
  // A depth read from the strip back to the distance along the light's forward axis:
  // 1 / (depth x zTransform[0] + zTransform[1]).
  float zTransform[2];
  // Cache state.
  uint32_t cachedComplete;
  uint32_t hasCache;       // the strip may be kept
  uint32_t rebuildAll;     // every static caster is drawn again
  uint32_t rebuildStatic;  // dirty rectangles were recorded: those are redrawn
  uint32_t rebuildStrip;   // the whole strip is rebuilt
  uint32_t update;
  uint32_t cacheSlot;  // 0..15
  uint32_t dirtyCount;
  float dirty[GFX_SPOT_DIRTY_REGIONS][4];  // x0, x1, y0, y1
};

// A list a worker recorded on a deferred context, executed by the scene passes.
struct GfxRecordedDrawList {
  uint32_t recorded;
  GpuCommandBuffer* commands;
  uint32_t deviceResets;  // the device's resets when it was recorded: a reset since makes it stale
  // Set when its "draw" job is queued; the job clears it once the list is recorded (or left to
  // the render thread), and the scene passes wait for it with R_WaitDrawListCmds.
  int32_t busy;  // touched only as an atomic
};

// The effects' spark meshes and flare quads of a frame (the front end's spark and flare code).
constexpr int GFX_SPARK_SURF_LIMIT = 64;
constexpr int GFX_FRAME_FLARE_ELEMS = 4096;
struct GfxSparkSurf {
  uint32_t triCount;
  uint64_t value;  // the effects' own
  uint32_t firstVertex;
  float params[5][4];
};
static_assert(sizeof(GfxSparkSurf) == 104);
struct GfxSparkSortEntry {
  uint16_t materialKey;
  uint16_t surf;
  uint16_t sortValue;
};
// One flare element: its material and triangles in the frame's flare stream.
struct GfxFlareElem {
  const struct Material* material;
  uint32_t triCount;
  uint32_t firstIndex;
  uint32_t baseVertex;
};

// Impact marks as drawn: one surface per mark batch, and the layer data of a world mark.
constexpr int GFX_MARK_SURF_LIMIT = 1536 * 4;
constexpr int GFX_MARK_LAYERS = 8;
struct GfxMarkDrawSurf {
  uint32_t position;  // in its list when added
  uint32_t unused;
  uint64_t sortKey;
  uint64_t value;  // the caller's: where the batch's vertices and indices are
  uint16_t reserved;
  uint16_t triCount;
  uint8_t kind;  // the fragment's surface kind
  uint8_t zero;
  uint8_t surfaceByte, surfaceByte2;
  uint16_t number;  // entity or model
};
static_assert(sizeof(GfxMarkDrawSurf) == 40);
// A layered world surface's layer: its image and the four constants it draws with.
struct GfxMarkLayer {
  uint64_t value;
  uint32_t params[4];
};
struct GfxMarkDrawInfo {
  GfxMarkLayer layers[GFX_MARK_LAYERS];
  float values[3];
  uint32_t word;
};
struct GfxMarkList {
  const GfxMarkDrawSurf* surfs;
  uint32_t count;
};

struct GfxBackEndData {
  GfxMeshBuffer meshBuffers[GFX_FRAME_MESH_BUFFER_COUNT];
  GfxSparkSurf sparkSurfs[GFX_SPARK_SURF_LIMIT];
  GfxSparkSortEntry sparkSortEntries[GFX_SPARK_SURF_LIMIT];
  uint32_t sparkCount;  // raised atomically, may pass the limit
  uint32_t sparkRangeIndex;  // the material sort group whose sparks keep their order
  GfxSparkSortEntry sortedSparks[GFX_SPARK_SURF_LIMIT];
  uint32_t sortedSparkCount;
  // The emissive list's spark and particle-cloud streams (8-byte entries) and the cloud records.
  uint64_t sparkEntries[GFX_SPARK_SURF_LIMIT];
  uint32_t sparkEntryCount;
  GfxParticleCloudRecord cloudRecords[GFX_CLOUD_RECORD_COUNT];
  uint64_t cloudEntries[GFX_CLOUD_RECORD_COUNT];
  uint32_t cloudEntryCount;
  // The scene's special-model records as the front end copied them; index 0 is none.
  GfxSceneSpecialModel specialModels[GFX_MAX_SCENE_SPECIAL_MODELS];
  uint32_t specialModelCount;
  // The frame's diffuse and specular light scales: the light set's colour scales of the last view.
  float lightScales[2];
  GfxFlareElem flareElems[GFX_FRAME_FLARE_ELEMS];
  uint32_t flareElemCount;
  // The frame's marks as the scene took them, in draw order; the views' lists point here.
  GfxMarkDrawSurf worldMarks[GFX_MARK_SURF_LIMIT];
  GfxMarkDrawInfo worldMarkInfos[GFX_MARK_SURF_LIMIT];
  GfxMarkDrawSurf modelMarks[GFX_MARK_SURF_LIMIT];
  GfxMarkList worldMarkList, modelMarkList;
  // Both lists as the decal list's mark stream draws them: the world's, then the models'.
  GfxMarkEntry markEntries[2 * GFX_MARK_SURF_LIMIT];
  uint32_t markEntryCount;
  // The frame's glass surfaces as the scene took them: the first list, then the second.
  GlassSurface glassSurfaces[GFX_GLASS_SURF_LIMIT];
  uint32_t glassSurfaceCount;
  uint32_t viewCount;
  GfxViewInfo views[GFX_MAX_FRAME_VIEWS];
  GfxVertexStream* prevDynamicVb;  // entries of the frame vertex-buffer ring; null without one
  GfxVertexStream* dynamicVb;
  uint32_t frameCounters[4];  // the front end's, cleared every frame
  GfxCmdList* commandList;
  uint32_t commandListIndex;
  const uint8_t* ui3dCommandStart;  // null when no UI 3-D window drew this frame
  uint32_t sceneIndex;
  uint32_t sceneCount;
  uint8_t* computeCmdBlock;  // GFX_COMPUTE_CMD_BLOCK_SIZE bytes, "computeCmds"
  ComputeCmdList computeCmdList;
  ComputeCmdList* computeCmds;  // the list producers append to; null without the block and once closed
  uint8_t computeDeferred;      // the lists are recorded by the "compute cmds" job
  uint32_t computeJobQueued;    // atomic: set when the job is queued, cleared by the job
  uint32_t computeCmdsSubmitted;  // atomic: the list is closed and may run
  GpuCommandBuffer* deferredContext;
  uint32_t issueFlags;  // GFX_ISSUE_*
  uint32_t earlyHandOffAllowed;
  uint32_t viewsReady;
  uint32_t stage1Ready;
  uint32_t stage2Ready;
  uint32_t stage3Ready;
  uint32_t issued;
  uint32_t abandoned;
  uint32_t clientFlag;
  uint32_t viewSetupReady;
  uint32_t presentNumber;
  uint32_t extraViewCount;
  uint32_t frameIndex;
  uint32_t frameCounterMod3;
  uint32_t sceneViewIndex;  // the view the scene passes draw
  uint32_t sunCascadeCount;
  GfxSunCascade sunCascades[GFX_MAX_SUN_CASCADES];
  GfxSunShadow sunShadow;
  uint32_t spotShadowCount;
  GfxSpotShadow spotShadows[GFX_MAX_SPOT_SHADOWS];
  // What the scene set-up leaves for the frame's light passes.
  GfxLight primaryLights[GFX_MAX_PRIMARY_LIGHTS];  // the scene's copies, by light number
  uint32_t primaryLightCount;
  uint32_t sunLightIndex;  // the primary light of the scene's sun; 0 none
  // The loaded world's sun as the scene set-up leaves it (its direction override applied), for
  // the passes that draw the sun on screen; zero without one.
  float sunDirection[3];
  uint32_t activeClient;
  uint32_t spotShadowSlotCount;  // spot lights of the view taken as primary-light slots
  uint32_t lightMask[GFX_FRAME_LIGHT_MASK_WORDS];  // one bit per primary light, least significant first
  uint8_t sunJobsStarted;
  float sunShadowDir[3];  // (0, 0, 1) while the view casts no sun shadow
  GfxRecordedDrawList recordedLists[GFX_DRAW_LIST_TYPE_COUNT];
  struct GpuQuery* fence;  // the frame's GPU fence
  // What the drawing code leaves for the hull shaders and the post passes' constants.
  GpuView* tessFactorView;
  GpuView* subdivView;
  uint32_t viewConstantBufferIndex;
  uint8_t* vertexWrite;        // the mapped frame vertex buffer, null while unmapped
  uint8_t skipVertexMapping;   // the frame's vertex buffer is not mapped for the front end
  GfxSubdivRecord* subdiv;  // this frame's of the two; null without one
  uint32_t constantBlockCount;     // blocks of subdiv uploaded before the scene passes
  // The light grid's changed atlas blocks of the frame, uploaded by the scene passes.
  const struct GfxModelLightingUpdate* modelLightingUpdates;
  uint32_t modelLightingUpdateCount;
  struct GfxMdaoOccluders* occluders;  // this frame's of the two occluder records
  GfxUI3DFrame ui3d;                    // the windows' counts and rectangles at the hand-off
};

// Frame flags one thread sets while another polls (issued, abandoned, the stage flags): the set
// publishes everything written into the frame before it, so the poller reads the commands whole.
inline void R_SetFrameFlag(uint32_t& flag) { std::atomic_ref<uint32_t>(flag).store(1, std::memory_order_release); }
inline bool R_IsFrameFlagSet(const uint32_t& flag) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(flag)).load(std::memory_order_acquire) != 0;
}

// The nine mesh buffers of every frame: index capacity, vertex count, vertex stride.
struct GfxMeshBufferSize {
  uint32_t indexCapacity, vertexCount, vertexStride;
};
extern const GfxMeshBufferSize g_frameMeshBufferSizes[GFX_FRAME_MESH_BUFFER_COUNT];

// Start-up and shutdown.
void R_InitBackEndData();
void R_InitShadowMeshBuffers();
void R_ShutdownBackEndData();
void R_ShutdownShadowMeshBuffers();
void R_ClearFrontEndFrame();
GfxBackEndData* R_GetBackEndFrame(int index);
// The frame being filled on the main thread, or null between frames.
GfxBackEndData* R_GetCurrentFrontEndFrame();

// The main thread's frame.
void R_BeginFrame();
void R_ApplyRendererSettingChanges();
void R_RunPendingRendererReload(int request);
void R_RequestRendererReload(int request);
void R_BeginFrontEndFrame();
void R_HandOffFrameEarly(uint32_t issueFlags);
void R_SetFrameStage1Ready();
void R_SetFrameStage2Ready();
void R_SetFrameStage3Ready();
void R_SetFrameViewSetupReady();
GfxViewInfo* R_AllocViewInfo();
void R_MarkViewCommandStart(GfxViewInfo* view);
void R_MarkUI3DCommandStart();
void R_EndCommandList();
void R_IssueFrame();
void R_FinishWorkerCmdsOnError();
void R_AbandonFrame();

// Queries.
uint32_t R_GetCommandListIndex();
uint32_t R_GetExtraViewCount(const GfxBackEndData* data);
uint32_t R_GetFrontEndFrameCounter();
bool R_IsDynamicVertexBufferNearlyFull();
bool R_WasFrameHandedOffEarly();

// The back end's frame, on the render thread or inline on the main thread: runs the three
// stages and gives back the issue flags when the frame was issued (0 otherwise).
uint32_t R_RunBackEndFrame(GfxBackEndData* data);
