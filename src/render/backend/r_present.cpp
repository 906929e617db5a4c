#include "render/backend/r_present.h"

#include <climits>

#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_window.h"
#include "render/backend/r_capture.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_fence.h"
#include "render/backend/r_frame_skip.h"
#include "render/backend/r_init.h"
#include "render/backend/r_screen_tiling.h"
#include "render/backend/r_vidmode.h"

constexpr int R_MAX_SYNC_INTERVAL = 4;
// A player's screen waits for the vertical blank: no torn frames, no frames the display drops.
constexpr int R_SWAP_INTERVAL_DEFAULT = 1;

struct PresentGlobals {
  GpuSwapChain* swapChain;
  uint32_t swapIntervalHash;
  int skipCount;
  bool occluded;
  bool inPresent;  // read by the window procedure's resize path
  uint32_t presentCount;
  RPresentFunction present;
  GpuQuery* lastFrameFence;  // the fence the last presented frame ended with
  bool lostBefore;            // the last present lost the device
};
static PresentGlobals s_present;

void R_SetPresentSwapChainForTest(GpuSwapChain* swapChain) { s_present.swapChain = swapChain; }

// The main window's swap chain, unless a test put its own in.
static GpuSwapChain* R_PresentSwapChainOfWindow() {
  if (s_present.swapChain) return s_present.swapChain;
  return R_GetWindowTargetCount() ? R_GetWindowTarget(0)->swapChain : nullptr;
}
void R_RegisterPresentDvars() {
  // Any value is kept as set: the present takes it clamped to the intervals a device offers.
  s_present.swapIntervalHash = Dvar_HashName("r_swapInterval");
  Dvar_RegisterInt(s_present.swapIntervalHash, "r_swapInterval", R_SWAP_INTERVAL_DEFAULT, INT_MIN, INT_MAX,
                   DVAR_ARCHIVE);
}
void R_SetPresentSkipCount(int count) {
  s_present.skipCount = count;
  // Re-made resources hold no picture yet.
  if (count) R_ForceFrameDraw();
}
bool R_WasPresentOccluded() { return s_present.occluded; }
uint32_t R_GetPresentCount() { return s_present.presentCount; }
void R_SetPresentFunctionForTest(RPresentFunction present) { s_present.present = present; }

// The present's result (GPU_OK when skipped).
static GpuResult R_PresentSwapChain(GpuSwapChain* swapChain, uint32_t interval) {
  if (s_present.skipCount > 0) {
    s_present.skipCount--;
    return GPU_OK;
  }
  RPresentFunction present = s_present.present ? s_present.present : Gpu_Present;
  s_present.inPresent = true;
  GpuResult result = present(swapChain, interval, s_present.occluded);
  s_present.inPresent = false;
  s_present.occluded = result == GPU_OCCLUDED;
  s_present.presentCount++;
  return result;
}

void R_PresentFrame() {
  if (R_TakePresentSkip()) {
    // Shown already: only the frame slot is given back.
    R_CountPresentedFrame();
    R_ResetTransientIndices();
    return;
  }
  // Read at every present: a change shows from the next frame on.
  const Dvar* setting = s_present.swapIntervalHash ? Dvar_FindByHash(s_present.swapIntervalHash) : nullptr;
  int interval = setting ? Dvar_GetInt(setting) : R_SWAP_INTERVAL_DEFAULT;
  interval = interval < 0 ? 0 : (interval > R_MAX_SYNC_INTERVAL ? R_MAX_SYNC_INTERVAL : interval);
  GpuSwapChain* swapChain = R_PresentSwapChainOfWindow();
  bool locked = R_HasDeviceMutex();
  if (locked) R_LockDevice();
  GpuResult result = GPU_OK;
  if (R_GetScreenTiling()->enabled) {
    // A tiled screenshot owns the back buffer: its tile is captured, nothing is shown.
    if (swapChain) R_CaptureBackBufferToStaging(nullptr, Gpu_GetSwapChainBuffer(swapChain, 0));
  } else if (R_HasCaptureStaging()) {
    R_ReleaseCaptureStaging();
  } else if (swapChain) {
    // Before the device has made its swap chain there is nothing on screen to replace.
    result = R_PresentSwapChain(swapChain, static_cast<uint32_t>(interval));
    if (result >= 0 && !CL_IsVideoChangePending() && !Sys_IsWindowInSizeMove() && R_CheckFullscreenState()) {
      CL_RequestVideoReconfig();
    }
  }
  if (result >= 0) {
    R_IssueGpuFence(&s_present.lastFrameFence);
    R_CountPresentedFrame();
    R_NoteFramePresented();
    Sys_NotePaint();
  }
  // The error unwinds past this frame: the device mutex is given back first.
  if (locked) R_UnlockDevice();
  R_ResetTransientIndices();
  // A lost device is reset once; lost again at the next present, it is gone for good.
  if (result == GPU_DEVICE_LOST) R_ForceFrameDraw();
  if (result == GPU_DEVICE_LOST && !s_present.lostBefore && R_ResetLostDevice()) {
    s_present.lostBefore = true;
    return;
  }
  if (result < 0) Com_Error(ERR_FATAL, "IDXGISwapChain::Present failed: %s\n", R_ErrorDescription(result));
  s_present.lostBefore = false;
}

GpuQuery* R_GetLastFrameFence() { return s_present.lastFrameFence; }
