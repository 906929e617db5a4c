// The client's online console commands: the lobby start queued while a local-server restart
// is expected, the private-slot toggle's rule, the sign-in controller check, "cmd" and the
// sign-in request text.

#include "client/cl_online_cmds.h"

#include <gtest/gtest.h>

#include <string>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_commands.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "support/expect_error.h"

namespace {

class OnlineCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    Dvar_Init();
    CmdBuf_Init();
    Cmd_ClearCommandLists();
    Cmd_InitBuiltins();
    Com_InitDvars();
    CL_RegisterOnlineCommands();
    CL_ClearQueuedLobbyStarts();
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
    memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
    g_clFlags.localServerRestart = 0;
    g_clFlags.localServerRunning = 0;
  }
  void TearDown() override {
    CL_ClearQueuedLobbyStarts();
    g_clFlags.localServerRestart = 0;
    g_clFlags.localServerRunning = 0;
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
    memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
    Dvar_Shutdown();
    Cmd_ClearCommandLists();
    Cmd_ResetTokenizer();
  }
  static void Exec(const char* line, int controller = 0) { Cmd_ExecuteString(0, controller, line); }
};

TEST_F(OnlineCommandsTest, LobbyStartsWaitForTheRestartedServerOncePerController) {
  g_clFlags.localServerRestart = 1;
  Exec("xstartlobby");
  Exec("xstartlobby");
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 1);
  CL_StartLobby(0, 3);  // the same local client: its entry takes the new controller
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 1);
  // Not yet: the local server does not run.
  CL_RunQueuedLobbyStarts();
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 1);
  g_clFlags.localServerRunning = 1;
  g_clLocal[0].connectionState = CA_CONNECTING;
  CL_RunQueuedLobbyStarts();
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 1) << "the client is not connected yet";
  g_clLocal[0].connectionState = CA_CONNECTED;
  CL_RunQueuedLobbyStarts();
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 0);
  // No restart expected: nothing waits.
  g_clFlags.localServerRestart = 0;
  Exec("xstartlobby");
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 0);
}

TEST_F(OnlineCommandsTest, PrivateSlotsToggleBetweenTheMaximumAndOne) {
  const struct {
    int current;
    int next;
  } cases[] = {{0, 12}, {1, 12}, {2, 1}, {11, 1}};
  for (const auto& c : cases) EXPECT_EQ(CL_NextPrivateSlots(c.current, 12), c.next) << c.current;
}

TEST_F(OnlineCommandsTest, SigninAcceptsOnlyControllerZero) {
  Exec("xsignin 0");
  Exec("xsignin");
  Q7_EXPECT_COM_ERROR(Exec("xsignin 1"), ERR_DROP, "Requiring signin on an invalid controller index 1");
  Q7_EXPECT_COM_ERROR(Exec("xsigninlive 2"), ERR_DROP, "Requiring live signin on an invalid controller index 2");
}

TEST_F(OnlineCommandsTest, CmdQueuesTheRestOfTheLineInTheGameOnly) {
  Exec("cmd say hello there");
  EXPECT_EQ(g_clConn[0].reliableSequence, 0) << "not in a game";
  g_clLocal[0].connectionState = CA_ACTIVE;
  Exec("cmd");
  EXPECT_EQ(g_clConn[0].reliableSequence, 0) << "nothing to send";
  Exec("cmd say hello there");
  ASSERT_EQ(g_clConn[0].reliableSequence, 1);
  EXPECT_STREQ(g_clConn[0].reliableCommands[1], "say hello there");
}

TEST_F(OnlineCommandsTest, TheSigninRequestNamesTheCommandAndController) {
  CL_SetSigninRequest("xsigninlive", 0, "");
  EXPECT_STREQ(Dvar_GetStringByHash(0xAD5D40BE), "xsigninlive 0;");
  CL_SetSigninRequest("xsignin", 0, "extra words");
  EXPECT_STREQ(Dvar_GetStringByHash(0xAD5D40BE), "xsignin 0 extra words;");
  const std::string longExtra(100, 'x');
  CL_SetSigninRequest("xsignin", 0, longExtra.c_str());
  EXPECT_EQ(std::string(Dvar_GetStringByHash(0xAD5D40BE)).size(), 63u) << "at most 64 characters with the end";
}

}  // namespace
