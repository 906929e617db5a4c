/*
 * Runs the back end's side of a frame: it begins the frame, walks the 2-D command list, hands over
 * to presenting and logs what was executed. Commands lie one after another in memory, each with a
 * header giving id, size and tag; the tag decides which walk runs a command and the id picks its
 * handler from a table. Handlers change one shared code state and the immediate state cache, or
 * draw through them. R_BeginBackEndFrame has to come first, since R_ExecuteFrameCommands works on
 * the frame stored there.
 */
#include "render/backend/r_exec.h"
#include "render/resources/cinematic/r_cinematic.h"
#include "render/resources/r_image_stream.h"
#include "render/backend/r_shader_preupload.h"

#include <cstring>
#include <mutex>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_debug_geom.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_frame_skip.h"
#include "render/backend/r_frame_standin.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_tess2d.h"
#include "render/draw/r_code_constants.h"
#include "render/backend/r_text.h"
#include "render/backend/r_ui3d.h"
#include "render/backend/r_view_output.h"
#include "render/backend/r_thread.h"
#include "render/frontend/r_workers.h"
#include "render/resources/post/r_ambient_shadows.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_tess.h"

constexpr uint32_t R_DVAR_HASH_VIEW_SCALE = 0x17FAB6CA;

struct ExecGlobals {
  GfxBackEndState backEnd;
  // Guards log and logCount only; the other members are used without it.
  std::mutex logMutex;
  RExecRecord log[R_EXEC_LOG_CAPACITY];
  int logCount;
  void (*hook)(GfxBackEndData* data);
};
static ExecGlobals s_exec;

GfxBackEndState* R_GetBackEndState() { return &s_exec.backEnd; }
GfxBackEndData* R_GetBackEndCurrentFrame() { return s_exec.backEnd.frame; }
// With no current frame, R_ExecuteFrameCommands returns at once.
void R_ClearBackEndFrame() { s_exec.backEnd.frame = nullptr; }

// --- The context's viewport and scissor -------------------------------------------------------

void R_ApplyDirtyViewport(const GfxScissor* scissor) {
  GfxCodeState* state = &s_exec.backEnd.codeState;
  GfxViewport rect = R_ComputeViewport(state);
  GfxViewportRect vp = {static_cast<int16_t>(rect.x), static_cast<int16_t>(rect.y),
                        static_cast<int16_t>(rect.width), static_cast<int16_t>(rect.height)};
  // Without a scissor of its own the caller gets one equal to the viewport, so drawing is cut at
  // the viewport's edges.
  GfxScissor sc = scissor ? *scissor : GfxScissor{rect.x, rect.y, rect.width, rect.height};
  R_SetViewportAndScissorIfChanged(R_GetImmediateStateCache(), &vp, &sc);
  // The shader constants are set from the same rectangle as the context, so that the two agree.
  R_SetViewportConstants(state, &rect);
}

static GfxCmdBufContext R_ExecContext() { return {&s_exec.backEnd.codeState, R_GetImmediateStateCache()}; }

void R_BindFrameBufferTarget() {
  GfxBackEndState* be = &s_exec.backEnd;
  // With a device the frame buffer is bound on the context; the code state learns its size.
  if (R_IsDeviceUsable()) {
    R_SetRenderTargetSize(&be->codeState, R_RENDERTARGET_FRAME_BUFFER);
    R_BindRenderTarget(R_ExecContext(), R_RENDERTARGET_FRAME_BUFFER);
  }
  const GfxVidConfig* vid = R_GetVidConfig();
  // The size comes from the render target if it has one, then from the display settings, and is 0
  // when neither is known. Each axis falls back by itself.
  uint16_t tw = 0, th = 0;
  R_GetRenderTargetSize(R_RENDERTARGET_FRAME_BUFFER, &tw, &th);
  int w = tw ? tw : (vid ? static_cast<int>(vid->displayWidth) : 0);
  int h = th ? th : (vid ? static_cast<int>(vid->displayHeight) : 0);
  R_SetCodeStateTargetSize(&be->codeState, w, h, false);
  float aspect = vid ? vid->aspectRatio : 0.0f;
  // The width of a pixel relative to its height. A 1920 by 1080 target on a 16:9 display gives
  // 1080 * 1.778 / 1920 = 1; 1280 by 1024 on the same display gives about 1.42. An unknown size or
  // aspect counts as square pixels.
  be->pixelAspect = (w > 0 && aspect > 0.0f) ? h * aspect / w : 1.0f;
}

