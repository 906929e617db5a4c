// The client game's console commands as a typed line meets them, and the line of the screen
// shown while a local server loads.

#include "cgame/cg_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cgame/cg_active_frame.h"
#include "client/cl_local.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "cg_test_process.h"

namespace {

// Runs typed lines through the command buffer and reads the client's reliable command queue to see
// which were passed on to the server. The fixture marks the client active and sets the queue's
// sequence and acknowledge numbers to 0, so each test sees just its own lines. The later tests
// need no fixture: they step the scene fade and the server load line through tables of times and
// compare each result.
class ClientGameCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    CG_RegisterCommands();
    g_clLocal[0].connectionState = CA_ACTIVE;
    g_clConn[0].reliableSequence = g_clConn[0].reliableAcknowledge = 0;
  }
  void TearDown() override { g_clLocal[0].connectionState = CA_DISCONNECTED; }
  // The command lines the client has queued for the server since the set-up.
  std::vector<std::string> Forwarded() const {
    std::vector<std::string> out;
    // The queue is a ring indexed by the masked sequence number, and the first command queued
    // after the reset has number 1. After two commands the loop reads slots 1 and 2.
    for (int s = 1; s <= g_clConn[0].reliableSequence; s++) out.push_back(g_clConn[0].reliableCommands[s & CL_RELIABLE_MASK]);
    return out;
  }
};

TEST_F(ClientGameCommandTest, HudCommandsAreTakenAndMenuResponsesGoToTheServer) {
  for (const char* line : {"hidehud", "showhud", "hidehud 1"}) {
    Cmd_ExecuteString(0, 0, line);
    EXPECT_TRUE(Forwarded().empty()) << line << ": taken by the client game, not sent";
  }
  Cmd_ExecuteString(0, 0, "mr 7 2 class1");
  EXPECT_EQ(Forwarded(), std::vector<std::string>{"mr 7 2 class1"});
  // Registering again at the next start keeps one command of each name.
  CG_RegisterCommands();
  // The earlier line is still queued, so one handler gives two entries; a line sent twice would
  // give three.
  Cmd_ExecuteString(0, 0, "mr 8 2 class2");
  EXPECT_EQ(Forwarded().size(), 2u);
}

TEST(SceneFadeInTest, TheFadeGrowsByTheFramesShareOfTheFadeTimeUpToOne) {
  q7test::CgTestProcess();
  CG_RegisterSceneFadeIn();
  Dvar* time = Dvar_FindByHash(Dvar_HashName("cg_sceneFadeInTime"));
  ASSERT_NE(time, nullptr);
  struct Step {
    int frameMsec;
    float fade;  // afterwards
  };
  struct Case {
    float seconds;
    std::vector<Step> steps;
  };
  // With 0.5 s, a 100 ms frame adds 100 / 500 = 0.2. Frames of 0 and -50 ms add nothing, and 400
  // ms would take 0.4 to 1.2, which is held at 1.
  const Case cases[] = {
      {0.5f, {{100, 0.2f}, {100, 0.4f}, {0, 0.4f}, {-50, 0.4f}, {400, 1.0f}, {16, 1.0f}}},
      {0.01f, {{5, 0.5f}, {5, 1.0f}}},  // the shortest fade
      {1.0f, {{100, 0.1f}, {900, 1.0f}}},  // the longest
  };
  GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s");
    Dvar_SetFloat(time, c.seconds);
    // The fade carries over between cases, so each one has to start again from 0.
    CG_ResetSceneFadeIn(0);
    for (const Step& step : c.steps) {
      // A non-zero value set before each step proves that the update itself writes the 0 checked
      // below.
      scene.sceneFadeSecond = 0.7f;
      CG_UpdateSceneFadeIn(0, step.frameMsec);
      EXPECT_NEAR(CG_GetSceneFadeIn(0), step.fade, 1e-6f) << step.frameMsec << " ms";
      EXPECT_NEAR(scene.sceneFade, step.fade, 1e-6f) << "the view definition takes it";
      EXPECT_EQ(scene.sceneFadeSecond, 0.0f);
    }
  }
  // Each local client fades on its own.
  CG_ResetSceneFadeIn(1);
  // Client 0 still holds the full fade of the last case, so resetting client 1 must leave it above
  // 0.
  EXPECT_EQ(CG_GetSceneFadeIn(1), 0.0f);
  EXPECT_GT(CG_GetSceneFadeIn(0), 0.0f);
}

TEST(ServerLoadScreenTest, DotsCycleEveryTwoSecondsAndTheTextStaysPut) {
  q7test::CgTestProcess();
  struct Case {
    unsigned ms;
    const char* dots;
  };
  // One dot is added per 500 ms and the count wraps at four: 63000 / 500 = 126, and 126 mod 4 = 2
  // dots.
  const Case cases[] = {{0, ""}, {499, ""}, {500, "."}, {1000, ".."}, {1999, "..."}, {2000, ""}, {63000, ".."}};
  CgServerLoadLine first;
  // The line at 0 ms has no dots, so its text and position are the base for the other times.
  CG_GetServerLoadLine(0, &first);
  const std::string text = first.text;
  ASSERT_FALSE(text.empty());
  for (const Case& c : cases) {
    CgServerLoadLine line;
    CG_GetServerLoadLine(c.ms, &line);
    EXPECT_EQ(std::string(line.text), text + c.dots) << c.ms;
    EXPECT_EQ(line.x, first.x) << c.ms;
  }
  EXPECT_LE(first.x, 320.0f);
}

}  // namespace
