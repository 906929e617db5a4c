#pragma once
// The device mutex, which every user of the immediate context holds, and the frame counters
// that keep the main thread at most two frames ahead of the presented ones.

#include <cstdint>

struct GfxCmdBufContext;

constexpr uint32_t R_DEVICE_LOCK_NO_OWNER = 0xFFFFFFFF;
// Frames the main thread may have issued beyond the completed ones, plus one.
constexpr uint32_t R_MAX_FRAMES_IN_FLIGHT = 3;

// Made with the device; closed at its shutdown.
void R_CreateDeviceMutex();
void R_DestroyDeviceMutex();
bool R_HasDeviceMutex();

// Recursive: the owner is remembered at the first hold and forgotten at the last release.
void R_LockDevice();
// The same from any thread; on the main thread the window events are pumped between two waits.
void R_LockDeviceAnyThread();
void R_UnlockDevice();
// Gives back the device mutex as often as the calling thread holds it.
void R_ReleaseDeviceMutexFully();
uint32_t R_GetDeviceLockOwner();
// A pass's bracket: the device mutex (when it exists) held once more, and the immediate
// context's GPU state cache handed to the pass's cache; the unlock hands it back and gives both
// holds back.
void R_LockGfxDevice(GfxCmdBufContext context);
void R_UnlockGfxDevice(GfxCmdBufContext context);
uint32_t R_GetDeviceLockCount();
int32_t R_GetDeviceLockWaiters();

// Frame counters, compared as signed differences so that they may wrap.
uint32_t R_GetFramesIssued();
uint32_t R_GetFramesPresented();
uint32_t R_GetFramesCompleted();
// Waits until fewer than three frames are issued and not completed, then issues one; returns
// its number.
uint32_t R_WaitForFrameSlot();
void R_CountPresentedFrame();
void R_UpdateCompletedFrames();
// Drops every frame in flight: presented and completed become issued.
void R_ResetFrameCounters();

// Whether the back end may draw: false before the device exists.
bool R_IsDeviceReady();
// At most one frame waits for the render thread and fewer than two are in flight.
bool R_IsBackEndCaughtUp();
// Drains the GPU through the frame query, then drops every frame in flight.
void R_ResetFrameFences();
// The error path: without force only an abandoned current frame is reset.
void R_ResetBackEndOnError(bool force);
// Main thread: waits until the back end has caught up. A callback is called with a deadline
// one second ahead (microseconds of the process clock) and stops the wait by returning 0;
// the main thread then helps with worker commands until the back end has caught up.
void R_WaitForBackEnd(int (*callback)(uint64_t deadline));
// Critical section 20 around the device's GPU waits.
void R_LockGpuWait();
void R_UnlockGpuWait();
void R_ClearFrameFencePending();
// Ends the frame's event query, marking the current point of the command stream.
void R_IssueDeviceFence();
// Polls the frame's event query until the GPU has reached it.
void R_WaitForGpu();
