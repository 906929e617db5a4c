/*
 * Draws a frame's scene: shadow maps, depth prepass, opaque and transparent lists, post effects
 * and tonemapping, in the fixed order of R_DrawViewPasses, which R_DrawBackEndScene calls for the
 * frame's scene view. Each draw list is either replayed from a worker's recording or drawn here,
 * and R_DrawListIsImmediate both decides this and does the replay. The view's ping-pong pair
 * carries the image from pass to pass, so a pass that writes the other target needs a flip after
 * it. Three waits hold passes back until their stage is ready, and each is followed by a check for
 * an abandoned frame.
 */
#include "render/backend/r_scene_passes.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_draw_workers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_frame_upload.h"
#include "render/backend/r_init.h"
#include "render/backend/r_mdao.h"
#include "render/backend/r_mesh_buffer.h"
#include "render/backend/r_model_lighting.h"
#include "render/backend/r_resolve.h"
#include "render/backend/r_sun_passes.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_velocity.h"
#include "render/backend/r_thread.h"
#include "render/backend/r_view_output.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_draw_jobs.h"
#include "render/draw/r_draw_lists.h"
#include "render/draw/r_sun_shadow_draw.h"
#include "render/frontend/r_workers.h"
#include "render/resources/post/r_hud_effects.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_occlusion.h"
#include "render/resources/r_post_frame.h"
#include "render/resources/r_post_passes.h"
#include "render/resources/r_sun_flare.h"
#include "render/resources/r_tonemap.h"
#include "render/resources/r_veil.h"
#include "render/resources/r_tess.h"

namespace {

constexpr uint32_t kDvarMultiGpu = 0x8917FB0D;
constexpr uint32_t kDvarIsNvidia = 0xC4005661;
constexpr uint32_t kDvarFlushRecordedLists = 0x26366941;
constexpr uint32_t kDvarSunQuery = 0xF913E44E;
constexpr uint32_t kDvarBlurQuality = 0x3DD16BAB;
constexpr uint32_t kDvarPostEffects = 0xBF5836E6;
constexpr uint32_t kDvarAlternatePrepass = 0xA373E220;
// Modes 1 and 2 draw the scene UI after the effects lists and before depth of field. Modes 0 and 3
// draw it between the glare and the tonemap, and mode 3 builds the blur mip chain first.
constexpr int kBlurFast = 0, kBlurPostSun = 1, kBlurPostSunHq = 2, kBlurSceneHq = 3;
constexpr uint32_t kClearAll = 7;
constexpr uint32_t kClearColor = 4;
constexpr int kCodeTextureBlurDistortion = 16;

// The position in the table is the list kind, so a new kind needs its name at the matching place.
// A name left out shifts the later ones and leaves a null at the end, with no compile error.
const char* const kDrawListNames[GFX_DRAW_LIST_TYPE_COUNT] = {
    "opaque", "lightmap", "lightmap", "lightmap", "lightmap", "lightmap", "lightmap", "lightmap", "lightmap",
    "lightmap", "lightmap", "lightmap", "lightmap", "opaque1", "sss", "decal", "trans", "post motionblur",
    "depth hack", "depth hack sss", "depth hack dof", "motionblur", "glass opaque", "post resolve lit",
    "shadow map 0", "shadow map 1", "shadow map 2", "emissive", "transparency shadow map 0",
    "transparency shadow map 1", "transparency shadow map 2", "spot shadow 0", "spot shadow 1", "spot shadow 2",
    "spot shadow 3", "spot shadow 0 cached", "spot shadow 1 cached", "spot shadow 2 cached", "spot shadow 3 cached",
    "sun 0 cached 0", "sun 0 cached 1", "sun 0 cached 2", "sun 0 cached 3", "sun 0 cached 4", "sun 0 cached 5",
    "sun 0 cached 6", "sun 0 cached 7", "sun 0 cached 8", "sun 1 cached 0", "sun 1 cached 1", "sun 1 cached 2",
    "sun 1 cached 3", "sun 1 cached 4", "sun 1 cached 5", "sun 1 cached 6", "sun 1 cached 7", "sun 1 cached 8",
    "sun 2 cached 0", "sun 2 cached 1", "sun 2 cached 2", "sun 2 cached 3", "sun 2 cached 4", "sun 2 cached 5",
    "sun 2 cached 6", "sun 2 cached 7", "sun 2 cached 8", "opaque prepass", "lightmap prepass",
    "lightmap prepass", "lightmap prepass", "lightmap prepass", "lightmap prepass", "lightmap prepass",
    "lightmap prepass", "lightmap prepass", "lightmap prepass", "lightmap prepass", "lightmap prepass",
    "lightmap prepass", "opaque1 prepass", "sss prepass", "decal prepass", "trans prepass",
    "post motionblur prepass", "other",
};

GfxBackEndData* R_Frame() { return R_GetBackEndCurrentFrame(); }

// A stage flag, or the frame given up: an abandoned frame never gets its later stages.
bool R_IsStageReady(uint32_t GfxBackEndData::*flag) {
  // Polled by R_ProcessWorkerCmdsUntil. True ends the wait but does not prove that the stage
  // arrived: a missing or abandoned frame answers true as well, so the caller has to test the
  // abandoned flag before it uses the stage's data.
  GfxBackEndData* data = R_Frame();
  if (!data || R_IsFrameFlagSet(data->*flag) || R_IsFrameFlagSet(data->abandoned)) return true;
  R_WaitForBackgroundUpdate();
  return false;
}

void R_LoadViewCodeState(const GfxViewInfo* view) {
  R_SetupCodeStateForView(&R_GetBackEndState()->codeState, &view->viewParms, nullptr, view->viewTime);
}

void R_LoadViewViewport(const GfxViewInfo* view) {
  R_SetViewportValues(&R_GetBackEndState()->codeState, view->sceneViewport.x, view->sceneViewport.y,
                      view->sceneViewport.width, view->sceneViewport.height);
}

// Draws view list `list` through list kind `kind`, unless a worker recorded it: the view's own
// lists through the callers the draw jobs use, on the immediate context.
void R_DrawList(GfxBackEndData* data, const GfxViewInfo* view, uint32_t kind, GfxListDrawer drawer,
                uint32_t variant = 0, uint32_t list = ~0u) {
  // This call is more than a question: if a worker recorded the list, it is executed inside the
  // call and false comes back, leaving nothing to draw.
  if (!R_DrawListIsImmediate(data, kind)) return;
  // On this path R_DrawViewList gets neither the drawer nor the variant, so changing those
  // arguments in a caller has no effect for these kinds. They count only for the other kinds or
  // when a list is named explicitly.
  if (list == ~0u && (kind < R_LIST_SHADOW_MAP_FIRST || kind == R_LIST_EMISSIVE)) {
    const GfxDrawJobContext immediate = {nullptr, -1, data};
    R_DrawViewList(data, view, kind, &immediate);
    return;
  }
  R_DrawViewListSurfaces(R_BackEndContext(), view, list == ~0u ? kind : list, drawer, variant);
}

// Mesh buffers (numbered 1-9) unmapped before the passes that read them, mapped again for the
// next frame's writers.
void R_UnmapMeshBuffers(GfxBackEndData* data, std::initializer_list<int> numbers, bool map) {
  R_LockDevice();
  for (int n : numbers) {
    GfxMeshBuffer* mesh = &data->meshBuffers[n - 1];
    if (map) {
      R_MapMeshBuffer(mesh);
    } else {
      R_UnmapMeshBuffer(mesh);
    }
  }
  R_UnlockDevice();
}

void R_ClearViewTargets(const GfxViewInfo* view) {
  static const float kZero[4] = {0, 0, 0, 0};
  if (view->flags & GFX_VIEW_MODEL_AO) {
    R_ClearRenderTarget(R_RENDERTARGET_SCENE_HIGHLIGHTDIR, kClearColor, kZero, 0.0f, 0);
    R_ClearRenderTarget(R_RENDERTARGET_MDAO, kClearColor, kZero, 0.0f, 0);
  }
}

void R_CopySceneClamped(GfxViewInfo* view) {
  R_LockDevice();
  GfxCmdBufContext context = R_BackEndContext();
  R_AcquireGpuState(0, context.cache);
  // The current target is noted first because it is the source of the copy. The draw goes to the
  // other target, since a target cannot be sampled while it is being written, and the flip
  // afterwards makes the copy the current scene.
  const GfxRenderTargetId current = R_GetViewCurrentTarget(view);
  R_MakeTargetCurrent(R_GetViewOtherTarget(view));
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(current));
  R_DrawFullTargetMaterial(R_GetCodeMaterial("inf_clamp_copy"));
  R_FlipViewTargets(view);
  R_ReleaseGpuState(0, context.cache);
  R_UnlockDevice();
}

