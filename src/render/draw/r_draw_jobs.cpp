#include "render/draw/r_draw_jobs.h"

#include <atomic>
#include <cstring>

#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device.h"
#include "render/backend/r_draw_workers.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_scene_passes.h"
#include "render/draw/r_code_constants.h"
#include "render/draw/r_draw_lists.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_light_constants.h"
#include "render/draw/r_sun_shadow_draw.h"
#include "render/draw/r_world_tess.h"
#include "render/frontend/r_gen_drawsurfs.h"
#include "render/frontend/r_workers.h"
#include "render/resources/post/r_occlusion.h"

namespace {

enum ListExecutor : uint8_t { EXEC_SURF, EXEC_LIT, EXEC_DECAL_TRANS };

// Where a pass kind comes from.
enum PassKindRule : uint8_t {
  KIND_UNCHANGED,
  KIND_FIXED,
  KIND_OPAQUE,       // 5 for list 23 or without a prepass, else 0
  KIND_SSS,          // 6 without a prepass, else 1
  KIND_ALT_LIT_02,   // unchanged; draw flag 0x40 from view flag 0x02
  KIND_ALT_LIT_01,   // unchanged; draw flag 0x40 from view flag 0x01
};

// What the callback binds.
enum TargetRule : uint8_t {
  BIND_SUITE,             // suite `suite`
  BIND_SUITE_SSS,         // suite 4 with subsurface scattering, else 1
  BIND_SUITE_OPAQUE,      // suite 2 for list 23, else 1
  BIND_SUITE_DECAL_TRANS, // suite 2 for "trans", 1 for "decal"
  BIND_TARGET,            // the fixed target
};

struct ListCaller {
  uint32_t target;  // R_RENDERTARGET_NONE: the view's
  PassKindRule kindRule;
  uint32_t kind;
  TargetRule bindRule;
  uint32_t suite;
  ListExecutor executor;
  bool depthHackFog;
  bool viewMatrixConstants;
  GfxListDrawer drawer;  // the technique the list is drawn with
};

constexpr uint32_t kViewTarget = R_RENDERTARGET_NONE;
constexpr ListCaller kOpaque = {kViewTarget, KIND_OPAQUE, 0, BIND_SUITE_OPAQUE, 0, EXEC_SURF, false, false, R_DRAWER_LIT};
constexpr ListCaller kLightmap = {kViewTarget, KIND_ALT_LIT_02, 0, BIND_SUITE, 1, EXEC_LIT, false, false, R_DRAWER_LIGHTMAP};
constexpr ListCaller kSss = {kViewTarget, KIND_SSS, 0, BIND_SUITE_SSS, 0, EXEC_SURF, false, false, R_DRAWER_SSS};
constexpr ListCaller kDecalTrans = {kViewTarget, KIND_ALT_LIT_01, 0, BIND_SUITE_DECAL_TRANS, 0, EXEC_DECAL_TRANS,
                                    false, false, R_DRAWER_DECAL};
constexpr ListCaller kPostMotionblur = {kViewTarget, KIND_UNCHANGED, 0, BIND_SUITE, 3, EXEC_SURF, false, false,
                                        R_DRAWER_POST_MOTIONBLUR};
constexpr ListCaller kDepthHack = {kViewTarget, KIND_FIXED, R_PASS_KIND_DEPTH_HACK, BIND_SUITE, 1, EXEC_SURF, true,
                                   false, R_DRAWER_DEPTH_HACK};
constexpr ListCaller kDepthHackSss = {kViewTarget, KIND_FIXED, R_PASS_KIND_DEPTH_HACK_SSS, BIND_SUITE_SSS, 0,
                                      EXEC_SURF, true, false, R_DRAWER_DEPTH_HACK};
constexpr ListCaller kDepthHackDof = {R_RENDERTARGET_DEPTH_HACK_DOF, KIND_UNCHANGED, 0, BIND_TARGET, 0, EXEC_SURF,
                                      false, false, R_DRAWER_DEPTH_HACK};
constexpr ListCaller kMotionblur = {R_RENDERTARGET_SCENE_VELOCITY, KIND_FIXED, R_PASS_KIND_MOTIONBLUR, BIND_TARGET,
                                    0, EXEC_SURF, false, false, R_DRAWER_MOTIONBLUR};
constexpr ListCaller kEmissive = {kViewTarget, KIND_UNCHANGED, 0, BIND_SUITE, 2, EXEC_SURF, false, true, R_DRAWER_EMISSIVE};

struct CallbackArgs {
  const ListCaller* caller;
  const GfxViewInfo* view;
  const GfxDrawList* record;
  uint32_t list;
  uint32_t trans;
  GfxRenderTargetId target;
  GfxBackEndData* frame;
};

// Draw jobs on the workers and the render thread call the executor at once: the log's slot is
// taken atomically.
struct SurfListLog {
  GfxSurfListRecord records[R_SURF_LIST_LOG_CAPACITY];
  std::atomic<int> count;
};
SurfListLog s_surfLists;

void R_LogSurfList(GfxCmdBufContext context, const GfxDrawList* record, uint32_t executor) {
  const int at = s_surfLists.count.fetch_add(1, std::memory_order_relaxed);
  if (at >= R_SURF_LIST_LOG_CAPACITY) return;
  s_surfLists.records[at] = {record, executor, context.state->passKind, context.state->drawFlags,
                             context.cache->renderTarget, context.cache->suite, context.cache->suiteIds[0],
                             context.cache->context};
}

// The list record through the list executor entry point of the caller.
void R_ExecuteList(const CallbackArgs& a, GfxCmdBufContext context) {
  GfxDrawSurfList surfs;
  R_InitViewDrawSurfList(a.record, a.caller->drawer, &surfs);
  R_AddViewCodeMeshes(a.view, a.list, &surfs);
  R_AddFrameMarks(a.frame, a.list, &surfs);
  R_AddFrameClouds(a.frame, a.list, &surfs);
  GfxDrawSurfContext draw = {context, &surfs.pass, surfs.pass.techniqueType, nullptr,
                             static_cast<uint8_t>(a.caller->drawer == R_DRAWER_DEPTH_HACK ? 1 : 0), a.frame};
  switch (a.caller->executor) {
    case EXEC_SURF:
      R_LogSurfList(context, a.record, 0);
      R_DrawSurfList(&draw, &surfs);
      break;
    case EXEC_LIT:
      R_LogSurfList(context, a.record, 1);
      R_DrawLitSurfList(&draw, &surfs);
      break;
    case EXEC_DECAL_TRANS: {
      R_LogSurfList(context, a.record, 2 + a.trans);
      const GfxRect16& rect = a.view->sceneViewport;
      const GfxDrawSurfLitView lit = {{rect.x, rect.y, rect.width, rect.height}, a.view->lightLists,
                                       a.view->lightListCount, a.view->lightListRects};
      R_DrawDecalTransSurfList(&lit, &draw, &surfs, a.trans);
      break;
    }
  }
}

uint32_t R_CallerSuite(const CallbackArgs& a) {
  switch (a.caller->bindRule) {
    case BIND_SUITE_SSS: return (a.view->flags & R_VIEW_FLAG_SUBSURFACE) ? 4 : 1;
    case BIND_SUITE_OPAQUE: return a.list == R_LIST_POST_RESOLVE_LIT ? 2 : 1;
    case BIND_SUITE_DECAL_TRANS: return a.trans ? 2 : 1;
    default: return a.caller->suite;
  }
}

void R_DrawListCallback(const void* user, GfxCmdBufContext context) {
  const CallbackArgs& a = *static_cast<const CallbackArgs*>(user);
  if (a.caller->bindRule == BIND_TARGET) {
    R_BindRenderTarget(context, a.target);
  } else {
    R_BindRenderTargetSuite(context, R_CallerSuite(a));
  }
  if (a.caller->viewMatrixConstants) R_SetViewMatrixConstants(context.state);
  R_SetDrawView(context, &a.view->sceneViewport);
  R_ExecuteList(a, context);
  R_EndDrawPass(context.cache);
}

void R_CallList(const ListCaller& caller, const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                const GfxDrawJobContext* job, uint32_t trans = 0) {
  GfxCodeState state;
  R_InitDrawSourceState(&state, view, false);
  GfxBackEndData* frame = job && job->frame ? job->frame : R_ListDrawFrame();
  R_SetViewSunCodeState(&state, frame);
  R_SetViewSpotLightConstants(&state, frame);
  const GfxRenderTargetId target =
      static_cast<GfxRenderTargetId>(caller.target == kViewTarget ? R_GetViewCurrentTarget(view) : caller.target);
  R_SetRenderTargetSize(&state, target);
  R_SetDrawViewport(&state, &view->sceneViewport);
  switch (caller.kindRule) {
    case KIND_UNCHANGED: break;
    case KIND_FIXED: state.passKind = caller.kind; break;
    case KIND_OPAQUE:
      state.passKind = list == R_LIST_POST_RESOLVE_LIT || (view->flags & R_VIEW_FLAG_NO_PREPASS)
                           ? R_PASS_KIND_OPAQUE_NO_PREPASS
                           : R_PASS_KIND_OPAQUE;
      break;
    case KIND_SSS:
      state.passKind = (view->flags & R_VIEW_FLAG_NO_PREPASS) ? R_PASS_KIND_SSS_NO_PREPASS : R_PASS_KIND_SSS;
      break;
    case KIND_ALT_LIT_02:
    case KIND_ALT_LIT_01: {
      const uint8_t bit = caller.kindRule == KIND_ALT_LIT_02 ? R_VIEW_FLAG_NO_LIGHTMAP_PREPASS : R_VIEW_FLAG_NO_PREPASS;
      state.drawFlags = (state.drawFlags & ~R_DRAW_FLAG_ALTERNATE_LIT) | ((view->flags & bit) ? R_DRAW_FLAG_ALTERNATE_LIT : 0);
      break;
    }
  }
  if (caller.depthHackFog) {
    float fog[4], atmos[4];
    std::memcpy(fog, state.constants.vectors[CONST_SRC_CODE_FOG].v, sizeof(fog));
    std::memcpy(atmos, state.constants.vectors[CONST_SRC_CODE_ATMOS_FOG_PARMS_2].v, sizeof(atmos));
    R_SetDepthHackFogConstants(&state, fog, atmos);
  }
  const CallbackArgs args = {&caller, view, record, list, trans, target, frame};
  R_RunDrawCallback(R_DrawListCallback, &args, &state, view, job);
}

// The back end's own drawers of the shadow and prepass lists, on the job's context.
void R_DrawBackEndList(GfxBackEndData* frame, const GfxViewInfo* view, uint32_t list, const GfxDrawJobContext* job) {
  GfxCodeState state;
  R_InitDrawSourceState(&state, view, false);
  GfxGpuStateCache cache;
  cache.context = job->context;
  GfxCmdBufContext context = {&state, &cache};
  if (list >= R_LIST_OPAQUE_PREPASS) {
    if (list >= R_LIST_DECAL_PREPASS) {
      R_DrawDecalTransPrepassList(context, view, list);
    } else if (list >= R_LIST_LIGHTMAP_PREPASS_FIRST && list < R_LIST_OPAQUE1_PREPASS) {
      R_DrawLightmapPrepassList(context, view, list);
    } else {
      R_DrawPrepassList(context, view, list);
    }
  } else if (list >= R_LIST_SPOT_SHADOW_FIRST && list < R_LIST_SUN_CACHED_FIRST) {
    const bool cached = list >= R_LIST_SPOT_SHADOW_CACHED_FIRST;
    const uint32_t spot = list - (cached ? R_LIST_SPOT_SHADOW_CACHED_FIRST : R_LIST_SPOT_SHADOW_FIRST);
    // The spot drawer reads the spot records of the list's frame.
    if (frame && spot < frame->spotShadowCount) {
      R_DrawSpotShadowList(view, list, spot, context, cached);
    }
  } else {
    // The sun's cascades, transparency maps and cache cells.
    GfxListDrawer drawer = R_DRAWER_SUN_CASCADE;
    uint32_t cascade = list - R_LIST_SHADOW_MAP_FIRST;
    if (list >= R_LIST_SUN_CACHED_FIRST) {
      drawer = R_DRAWER_SUN_CACHED_PARTITION;
      cascade = (list - R_LIST_SUN_CACHED_FIRST) / 9;
    } else if (list >= R_LIST_TRANS_SHADOW_MAP_FIRST) {
      drawer = R_DRAWER_SUN_TRANSPARENCY;
      cascade = list - R_LIST_TRANS_SHADOW_MAP_FIRST;
    }
    R_AcquireGpuState(R_GPU_STATE_FRESH, &cache);
    R_DrawViewListSurfaces(context, view, list, drawer, cascade);
    R_ReleaseGpuState(R_GPU_STATE_FRESH, &cache);
  }
}

}  // namespace

