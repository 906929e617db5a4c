#pragma once
// Present: the swap chain shown with the sync interval, occluded windows only tested, a failing
// present fatal, a tiled screenshot's capture in its place; the frame fenced and counted as
// presented.

#include <cstdint>

#include "platform/gpu_device.h"

// Presents to this swap chain in place of the main window's (null: the window's again).
void R_SetPresentSwapChainForTest(GpuSwapChain* swapChain);
// Registers "r_swapInterval": the vertical blanks a present waits for (clamped to 0..4 when
// presenting; 0 shows a frame at once).
void R_RegisterPresentDvars();
// The device code sets 1 when it re-creates the frame's resources: that many presents are skipped.
void R_SetPresentSkipCount(int count);
bool R_WasPresentOccluded();
// The GPU fence issued after the last present (null before one).
GpuQuery* R_GetLastFrameFence();
uint32_t R_GetPresentCount();

// The present call (tests put a scripted one in; null: the device's).
using RPresentFunction = GpuResult (*)(GpuSwapChain* swapChain, uint32_t syncInterval, bool testOnly);
void R_SetPresentFunctionForTest(RPresentFunction present);