void R_DrawViewSceneUi(GfxViewInfo* view, int blurMode) {
  if (!view->uiCommands) return;
  R_LoadViewCodeState(view);
  GfxCmdBufContext context = R_BackEndContext();
  R_AcquireGpuState(0, context.cache);
  R_MakeTargetCurrent(R_GetViewCurrentTarget(view));
  R_LoadViewViewport(view);
  if (blurMode == kBlurFast || blurMode == kBlurSceneHq) {
    R_SetCodeImage(kCodeTextureBlurDistortion, R_TargetImage(R_RENDERTARGET_SCENE_MIPMAP));
  }
  R_ExecuteCommandsForCategory(view->uiCommands, nullptr, true);
  R_ReleaseGpuState(0, context.cache);
}

// The tonemapping block: the veil, exposure and glare in one bracket, the tonemap draw (which
// always flips the scene once) in another, the blurred scene's UI between them.
void R_DrawPostProcessing(GfxViewInfo* view, GfxBackEndData* data, int blurMode) {
  // The first bracket is closed before the UI is drawn, because R_DrawViewSceneUi loads the code
  // state and acquires and releases the GPU state itself. The second bracket therefore sets up the
  // veil parameters and weights again for the tonemap draw.
  R_BeginTonemapPass(view);
  R_NormalizeViewVeilWeights(view);
  // Nothing reads the chain of a view with a fixed exposure and neither veil nor blur.
  if (R_ViewReadsSceneMips(view)) R_VeilDownsampleChain(view, R_GetViewCurrentTarget(view));
  Gpu_MarkPass("exposure");
  R_UpdateExposure(view);
  Gpu_MarkPass("veil upsample and glare");
  R_VeilUpsampleAndGlare(view);
  R_EndPostPass();
  // The mode is tested first because R_ViewsHaveSceneUi waits for the frame to be issued in these
  // modes. It answers for the whole frame, so this view is then checked on its own, and
  // R_DrawViewSceneUi returns at once if the view has no UI commands.
  if ((blurMode == kBlurFast || blurMode == kBlurSceneHq) && R_ViewsHaveSceneUi(data)) {
    if (blurMode == kBlurSceneHq) R_BuildBlurMipChain(view);
    if (R_IsFrameFlagSet(data->issued) && R_ViewDrawsScene(view)) R_DrawViewSceneUi(view, blurMode);
  }
  R_BeginTonemapPass(view);
  R_WriteVeilParams(view);
  R_NormalizeViewVeilWeights(view);
  Gpu_MarkPass("tonemap draw");
  // Source and destination are both looked up before the flip. Flipping earlier would swap them
  // and tonemap the stale image over the scene.
  R_DrawTonemap(view, R_GetViewCurrentTarget(view), R_GetViewOtherTarget(view));
  R_FlipViewTargets(view);
  R_EndPostPass();
}

// The pass brackets itself.
void R_RunHudEffectsPass(GfxViewInfo* view, GfxBackEndData* data) {
  R_RunPostPass(R_POST_HUD_EFFECTS, view, data);
  R_DrawHudEffects(view);
}

}  // namespace

const char* R_GetDrawListName(uint32_t kind) {
  return kind < GFX_DRAW_LIST_TYPE_COUNT ? kDrawListNames[kind] : nullptr;
}

// Only the low bit of the index counts, here and in R_GetViewOtherTarget, so the two always name
// different slots of the pair. The answer changes with each flip, so a target fetched before a
// flip is the other one after it.
GfxRenderTargetId R_GetViewCurrentTarget(const GfxViewInfo* view) {
  return static_cast<GfxRenderTargetId>(view->pingPong.target[view->pingPong.index & 1]);
}

GfxRenderTargetId R_GetViewOtherTarget(const GfxViewInfo* view) {
  return static_cast<GfxRenderTargetId>(view->pingPong.target[1 - (view->pingPong.index & 1)]);
}

// The index is masked before it is inverted, which brings it back to 0 or 1 whatever it held: 3
// counts as 1 and becomes 0.
void R_FlipViewTargets(GfxViewInfo* view) { view->pingPong.index = 1 - (view->pingPong.index & 1); }

bool R_ViewDrawsScene(const GfxViewInfo* view) {
  return view->sceneTarget == R_RENDERTARGET_SCENE || view->sceneTarget == R_RENDERTARGET_SCENE_PINGPONG;
}

// Runs a worker's commands on the device and empties the slot. The commands are executed before
// their deferred context is freed, and the pointer is cleared so that R_DiscardRecordedDrawLists
// will not free it a second time. The kind and the name are not used.
void R_ExecuteRecordedDrawList(uint32_t, GfxRecordedDrawList* slot, const char*) {
  R_LockDevice();
  if (slot->commands) Gpu_ExecuteCommandList(slot->commands);
  R_FreeDeferredContextList(slot->commands);
  if (Dvar_GetBoolByHash(kDvarFlushRecordedLists)) Gpu_Flush();
  // The list belongs to the worker's deferred context, which records the next frame's lists.
  slot->commands = nullptr;
  slot->recorded = 0;
  R_UnlockDevice();
}

