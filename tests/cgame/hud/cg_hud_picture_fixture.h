#pragma once
// HUD drawing as a player sees it: the client game's 2-D commands for the virtual 640 x 480
// screen on 256 x 192 pixels (0.4 pixels a unit), drawn by the Vulkan device (lavapipe without a
// GPU, validation layers on) into an offscreen target and read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cgame/cg_test_process.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_window.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_tess.h"
#include "support/draw2d_commands.h"
#include "support/reference_picture.h"

namespace q7test {

class HudPictureTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 256, kHeight = 192;

  void SetUp() override {
    CgTestProcess();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", false, DVAR_READONLY);
    R_RegisterDvars();
    R_CreateDeviceMutex();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    device_ = true;
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    R_InitDynamicBuffers();  // the 2-D batches go through the transient streams
    R_InitBuiltinImages();
    GfxWindowParms parms = {};
    parms.renderWidth = parms.displayWidth = kWidth;
    parms.renderHeight = parms.displayHeight = kHeight;
    parms.aspectRatio = static_cast<float>(kWidth) / kHeight;
    R_PublishVidConfig(&parms);
    R_InitCommandLists();
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, kWidth, kHeight, kWidth, kHeight);
  }
  void TearDown() override {
    R_ShutdownCommandLists();
    if (device_) {
      R_ReleaseTess2DResources();
      R_ShutdownBuiltinImages();
      R_ShutdownDynamicBuffers();
      target_.Release();
      Gpu_DestroyDevice();
    }
    GfxWindowParms parms = {};
    parms.renderWidth = parms.displayWidth = 640;
    parms.renderHeight = parms.displayHeight = 480;
    parms.aspectRatio = 4.0f / 3.0f;
    R_PublishVidConfig(&parms);
    R_DestroyDeviceMutex();
  }

  // The frame's commands drawn on black.
  RgbPicture Execute() {
    const float black[4] = {0, 0, 0, 1};
    RgbPicture picture;
    if (!target_.Make(kWidth, kHeight, black)) {
      ADD_FAILURE() << "no offscreen target";
      return picture;
    }
    Prepare2DBackEnd(kWidth, kHeight);
    R_ExecuteCommandsForCategory(R_GetCurrentCommandList(), nullptr, false);
    picture = RgbFromRgba(target_.Read(), kWidth, kHeight);
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
    return picture;
  }

  static std::filesystem::path ReferencePath(const std::string& name) {
    return std::filesystem::path(Q7_SOURCE_DIR) / "tests/cgame/hud/pictures" / (name + ".ppm");
  }

  bool device_ = false;
  OffscreenTarget target_;
};

}  // namespace q7test
