#pragma once
// The back end's three stages of a frame and the present, as the frame hand-off and the render
// thread run them.

#include <cstdint>

struct GfxBackEndData;

// Not built yet: makes the frame data current for the back end.
void R_BeginBackEndFrame(GfxBackEndData* data);
// Not built yet: the scene stage of the current frame.
void R_DrawBackEndScene();
// Not built yet: the UI 3-D and command-list pass of the current frame.
void R_ExecuteFrameCommands();
// Not built yet: presents when the issue flags ask for it.
void R_EndBackEndFrame(uint32_t issueFlags);
// Not built yet: presents the frame.
void R_PresentFrame();
// Not built yet: forgets the back end's current frame data.
void R_ClearBackEndFrame();

// What the stand-in ran, in order (its record, for tests).
constexpr int R_EXEC_LOG_CAPACITY = 256;
struct RExecRecord {
  const GfxBackEndData* data;
  bool onRenderThread;
  bool presented;
};
int R_GetExecLog(const RExecRecord** records);
void R_ClearExecLog();
// Makes R_BeginBackEndFrame call `hook` first (null: none), so that a test can act mid-frame.
void R_SetExecHookForTest(void (*hook)(GfxBackEndData* data));
// Not built yet: the frame data the back end is executing (null between frames).
GfxBackEndData* R_GetBackEndCurrentFrame();