// True means that the caller must draw the list itself; false means that the recording has just
// been executed. The slot is emptied either way, so a second call for the same kind in the same
// frame answers true and the list would be drawn again. Ask once for each draw, at the point where
// the list belongs in the frame.
bool R_DrawListIsImmediate(GfxBackEndData* data, uint32_t kind) {
  if (!data || kind >= GFX_DRAW_LIST_TYPE_COUNT) return true;
  GfxRecordedDrawList* slot = &data->recordedLists[kind];
  if (!slot->recorded) return true;
  // The job fills in the slot, so its commands and reset count may be read only after this wait.
  R_WaitDrawListCmds(data, kind);
  if (slot->commands && slot->deviceResets != R_GetDeviceResetCount()) {
    // Recorded on the targets and images a lost device's reset has made again since.
    R_FreeDeferredContextList(slot->commands);
    slot->commands = nullptr;
  }
  if (!slot->commands) {
    // Its job found every deferred context holding a list not run yet, or the device lost:
    // drawn here instead.
    slot->recorded = 0;
    return true;
  }
  R_ExecuteRecordedDrawList(kind, slot, kDrawListNames[kind]);
  return false;
}

// Gives back recordings that no pass asked for, such as those of a list a view flag left out. It
// has to wait for each job even though the result is thrown away, because the job could otherwise
// still write to a slot that has just been emptied.
void R_DiscardRecordedDrawLists(GfxBackEndData* data) {
  for (uint32_t kind = 0; kind < GFX_DRAW_LIST_TYPE_COUNT; kind++) {
    GfxRecordedDrawList* slot = &data->recordedLists[kind];
    if (!slot->recorded) continue;
    R_WaitDrawListCmds(data, kind);
    R_FreeDeferredContextList(slot->commands);
    slot->commands = nullptr;
    slot->recorded = 0;
  }
}

void R_ClearRenderTarget(GfxRenderTargetId target, uint32_t flags, const float* color, float depth, uint8_t stencil) {
  R_LockDevice();
  GfxCmdBufContext context = R_BackEndContext();
  R_AcquireGpuState(0, context.cache);
  // The target that was current before is not put back, so a caller that goes on drawing must
  // choose its own target again.
  R_MakeTargetCurrent(target);
  R_ClearBoundTargets(context, flags, color, depth, stencil);
  R_ReleaseGpuState(0, context.cache);
  R_UnlockDevice();
}

void R_ClearSceneRenderTargets() {
  static const float kZero[4] = {0, 0, 0, 0};
  const uint32_t features = R_GetVidConfig()->featureFlags;
  auto clear = [](std::initializer_list<uint32_t> ids) {
    for (uint32_t id : ids) R_ClearRenderTarget(static_cast<GfxRenderTargetId>(id), kClearAll, kZero, 0.0f, 0);
  };
  // The ids are raw target numbers, so renumbering the targets changes what is cleared here. A set
  // feature bit leaves its group out: with flags 0x6, targets 13-20 and the group from 63 to 67
  // are skipped, while 68-77 are still cleared.
  clear({1, 3, 4, 5, 6, 9, 10, 11, 12});
  if (!(features & 0x2)) clear({13, 14, 15, 16, 17, 18, 19, 20});
  clear({23, 24, 25, 26, 51, 52, 53, 54, 55});
  if (!(features & 0x4)) clear({63, 65, 66, 67});
  if (!(features & 0x20)) clear({68, 69, 70, 71, 72, 73, 74, 75, 76, 77});
}

void R_ClearAllRenderTargets() {
  static const float kZero[4] = {0, 0, 0, 0};
  if (Dvar_GetBoolByHash(kDvarIsNvidia)) {
    R_ClearRenderTarget(R_RENDERTARGET_FRAME_BUFFER, kClearAll, kZero, 0.0f, 0);
  } else {
    R_ClearSceneRenderTargets();
    R_ClearRenderTarget(R_RENDERTARGET_FLOAT_Z, kClearAll, kZero, 0.0f, 0);
  }
}

// Leaves the GPU state acquired, with the view's current target and viewport in place, for the
// passes that follow. Each call needs an R_EndViewPass to release it. The code state is loaded
// first because the viewport is written into it.
void R_BeginViewPass(const GfxViewInfo* view, const char*) {
  R_LoadViewCodeState(view);
  GfxCmdBufContext context = R_BackEndContext();
  R_AcquireGpuState(0, context.cache);
  R_MakeTargetCurrent(R_GetViewCurrentTarget(view));
  R_LoadViewViewport(view);
  // -1 is the mode used for ordinary drawing here; the test avoids setting it again when it is
  // already in force.
  if (context.cache->depthRangeMode != -1) R_SetDepthRange(context.cache, -1);
}

void R_EndViewPass() { R_ReleaseGpuState(0, R_GetImmediateStateCache()); }

bool R_IsPrepassStageReady() { return R_IsStageReady(&GfxBackEndData::stage1Ready); }
bool R_IsOpaqueStageReady() { return R_IsStageReady(&GfxBackEndData::stage2Ready); }
bool R_IsTransStageReady() { return R_IsStageReady(&GfxBackEndData::stage3Ready); }

// Tells whether a view that draws the scene has UI commands waiting. It can block: with the client
// flag set, or outside the two post-sun modes, it runs worker commands until the wait condition
// ends. In the post-sun modes without that flag it does not wait and answers false for a frame not
// issued yet. The commands are read only once the issued flag is set.
bool R_ViewsHaveSceneUi(GfxBackEndData* data) {
  const int mode = Dvar_GetIntByHash(kDvarBlurQuality);
  if (data->clientFlag || (mode != kBlurPostSun && mode != kBlurPostSunHq)) {
    R_ProcessWorkerCmdsUntil(R_WaitFrameIssuedCondition, 1);
  } else if (!R_IsFrameFlagSet(data->issued)) {
    return false;
  }
  if (!R_IsFrameFlagSet(data->issued) || data->viewCount == 0) return false;
  for (uint32_t i = 0; i < data->viewCount && i < GFX_MAX_FRAME_VIEWS; i++) {
    const GfxViewInfo& v = data->views[i];
    if (R_ViewDrawsScene(&v) && v.uiCommands && R_HasDeferredCommands(v.uiCommands)) return true;
  }
  return false;
}

bool R_FindFirstMarkedLight(const GfxBackEndData* data, uint32_t* lowest) {
  if (lowest) *lowest = 0;
  // The count is capped at the number of bits in the mask so that the word index stays inside it.
  // The search starts at 1, so light 0 is never reported, and 0 in the output goes with a false
  // result. Light 37 is bit 5 of word 1.
  const uint32_t count = std::min<uint32_t>(data->primaryLightCount, GFX_FRAME_LIGHT_MASK_WORDS * 32);
  for (uint32_t i = 1; i < count; i++) {
    if (data->lightMask[i >> 5] & (1u << (i & 31))) {
      if (lowest) *lowest = i;
      return true;
    }
  }
  return false;
}

