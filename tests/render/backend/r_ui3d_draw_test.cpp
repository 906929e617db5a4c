// The back end's replay of UI 3-D windows into R_RENDERTARGET_UI3D on the recording device: each
// command carries a clear of its own colour, so the device's log tells which ran and where.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/backend/r_back_end_fixture.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_ui3d.h"

namespace {

class UI3DDrawTest : public BackEndPassTest {
 protected:
  void SetUp() override {
    BackEndPassTest::SetUp();
    R_InitCommandLists();
    list_ = R_GetCommandList(0);
    R_ResetCommandList(list_);
    R_SetCurrentCommandList(list_);
    R_InitUI3DWindows(R_UI3D_TEXTURE_WIDTH, R_UI3D_TEXTURE_HEIGHT);
  }
  void TearDown() override {
    R_SetCurrentUI3DWindowForTest(-1);
    R_ShutdownUI3DWindows();
    R_SetCurrentCommandList(nullptr);
    BackEndPassTest::TearDown();
  }
  // A clear of the bound target to (value, 0, 0, 1), written into a window (-1: none).
  static void Clear(int window, float value) {
    if (window >= 0) R_PushUI3DWindow(window);
    const float color[4] = {value, 0, 0, 1};
    R_AddCmdClearScreen(4, color, 0.0f, 0);
    if (window >= 0) R_PopUI3DWindow();
  }
  // The device's clears, a coloured one with the scissor rectangle last set before it.
  static std::vector<std::string> Log() {
    std::vector<std::string> lines;
    std::string scissor = "none";
    for (int i = 0; i < Gpu_GetRecordCount(); i++) {
      const std::string line = Gpu_GetRecord(i);
      if (line.rfind("RSSetScissorRects count=1 first=", 0) == 0) scissor = line.substr(line.find('=', 24) + 1);
      if (line.rfind("ClearRenderTargetView", 0) != 0) continue;
      const std::string rgba = line.substr(line.find("rgba=") + 5);
      lines.push_back(rgba == "0,0,0,0" ? rgba : rgba + " in " + scissor);
    }
    return lines;
  }
  GfxCmdList* list_ = nullptr;
};

// Windows 1 and 3 drew, window 0 only has a rectangle, and one clear is not in a window: the
// target is cleared for its first use and again before the replay, then each window's own
// commands run inside its rectangle, in window order.
TEST_F(UI3DDrawTest, EachWindowReplaysItsOwnCommandsInsideItsRectangle) {
  R_SetUI3DWindow(0, 0.0f, 0.0f, 0.25f, 1.0f, 2);
  R_SetUI3DWindow(1, 0.5f, 0.0f, 0.25f, 0.5f, 2);
  R_SetUI3DWindow(3, 0.0f, 0.5f, 0.5f, 0.5f, 2);
  Clear(3, 0.5f);
  Clear(-1, 0.75f);
  Clear(1, 0.25f);
  GfxUI3DFrame frame;
  R_CopyUI3DWindowsToFrame(&frame);
  Gpu_ClearRecords();
  R_DrawUI3DWindows(list_, &frame, State(), nullptr);
  // Window 1: x 0.5, width 0.25 and height 0.5 of 2048 x 512; window 3 below it on the left.
  const std::vector<std::string> expected = {
      "0,0,0,0", "0,0,0,0", "0.25,0,0,1 in 1024,0,1536,256", "0.5,0,0,1 in 0,256,1024,512"};
  EXPECT_EQ(Log(), expected);
  EXPECT_FALSE(R_UI3DClearNeeded());

  // The next frame without window commands only leaves the target as it is.
  R_ClearUI3DCounters();
  R_CopyUI3DWindowsToFrame(&frame);
  Gpu_ClearRecords();
  R_DrawUI3DWindows(list_, &frame, State(), nullptr);
  EXPECT_TRUE(Log().empty());
}

// A blend above 0 blurs the drawn windows and draws the blur back over the target; without a
// blend nothing more is drawn.
TEST_F(UI3DDrawTest, ABlendDrawsTheBlurredTargetBack) {
  R_SetUI3DWindow(2, 0.0f, 0.0f, 0.5f, 0.5f, 2);
  for (float blend : {0.0f, 0.25f}) {
    SCOPED_TRACE(blend);
    R_ClearUI3DCounters();
    R_ResetCommandList(list_);
    R_SetUI3DBlend(blend);
    Clear(2, 0.5f);
    GfxUI3DFrame frame;
    R_CopyUI3DWindowsToFrame(&frame);
    R_ClearTess2DDrawLog();
    R_DrawUI3DWindows(list_, &frame, State(), nullptr);
    const std::vector<std::string> drawn = DrawnMaterials();
    if (blend == 0.0f) {
      EXPECT_TRUE(drawn.empty());
    } else {
      ASSERT_GE(drawn.size(), 2u) << "blur passes, then the copy back";
      EXPECT_EQ(drawn.back(), "feedbackreplace");
    }
  }
}

// A frame without scene views still clears the window target and gives the world the
// target's surface with the default view constants.
TEST_F(UI3DDrawTest, TheStateTakesTheTargetsSurfaceAndDefaultConstants) {
  GfxUI3DState state = {};
  const float source[24] = {1, 2, 3};
  R_PrepareUI3DState(&state, source);
  EXPECT_EQ(state.surface, R_GetRenderTarget(R_RENDERTARGET_UI3D)->image);
  EXPECT_EQ(state.viewConstants[2], 3.0f);
  R_PrepareUI3DState(&state, nullptr);
  EXPECT_EQ(state.viewConstants[0], 0.01f);
  EXPECT_EQ(state.viewConstants[2], 0.0f);
  Gpu_ClearRecords();
  R_ClearUI3DTarget();
  EXPECT_EQ(Log(), std::vector<std::string>{"0,0,0,0"});
}

}  // namespace
