#include "render/backend/r_vidmode.h"

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_display_fixture.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_init.h"
#include "support/render_recording_fixture.h"

namespace {

// A windowed target of 1024 x 768 on the recording device, the display one 1920 x 1080 monitor.
class SwapChainResizeTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    ASSERT_TRUE(R_TestUseOneDisplay(1920, 1080));
    Dvar_SetFromString(r_fullscreen, "0");
    Dvar_SetFromString(r_windowWidth, "1024");
    Dvar_SetFromString(r_windowHeight, "768");
    GpuSwapChainDesc desc = {1024, 768, GPU_FORMAT_R8G8B8A8_UNORM, 2, true, nullptr};
    target_ = R_GetWindowTarget(0);
    target_->swapChain = Gpu_CreateSwapChain(&desc);
    target_->bufferWidth = 1024;
    target_->bufferHeight = 768;
    Gpu_ClearRecords();
  }
  void TearDown() override {
    Gpu_ReleaseSwapChain(target_->swapChain);
    *target_ = {};
    RecordingDeviceTest::TearDown();
  }
  GfxWindowTarget* target_ = nullptr;
};

TEST_F(SwapChainResizeTest, ThePresentSizeDoesNothingAndANewSizeResizesTheBuffers) {
  GfxWindowParms parms = {};
  R_SetWindowParms(&parms, nullptr);
  ASSERT_TRUE(R_ResizeSwapChain(target_, &parms));
  EXPECT_EQ(Gpu_CountRecords("ResizeTarget"), 0);
  EXPECT_EQ(Gpu_CountRecords("ResizeBuffers"), 0);

  Dvar_SetFromString(r_windowWidth, "800");
  Dvar_SetFromString(r_windowHeight, "600");
  R_SetWindowParms(&parms, nullptr);
  ASSERT_TRUE(R_ResizeSwapChain(target_, &parms));
  EXPECT_EQ(Gpu_CountRecords("ResizeBuffers"), 1);
  EXPECT_EQ(target_->bufferWidth, 800u);
  EXPECT_EQ(target_->bufferHeight, 600u);
  uint32_t w = 0, h = 0;
  GpuTexture* buffer = Gpu_GetSwapChainBuffer(target_->swapChain, 0);
  ASSERT_NE(buffer, nullptr);
  GpuMapped mapped;
  ASSERT_TRUE(Gpu_MapTexture(buffer, 0, GPU_MAP_READ, &mapped));
  w = mapped.rowPitch / 4;
  h = mapped.depthPitch / mapped.rowPitch;
  Gpu_UnmapTexture(buffer, 0);
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 600u);

  // Full screen: the chosen mode's size, and its rate is remembered, so that again is nothing.
  Dvar_SetFromString(r_fullscreen, "1");
  R_SetWindowParms(&parms, nullptr);
  ASSERT_TRUE(R_ResizeSwapChain(target_, &parms));
  EXPECT_EQ(target_->bufferWidth, 1920u);
  EXPECT_EQ(target_->fullscreenMode.refreshNumerator, 60u);
  EXPECT_EQ(target_->fullscreenMode.refreshDenominator, 1u);
  Gpu_ClearRecords();
  ASSERT_TRUE(R_ResizeSwapChain(target_, &parms));
  EXPECT_EQ(Gpu_CountRecords("ResizeBuffers"), 0);
}

TEST_F(SwapChainResizeTest, TheFullScreenSwitchFollowsTheSettings) {
  Dvar_SetFromString(r_fullscreen, "1");
  Dvar_SetFromString(r_borderless, "0");
  ASSERT_TRUE(R_SetFullscreenState());
  EXPECT_EQ(target_->exclusiveFullscreen, 1u);
  EXPECT_TRUE(Gpu_GetFullscreenState(target_->swapChain));
  EXPECT_EQ(target_->fullscreenOutput, R_GetChosenMonitor()->output);
  // Already so: no second switch.
  Gpu_ClearRecords();
  ASSERT_TRUE(R_SetFullscreenState());
  EXPECT_EQ(Gpu_CountRecords("SetFullscreenState"), 0);
  // Borderless is a window.
  Dvar_SetFromString(r_borderless, "1");
  ASSERT_TRUE(R_SetFullscreenState());
  EXPECT_EQ(target_->exclusiveFullscreen, 0u);
  EXPECT_FALSE(Gpu_GetFullscreenState(target_->swapChain));
}

}  // namespace