void R_ClearSceneTarget(const GfxViewInfo* view) {
  R_ClearRenderTarget(R_GetViewCurrentTarget(view), kClearAll, view->clearColor, 0.0f, 0);
}

// The prepass drawers on any context (the immediate one here, a deferred one in the draw
// workers): a fresh state with the view's scene target and viewport, the view-model stencil
// mode in the depth-stencil override, the depth-prepass technique.
static void R_DrawPrepassOn(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t kind, uint8_t skip,
                            bool decalTrans) {
  // Returns before any state is touched, so a skipped list costs nothing and needs no clean-up.
  if (view->flags & skip) return;
  R_SetupCodeStateForView(context.state, &view->viewParms, nullptr, view->viewTime);
  const bool variant1 = kind == R_LIST_TRANS_PREPASS;
  // The two families choose the override differently. Opaque and lightmap lists take 2 for any
  // positive stencil mode, the trans list only for mode 1, and the decal list never. With
  // viewModelStencil at 2, the opaque prepass gets override 2 and the trans prepass gets 0.
  const bool viewModel = decalTrans ? variant1 && view->viewModelStencil == 1 : view->viewModelStencil == 1;
  context.state->depthStencilOverride = decalTrans ? (viewModel ? 2 : 0) : (view->viewModelStencil > 0 ? 2 : 0);
  R_AcquireGpuState(R_GPU_STATE_FRESH, context.cache);
  const GfxRenderTargetId target = R_GetViewCurrentTarget(view);
  R_SetRenderTargetSize(context.state, target);
  // The prepass suite is preferred when its targets are there; otherwise the view's current target
  // is bound alone, and the range test keeps an id outside the target table from being bound.
  if (R_SuiteHasTargets(context.state, R_RENDERTARGET_SUITE_ZPREPASS)) {
    R_BindRenderTargetSuite(context, R_RENDERTARGET_SUITE_ZPREPASS);
  } else if (target < R_RENDERTARGET_COUNT) {
    R_BindRenderTarget(context, target);
  }
  R_SetViewportValues(context.state, view->sceneViewport.x, view->sceneViewport.y, view->sceneViewport.width,
                      view->sceneViewport.height);
  const GfxScissor scissor = {static_cast<uint16_t>(view->sceneViewport.x), static_cast<uint16_t>(view->sceneViewport.y),
                              static_cast<uint16_t>(view->sceneViewport.width),
                              static_cast<uint16_t>(view->sceneViewport.height)};
  R_UpdateViewportAndScissor(context, &scissor);
  const bool modelAo = (view->flags & GFX_VIEW_MODEL_AO) && (!decalTrans || variant1);
  const GfxListDrawer drawer =
      decalTrans && Dvar_GetBoolByHash(kDvarAlternatePrepass) ? R_DRAWER_PREPASS_ALTERNATE : R_DRAWER_PREPASS;
  // A prepass kind has no surfaces of its own: its distance from the first prepass kind is the
  // number of the view list it shares with the shading pass. By the order of the name table the
  // decal prepass lies 15 places on, and list 15 is the decal list. Both runs of kinds must
  // therefore keep the same order.
  R_DrawViewListSurfaces(context, view, kind - R_LIST_OPAQUE_PREPASS, drawer, modelAo ? 3 : 0);
  R_ResetScissor(context.cache);
  R_ReleaseGpuState(R_GPU_STATE_FRESH, context.cache);
  // The override lives in the code state, which outlasts this call, so it is put back to 0 to keep
  // it out of the next list's draws.
  context.state->depthStencilOverride = 0;
}

void R_DrawPrepassList(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t kind) {
  R_DrawPrepassOn(context, view, kind, GFX_VIEW_SKIP_PREPASS, false);
}
void R_DrawLightmapPrepassList(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t kind) {
  R_DrawPrepassOn(context, view, kind, GFX_VIEW_SKIP_LIGHTMAP_PREPASS, false);
}
void R_DrawDecalTransPrepassList(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t kind) {
  R_DrawPrepassOn(context, view, kind, GFX_VIEW_SKIP_PREPASS, true);
}

void R_DrawDecalOrTransPrepassList(GfxBackEndData* data, const GfxViewInfo* view, uint32_t kind) {
  if (R_DrawListIsImmediate(data, kind)) R_DrawDecalTransPrepassList(R_BackEndContext(), view, kind);
}

void R_DrawOpaquePrepassLists(GfxBackEndData* data, const GfxViewInfo* view) {
  const bool sss = !(view->flags & GFX_VIEW_NO_SSS);
  if (R_DrawListIsImmediate(data, R_LIST_OPAQUE_PREPASS)) R_DrawPrepassList(R_BackEndContext(), view, R_LIST_OPAQUE_PREPASS);
  // Without the flag only the first lightmap list goes into the prepass, although
  // R_DrawOpaqueLists later shades all twelve. Recordings of the other eleven, if there are any,
  // are never asked for and go back at the end of the frame.
  const uint32_t lightmaps = (view->flags & GFX_VIEW_ALL_LIGHTMAP_PREPASS) ? 12 : 1;
  for (uint32_t k = 0; k < lightmaps; k++) {
    const uint32_t kind = R_LIST_LIGHTMAP_PREPASS_FIRST + k;
    if (R_DrawListIsImmediate(data, kind)) R_DrawLightmapPrepassList(R_BackEndContext(), view, kind);
  }
  if (R_DrawListIsImmediate(data, R_LIST_OPAQUE1_PREPASS)) R_DrawPrepassList(R_BackEndContext(), view, R_LIST_OPAQUE1_PREPASS);
  // The view flag is tested first, so a view without these surfaces neither executes a recorded
  // list nor draws it here.
  if (sss && R_DrawListIsImmediate(data, R_LIST_SSS_PREPASS)) R_DrawPrepassList(R_BackEndContext(), view, R_LIST_SSS_PREPASS);
}

void R_DrawDepthPrepass(GfxBackEndData* data, const GfxViewInfo* view) {
  R_DrawList(data, view, R_LIST_DEPTH_HACK, R_DRAWER_DEPTH_HACK);
  if (!(view->flags & GFX_VIEW_NO_SSS)) R_DrawList(data, view, R_LIST_DEPTH_HACK_SSS, R_DRAWER_DEPTH_HACK);
  R_DrawOpaquePrepassLists(data, view);
  R_DrawDecalOrTransPrepassList(data, view, R_LIST_DECAL_PREPASS);
  R_DrawDecalOrTransPrepassList(data, view, R_LIST_TRANS_PREPASS);
}

