// The screen update's rate by connection state, and the switches that keep it from running.

#include "client/cl_screen_update.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/cl_draw_commands.h"
#include "client/cl_input_fixture.h"
#include "client/cl_scrn.h"
#include "core/platform/com_error.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_ui3d.h"
#include "render/backend/r_zone.h"

namespace {

class ScreenUpdateTest : public cltest::ClientInputTest {
 protected:
  void SetUp() override {
    ClientInputTest::SetUp();
    Sys_GetTimeMs();  // the clock's base
    // The client game's frame is not what these updates are about (its modules are not set up).
    g_clCGameTime[0].cgameRunning = 0;
    // No local map load on its way: a connect test before this one may have left one waiting,
    // and its loading screen would be drawn over every connecting state.
    g_clFlags.waitingForServerLoad = 0;
  }
  // True when an update at the current clock ran.
  static bool Update() {
    const uint32_t before = R_GetFrameCount();
    CL_UpdateScreen();
    return R_GetFrameCount() != before;
  }
};

TEST_F(ScreenUpdateTest, UpdatesAreSpacedByConnectionState) {
  struct Case {
    int state;
    uint32_t secondAfterMs;
    bool secondRuns;
  };
  const Case cases[] = {
      {CA_LOADING, 20, false}, {CA_LOADING, 33, true}, {CA_PRIMED, 32, false},
      {CA_CONNECTED, 15, false}, {CA_CONNECTED, 16, true}, {CA_DISCONNECTED, 16, true},
      {CA_ACTIVE, 1, true},   {CA_ACTIVE, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << ", +" << c.secondAfterMs << " ms");
    g_clLocal[0].connectionState = c.state;
    cltest::g_clockMs += 1000;
    EXPECT_TRUE(Update());
    cltest::g_clockMs += c.secondAfterMs;
    EXPECT_EQ(Update(), c.secondRuns);
  }
}

TEST_F(ScreenUpdateTest, SwitchesKeepTheUpdateFromRunning) {
  g_clLocal[0].connectionState = CA_ACTIVE;
  g_clFlags.screenUpdateSuppressed = 1;  // an update already runs
  EXPECT_FALSE(Update());
  g_clFlags.screenUpdateSuppressed = 0;
  g_clFlags.screenUpdateEnabled = 0;
  EXPECT_FALSE(Update());
  g_clFlags.screenUpdateEnabled = 1;
  EXPECT_TRUE(Update());
  EXPECT_EQ(g_clFlags.screenUpdateSuppressed, 0);
}

TEST_F(ScreenUpdateTest, SkippingTheIntroReturnsToTheMenus) {
  g_clLocal[0].connectionState = CA_LOGO;
  CL_SkipIntro(0);
  EXPECT_EQ(g_clLocal[0].connectionState, CA_DISCONNECTED);
}

// What each connection state puts on a 1920 x 1080 screen: clears, the loading animation in
// the bottom-right corner, nothing over the active game on the main thread.
class ScreenFieldTest : public ScreenUpdateTest {
 protected:
  void SetUp() override {
    ScreenUpdateTest::SetUp();
    list = cltest::StartScreen1080();
  }
  void TearDown() override {
    R_ShutdownCommandLists();
    g_clRuntime.uiStarted = 0;
    ScreenUpdateTest::TearDown();
  }
  GfxCmdList* list = nullptr;
};

TEST_F(ScreenFieldTest, EachConnectionStateDrawsItsOwnScreen) {
  struct Case {
    bool uiStarted;
    int state;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {false, CA_ACTIVE, {RC_CLEAR_SCREEN, RC_DRAW_PIC}},  // before the UI: the loading animation
      {true, CA_DISCONNECTED, {RC_CLEAR_SCREEN, RC_DRAW_PIC}},
      {true, CA_CINEMATIC, {RC_CLEAR_SCREEN}},
      {true, CA_LOGO, {RC_CLEAR_SCREEN}},
      {true, CA_CONNECTING, {RC_CLEAR_SCREEN}},
      {true, CA_PRIMED, {RC_CLEAR_SCREEN}},
      {true, CA_ACTIVE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << (c.uiStarted ? "" : ", no UI"));
    list->used = 0;
    g_clRuntime.uiStarted = c.uiStarted;
    g_clLocal[0].connectionState = c.state;
    SCR_DrawScreenField(0, false);
    EXPECT_EQ(cltest::CommandIds(list), c.ids);
    EXPECT_EQ(CL_GetPlacementMode(), 0);
  }
  // The cinematic that is not playing has ended: back to the menus.
  EXPECT_EQ(g_clLocal[0].connectionState, CA_ACTIVE);
  g_clLocal[0].connectionState = CA_CINEMATIC;
  SCR_DrawScreenField(0, false);
  EXPECT_EQ(g_clLocal[0].connectionState, CA_DISCONNECTED);
}

TEST_F(ScreenFieldTest, TheLoadingAnimationSitsInTheBottomRightCorner) {
  CL_DrawLoadingAnimation();
  ASSERT_EQ(list->lastCommand->id, RC_DRAW_PIC);
  GfxCmdDrawPic pic;
  memcpy(&pic, list->lastCommand, sizeof(pic));
  EXPECT_FLOAT_EQ(pic.x, 1920 - 64 * 2.25f);
  EXPECT_FLOAT_EQ(pic.y, 1080 - 64 * 2.25f);
  EXPECT_FLOAT_EQ(pic.w, 64 * 2.25f);
  EXPECT_FLOAT_EQ(pic.h, 64 * 2.25f);
}

TEST_F(ScreenFieldTest, AnUnknownStateIsFatal) {
  g_clRuntime.uiStarted = 1;
  for (int state : {-1, CA_ACTIVE + 1}) {
    SCOPED_TRACE(state);
    g_clLocal[0].connectionState = state;
    bool unwound = false;
    try {
      ComErrorJumpPoint jump;
      SCR_DrawScreenField(0, false);
    } catch (const ComErrorJump&) {
      unwound = true;
    }
    EXPECT_TRUE(unwound);
    EXPECT_STREQ(Com_GetErrorText(), "\x1fSCR_DrawScreenField: bad clcState");
    Com_ResetErrorState();
  }
  g_clLocal[0].connectionState = CA_ACTIVE;
}

}  // namespace
