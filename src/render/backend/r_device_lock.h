#pragma once
// The device mutex, which every user of the immediate context holds, and the frame counters
// that keep the main thread at most two frames ahead of the presented ones.

#include <cstdint>

constexpr uint32_t R_DEVICE_LOCK_NO_OWNER = 0xFFFFFFFF;
// Frames the main thread may have issued beyond the completed ones, plus one.
constexpr uint32_t R_MAX_FRAMES_IN_FLIGHT = 3;

// Made with the device; closed at its shutdown.
void R_CreateDeviceMutex();
void R_DestroyDeviceMutex();
bool R_HasDeviceMutex();

// Recursive: the owner is remembered at the first hold and forgotten at the last release.
void R_LockDevice();
// On the main thread the window events are pumped between two waits.
void R_LockDeviceAnyThread();
void R_UnlockDevice();
// Gives back the device mutex as often as the calling thread holds it.
void R_ReleaseDeviceMutexFully();
uint32_t R_GetDeviceLockOwner();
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