void R_SetViewportToDisplay() {
  const GfxVidConfig* vid = R_GetVidConfig();
  int w = vid ? static_cast<int>(vid->displayWidth) : 0;
  int h = vid ? static_cast<int>(vid->displayHeight) : 0;
  R_SetViewportValues(&s_exec.backEnd.codeState, 0, 0, w, h);
}

// --- Handlers --------------------------------------------------------------------------------

template <typename T>
static const T* R_TakeCommand(const GfxCmdHeader** cursor) {
  // Moves the cursor to the next command before the handler does its work, and returns the current
  // one as the handler's own type. The cast is unchecked: the id that chose the handler is what
  // vouches for the layout.
  const GfxCmdHeader* cmd = *cursor;
  *cursor = reinterpret_cast<const GfxCmdHeader*>(reinterpret_cast<const uint8_t*>(cmd) + cmd->size);
  return reinterpret_cast<const T*>(cmd);
}

// Commands no writer emits yet keep these layouts.
#pragma pack(push, 4)
struct GfxCmdSetMaterialColor {
  GfxCmdHeader header;
  float color[4];
};
struct GfxCmdSetLit2DConstants {
  GfxCmdHeader header;
  float fadeSharpness;
  float lightDir[3];
  float specHalfAngleDir[3];
  // Thirteen floats that R_SetLit2DColorSet spreads over four constants as 3, 3, 4 and 3
  // components. The set below has the same layout.
  float plain[13];
  float bloodSplatter[13];
};
struct GfxCmdSetViewport {
  GfxCmdHeader header;
  uint16_t x, y, width, height;
};
#pragma pack(pop)
// One 4-byte header and 1 + 3 + 3 + 13 + 13 = 33 floats. Padding or a changed field would shift
// what is read from the list, so it stops the build instead.
static_assert(sizeof(GfxCmdSetLit2DConstants) == 4 + 33 * 4);

static GfxCodeState* R_ExecCodeState() { return &s_exec.backEnd.codeState; }

const GfxCmdHeader* R_CmdSetMaterialColor(const GfxCmdHeader** cursor) {
  const GfxCmdSetMaterialColor* cmd = R_TakeCommand<GfxCmdSetMaterialColor>(cursor);
  // Geometry batched so far was queued under the old colour and has to be drawn before the
  // constant changes.
  R_FlushTess2D();
  R_SetCodeConstant(R_ExecCodeState(), CONST_SRC_CODE_MATERIAL_COLOR, cmd->color[0], cmd->color[1],
                    cmd->color[2], cmd->color[3]);
  return &cmd->header;
}

// Writes the first n components of a constant; the others keep their values.
static void R_SetCodeConstantPart(int index, const float* values, int n) {
  GfxCodeState* state = R_ExecCodeState();
  float v[4];
  // Reads the current value first so that the components past n survive the full write below. n
  // must be from 1 to 4.
  memcpy(v, R_GetCodeConstant(state, index), sizeof(v));
  memcpy(v, values, n * sizeof(float));
  R_SetCodeConstant(state, index, v[0], v[1], v[2], v[3]);
}

// Needs four constants with consecutive numbers starting at first. The three that take 3
// components keep their fourth.
static void R_SetLit2DColorSet(const float* set, int first) {
  R_SetCodeConstantPart(first, set, 3);
  R_SetCodeConstantPart(first + 1, set + 3, 3);
  R_SetCodeConstantPart(first + 2, set + 6, 4);
  R_SetCodeConstantPart(first + 3, set + 10, 3);
}

const GfxCmdHeader* R_CmdSetLit2DConstants(const GfxCmdHeader** cursor) {
  const GfxCmdSetLit2DConstants* cmd = R_TakeCommand<GfxCmdSetLit2DConstants>(cursor);
  GfxCmdSetLit2DConstants c;
  memcpy(&c, cmd, sizeof(c));
  R_SetCodeConstantPart(CONST_SRC_CODE_LIT2D_BLOODSPATTER_FADESHARPNESS, &c.fadeSharpness, 1);
  R_SetCodeConstantPart(CONST_SRC_CODE_LIT2D_LIGHTDIRX2, c.lightDir, 3);
  R_SetCodeConstantPart(CONST_SRC_CODE_LIT2D_SPECHALFANGLEDIRX2, c.specHalfAngleDir, 3);
  R_SetLit2DColorSet(c.plain, CONST_SRC_CODE_LIT2D_AMBIENTCOLOR);
  R_SetLit2DColorSet(c.bloodSplatter, CONST_SRC_CODE_LIT2D_BLOODSPATTER_AMBIENTCOLOR);
  return &cmd->header;
}

