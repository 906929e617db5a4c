// Stand-in, not built yet: a frame none of whose views draws a scene starts as the stand-in's
// clear colour, so that its 2-D commands draw over a known colour.
#include "render/backend/r_frame_standin.h"

#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_init.h"

void R_ClearFrameStandIn() {
  GfxWindowTarget* target = R_GetWindowTarget(0);
  if (target->swapChain) {
    R_LockDevice();
    GpuTexture* buffer = Gpu_GetSwapChainBuffer(target->swapChain, 0);
    if (GpuView* view = buffer ? Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, buffer, GPU_FORMAT_UNKNOWN) : nullptr) {
      const float rgba[4] = {R_STANDIN_CLEAR_RGB[0] / 255.0f, R_STANDIN_CLEAR_RGB[1] / 255.0f,
                             R_STANDIN_CLEAR_RGB[2] / 255.0f, 1.0f};
      Gpu_ClearRenderTargetView(nullptr, view, rgba);
      Gpu_ReleaseView(view);
    }
    R_UnlockDevice();
  }
}
