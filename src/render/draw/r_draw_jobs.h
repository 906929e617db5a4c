#pragma once
// The "draw" worker job and the callers of the view draw lists: each caller sets up a drawing
// state of its own (target size, viewport, pass kind, code constants) and runs the list's
// executor on a deferred context, or on the immediate one when the render thread draws the list.

#include <cstdint>

#include "render/backend/r_frame_helpers.h"
#include "render/backend/r_state_cache.h"

struct GfxBackEndData;
struct GfxDrawList;
struct GfxRecordedDrawList;
struct GfxViewInfo;

// Pass kinds the callers give the drawing state.
constexpr uint32_t R_PASS_KIND_OPAQUE = 0;
constexpr uint32_t R_PASS_KIND_SSS = 1;
constexpr uint32_t R_PASS_KIND_MOTIONBLUR = 2;
constexpr uint32_t R_PASS_KIND_DEPTH_HACK = 3;
constexpr uint32_t R_PASS_KIND_DEPTH_HACK_SSS = 4;
constexpr uint32_t R_PASS_KIND_OPAQUE_NO_PREPASS = 5;
constexpr uint32_t R_PASS_KIND_SSS_NO_PREPASS = 6;

// View flags the callers read (the view's scene flags byte).
constexpr uint8_t R_VIEW_FLAG_NO_PREPASS = 0x01;
constexpr uint8_t R_VIEW_FLAG_NO_LIGHTMAP_PREPASS = 0x02;
constexpr uint8_t R_VIEW_FLAG_SUBSURFACE = 0x40;
constexpr uint32_t R_DRAW_FLAG_ALTERNATE_LIT = 0x40;

// The lists one "draw" job can draw: 0 .. 82; a larger number finishes an empty command list.
constexpr uint32_t R_DRAW_JOB_LIST_END = 83;

// The device context a list is recorded on: a deferred context of the pool, or null for the
// immediate context.
struct GfxDrawJobContext {
  GpuCommandBuffer* context;
  int slot;               // the pool's slot; -1 for the immediate context
  GfxBackEndData* frame;  // the frame the list belongs to (null: the one the back end runs)
};

// The view's draw-list record of a list: n below 66 uses record n, a prepass list n - 66; null
// for a list past the prepass lists.
const GfxDrawList* R_ViewDrawListRecord(const GfxViewInfo* view, uint32_t list);

// The drawing state of a list: cleared, then the view's code constants and the suites that
// hold its scene target.
void R_InitDrawSourceState(GfxCodeState* state, const GfxViewInfo* view, bool flag);
void R_SetDrawViewport(GfxCodeState* state, const GfxRect16* viewport);
// Applies the pending view constants and viewport, then the scissor rectangle.
void R_SetDrawView(GfxCmdBufContext context, const GfxRect16* rect);
void R_SetViewMatrixConstants(GfxCodeState* state);
void R_EndDrawPass(GfxGpuStateCache* cache);

// Prepares a GPU state on the job's context, calls callback(user, {state, GPU state}) and closes
// the GPU state. The immediate context is taken under the device lock.
using GfxDrawCallback = void (*)(const void* user, GfxCmdBufContext context);
void R_RunDrawCallback(GfxDrawCallback callback, const void* user, GfxCodeState* state, const GfxViewInfo* view,
                       const GfxDrawJobContext* job);

// The callers, by list (record as R_ViewDrawListRecord gives it).
void R_DrawOpaqueList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record, const GfxDrawJobContext* job);
void R_DrawLightmapList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                        const GfxDrawJobContext* job);
void R_DrawSssList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record, const GfxDrawJobContext* job);
// trans: 0 for the "decal" list, 1 for "trans".
void R_DrawDecalTransList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                          const GfxDrawJobContext* job, uint32_t trans);
void R_DrawPostMotionblurList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                              const GfxDrawJobContext* job);
void R_DrawDepthHackList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                         const GfxDrawJobContext* job);
void R_DrawDepthHackSssList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                            const GfxDrawJobContext* job);
void R_DrawDepthHackDofList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                            const GfxDrawJobContext* job);
void R_DrawMotionblurList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                          const GfxDrawJobContext* job);
void R_DrawEmissiveList(const GfxViewInfo* view, uint32_t list, const GfxDrawList* record,
                        const GfxDrawJobContext* job);

// The frame of the list this thread draws (set by R_DrawViewList; else the back end's current
// frame). A draw job records a frame's list while the back end may hold no frame yet, or the one
// before: every draw that reads a frame's buffers or records takes this one.
void R_SetListDrawFrame(GfxBackEndData* frame);
GfxBackEndData* R_ListDrawFrame();

// Draws list `list` of the view on the job's context through its caller.
void R_DrawViewList(GfxBackEndData* frame, const GfxViewInfo* view, uint32_t list, const GfxDrawJobContext* job);

// The "draw" worker command: the record is the front end's GfxDrawListCmd. It records the list
// on a deferred context into the frame's per-list record and marks the list done; when the
// pool has no free context the list is left for the render thread to draw (commands null).
void R_DrawWorkerCmd(const void* record);
void R_BindDrawWorkerCmd();
// Whether views may queue their lists' draw jobs: the early-draw setting. Whoever runs the scene
// passes (the render thread, or the main thread without one) executes what they record.
bool R_DrawJobsAllowed();

// What the callers handed the list executor, in order (for tests).
struct GfxSurfListRecord {
  const GfxDrawList* record;
  uint32_t executor;  // 0 surf list, 1 lit surf list, 2 decal, 3 trans
  uint32_t passKind;
  uint32_t drawFlags;
  uint32_t target;  // the bound single target, R_RENDERTARGET_NONE with a suite
  uint32_t suite;
  uint32_t suiteTarget;  // the bound suite's first target
  GpuCommandBuffer* context;
};
constexpr int R_SURF_LIST_LOG_CAPACITY = 256;
int R_GetSurfListLog(const GfxSurfListRecord** records);
void R_ClearSurfListLog();