const GfxCmdHeader* R_CmdClearScreen(const GfxCmdHeader** cursor) {
  const GfxCmdClearScreen* cmd = R_TakeCommand<GfxCmdClearScreen>(cursor);
  R_FlushTess2D();
  GfxCodeState* state = R_ExecCodeState();
  // The viewport is otherwise applied lazily, so a pending change is brought to the context before
  // the clear. Without a view mode there is none to compute.
  if ((state->flags & GFX_CODE_FLAG_VIEWPORT_DIRTY) && state->viewMode != GFX_VIEW_MODE_NONE)
    R_ApplyDirtyViewport(nullptr);
  float color[4];
  memcpy(color, cmd->color, sizeof(color));
  R_ClearBoundTargets(R_ExecContext(), cmd->which, color, cmd->depth, cmd->stencil);
  return &cmd->header;
}

const GfxCmdHeader* R_CmdSetViewport(const GfxCmdHeader** cursor) {
  const GfxCmdSetViewport* cmd = R_TakeCommand<GfxCmdSetViewport>(cursor);
  R_FlushTess2D();
  R_SetViewportValues(R_ExecCodeState(), cmd->x, cmd->y, cmd->width, cmd->height);
  return &cmd->header;
}

static int R_ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The command's rectangle is relative to the current viewport and is clipped to it. With a
// viewport at 100,50 of 800 by 600, a request of x 700, y 10, w 200, h 700 gives left 800, right
// 900, top 60 and bottom 650, so a scissor of 100 by 590.
const GfxCmdHeader* R_CmdSetScissor(const GfxCmdHeader** cursor) {
  const GfxCmdSetScissor* cmd = R_TakeCommand<GfxCmdSetScissor>(cursor);
  GfxBackEndState* be = &s_exec.backEnd;
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  // Copied by value, because the batched geometry belongs to the scissor in force before this
  // command and is flushed against it.
  const GfxScissor current = cache->scissor;
  bool full = current.x == 0 && current.y == 0 && current.width == GFX_SCISSOR_FULL &&
              current.height == GFX_SCISSOR_FULL;
  if ((be->codeState.flags & GFX_CODE_FLAG_2D_MODE_CHANGED) && !full) {
    R_FlushTess2DInRect(&current);
  } else {
    R_FlushTess2D();
  }
  const GfxViewportRect& v = cache->viewport;
  int x0 = v.x, y0 = v.y, w0 = v.width, h0 = v.height;
  int x = cmd->x, y = cmd->y, w = cmd->w, h = cmd->h;
  int left = x0 > x0 + x ? x0 : R_ClampInt(x0 + x, x0, x0 + w0);
  int right = x0 + x + w < x0 + w0 ? x0 + x + w : x0 + w0;
  int top = y0 > y0 + y ? y0 : R_ClampInt(y0 + y, y0, y0 + h0);
  int bottom = y0 + y + h < y0 + h0 ? y0 + y + h : y0 + h0;
  GfxScissor rect = {static_cast<uint16_t>(left), static_cast<uint16_t>(top),
                     static_cast<uint16_t>((right > x0 ? right : x0) - left),
                     static_cast<uint16_t>((bottom > y0 ? bottom : y0) - top)};
  R_SetScissor(cache, &rect);
  return &cmd->header;
}

const GfxCmdHeader* R_CmdClearScissor(const GfxCmdHeader** cursor) {
  const GfxCmdHeader* cmd = R_TakeCommand<GfxCmdHeader>(cursor);
  R_FlushTess2D();
  R_ResetScissor(R_GetImmediateStateCache());
  return cmd;
}

// Does nothing but step over the command, as each handler must.
const GfxCmdHeader* R_CmdNop(const GfxCmdHeader** cursor) { return R_TakeCommand<GfxCmdHeader>(cursor); }

