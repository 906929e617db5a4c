#pragma once
// The renderer back end as start-up, the frame's error path and shutdown drive it.

// Not built yet: renderer start-up on the main thread, including the render thread.
void R_InitRenderer();
// Not built yet: brings the render thread to a stop between frames.
void R_PauseRenderThread();
// Not built yet: lets the render thread run again.
void R_ResumeRenderThread();
// Not built yet: ends every nested background screen update and returns the nesting count.
int R_SuspendBackgroundScreenUpdate();
// Not built yet: re-enters that many background screen update levels.
void R_ResumeBackgroundScreenUpdate(int count);
// Not built yet: the shader pre-upload loop's per-frame step.
void R_PreuploadShaders();