const GfxDrawList* R_ViewDrawListRecord(const GfxViewInfo* view, uint32_t list) {
  if (list < GFX_VIEW_DRAW_LIST_COUNT) return &view->drawLists[list];
  if (list < R_DRAW_JOB_LIST_END) return &view->drawLists[list - GFX_VIEW_DRAW_LIST_COUNT];
  return nullptr;
}

// The lit lists and those drawn after them draw into the view's scene target; the prepass and
// depth-of-field suites stay empty, so their passes bind the target itself.
// A list is recorded while the back end runs the view, so it takes the target the view will have
// when the list runs, not the one it has now: a view with a post-opaque pass draws its lit lists
// into the pair's first target, and the pass moves the scene into the second, where the lists
// drawn after the pass (post-opaque and motion-blur suites) go.
static void R_SetViewTargetSuites(GfxCodeState* state, const GfxViewInfo* view) {
  const uint16_t first = view->pingPong.target[0];
  const uint16_t afterPass = R_PostOpaqueRuns(view) ? view->pingPong.target[1] : first;
  for (uint32_t suite : {R_RENDERTARGET_SUITE_LIT, R_RENDERTARGET_SUITE_POST_OPAQUE, R_RENDERTARGET_SUITE_MOTIONBLUR,
                         R_RENDERTARGET_SUITE_SSS}) {
    const bool later = suite == R_RENDERTARGET_SUITE_POST_OPAQUE || suite == R_RENDERTARGET_SUITE_MOTIONBLUR;
    uint16_t* ids = state->constants.suites[suite];
    ids[0] = later ? afterPass : first;
    ids[1] = ids[2] = static_cast<uint16_t>(R_RENDERTARGET_NONE);
  }
}

