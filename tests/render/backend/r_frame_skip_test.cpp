#include "render/backend/r_frame_skip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_window.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_shader_binding.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr uint32_t kSettingHash = 0x5EC0FFEE;

// A material whose one pass reads the game clock: it animates with no command changing.
struct ClockMaterial {
  MaterialShaderArgument argument{};
  std::vector<uint8_t> techniqueBytes = std::vector<uint8_t>(sizeof(MaterialTechnique) + sizeof(MaterialPass));
  TechSet techniqueSet{};
  Material material{};
  ClockMaterial() {
    argument.kind = R_ARG_CODE_CONST;
    argument.value = CONST_SRC_CODE_GAMETIME | (1u << 24);
    auto* technique = reinterpret_cast<MaterialTechnique*>(techniqueBytes.data());
    technique->passCount = 1;
    technique->passes[0].argumentCounts[2] = 1;
    technique->passes[0].arguments = &argument;
    techniqueSet.techniques[3] = technique;
    material.techniqueSet = &techniqueSet;
  }
};

class FrameSkipTest : public ::testing::Test {
 public:
  void SetUp() override {
    Dvar_Init();
    setting = Dvar_RegisterInt(kSettingHash, "frame_skip_test", 0, 0, 100, 0);
    R_InitCommandLists();
    Reset();
  }
  // Whatever an earlier case left, the next frame is drawn.
  void Reset() {
    frame.viewCount = 0;
    frame.commandList = R_GetCommandList(0);
    R_ForceFrameDraw();
  }
  void TearDown() override { R_ShutdownCommandLists(); }

  // The frame's commands as the menu writes them, then `extra`.
  void Write(float x, const std::function<void()>& extra) {
    R_SetCurrentCommandList(frame.commandList);
    R_ResetCommandList(frame.commandList);
    const float white[4] = {1, 1, 1, 1};
    R_AddCmdDrawPic(x, 20, 64, 32, 0, 0, 1, 1, white, &plain);
    R_AddCmdDrawText("Play", 16, nullptr, 24, 100, 200, 1, 1, 0, white, 0);
    if (extra) extra();
    R_AddCmdEndOfList();
  }

  Material plain{};
  ClockMaterial clock;
  Dvar* setting = nullptr;
  GfxBackEndData frame{};
};

// A frame is drawn once; what changes between it and the next decides whether that one is drawn,
// and the one after it, equal again, is skipped unless its commands draw differently by themselves.
TEST_F(FrameSkipTest, AnEqualFrameIsSkippedUntilSomethingThatShowsChanges) {
  const float white[4] = {1, 1, 1, 1};
  struct Case {
    const char* name;
    std::function<void()> extra;   // commands of every frame of the case
    std::function<void(FrameSkipTest&)> change;  // between the first and the second frame
    float secondX;
    bool secondSkipped, thirdSkipped;
  };
  const Case cases[] = {
      {"nothing changed", nullptr, nullptr, 10, true, true},
      {"a picture moved", nullptr, nullptr, 11, false, true},
      {"a setting changed", nullptr, [](FrameSkipTest& t) { Dvar_SetInt(t.setting, 7); }, 10, false, true},
      {"the window was exposed", nullptr, [](FrameSkipTest&) { Sys_MainWndProc(nullptr, SYS_WM_PAINT, 0, 0); },
       10, false, true},
      {"a draw was forced", nullptr, [](FrameSkipTest&) { R_ForceFrameDraw(); }, 10, false, true},
      {"a view draws a scene", nullptr, [](FrameSkipTest& t) { t.frame.viewCount = 1; }, 10, false, false},
      {"a text shows a blinking cursor",
       [&] { R_AddCmdDrawTextWithCursor("name", 16, nullptr, 24, 100, 240, 1, 1, 0, white, nullptr, 2, '_'); },
       nullptr, 10, false, false},
      {"a copy of the frame is drawn", [] { R_AddCmdFrameCopy(0); }, nullptr, 10, false, false},
      {"a material follows the clock",
       [&] { R_AddCmdDrawPic(0, 0, 8, 8, 0, 0, 1, 1, white, &clock.material); }, nullptr, 10, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Write(10, c.extra);
    EXPECT_FALSE(R_IsFrameUnchanged(&frame));
    EXPECT_FALSE(R_TakePresentSkip());
    if (c.change) c.change(*this);
    Write(c.secondX, c.extra);
    EXPECT_EQ(R_IsFrameUnchanged(&frame), c.secondSkipped);
    // A skipped frame is not presented either; a drawn one is.
    EXPECT_EQ(R_TakePresentSkip(), c.secondSkipped);
    Write(c.secondX, c.extra);
    EXPECT_EQ(R_IsFrameUnchanged(&frame), c.thirdSkipped);
  }
}

}  // namespace