// Recorded lists are executed at the moment they are asked for, so the order of these calls is the
// drawing order whichever mix of recorded and immediate lists the frame has.
void R_DrawOpaqueLists(GfxBackEndData* data, const GfxViewInfo* view) {
  R_DrawList(data, view, R_LIST_OPAQUE, R_DRAWER_LIT);
  for (uint32_t k = 0; k < 12; k++) R_DrawList(data, view, R_LIST_LIGHTMAP_FIRST + k, R_DRAWER_LIGHTMAP);
  R_DrawList(data, view, R_LIST_OPAQUE1, R_DRAWER_LIT);
  if (!(view->flags & GFX_VIEW_NO_SSS)) R_DrawList(data, view, R_LIST_SSS, R_DRAWER_SSS);
  R_DrawList(data, view, R_LIST_GLASS_OPAQUE, R_DRAWER_LIT);
  R_DrawList(data, view, R_LIST_DECAL, R_DRAWER_DECAL, 0);
}

void R_DrawQueryPasses(GfxBackEndData* data, const GfxViewInfo* view) {
  // Both query passes sit between R_BeginViewPass and R_EndViewPass, so they draw with the view's
  // own target and viewport. The sun query also needs a world that has a sun.
  if (R_HasViewOcclusionQuery(view)) {
    R_BeginViewPass(view, "OccQueries");
    R_RunPostPass(R_POST_OCCLUSION_QUERIES, view, data);
    R_IssueOcclusionQueries(view);
    R_EndViewPass();
  }
  if (Dvar_GetBoolByHash(kDvarSunQuery) && R_WorldHasSun()) {
    R_BeginViewPass(view, "Sun");
    R_RunPostPass(R_POST_SUN_QUERY, view, data);
    R_DrawSunAndQuery(view->localClient);
    R_EndViewPass();
  }
}

void R_DrawPostResolvePasses(GfxBackEndData* data, const GfxViewInfo* view) {
  R_DrawList(data, view, R_LIST_POST_RESOLVE_LIT, R_DRAWER_LIT);
  R_DrawList(data, view, R_LIST_EMISSIVE, R_DRAWER_EMISSIVE);
  if (Dvar_GetBoolByHash(kDvarPostEffects)) {
    R_BeginViewPass(view, "SunPost");
    R_RunPostPass(R_POST_SUN_POST, view, data);
    R_UpdateSunFlare(view->localClient);
    R_DrawSunPostList(view);
    R_EndViewPass();
  }
}

// Adapts R_ResolveFloatZ to the callback form that R_DrawWithCodeState takes; the untyped pointer
// must be a GfxViewInfo.
static void R_ResolveViewFloatZ(const void* view, GfxCmdBufContext context) {
  R_ResolveFloatZ(context, static_cast<const GfxViewInfo*>(view));
}

void R_DrawViewVelocity(const GfxViewInfo* view) {
  R_LockDevice();
  GfxCmdBufContext context = R_BackEndContext();
  R_AcquireGpuState(0, context.cache);
  R_CompositeViewVelocity(context, view, R_RENDERTARGET_SCENE_VELOCITY, R_RENDERTARGET_SCENE_VELOCITY,
                          R_RENDERTARGET_SCENE_MOTIONBLUR_VELOCITY);
  R_ReleaseGpuState(0, context.cache);
  R_UnlockDevice();
}

