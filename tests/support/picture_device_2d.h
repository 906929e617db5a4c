#pragma once
// The Vulkan device (lavapipe without a GPU, validation layers on) set up for 2-D pictures of one
// size: the transient streams the 2-D batches go through, the built-in images and the video size
// the 2-D code reads. A command list is drawn into an offscreen target cleared to black and read
// back as a picture.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_window.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_tess.h"
#include "support/draw2d_commands.h"
#include "support/reference_picture.h"

namespace q7test {

class PictureDevice2D {
 public:
  // Empty when the device is ready; otherwise why the picture cannot be drawn here.
  std::string Start(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", false, DVAR_READONLY);
    R_RegisterDvars();
    R_CreateDeviceMutex();
    mutex_ = true;
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) return std::string("no Vulkan 1.3 device: ") + Gpu_GetLastError();
    device_ = true;
    if (!Gpu_IsValidationEnabled()) return "the Vulkan validation layers are not installed";
    R_InitDynamicBuffers();
    R_InitBuiltinImages();
    PublishVideoSize(width, height);
    return "";
  }
  void Stop() {
    if (device_) {
      R_ReleaseTess2DResources();
      R_ShutdownBuiltinImages();
      R_ShutdownDynamicBuffers();
      target_.Release();
      Gpu_DestroyDevice();
      device_ = false;
    }
    PublishVideoSize(640, 480);
    if (mutex_) R_DestroyDeviceMutex();
    mutex_ = false;
  }
  RgbPicture Draw(GfxCmdList* list) {
    const float black[4] = {0, 0, 0, 1};
    RgbPicture picture;
    if (!target_.Make(width_, height_, black)) {
      ADD_FAILURE() << "no offscreen target";
      return picture;
    }
    Prepare2DBackEnd(width_, height_);
    R_ExecuteCommandsForCategory(list, nullptr, false);
    picture = RgbFromRgba(target_.Read(), width_, height_);
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
    return picture;
  }

 private:
  static void PublishVideoSize(uint32_t width, uint32_t height) {
    GfxWindowParms parms = {};
    parms.renderWidth = parms.displayWidth = width;
    parms.renderHeight = parms.displayHeight = height;
    parms.aspectRatio = static_cast<float>(width) / static_cast<float>(height);
    R_PublishVidConfig(&parms);
  }
  uint32_t width_ = 0, height_ = 0;
  bool mutex_ = false, device_ = false;
  OffscreenTarget target_;
};

}  // namespace q7test
