#pragma once
// The back end's three stages of a frame (begin, scene, command list) and the walkers of the
// render command lists, with the back-end state all drawing goes through: the code state, the
// context's viewport and scissor, and the pixel aspect of the bound target.

#include <cstdint>

#include "render/backend/r_code_state.h"
#include "render/backend/r_state_cache.h"

struct GfxBackEndData;
struct GfxCmdList;
struct GfxCmdHeader;

constexpr uint16_t GFX_SCISSOR_FULL = 8192;

struct GfxBackEndState {
  GfxCodeState codeState;
  float pixelAspect = 1.0f;  // target height x display aspect / target width
  GfxBackEndData* frame = nullptr;
  uint32_t frameCount = 0;  // begun back-end frames
};
GfxBackEndState* R_GetBackEndState();

// The stages, in this order for every frame.
void R_BeginBackEndFrame(GfxBackEndData* data);
void R_DrawBackEndScene();
void R_ExecuteFrameCommands();
// Presents when the issue flags ask for it.
void R_EndBackEndFrame(uint32_t issueFlags);
// Presents the frame.
void R_PresentFrame();
// The frame data the back end is executing (null between frames), and forgetting it.
GfxBackEndData* R_GetBackEndCurrentFrame();
void R_ClearBackEndFrame();

// The categorised walk: the commands of one category (null: the uncategorised ones), or only
// the deferred ones.
void R_ExecuteCommandsForCategory(const GfxCmdList* list, const uint32_t* category, bool deferredOnly);
bool R_HasDeferredCommands(const GfxCmdList* list);
// Runs one command list from `first` until its end the way the frame's own walk does.
void R_ExecuteCommandsFrom(const uint8_t* first);

// Applies the code state's dirty viewport to the context: viewport and scissor (or the given
// scissor) and the viewport constants.
void R_ApplyDirtyViewport(const GfxScissor* scissor);
// The code state's viewport := (0, 0) and the display size of the video configuration.
void R_SetViewportToDisplay();
// Makes the frame buffer the current target: the code state's target size and the pixel aspect.
void R_BindFrameBufferTarget();

// Handlers of the control commands.
const GfxCmdHeader* R_CmdSetMaterialColor(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdSetLit2DConstants(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdClearScreen(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdSetViewport(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdSetScissor(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdClearScissor(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdNop(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdSetCodeConstant(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdSetProjectionMode(const GfxCmdHeader** cursor);

// What the back end ran, in order (its record, for tests).
constexpr int R_EXEC_LOG_CAPACITY = 256;
struct RExecRecord {
  const GfxBackEndData* data;
  bool onRenderThread;
  bool presented;
};
int R_GetExecLog(const RExecRecord** records);
// One record, copied under the record's lock (the render thread marks its present later).
RExecRecord R_GetExecRecord(int index);
void R_ClearExecLog();
// Makes R_BeginBackEndFrame call `hook` first (null: none), so that a test can act mid-frame.
void R_SetExecHookForTest(void (*hook)(GfxBackEndData* data));
// Marks the last frame of the record as presented (the present path calls it).
void R_NoteFramePresented();