// The order of the steps is the contract of this function: a step reads targets that earlier ones
// wrote, and the mesh buffers are unmapped in groups as the stages come in. An abandoned frame, or
// one not issued by the end, returns early and leaves the final target as it was, so callers must
// not take a new one for granted.
void R_DrawViewPasses(GfxViewInfo* view) {
  GfxBackEndData* data = R_Frame();
  if (!data) return;
  // 1-3: the linked-GPU clear, the light grid, the ping-pong pair.
  if (Dvar_GetBoolByHash(kDvarMultiGpu)) R_ClearAllRenderTargets();
  // The view's own target starts the pair. Only the main scene target gets its partner here; for
  // any other target the second slot keeps what it held.
  view->pingPong.target[0] = view->sceneTarget;
  if (view->sceneTarget == R_RENDERTARGET_SCENE) view->pingPong.target[1] = R_RENDERTARGET_SCENE_PINGPONG;
  // 4: the compute stage.
  // A wait for the workers shows as the GPU's idle time under its own label.
  Gpu_MarkPass("waiting for the draw workers");
  R_ProcessWorkerCmdsUntil(R_IsPrepassStageReady, 1);
  // Needed because the wait also ends for an abandoned frame, whose stage data never comes.
  if (R_IsFrameFlagSet(data->abandoned)) return;
  Gpu_MarkPass("compute commands");
  R_RunComputeCmds();
  R_RunPostPass(R_POST_COMPUTE, view, data);
  // The nine buffers are unmapped in three groups, one after each stage wait: 3, 4 and 5 here, 1,
  // 6 and 7 after the second, 2, 8 and 9 after the third. All nine are mapped again together after
  // the effects lists. A buffer moved to another group must still be unmapped before the first
  // list that reads it.
  R_UnmapMeshBuffers(data, {3, 4, 5}, false);
  // 5: shadow maps.
  Gpu_MarkPass("shadow maps");
  if (view->shadowFlag == 1) {
    Gpu_MarkPass("sun shadow map");
    // Sun shadows are drawn when a light other than light 0 is marked in the frame's mask.
    if (R_FindFirstMarkedLight(data)) R_DrawSunShadowPasses(data, view);
    Gpu_MarkPass("spot shadow maps");
    if (data->spotShadowCount) R_DrawSpotShadowPasses(data, view);
  }
  // 6: clears.
  Gpu_MarkPass("clears");
  // Spot shadow lists drawn on the immediate context set up the code state with the spot's own
  // view, so the camera view is loaded again before the clears and the scene lists.
  R_LoadViewCodeState(view);
  R_ClearViewTargets(view);
  R_ClearSceneTarget(view);
  // 7-8: the second stage; the light grid's changed entries.
  Gpu_MarkPass("waiting for the draw workers");
  R_ProcessWorkerCmdsUntil(R_IsOpaqueStageReady, 1);
  if (R_IsFrameFlagSet(data->abandoned)) return;
  R_UnmapMeshBuffers(data, {1, 6, 7}, false);
  R_UploadModelLighting(data->modelLightingUpdates, data->modelLightingUpdateCount);
  // 9-10: depth prepass, opaque lists.
  Gpu_MarkPass("depth prepass");
  R_DrawDepthPrepass(data, view);
  Gpu_MarkPass("opaque lists");
  R_DrawOpaqueLists(data, view);
  // 11-14: depth resolve, model occlusion, subsurface scattering, ambient occlusion.
  GfxCmdBufContext context = R_BackEndContext();
  Gpu_MarkPass("depth resolve");
  R_DrawWithCodeState(R_ResolveViewFloatZ, view, context.state, &view->viewParms, nullptr, view->viewTime,
                      context.cache);
  if (view->flags & GFX_VIEW_MODEL_AO) R_RunPostPass(R_POST_MODEL_AO, view, data);
  R_RunPostPass(R_POST_SSS, view, data);
  if (R_PostOpaqueEffectsWanted(view)) R_RunPostPass(R_POST_AO, view, data);
  // 15-17: transparent lists, queries, volumetric light.
  Gpu_MarkPass("transparent lists");
  R_DrawList(data, view, R_LIST_TRANS, R_DRAWER_TRANS, 1);
  R_DrawQueryPasses(data, view);
  Gpu_MarkPass("volumetric light");
  if (view->volumetricLight) R_DrawVolumetricLightScatter(view);
  // 18-22: the third stage, the post-sun scene, effects lists.
  Gpu_MarkPass("waiting for the draw workers");
  R_ProcessWorkerCmdsUntil(R_IsTransStageReady, 1);
  if (R_IsFrameFlagSet(data->abandoned)) return;
  const int blurMode = Dvar_GetIntByHash(kDvarBlurQuality);
  const bool postSun = blurMode == kBlurPostSun || blurMode == kBlurPostSunHq;
  // The mode test comes first on purpose: in the other modes R_ViewsHaveSceneUi would wait here
  // for the frame to be issued, long before the tonemapping block needs the answer.
  const bool sceneUi = postSun && R_ViewsHaveSceneUi(data);
  Gpu_MarkPass("post-sun resolve");
  R_ResolvePostSunScene(data, view, sceneUi);
  R_UnmapMeshBuffers(data, {2, 8, 9}, false);
  Gpu_MarkPass("effects lists");
  R_DrawPostResolvePasses(data, view);
  R_UnmapMeshBuffers(data, {1, 6, 7, 2, 8, 9, 3, 4, 5}, true);
  // 23: the view's 3-D UI over the post-sun scene.
  if (sceneUi && R_IsFrameFlagSet(data->issued) && R_ViewDrawsScene(view)) R_DrawViewSceneUi(view, blurMode);
  // 24-28: depth of field, velocity, motion blur, HUD effects.
  const bool dof = R_ViewWantsDOF(view);
  const bool physical = R_DOFEnabled(view);
  const bool hack = view->depthHackDof != 0;
  // The HUD effects pass has two places and runs in one of them. With active depth of field and a
  // depth-hack list it comes here, ahead of the blur; otherwise the opposite test after the
  // post-motion-blur list runs it. The two conditions must stay exact opposites, or the pass would
  // run twice or not at all.
  if (R_DOFActive(view) && hack) R_RunHudEffectsPass(view, data);
  if (R_DOFActive(view)) {
    if (hack) R_DrawList(data, view, R_LIST_DEPTH_HACK_DOF, R_DRAWER_DEPTH_HACK);
    R_RunPostPass(R_POST_DOF_TILES, view, data);
  }
  if (view->velocityMode) {
    Gpu_MarkPass("velocity");
    R_DrawList(data, view, R_LIST_MOTIONBLUR, R_DRAWER_MOTIONBLUR);
    R_DrawViewVelocity(view);
  }
  if (R_MotionBlurEnabled(view)) {
    R_BeginMotionBlurPass(view);
    R_RunPostPass(R_POST_MOTION_BLUR, view, data);
    R_FlipViewTargets(view);
    R_EndPostPass();
  }
  Gpu_MarkPass("post-motion-blur list");
  R_DrawList(data, view, R_LIST_POST_MOTIONBLUR, R_DRAWER_POST_MOTIONBLUR);
  if (!(R_DOFActive(view) && hack)) R_RunHudEffectsPass(view, data);
  // 29-31: the clamped copy, post-processing, the capture.
  if (Dvar_GetBoolByHash(kDvarIsNvidia)) R_CopySceneClamped(view);
  Gpu_MarkPass("veil downsample chain");
  R_DrawPostProcessing(view, data, blurMode);
  R_CapturePostTonemapFrame(view, true);
  // 32-33: the hand-off, then the view's final target.
  R_ProcessWorkerCmdsUntil(R_WaitFrameIssuedCondition, 1);
  if (!R_IsFrameFlagSet(data->issued)) return;
  R_LoadViewCodeState(view);
  R_AcquireGpuState(0, context.cache);
  R_LoadViewViewport(view);
  R_ReleaseGpuState(0, context.cache);
  // Read before the index is reset, because the reset changes which slot is current. If the index
  // is 1 on the pair scene and ping-pong, the ping-pong target becomes the final one, the index
  // goes to 0 and the pair is turned round to ping-pong and scene. Later flips then start from the
  // finished image.
  const uint32_t current = R_GetViewCurrentTarget(view);
  view->pingPong.finalTarget = current;
  view->pingPong.index = 0;
  view->pingPong.target[0] = current;
  view->pingPong.target[1] = current == R_RENDERTARGET_SCENE           ? R_RENDERTARGET_SCENE_PINGPONG
                             : current == R_RENDERTARGET_SCENE_PINGPONG ? R_RENDERTARGET_SCENE
                                                                        : R_RENDERTARGET_NONE;
  if (dof && hack && !physical) R_DrawList(data, view, R_LIST_DEPTH_HACK_DOF, R_DRAWER_DEPTH_HACK);
  Gpu_MarkPass("after the view");
}

// Shadow maps

// The sun jobs of the lists no worker recorded, on the render thread with a source state of
// their own.
void R_DrawSunShadowPasses(GfxBackEndData* data, const GfxViewInfo* view) {
  // The pass data and the code state are static and filled again by each call, so two threads must
  // not run this at once. The separate code state keeps the sun's matrices and viewport out of the
  // back end's own, while the state cache is shared.
  static GfxSunShadowPassData pass;
  static GfxCodeState jobState;
  R_BuildSunShadowPassData(data, view, &pass);
  const GfxCmdBufContext job = {&jobState, R_BackEndContext().cache};
  for (uint32_t c = 0; c < pass.partitionCount; c++) {
    if (view->cachedSun) {
      for (uint32_t p = 0; p < pass.partitions[c].cellCount; p++) {
        const GfxSunCacheCellRecord& cell = pass.partitions[c].cells[p];
        // A cell that is neither rebuilt nor dirty keeps its cached depth and is left alone.
        if (!cell.rebuild && !cell.dirtyCount) continue;
        // Each partition owns nine consecutive list kinds, so a cell count above nine would run
        // into the next partition's kinds. Partition 1, cell 4 is 13 places after the first, which
        // the name table calls "sun 1 cached 4". The cells are drawn before the partition they
        // belong to.
        if (R_DrawListIsImmediate(data, R_LIST_SUN_CACHED_FIRST + 9 * c + p)) R_DrawSunCacheCellJob(&pass, view, c, p, job);
      }
    }
    if (R_DrawListIsImmediate(data, R_LIST_SHADOW_MAP_FIRST + c)) R_DrawSunPartitionJob(&pass, view, c, job);
  }
  // A second loop, so that every partition's opaque shadow map is finished before the first
  // transparent one is drawn.
  for (uint32_t c = 0; c < pass.partitionCount; c++) {
    if (R_DrawListIsImmediate(data, R_LIST_TRANS_SHADOW_MAP_FIRST + c)) R_DrawSunTransPartitionJob(&pass, view, c, job);
  }
}

