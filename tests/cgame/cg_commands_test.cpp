// The client game's console commands as a typed line meets them, and the line of the screen
// shown while a local server loads.

#include "cgame/cg_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "client/cl_local.h"
#include "core/config/cmd_buffer.h"
#include "cg_test_process.h"

namespace {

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
  Cmd_ExecuteString(0, 0, "mr 8 2 class2");
  EXPECT_EQ(Forwarded().size(), 2u);
}

TEST(ServerLoadScreenTest, DotsCycleEveryTwoSecondsAndTheTextStaysPut) {
  q7test::CgTestProcess();
  struct Case {
    unsigned ms;
    const char* dots;
  };
  const Case cases[] = {{0, ""}, {499, ""}, {500, "."}, {1000, ".."}, {1999, "..."}, {2000, ""}, {63000, ".."}};
  CgServerLoadLine first;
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