void R_InitDrawSourceState(GfxCodeState* state, const GfxViewInfo* view, bool flag) {
  R_InitCodeState(state, R_GetCodeStateTemplate(), flag);
  R_SetupCodeStateForView(state, &view->viewParms, nullptr, view->viewTime);
  R_SetViewTargetSuites(state, view);
}

void R_SetDrawViewport(GfxCodeState* state, const GfxRect16* viewport) {
  R_SetViewportValues(state, viewport->x, viewport->y, viewport->width, viewport->height);
}

void R_SetDrawView(GfxCmdBufContext context, const GfxRect16* rect) {
  const GfxScissor scissor = {static_cast<uint16_t>(rect->x), static_cast<uint16_t>(rect->y),
                              static_cast<uint16_t>(rect->width), static_cast<uint16_t>(rect->height)};
  R_UpdateViewportAndScissor(context, &scissor);
}

void R_SetViewMatrixConstants(GfxCodeState* state) { R_Set3DView(state); }

void R_EndDrawPass(GfxGpuStateCache* cache) { R_ResetScissor(cache); }

void R_RunDrawCallback(GfxDrawCallback callback, const void* user, GfxCodeState* state, const GfxViewInfo*,
                       const GfxDrawJobContext* job) {
  if (!job || !job->context) {
    // The render thread's own drawing: the immediate context's real state.
    GfxGpuStateCache* cache = R_GetImmediateStateCache();
    R_AcquireGpuState(0, cache);
    callback(user, {state, cache});
    R_ReleaseGpuState(0, cache);
    return;
  }
  GfxGpuStateCache cache;
  cache.context = job->context;
  R_AcquireGpuState(R_GPU_STATE_FRESH, &cache);
  callback(user, {state, &cache});
  R_ReleaseGpuState(R_GPU_STATE_FRESH, &cache);
}