const GfxCmdHeader* R_CmdSetCodeConstant(const GfxCmdHeader** cursor) {
  const GfxCmdSetCodeConstant* cmd = R_TakeCommand<GfxCmdSetCodeConstant>(cursor);
  uint32_t index = cmd->index;
  // Only vector constants can be set by number; any other index has nothing to write.
  if (index >= static_cast<uint32_t>(GFX_CODE_VECTOR_COUNT)) return &cmd->header;
  float values[4] = {cmd->x, cmd->y, cmd->z, 0.0f};
  uint32_t w = cmd->w;
  // The fourth component travels as raw bits and is copied, not converted: 0x3F800000 arrives as
  // 1.0.
  memcpy(&values[3], &w, 4);
  R_SetCodeConstantIfChanged(R_ExecCodeState(), static_cast<int>(index), values);
  return &cmd->header;
}

// Each known mode flushes first, because batched geometry was built for the view being left. An
// unknown mode changes nothing and does not flush either.
const GfxCmdHeader* R_CmdSetProjectionMode(const GfxCmdHeader** cursor) {
  const GfxCmdSetProjectionMode* cmd = R_TakeCommand<GfxCmdSetProjectionMode>(cursor);
  GfxCodeState* state = R_ExecCodeState();
  switch (cmd->mode) {
    case 0:
      R_FlushTess2D();
      R_Set2DView(state);
      break;
    case 1:
      R_FlushTess2D();
      R_Set3DView(state);
      break;
    case 2:
      R_FlushTess2D();
      R_Set2DDepthView(state);
      break;
    default:
      break;
  }
  return &cmd->header;
}

using GfxCmdHandler = const GfxCmdHeader* (*)(const GfxCmdHeader** cursor);

// Indexed by command id, so the order must match the id enumeration exactly. A null entry makes
// R_RunCommand skip the command.
static const GfxCmdHandler kHandlers[RC_ID_COUNT] = {
    nullptr,
    R_CmdSetMaterialColor,
    R_CmdSetLit2DConstants,
    R_CmdFrameCopy,
    R_CmdFrameCopyHint,
    R_CmdClearScreen,
    R_CmdSetViewport,
    R_CmdSetScissor,
    R_CmdClearScissor,
    R_CmdDrawPic,
    R_CmdDrawPicTransposed,
    R_CmdDrawRotatedPic,
    R_CmdDrawPicRotatedST,
    R_CmdNop,
    R_CmdDrawQuad,
    R_CmdDrawQuadST,
    R_CmdDrawQuad4D,
    R_CmdDrawQuad4DRotatedST,
    R_CmdDrawFullScreenPic,
    R_CmdDrawText,
    R_CmdDrawText3D,
    R_CmdDrawFrameCopyFade,
    R_CmdDrawFrameCopyBlend,
    R_CmdDrawPoints,
    R_CmdDrawLines,
    R_CmdDrawTriangles,
    R_CmdSetCodeConstant,
    R_CmdSetProjectionMode,
};

// Advances the cursor by one command in either branch. A handler that failed to move it would make
// the calling walk run the same command forever. Ids outside the table are stepped over by their
// size.
static void R_RunCommand(const GfxCmdHeader** cursor) {
  const GfxCmdHeader* cmd = *cursor;
  GfxCmdHandler handler = cmd->id < RC_ID_COUNT ? kHandlers[cmd->id] : nullptr;
  if (handler) {
    handler(cursor);
  } else {
    *cursor = reinterpret_cast<const GfxCmdHeader*>(reinterpret_cast<const uint8_t*>(cmd) + cmd->size);
  }
}

static const GfxCmdHeader* R_SkipCommand(const GfxCmdHeader* cmd) {
  return reinterpret_cast<const GfxCmdHeader*>(reinterpret_cast<const uint8_t*>(cmd) + cmd->size);
}

// A zero size would never reach the end: such a header ends the walk as the end marker does.
static bool R_IsWalkEnd(const GfxCmdHeader* cmd) { return cmd->id == RC_END_OF_LIST || cmd->size == 0; }

