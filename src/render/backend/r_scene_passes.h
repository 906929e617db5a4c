#pragma once
// The scene pass sequence of the frame's scene view on the render thread: clears, depth prepass,
// shadow maps, opaque lists, depth resolve, transparent lists, queries, volumetric light, the
// blurred scene, effects, motion blur, post-processing and the post-tonemapping capture. Before
// each group of lists it waits for the front end's stage flag, helping with worker jobs.

#include <cstdint>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"

struct GfxViewInfo;
struct GfxBackEndData;

enum GfxDrawListType : uint32_t {
  R_LIST_OPAQUE = 0,
  R_LIST_LIGHTMAP_FIRST = 1,  // .. 12
  R_LIST_OPAQUE1 = 13,
  R_LIST_SSS = 14,
  R_LIST_DECAL = 15,
  R_LIST_TRANS = 16,
  R_LIST_POST_MOTIONBLUR = 17,
  R_LIST_DEPTH_HACK = 18,
  R_LIST_DEPTH_HACK_SSS = 19,
  R_LIST_DEPTH_HACK_DOF = 20,
  R_LIST_MOTIONBLUR = 21,
  R_LIST_GLASS_OPAQUE = 22,
  R_LIST_POST_RESOLVE_LIT = 23,
  R_LIST_SHADOW_MAP_FIRST = 24,  // .. 26
  R_LIST_EMISSIVE = 27,
  R_LIST_TRANS_SHADOW_MAP_FIRST = 28,  // .. 30
  R_LIST_SPOT_SHADOW_FIRST = 31,       // .. 34
  R_LIST_SPOT_SHADOW_CACHED_FIRST = 35,  // .. 38
  R_LIST_SUN_CACHED_FIRST = 39,          // 39 + 9 cascade + partition, .. 65
  R_LIST_OPAQUE_PREPASS = 66,
  R_LIST_LIGHTMAP_PREPASS_FIRST = 67,  // .. 78
  R_LIST_OPAQUE1_PREPASS = 79,
  R_LIST_SSS_PREPASS = 80,
  R_LIST_DECAL_PREPASS = 81,
  R_LIST_TRANS_PREPASS = 82,
  R_LIST_POST_MOTIONBLUR_PREPASS = 83,
  R_LIST_OTHER = 84,
};
static_assert(R_LIST_OTHER + 1 == GFX_DRAW_LIST_TYPE_COUNT);

const char* R_GetDrawListName(uint32_t kind);

// The scene stage of the back end's frame.
void R_DrawViewPasses(GfxViewInfo* view);
// False when a worker recorded the list: it is executed (once) and released; true when the
// caller draws it on the immediate context.
bool R_DrawListIsImmediate(GfxBackEndData* data, uint32_t kind);
void R_ExecuteRecordedDrawList(uint32_t kind, GfxRecordedDrawList* slot, const char* name);
// Waits for the lists recorded but not executed and gives their deferred contexts back.
void R_DiscardRecordedDrawLists(GfxBackEndData* data);

void R_ClearRenderTarget(GfxRenderTargetId target, uint32_t flags, const float* color, float depth, uint8_t stencil);
void R_ClearAllRenderTargets();
void R_ClearSceneRenderTargets();
void R_BeginViewPass(const GfxViewInfo* view, const char* label);
void R_EndViewPass();

bool R_IsPrepassStageReady();
bool R_IsOpaqueStageReady();
bool R_IsTransStageReady();
bool R_ViewsHaveSceneUi(GfxBackEndData* data);

// The current and the other scene target of a view's ping-pong record.
GfxRenderTargetId R_GetViewCurrentTarget(const GfxViewInfo* view);
GfxRenderTargetId R_GetViewOtherTarget(const GfxViewInfo* view);
void R_FlipViewTargets(GfxViewInfo* view);
// A view that draws a scene starts on either target of the pair: on the other one when its
// post-opaque pass will flip it back.
bool R_ViewDrawsScene(const GfxViewInfo* view);

// The groups of the sequence.
// Whether the frame marked any of its lights 1 .. count - 1, and the lowest such (0: none).
bool R_FindFirstMarkedLight(const GfxBackEndData* data, uint32_t* lowest = nullptr);
void R_ClearSceneTarget(const GfxViewInfo* view);
void R_DrawDepthPrepass(GfxBackEndData* data, const GfxViewInfo* view);
void R_DrawOpaquePrepassLists(GfxBackEndData* data, const GfxViewInfo* view);
void R_DrawDecalOrTransPrepassList(GfxBackEndData* data, const GfxViewInfo* view, uint32_t kind);
void R_DrawOpaqueLists(GfxBackEndData* data, const GfxViewInfo* view);
void R_DrawQueryPasses(GfxBackEndData* data, const GfxViewInfo* view);
void R_DrawPostResolvePasses(GfxBackEndData* data, const GfxViewInfo* view);
void R_DrawViewVelocity(const GfxViewInfo* view);
// The prepass list drawers on any context (lists 66-80 and 81-82); the draw workers call them.
void R_DrawPrepassList(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t kind);
void R_DrawLightmapPrepassList(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t kind);
void R_DrawDecalTransPrepassList(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t kind);

// Shadow maps (step 5 of the sequence).
void R_DrawSunShadowPasses(GfxBackEndData* data, const GfxViewInfo* view);
void R_DrawSpotShadowPasses(GfxBackEndData* data, const GfxViewInfo* view);
void R_CopyCachedSpotShadow(const GfxViewInfo* view, uint32_t list, uint32_t spot, GfxCmdBufContext context);
void R_DrawSpotShadowList(const GfxViewInfo* view, uint32_t list, uint32_t spot, GfxCmdBufContext context,
                          bool cached);