void R_DrawOpaqueList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record, const GfxDrawJobContext* job) {
  R_CallList(kOpaque, view, list, record, job);
}
void R_DrawLightmapList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                        const GfxDrawJobContext* job) {
  R_CallList(kLightmap, view, list, record, job);
}
void R_DrawSssList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record, const GfxDrawJobContext* job) {
  R_CallList(kSss, view, list, record, job);
}
void R_DrawDecalTransList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                          const GfxDrawJobContext* job, uint32_t trans) {
  R_CallList(kDecalTrans, view, list, record, job, trans);
}
void R_DrawPostMotionblurList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                              const GfxDrawJobContext* job) {
  R_CallList(kPostMotionblur, view, list, record, job);
}
void R_DrawDepthHackList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                         const GfxDrawJobContext* job) {
  R_CallList(kDepthHack, view, list, record, job);
}
void R_DrawDepthHackSssList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                            const GfxDrawJobContext* job) {
  R_CallList(kDepthHackSss, view, list, record, job);
}
void R_DrawDepthHackDofList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                            const GfxDrawJobContext* job) {
  R_CallList(kDepthHackDof, view, list, record, job);
}
void R_DrawMotionblurList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                          const GfxDrawJobContext* job) {
  R_CallList(kMotionblur, view, list, record, job);
}
void R_DrawEmissiveList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                        const GfxDrawJobContext* job) {
  R_CallList(kEmissive, view, list, record, job);
}

