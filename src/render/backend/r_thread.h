#pragma once
// The render thread (slot 1), the main thread's pause and resume of it, the renderer lock that
// whoever runs the back end holds, and background screen updates: while the main thread is
// blocked in a long operation the render thread runs the client's screen update itself.

#include <cstdint>

void R_StartRenderThread();
// The end of renderer start-up (the render thread may run once resumed) and its shutdown (the
// render thread is paused and stays parked).
void R_MarkRendererThreaded();
void R_ShutdownRenderThread();
bool R_IsRendererThreaded();
bool R_IsRenderThreadPaused();

void R_PauseRenderThread();
void R_ResumeRenderThread();
// True when the caller must take the renderer lock again afterwards.
bool R_YieldRenderer();
void R_AcquireRendererLock();
bool R_IsRendererLockOwner();
void R_ReleaseRendererLock();
// True while a thread waits to enter the renderer lock.
bool R_IsRendererLockWanted();

void R_BeginBackgroundScreenUpdate();
int R_EndBackgroundScreenUpdate();
int R_SuspendBackgroundScreenUpdate();
void R_ResumeBackgroundScreenUpdate(int count);
bool R_IsBackgroundScreenUpdateActive();
bool R_IsRenderThreadUpdatingScreen();

// Back-end availability: raised while the render thread is parked, lowered while the main
// thread runs the back end inline.
int R_GetBackEndAvailability();
void R_SetMainThreadRunsBackEnd(bool on);
bool R_DoesMainThreadRunBackEnd();

// The render thread's own steps (its entry and one handed-off frame).
void R_RenderThread(unsigned int slot);
void R_RenderThreadFrame(struct GfxBackEndData* data);
bool R_WaitFrameIssuedCondition();
// While a background screen update is active, waits (1 ms at a time) until it ends.
void R_WaitForBackgroundUpdate();
