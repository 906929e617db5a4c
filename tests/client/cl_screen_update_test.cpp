// The screen update's rate by connection state, and the switches that keep it from running.

#include "client/cl_screen_update.h"

#include <gtest/gtest.h>

#include "client/cl_input_fixture.h"
#include "render/backend/r_zone.h"

namespace {

class ScreenUpdateTest : public cltest::ClientInputTest {
 protected:
  void SetUp() override {
    ClientInputTest::SetUp();
    Sys_GetTimeMs();  // the clock's base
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

}  // namespace
