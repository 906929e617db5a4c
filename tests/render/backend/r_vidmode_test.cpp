/*
 * Checks how the swap chain follows the window's settings, on the recording device, whose log
 * shows which calls were made. Settings are written as dvar text; R_SetWindowParms turns them into
 * parameters for R_ResizeSwapChain, while R_SetFullscreenState reads the settings itself.
 * R_CheckFullscreenState goes the other way and writes the settings from the state it finds. The
 * tests share window target 0, which the fixture fills before each one and empties after it, and
 * the log is cleared where a count has to start from zero.
 */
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
    // The target is filled by hand with the size the swap chain is made with, so the first resize
    // to 1024 x 768 finds nothing to change.
    target_ = R_GetWindowTarget(0);
    target_->swapChain = Gpu_CreateSwapChain(&desc);
    target_->bufferWidth = 1024;
    target_->bufferHeight = 768;
    Gpu_ClearRecords();
  }
  void TearDown() override {
    // Released while the target still holds the pointer; emptying the target then keeps a stale
    // swap chain from the next test.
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
  // The parameters are a snapshot of the settings, so they are taken again after each change; with
  // the old ones the resize would see the old size.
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
  // The size is read from the buffer itself, not from the target's fields: at 4 bytes a texel, a
  // row of 3200 bytes is 800 texels, and 1920000 / 3200 is 600 rows.
  w = mapped.rowPitch / 4;
  h = mapped.depthPitch / mapped.rowPitch;
  Gpu_UnmapTexture(buffer, 0);
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 600u);

  // Full screen: the chosen mode's size, and its rate is remembered, so that again is nothing.
  Dvar_SetFromString(r_fullscreen, "1");
  R_SetWindowParms(&parms, nullptr);
  ASSERT_TRUE(R_ResizeSwapChain(target_, &parms));
  // The window settings still say 800 x 600 here; in full screen the monitor's mode decides
  // instead.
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
  // r_fullscreen is still 1: exclusive full screen needs it on and r_borderless off.
  ASSERT_TRUE(R_SetFullscreenState());
  EXPECT_EQ(target_->exclusiveFullscreen, 0u);
  EXPECT_FALSE(Gpu_GetFullscreenState(target_->swapChain));
}

// After a present the swap chain's own state is compared with the mode the window was set up
// in: a loss or gain of full screen behind the renderer's back, or a borderless window whose
// monitor no longer has the published size, asks for a reconfigure and the settings follow.
TEST_F(SwapChainResizeTest, TheFullScreenCheckAsksForAReconfigureOnlyWhenTheStateChanged) {
  // The last two fields are the settings after the check. Full screen lost goes from 1, 0 to 0, 0;
  // a window gone full screen from 0, 0 to 1, 0; borderless gone full screen from 1, 1 to 1, 0.
  // The changed monitor asks for a reconfigure but leaves 1, 1.
  struct Case {
    const char* what;
    uint32_t mode;
    bool swapChainFullscreen;
    uint32_t publishedWidth;  // by 1080 lines, or 720 for 1280
    bool window;
    bool expected;
    bool fullscreenAfter;
    bool borderlessAfter;
  } cases[] = {
      {"still full screen", R_WINDOW_MODE_FULLSCREEN, true, 1920, true, false, true, false},
      {"full screen lost", R_WINDOW_MODE_FULLSCREEN, false, 1920, true, true, false, false},
      {"a window gone full screen", R_WINDOW_MODE_WINDOWED, true, 1024, true, true, true, false},
      {"a window as it was", R_WINDOW_MODE_WINDOWED, false, 1024, true, false, false, false},
      {"borderless on its monitor", R_WINDOW_MODE_BORDERLESS, false, 1920, true, false, true, true},
      {"borderless on a monitor that changed", R_WINDOW_MODE_BORDERLESS, false, 1280, true, true, true, true},
      {"borderless gone full screen", R_WINDOW_MODE_BORDERLESS, true, 1920, true, true, true, false},
      {"offscreen", R_WINDOW_MODE_FULLSCREEN, false, 1920, false, false, true, false},
  };
  // Only its address is used, as a window handle that is not null. The offscreen row has none, and
  // its missing full screen is then not reported as lost.
  static int fakeWindow;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetFromString(r_fullscreen, c.mode == R_WINDOW_MODE_WINDOWED ? "0" : "1");
    Dvar_SetFromString(r_borderless, c.mode == R_WINDOW_MODE_BORDERLESS ? "1" : "0");
    GfxWindowParms parms = {};
    parms.displayWidth = c.publishedWidth;
    parms.displayHeight = c.publishedWidth == 1280 ? 720 : 1080;
    parms.renderWidth = parms.sceneWidth = parms.displayWidth;
    parms.renderHeight = parms.sceneHeight = parms.displayHeight;
    R_PublishVidConfig(&parms);
    target_->windowMode = c.mode;
    target_->hwnd = c.window ? &fakeWindow : nullptr;
    // Switches the swap chain alone; the target's windowMode keeps the old mode, which is the
    // difference the check looks for.
    ASSERT_EQ(Gpu_SetFullscreenState(target_->swapChain, c.swapChainFullscreen), GPU_OK);
    EXPECT_EQ(R_CheckFullscreenState(), c.expected);
    EXPECT_EQ(Dvar_GetBool(r_fullscreen), c.fullscreenAfter);
    EXPECT_EQ(Dvar_GetBool(r_borderless), c.borderlessAfter);
    // Unchanged, asked again: still nothing to do.
    if (!c.expected) {
      EXPECT_FALSE(R_CheckFullscreenState());
    }
  }
  Gpu_SetFullscreenState(target_->swapChain, false);
  target_->hwnd = nullptr;
}

}  // namespace