namespace {

void R_DrawViewListOf(GfxBackEndData* frame, const GfxViewInfo* view, uint32_t list, const GfxDrawJobContext* job) {
  const GfxDrawList* record = R_ViewDrawListRecord(view, list);
  if (!record) return;
  switch (list) {
    case R_LIST_OPAQUE:
    case R_LIST_OPAQUE1:
    case R_LIST_GLASS_OPAQUE:
    case R_LIST_POST_RESOLVE_LIT: R_DrawOpaqueList(view, list, record, job); return;
    case R_LIST_SSS: R_DrawSssList(view, list, record, job); return;
    case R_LIST_DECAL: R_DrawDecalTransList(view, list, record, job, 0); return;
    case R_LIST_TRANS: R_DrawDecalTransList(view, list, record, job, 1); return;
    case R_LIST_POST_MOTIONBLUR: R_DrawPostMotionblurList(view, list, record, job); return;
    case R_LIST_DEPTH_HACK: R_DrawDepthHackList(view, list, record, job); return;
    case R_LIST_DEPTH_HACK_SSS: R_DrawDepthHackSssList(view, list, record, job); return;
    case R_LIST_DEPTH_HACK_DOF: R_DrawDepthHackDofList(view, list, record, job); return;
    case R_LIST_MOTIONBLUR: R_DrawMotionblurList(view, list, record, job); return;
    case R_LIST_EMISSIVE: R_DrawEmissiveList(view, list, record, job); return;
    default: break;
  }
  if (list >= R_LIST_LIGHTMAP_FIRST && list < R_LIST_OPAQUE1) {
    R_DrawLightmapList(view, list, record, job);
  } else {
    R_DrawBackEndList(frame, view, list, job);
  }
}

}  // namespace

namespace {
thread_local GfxBackEndData* t_listDrawFrame;
}  // namespace

void R_SetListDrawFrame(GfxBackEndData* frame) { t_listDrawFrame = frame; }
GfxBackEndData* R_ListDrawFrame() { return t_listDrawFrame ? t_listDrawFrame : R_GetBackEndCurrentFrame(); }

void R_DrawViewList(GfxBackEndData* frame, const GfxViewInfo* view, uint32_t list, const GfxDrawJobContext* job) {
  // A worker may record the list before the back end takes its frame.
  R_SetListDrawFrame(frame);
  R_DrawViewListOf(frame, view, list, job);
  R_SetListDrawFrame(nullptr);
}

void R_DrawWorkerCmd(const void* record) {
  GfxDrawListCmd cmd;
  std::memcpy(&cmd, record, sizeof(cmd));
  if (!cmd.frame || cmd.listIndex >= GFX_DRAW_LIST_TYPE_COUNT) return;
  GfxRecordedDrawList* slot = &cmd.frame->recordedLists[cmd.listIndex];
  // A list of an earlier use of this frame record that no pass ran gives its context back.
  R_FreeDeferredContextList(slot->commands);
  slot->commands = nullptr;
  // While a lost device is reset nothing is recorded: the render thread draws the list itself
  // on the new targets.
  const RDeviceWorkScope work;
  GfxDeferredContext deferred;
  if (!work.Begun() || !R_TryAcquireDeferredContext(&deferred)) {
    // Every context holds a list the render thread has not run yet; waiting here could wait for
    // the very thread that runs them, so the render thread draws this list itself.
    slot->commands = nullptr;
    std::atomic_ref<int32_t>(slot->busy).store(0, std::memory_order_release);
    return;
  }
  // Without a device there is nothing to record on: the render thread's own pass draws it.
  const GfxDrawJobContext job = {deferred.context, deferred.slot, cmd.frame};
  if (job.context && cmd.view && cmd.listIndex < R_DRAW_JOB_LIST_END) {
    R_DrawViewList(cmd.frame, cmd.view, cmd.listIndex, &job);
  }
  GpuCommandBuffer* commands = nullptr;
  R_ReleaseDeferredContext(deferred, &commands);
  slot->commands = commands;
  slot->deviceResets = R_GetDeviceResetCount();
  std::atomic_ref<int32_t>(slot->busy).store(0, std::memory_order_release);
}

void R_BindDrawWorkerCmd() { R_SetWorkerCmdHandler(WRKCMD_DRAW, R_DrawWorkerCmd); }

int R_GetSurfListLog(const GfxSurfListRecord** records) {
  *records = s_surfLists.records;
  const int n = s_surfLists.count.load();
  return n < R_SURF_LIST_LOG_CAPACITY ? n : R_SURF_LIST_LOG_CAPACITY;
}
void R_ClearSurfListLog() { s_surfLists.count.store(0); }

bool R_DrawJobsAllowed() { return Dvar_GetBoolByHash(R_DVAR_HASH_EARLY_HAND_OFF); }