// A job may draw a spot's list before the back end takes its frame.
static const GfxSpotShadow& R_Spot(uint32_t s) { return R_ListDrawFrame()->spotShadows[s]; }

static void R_DrawShadowQuad(const GfxSpotShadow& spot, const Material* material) {
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  R_TessQuad(material, 0, 0, state->targetWidth, state->targetHeight, 0, 0, 1, 1, R_COLOR_WHITE);
  // Flushed at once because the quad must be drawn with the image, viewport and stencil override
  // set just before it; R_ClearSpotShadowRegion resets the override as soon as this returns.
  R_FlushTess2D();
  (void)spot;
}

// Prepares one spot's region of its shadow atlas. A spot without a cache is simply cleared; for
// the others the region is filled with the depth from the cached map, so that later draws need
// only add to it. The matching entry of copied is set to tell the caller which atlas received such
// a copy: 1 for the small one, 0 for the large.
static void R_ClearSpotShadowRegion(const GfxViewInfo* view, uint32_t s, bool* copied) {
  const GfxSpotShadow& spot = R_Spot(s);
  GfxCmdBufContext context = R_BackEndContext();
  const GfxRenderTargetId atlas = static_cast<GfxRenderTargetId>(spot.atlas);
  R_MakeTargetCurrent(atlas);
  R_SetDepthRange(context.cache, -1);
  R_SetViewportValues(context.state, spot.rect.x, spot.rect.y, spot.rect.width, spot.rect.height);
  R_Set2DView(context.state);
  if (!spot.hasCache) {
    R_DrawShadowQuad(spot, R_GetCodeMaterial("shadowclear"));
    return;
  }
  copied[atlas == R_RENDERTARGET_SHADOWMAP_SMALL ? 1 : 0] = true;
  const char* material = "$floatz_writedepth_stenciled";
  uint32_t override = 9;
  // The first test wins over the mode: in mode 5 a spot marked for update still takes the
  // stencil-clearing material with override 9. Plain depth writing with override 0 is left for
  // mode 5 spots that have neither change flag.
  if (spot.rebuildStatic || spot.update || view->spotShadowMode == 3 || view->spotShadowMode == 4) {
    material = "$floatz_writedepth_clear_stencil";
  } else if (view->spotShadowMode == 5) {
    material = "$floatz_writedepth";
    override = 0;
  }
  context.state->depthStencilOverride = override;
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK,
                 R_TargetImage(static_cast<GfxRenderTargetId>(R_RENDERTARGET_CACHED_SPOT_0 + (spot.cacheSlot & 15))));
  R_DrawShadowQuad(spot, R_GetCodeMaterial(material));
  context.state->depthStencilOverride = 0;
}

static void R_ClearSpotShadowTargets(GfxBackEndData* data, const GfxViewInfo* view) {
  R_LockDevice();
  R_LoadViewCodeState(view);
  GfxCmdBufContext context = R_BackEndContext();
  R_AcquireGpuState(0, context.cache);
  bool copied[2] = {false, false};
  for (uint32_t s = 0; s < data->spotShadowCount && s < GFX_MAX_SPOT_SHADOWS; s++) {
    R_ClearSpotShadowRegion(view, s, copied);
  }
  static const float kZero[4] = {0, 0, 0, 0};
  // Done after the loop because spots share an atlas: a clear between two regions would come
  // before some of the copies that use the stencil. An atlas that received no copy is not touched.
  if (copied[0]) {
    R_MakeTargetCurrent(R_RENDERTARGET_SHADOWMAP_LARGE);
    R_ClearBoundTargets(context, 2, kZero, 0.0f, 0);
  }
  if (copied[1]) {
    R_MakeTargetCurrent(R_RENDERTARGET_SHADOWMAP_SMALL);
    R_ClearBoundTargets(context, 2, kZero, 0.0f, 0);
  }
  R_ReleaseGpuState(0, context.cache);
  R_UnlockDevice();
}

// Refreshes a spot's cached depth maps: the dirty regions of the static map copied from the
// world-only map and the static models drawn again, or both maps rebuilt whole.
void R_CopyCachedSpotShadow(const GfxViewInfo* view, uint32_t list, uint32_t s, GfxCmdBufContext context) {
  const GfxSpotShadow& spot = R_Spot(s);
  const uint32_t slot = spot.cacheSlot & 15;
  const GfxRenderTargetId bspOnly = static_cast<GfxRenderTargetId>(R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_0 + slot);
  const GfxRenderTargetId cachedMap = static_cast<GfxRenderTargetId>(R_RENDERTARGET_CACHED_SPOT_0 + slot);
  static const float kZero[4] = {0, 0, 0, 0};
  if (spot.rebuildStatic) {
    // The caller's viewport is the spot's region in the atlas. It is kept because binding and
    // drawing in 2-D replace the state, and because its size gives the scale of the dirty
    // rectangles below.
    const GfxViewport noted = context.state->viewport;
    R_SetRenderTargetSize(context.state, cachedMap);
    R_BindRenderTarget(context, cachedMap);
    R_SetDepthRange(context.cache, -1);
    const uint32_t regions = spot.dirtyCount < GFX_SPOT_DIRTY_REGIONS ? spot.dirtyCount : GFX_SPOT_DIRTY_REGIONS;
    // A zero size is ruled out because the texture coordinates are divided by it. With no dirty
    // regions the copy is skipped, but the static models are still drawn.
    if (regions && noted.width && noted.height) {
      // A dirty rectangle is stored as x0, x1, y0, y1. In the small atlas the cached map counts as
      // twice the region's size: with a region 512 wide, x from 256 to 512 becomes u from 0.25 to
      // 0.5, while in the large atlas it becomes 0.5 to 1.
      const float f = spot.atlas == R_RENDERTARGET_SHADOWMAP_SMALL ? 2.0f : 1.0f;
      const float sw = noted.width * f, sh = noted.height * f;
      R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(bspOnly));
      R_FlushTess2D();
      R_Set2DView(context.state);
      const Material* material = R_GetCodeMaterial("$floatz_writedepth");
      for (uint32_t r = 0; r < regions; r++) {
        const float* d = spot.dirty[r];
        R_TessQuad(material, d[0], d[2], d[1] - d[0], d[3] - d[2], d[0] / sw, d[2] / sh, d[1] / sw, d[3] / sh,
                   R_COLOR_WHITE);
      }
      R_FlushTess2D();
    }
    context.state->viewport = noted;
    // The viewport is assigned directly instead of through R_SetViewportValues, so it has to be
    // marked dirty by hand or the next draw could keep the 2-D one.
    context.state->flags |= GFX_CODE_FLAG_VIEWPORT_DIRTY;
    if (spot.hasCache) R_DrawViewListSurfaces(context, view, list, R_DRAWER_SPOT_STATIC_MODELS, s);
  }
  if (spot.rebuildAll) {
    // The cached maps hold the spot's view over their whole size: the copy into the strip
    // takes the whole map.
    const auto bindWhole = [&](GfxRenderTargetId target) {
      R_SetRenderTargetSize(context.state, target);
      R_BindRenderTarget(context, target);
      R_SetDepthRange(context.cache, -1);
      R_SetViewportValues(context.state, 0, 0, context.state->targetWidth, context.state->targetHeight);
      R_UpdateViewportIfDirty(context);
      R_ClearBoundTargets(context, 5, kZero, 0.0f, 0);
    };
    // The world goes into both maps, the static models only into the second. The world-only map
    // stays free of models so that later partial refreshes can copy clean regions from it. Without
    // a cache the second map is cleared and nothing is drawn into it.
    if (spot.hasCache) {
      bindWhole(bspOnly);
      R_DrawViewListSurfaces(context, view, list, R_DRAWER_SPOT_WORLD, s);
    }
    bindWhole(cachedMap);
    if (spot.hasCache) {
      R_DrawViewListSurfaces(context, view, list, R_DRAWER_SPOT_WORLD, s);
      R_DrawViewListSurfaces(context, view, list, R_DRAWER_SPOT_STATIC_MODELS, s);
    }
    // bindWhole left the viewport covering the whole cached map, so the spot's atlas region is put
    // back for the caller, as is the atlas size at the end.
    R_SetViewportValues(context.state, spot.rect.x, spot.rect.y, spot.rect.width, spot.rect.height);
  }
  R_SetRenderTargetSize(context.state, static_cast<GfxRenderTargetId>(spot.atlas));
}