// Runs the plain commands of a list and leaves out the late and UI3D ones, which
// R_ExecuteCommandsForCategory can pick up. It leaves the last batch unflushed; the caller has to
// do that.
void R_ExecuteCommandsFrom(const uint8_t* first) {
  const GfxCmdHeader* cmd = reinterpret_cast<const GfxCmdHeader*>(first);
  while (!R_IsWalkEnd(cmd)) {
    if (cmd->tag < GFX_CMD_TAG_UI3D && !(cmd->tag & GFX_CMD_TAG_LATE)) {
      R_RunCommand(&cmd);
    } else {
      cmd = R_SkipCommand(cmd);
    }
  }
}

void R_ExecuteCommandsForCategory(const GfxCmdList* list, const uint32_t* category, bool deferredOnly) {
  // A null category becomes -1, which selects the commands that carry neither tag.
  int wanted = category ? static_cast<int>(*category) : -1;
  const GfxCmdHeader* cmd = reinterpret_cast<const GfxCmdHeader*>(list->base);
  while (!R_IsWalkEnd(cmd)) {
    uint8_t tag = cmd->tag;
    bool run;
    // The late tag is tested before the UI3D one, so a command with both runs only in the deferred
    // walk, and that walk ignores the category.
    if (deferredOnly) {
      run = (tag & GFX_CMD_TAG_LATE) != 0;
    } else if (tag & GFX_CMD_TAG_LATE) {
      run = false;
    } else if (tag & GFX_CMD_TAG_UI3D) {
      // The low six bits of the tag hold the category number, so a wanted value of 3 matches a
      // UI3D tag whose low bits are 3.
      run = wanted >= 0 && (tag & 0x3F) == wanted;
    } else {
      run = wanted == -1;
    }
    if (run) {
      R_RunCommand(&cmd);
    } else {
      cmd = R_SkipCommand(cmd);
    }
  }
  // Draws what the last commands batched, before the caller changes target or view.
  R_FlushTess2D();
}

// Takes the same walk without running anything and stops at the first late command, so a caller
// can find out whether a deferred walk has work.
bool R_HasDeferredCommands(const GfxCmdList* list) {
  for (const GfxCmdHeader* cmd = reinterpret_cast<const GfxCmdHeader*>(list->base); !R_IsWalkEnd(cmd);
       cmd = R_SkipCommand(cmd)) {
    if (cmd->tag & GFX_CMD_TAG_LATE) return true;
  }
  return false;
}

// --- The stages -------------------------------------------------------------------------------

void R_BeginBackEndFrame(GfxBackEndData* data) {
  // The hook sees each call, also one with null data or a frame that returns early below.
  if (s_exec.hook) s_exec.hook(data);
  {
    std::lock_guard<std::mutex> lock(s_exec.logMutex);
    // A full log takes no more records until R_ClearExecLog; execution itself goes on.
    if (s_exec.logCount < R_EXEC_LOG_CAPACITY) s_exec.log[s_exec.logCount++] = {data, Sys_IsRenderThread(), false};
  }
  s_exec.backEnd.frame = data;
  // Every frame that draws takes the newest movie frame, also a frame that is not counted.
  if (data) {
    R_Cinematic_FrameStart();
    R_Cinematic_UploadFrame(false);
  }
  // Past this point come the counter and the per-frame resets, which are only for frames whose
  // begin stage is marked done. The current frame is already stored by then.
  if (!data || !(data->issueFlags & GFX_ISSUE_BEGIN_DONE)) return;
  s_exec.backEnd.frameCount++;
  R_ForgetTess2DMaterial();
  const Dvar* viewScale = Dvar_FindByHash(R_DVAR_HASH_VIEW_SCALE);
  R_SetFrameViewScale(viewScale ? Dvar_GetFloat(viewScale) : 1.0f);
  if (R_IsDeviceUsable() && R_HasDeviceMutex()) {
    R_LockDevice();
    // Resetting the cache touches shared device state and so happens under the lock, which is
    // given up again before the occluder upload.
    R_ResetGpuStateCache(R_GetImmediateStateCache());
    R_UnlockDevice();
    R_UploadAmbientOccluders(data);
  }
  R_ShaderUpload_Frame();
  R_ResetTess2D();
}

static bool R_FrameHasCommandList(const GfxBackEndData* data) {
  return data->commandList && data->commandList->base;
}

