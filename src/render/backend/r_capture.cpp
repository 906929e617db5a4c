/*
 * Lends one back buffer's texels to a reader on another thread by way of a staging texture and two
 * auto-reset events. The render thread copies, maps and publishes, signals ready and blocks on
 * done until the reader, having got the pointer from R_WaitForCapture, calls R_FinishCapture. That
 * wait is given no timeout, so a reader that takes a capture must also finish it.
 */
#include "render/backend/r_capture.h"

#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_init.h"

namespace {

struct CaptureGlobals {
  GpuTexture* staging;
  uint32_t width, height;
  const uint8_t* texels;  // published while the consumer reads
  uint32_t rowPitch;
  SysWaitEvent* ready;
  SysWaitEvent* done;
};
CaptureGlobals s_capture;

// Both events auto-reset, made once for the process.
void R_MakeCaptureEvents() {
  // The static's initializer runs once even when both threads get here together, so neither
  // replaces an event the other already waits on.
  static const bool made = [] {
    Sys_CreateEvent(false, false, &s_capture.ready);
    Sys_CreateEvent(false, false, &s_capture.done);
    return true;
  }();
  (void)made;
}

}  // namespace

bool R_CaptureBackBufferToStaging(GpuCommandBuffer* context, GpuTexture* backBuffer) {
  R_MakeCaptureEvents();
  if (!backBuffer) return false;
  // The texture keeps the size it was made with, so after a window size change it must be released
  // before the next capture.
  if (!s_capture.staging) {
    const GfxWindowTarget* window = R_GetWindowTarget(0);
    GpuTextureDesc desc = {window->bufferWidth, window->bufferHeight, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM,
                           GPU_TEXTURE_STAGING};
    s_capture.staging = Gpu_CreateTexture(&desc, nullptr);
    if (!s_capture.staging) return false;
    s_capture.width = desc.width;
    s_capture.height = desc.height;
  }
  Gpu_CopyResource(context, s_capture.staging, backBuffer);
  GpuMapped mapped;
  if (!Gpu_MapTexture(s_capture.staging, 0, GPU_MAP_READ, &mapped)) return false;
  s_capture.texels = static_cast<const uint8_t*>(mapped.data);
  s_capture.rowPitch = mapped.rowPitch;
  Sys_SetEvent(s_capture.ready);
  Sys_WaitEvent(s_capture.done);
  s_capture.texels = nullptr;
  Gpu_UnmapTexture(s_capture.staging, 0);
  return true;
}

bool R_HasCaptureStaging() { return s_capture.staging != nullptr; }

void R_ReleaseCaptureStaging() {
  if (s_capture.staging) Gpu_ReleaseTexture(s_capture.staging);
  s_capture.staging = nullptr;
}

const uint8_t* R_WaitForCapture(int timeoutMs, uint32_t* width, uint32_t* height, uint32_t* rowPitch) {
  R_MakeCaptureEvents();
  if (!Sys_WaitEventTimeout(s_capture.ready, timeoutMs)) return nullptr;
  *width = s_capture.width;
  *height = s_capture.height;
  *rowPitch = s_capture.rowPitch;
  return s_capture.texels;
}

void R_FinishCapture() {
  R_MakeCaptureEvents();
  Sys_SetEvent(s_capture.done);
}