void R_DrawSpotShadowList(const GfxViewInfo* view, uint32_t list, uint32_t s, GfxCmdBufContext context, bool cached) {
  const GfxSpotShadow& spot = R_Spot(s);
  const GfxRenderTargetId atlas = static_cast<GfxRenderTargetId>(spot.atlas);
  R_SetupCodeStateForView(context.state, &spot.viewParms, nullptr, view->viewTime);
  R_AcquireGpuState(R_GPU_STATE_FRESH, context.cache);
  R_SetRenderTargetSize(context.state, atlas);
  R_SetViewportValues(context.state, spot.rect.x, spot.rect.y, spot.rect.width, spot.rect.height);
  // Must come before the atlas is bound, because refreshing the cache binds the cached maps as
  // targets. It runs only for the cached list kinds, and only in a mode that uses caches.
  if (view->spotShadowMode && cached) R_CopyCachedSpotShadow(view, list, s, context);
  R_BindRenderTarget(context, atlas);
  R_SetDepthRange(context.cache, -1);
  if (view->spotShadowMode == 0 && spot.clear) {
    static const float kZero[4] = {0, 0, 0, 0};
    R_ClearBoundTargets(context, 5, kZero, 0.0f, 0);
  }
  const GfxScissor scissor = {static_cast<uint16_t>(spot.rect.x), static_cast<uint16_t>(spot.rect.y),
                              static_cast<uint16_t>(spot.rect.width), static_cast<uint16_t>(spot.rect.height)};
  R_UpdateViewportAndScissor(context, &scissor);
  // For a cached list whose spot is already complete, refreshing the cached maps was the whole
  // job, so nothing is drawn into the atlas.
  if (!(spot.cachedComplete && cached)) {
    context.state->depthStencilOverride = 7;
    R_DrawViewListSurfaces(context, view, list, R_DRAWER_SPOT_SHADOW, s);
    if (view->spotShadowMode != 5) context.state->depthStencilOverride = 0;
  }
  R_ResetScissor(context.cache);
  R_ReleaseGpuState(R_GPU_STATE_FRESH, context.cache);
}

static void R_DrawSpotList(GfxBackEndData* data, const GfxViewInfo* view, uint32_t kind, uint32_t s, bool cached) {
  if (!R_DrawListIsImmediate(data, kind)) return;
  R_DrawSpotShadowList(view, kind, s, R_BackEndContext(), cached);
}

void R_DrawSpotShadowPasses(GfxBackEndData* data, const GfxViewInfo* view) {
  const uint32_t spots = data->spotShadowCount < GFX_MAX_SPOT_SHADOWS ? data->spotShadowCount : GFX_MAX_SPOT_SHADOWS;
  // With caches in use the order is fixed: first the cached maps that changed are refreshed, then
  // each spot's atlas region is cleared or filled from its cached map, and only then are the
  // per-frame lists drawn on top. In mode 0 the first two steps drop out, and R_DrawSpotShadowList
  // clears the atlas for spots that ask for it.
  if (view->spotShadowMode) {
    for (uint32_t s = 0; s < spots; s++) {
      if (data->spotShadows[s].rebuildAll || data->spotShadows[s].rebuildStatic)
        R_DrawSpotList(data, view, R_LIST_SPOT_SHADOW_CACHED_FIRST + s, s, true);
    }
    R_ClearSpotShadowTargets(data, view);
  }
  // Spots are taken one atlas at a time, the small one first, so the target does not switch back
  // and forth between them. A spot that names neither atlas is not drawn.
  for (uint32_t atlas : {static_cast<uint32_t>(R_RENDERTARGET_SHADOWMAP_SMALL),
                         static_cast<uint32_t>(R_RENDERTARGET_SHADOWMAP_LARGE)}) {
    for (uint32_t s = 0; s < spots; s++) {
      if (data->spotShadows[s].atlas == atlas) R_DrawSpotList(data, view, R_LIST_SPOT_SHADOW_FIRST + s, s, false);
    }
  }
}

// The scene stage: the scene view's passes (or the linked-GPU clear without one), the frame's
// GPU fence, then the wait for the hand-off, helping with worker jobs.
void R_DrawBackEndScene() {
  GfxBackEndData* data = R_Frame();
  if (data) {
    if (R_IsDeviceCreated() && R_HasDeviceMutex()) {
      // The frame's constants and vertices go to the GPU before any pass can read them, and only
      // while a device exists and this thread holds its mutex.
      R_UploadFrameConstantBlocks(data);
      R_CopyFrameVerticesToGpu(data);
    }
    if (data->viewCount > 0) {
      // An index outside the frame's views falls back to view 0.
      const uint32_t index = data->sceneViewIndex < data->viewCount ? data->sceneViewIndex : 0;
      R_DrawViewPasses(&data->views[index]);
    } else if (Dvar_GetBoolByHash(kDvarMultiGpu)) {
      R_ClearAllRenderTargets();
    }
    // Issued after the scene's passes so that passing the fence means the GPU has finished their
    // work. The device is checked again because it may have been lost while they ran.
    if (R_IsDeviceCreated() && R_HasDeviceMutex()) R_IssueGpuFence(&data->fence);
  }
  // Runs even with no frame data, so the stage still takes part in the hand-off.
  R_ProcessWorkerCmdsUntil(R_WaitFrameIssuedCondition, 1);
  // Lists recorded for passes that did not run hold their deferred contexts until given back.
  if (data) R_DiscardRecordedDrawLists(data);
}