// Draws the current frame up to, but not including, the present. The early returns all come before
// the device lock is taken, so none of them has to release it.
void R_ExecuteFrameCommands() {
  GfxBackEndData* data = s_exec.backEnd.frame;
  if (!data || !(data->issueFlags & GFX_ISSUE_PRESENT)) return;
  // The thread works through worker commands while it waits. The issued mark is read again
  // afterwards, and a frame still without it is not drawn.
  R_ProcessWorkerCmdsUntil(R_WaitFrameIssuedCondition, 1);
  if (!R_IsFrameFlagSet(data->issued)) return;
  // Streamed levels' copies and exchanges, before anything of the frame samples them: an image
  // that changes so changes the picture with equal commands.
  if (!R_StreamIsQueueEmpty()) R_ForceFrameDraw();
  // The queue is tested above before it is processed here, since processing may empty it and hide
  // that an image changed.
  R_StreamProcessQueue();
  // The back buffer holds this frame already: nothing is drawn, nothing presented.
  if (R_IsFrameUnchanged(data)) return;
  if (data->viewCount) R_DrawViewsOutput();
  // Until the front end hands views that draw their output (a scene target), the 2-D commands
  // draw over a known colour, not over whatever the frame buffer held.
  bool viewOutput = false;
  for (uint32_t i = 0; i < data->viewCount && i < GFX_MAX_FRAME_VIEWS; i++) {
    viewOutput |= R_ViewDrawsScene(&data->views[i]);
  }
  if (!viewOutput) R_ClearFrameStandIn();
  GfxCodeState* state = &s_exec.backEnd.codeState;
  R_InitCodeState(state, R_GetCodeStateTemplate(), false);
  // Set after R_InitCodeState, which rebuilds the state from the template.
  state->constants.frameData = data;
  // Before the device exists (tests, a dedicated start) there is no mutex to take.
  bool locked = R_HasDeviceMutex();
  if (locked) R_LockDevice();
  // Only a frame without views prepares the UI3D target here.
  if (R_FrameHasCommandList(data) && !data->viewCount) {
    R_ClearUI3DTarget();
    R_PrepareUI3DState(R_GetUI3DState(), nullptr);
  }
  // The target comes before the viewport and the constants, so that those are set on a state that
  // knows its target's size.
  R_BindFrameBufferTarget();
  R_SetViewportToDisplay();
  R_SetGameTimeConstant(state, 0.0f);
  R_SetSystemTimeConstant(state);
  R_SetScriptParmsConstant(state, 0.0f);
  // The identity quaternion, meaning no head rotation for the 2-D commands.
  static const float kIdentityQuat[4] = {0, 0, 0, 1};
  R_SetHeadRotation(state, kIdentityQuat);
  // Comes before the walk because text commands sample the glyph images.
  R_FlushGlyphCache();
  if (R_FrameHasCommandList(data)) {
    R_ExecuteCommandsFrom(data->commandList->base);
    // The walk leaves its last batch pending; it must be drawn while the device is still locked.
    R_FlushTess2D();
  }
  if (locked) R_UnlockDevice();
}

void R_EndBackEndFrame(uint32_t issueFlags) {
  if (issueFlags & GFX_ISSUE_PRESENT) R_PresentFrame();
}

// --- The record --------------------------------------------------------------------------------

void R_NoteFramePresented() {
  std::lock_guard<std::mutex> lock(s_exec.logMutex);
  // Marks the newest record, so a present has to be noted before the next frame begins. With an
  // empty log nothing happens.
  if (s_exec.logCount > 0) s_exec.log[s_exec.logCount - 1].presented = true;
}

RExecRecord R_GetExecRecord(int index) {
  std::lock_guard<std::mutex> lock(s_exec.logMutex);
  // Returns a copy made under the lock, or an empty record for an index outside the log.
  return index >= 0 && index < s_exec.logCount ? s_exec.log[index] : RExecRecord{};
}

int R_GetExecLog(const RExecRecord** records) {
  std::lock_guard<std::mutex> lock(s_exec.logMutex);
  *records = s_exec.log;
  // The caller receives the live array, not a copy: the lock covers only reading the count, and
  // later frames may add to the records or mark them.
  return s_exec.logCount;
}

void R_ClearExecLog() {
  std::lock_guard<std::mutex> lock(s_exec.logMutex);
  // Resetting the count is enough, since readers stop at it and new records overwrite the old.
  s_exec.logCount = 0;
}

// Passing null removes the hook.
void R_SetExecHookForTest(void (*hook)(GfxBackEndData* data)) { s_exec.hook = hook; }
