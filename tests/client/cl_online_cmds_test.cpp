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
#include "core/text/parse.h"
#include "online/party/playlist.h"
#include "online/platform/live_error.h"
#include "support/expect_error.h"

namespace {

// Types online console commands through Cmd_ExecuteString and calls some of the functions behind
// them, then reads the outcome from dvars looked up by hash, the queue count, the sign-in request
// flags and the client's globals. All of these are process-wide, so the fixture builds and clears
// them around each test. A lobby start runs at once, unless localServerRestart is set: then it
// waits in a queue, which CL_RunQueuedLobbyStarts works off once localServerRunning is set and the
// frame began connected.
constexpr uint32_t kPublicLobbyStarted = 0xF673C9A7;
constexpr uint32_t kInGameMenu = 0xBE8267BD;
constexpr uint32_t kSigninRequest = 0xAD5D40BE;
// A public lobby's start applies the current playlist's entry: one playlist of one entry.
constexpr char kPlaylists[] =
    "version 1\n"
    "gametype war\n"
    "script war\n"
    "name english \"Team War\"\n"
    "playlist 1\n"
    "name english \"Core\"\n"
    "mp_testmap,war,1\n";

class OnlineCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static's initializer runs once per process, so only the first SetUp registers the main
    // thread; the comma operator supplies the true that is stored.
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    Dvar_Init();
    CmdBuf_Init();
    // Clearing comes before the built-in and online commands are added; done later, it would
    // remove them again.
    Cmd_ClearCommandLists();
    Cmd_InitBuiltins();
    Com_InitDvars();
    CL_RegisterOnlineCommands();
    CL_ClearQueuedLobbyStarts();
    CL_ClearSigninRequests();
    Dvar_RegisterBool(kPublicLobbyStarted, "", false, 0);
    Dvar_RegisterBool(kInGameMenu, "", false, 0);
    Com_InitParse();
    // 0 means parsed. A failed ASSERT in SetUp also keeps the test body from running, so no test
    // starts without its playlist.
    ASSERT_EQ(Playlist_ParseFile(kPlaylists), 0);
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
    memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
    g_clFlags.localServerRestart = 0;
    g_clFlags.localServerRunning = 0;
  }
  void TearDown() override {
    CL_ClearQueuedLobbyStarts();
    CL_ClearSigninRequests();
    // Set by the playlist download test and not reset in SetUp. Doing it here covers a test that
    // an assertion ended early.
    Live_SetOnlineGame(false);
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
  // The same local client again: its waiting entry is reused, so the count stays at 1.
  Exec("xstartlobby");
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 1);
  CL_StartLobby(0, 3);  // the same local client: its entry takes the new controller
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 1);
  // Not yet: the local server does not run.
  CL_RunQueuedLobbyStarts(CA_ACTIVE);
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 1);
  g_clFlags.localServerRunning = 1;
  // The server runs now, but CA_CONNECTING is not enough; the call above had the state but no
  // server. Both conditions must hold before the entry leaves the queue.
  CL_RunQueuedLobbyStarts(CA_CONNECTING);
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 1) << "the frame did not begin connected";
  CL_RunQueuedLobbyStarts(CA_CONNECTED);
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 0);
  EXPECT_TRUE(Dvar_GetBoolByHash(kPublicLobbyStarted)) << "the queued start ran";
  // No restart expected: nothing waits.
  g_clFlags.localServerRestart = 0;
  Exec("xstartlobby");
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 0);
}

// Three local clients make three entries, since an entry belongs to a local client. Each run takes
// one, the last added first: client 2, then client 1, which leaves client 0.
TEST_F(OnlineCommandsTest, QueuedLobbyStartsRunOnePerFrameNewestFirst) {
  g_clFlags.localServerRestart = 1;
  CL_StartLobby(0, 0);
  CL_StartLobby(1, 1);
  CL_StartLobby(2, 2);
  ASSERT_EQ(CL_GetQueuedLobbyStartCount(), 3);
  g_clFlags.localServerRunning = 1;
  CL_RunQueuedLobbyStarts(CA_CONNECTED);
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 2);
  CL_RunQueuedLobbyStarts(CA_ACTIVE);
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 1);
  // The one left is the oldest: a newer start of its local client replaces its controller.
  g_clFlags.localServerRunning = 0;
  // This shows which entry is left: a start for client 0 keeps the count at 1 only if the waiting
  // entry is its own. Had client 1 or 2 been left, there would now be two.
  CL_StartLobby(0, 5);
  EXPECT_EQ(CL_GetQueuedLobbyStartCount(), 1);
}

TEST_F(OnlineCommandsTest, APublicLobbyStartIsMarkedUntilThePartyStops) {
  Exec("xstartlobby");
  EXPECT_TRUE(Dvar_GetBoolByHash(kPublicLobbyStarted));
  Exec("xstopparty");
  EXPECT_FALSE(Dvar_GetBoolByHash(kPublicLobbyStarted));
  // Started again because the first stop cleared the mark; without this the second check would
  // pass even if "xstoplobbybackout" did nothing.
  Exec("xstartlobby");
  Exec("xstoplobbybackout");
  EXPECT_FALSE(Dvar_GetBoolByHash(kPublicLobbyStarted));
}

// A negative private count becomes 0, and the public slots are what remains of the maximum, never
// below 0: 18 players with 4 private give 4 and 14. A private count above the maximum is kept, so
// 4 players with 6 private give 6 and 0.
TEST_F(OnlineCommandsTest, TheLobbySessionKeepsThePrivateClientsAndGivesTheRestToThePublic) {
  const struct {
    int maxPlayers, privateClients, privateSlots, publicSlots;
  } cases[] = {{18, 0, 0, 18}, {18, 4, 4, 14}, {18, -3, 0, 18}, {4, 6, 6, 0}, {18, 18, 18, 0}};
  for (const auto& c : cases) {
    const CL_SessionSlots slots = CL_LobbySessionSlots(c.maxPlayers, c.privateClients);
    EXPECT_EQ(slots.privateSlots, c.privateSlots) << c.maxPlayers << " " << c.privateClients;
    EXPECT_EQ(slots.publicSlots, c.publicSlots) << c.maxPlayers << " " << c.privateClients;
  }
}

// With a maximum of 12, a current value of 0 or 1 goes up to 12, and the larger values tried go
// down to 1.
TEST_F(OnlineCommandsTest, PrivateSlotsToggleBetweenTheMaximumAndOne) {
  const struct {
    int current;
    int next;
  } cases[] = {{0, 12}, {1, 12}, {2, 1}, {11, 1}};
  for (const auto& c : cases) EXPECT_EQ(CL_NextPrivateSlots(c.current, 12), c.next) << c.current;
}

TEST_F(OnlineCommandsTest, SigninAcceptsOnlyControllerZero) {
  Exec("xsignin 0");
  // Without an argument the command raises no error, just as with controller 0.
  Exec("xsignin");
  Q7_EXPECT_COM_ERROR(Exec("xsignin 1"), ERR_DROP, "Requiring signin on an invalid controller index 1");
  Q7_EXPECT_COM_ERROR(Exec("xsigninlive 2"), ERR_DROP, "Requiring live signin on an invalid controller index 2");
}

TEST_F(OnlineCommandsTest, CmdQueuesTheRestOfTheLineInTheGameOnly) {
  Exec("cmd say hello there");
  EXPECT_EQ(g_clConn[0].reliableSequence, 0) << "not in a game";
  g_clLocal[0].connectionState = CA_ACTIVE;
  // In the game now, but "cmd" alone has no rest of the line, so the sequence does not move.
  Exec("cmd");
  EXPECT_EQ(g_clConn[0].reliableSequence, 0) << "nothing to send";
  Exec("cmd say hello there");
  ASSERT_EQ(g_clConn[0].reliableSequence, 1);
  // The sequence is raised before the text is stored, so the first command lands in slot 1 and not
  // in slot 0.
  EXPECT_STREQ(g_clConn[0].reliableCommands[1], "say hello there");
}

TEST_F(OnlineCommandsTest, TheSigninRequestNamesTheCommandAndController) {
  CL_SetSigninRequest("xsigninlive", 0, "");
  EXPECT_STREQ(Dvar_GetStringByHash(0xAD5D40BE), "xsigninlive 0;");
  CL_SetSigninRequest("xsignin", 0, "extra words");
  EXPECT_STREQ(Dvar_GetStringByHash(0xAD5D40BE), "xsignin 0 extra words;");
  const std::string longExtra(100, 'x');
  CL_SetSigninRequest("xsignin", 0, longExtra.c_str());
  // 63 characters and the terminating zero fill the 64. "xsignin 0 " takes 10 of them, so at most
  // 53 of the 100 x's fit.
  EXPECT_EQ(std::string(Dvar_GetStringByHash(0xAD5D40BE)).size(), 63u) << "at most 64 characters with the end";
}

TEST_F(OnlineCommandsTest, ARefusedSigninLeavesTheMenusAPromptOnlyForItsReasons) {
  // The same reason can give opposite results for the two kinds of sign-in: 1 prompts only for the
  // live one, 12 only for the plain one, and 11 for neither.
  const struct {
    bool live;
    int reason;
    const char* request;  // the sign-in request string after the refusal
  } cases[] = {
      {true, 1, "xsigninlive 0;"}, {true, 2, "xsigninlive 0;"}, {true, 8, "xsigninlive 0;"},
      {true, 9, ""},               {true, 11, ""},              {true, 12, ""},
      {false, 12, "xsignin 0;"},   {false, 15, "xsignin 0;"},   {false, 1, ""},
      {false, 11, ""},
  };
  for (const auto& c : cases) {
    // The string and the request bits are cleared for each row; otherwise a prompt from the row
    // before would still be there in a row that expects none.
    Dvar_SetStringByHash(kSigninRequest, "", "");
    CL_ClearSigninRequests();
    CL_HandleSigninRefusal(0, c.reason, c.live);
    // An empty expected string also means that no request bit may be set.
    const bool prompt = c.request[0] != 0;
    EXPECT_STREQ(Dvar_GetStringByHash(kSigninRequest), c.request) << c.live << " " << c.reason;
    EXPECT_EQ(CL_IsSigninRequested(0, c.live), prompt) << c.live << " " << c.reason;
    EXPECT_FALSE(CL_IsSigninRequested(0, !c.live)) << "the other request bit stays clear";
  }
}

TEST_F(OnlineCommandsTest, TheLiveSigninCommandTakesBackItsRequest) {
  // Reason 1 is one of those that leave a live prompt, which gives the command below something to
  // take back.
  CL_HandleSigninRefusal(0, 1, true);
  ASSERT_TRUE(CL_IsSigninRequested(0, true));
  Exec("xsigninlive 0");
  EXPECT_FALSE(CL_IsSigninRequested(0, true));
  // Without a platform user the checks refuse with "not logged on", which asks for no prompt.
  Dvar_SetStringByHash(kSigninRequest, "", "");
  Exec("xrequirelivesignin");
  EXPECT_FALSE(CL_IsSigninRequested(0, true));
  EXPECT_STREQ(Dvar_GetStringByHash(kSigninRequest), "");
}

// Reading stops at the first character that is not a digit, so "42 more" gives 42, while text with
// no leading digit fails. The second row is the largest 64-bit value, which must pass without
// being cut.
TEST_F(OnlineCommandsTest, LobbyIdsAreDecimal) {
  const struct {
    const char* text;
    bool ok;
    uint64_t id;
  } cases[] = {
      {"109775241058543776", true, 109775241058543776ull},
      {"18446744073709551615", true, 18446744073709551615ull},
      {"42 more", true, 42},
      {"", false, 0},
      {"lobby", false, 0},
      {nullptr, false, 0},
  };
  for (const auto& c : cases) {
    // No row expects 7, so a 0 after a failure shows that the function wrote it and did not leave
    // the output alone.
    uint64_t id = 7;
    EXPECT_EQ(CL_ParseLobbyId(c.text, &id), c.ok) << (c.text ? c.text : "(none)");
    EXPECT_EQ(id, c.id) << (c.text ? c.text : "(none)");
  }
  Exec("connect_lobby");  // no argument: the join fails with the platform's message
  Exec("connect_lobby 109775241058543776");
}

TEST_F(OnlineCommandsTest, APlaylistDownloadOutsideAGameLeavesTheOnlineLobby) {
  const struct {
    bool online;
    int state;
    bool menuAfter;  // the in-game menu setting, set before the command
  } cases[] = {
      {true, CA_DISCONNECTED, false},  // the lobby stops and the private-lobby menu comes
      {false, CA_DISCONNECTED, true},  // offline: only the file is asked for again
      {true, CA_ACTIVE, true},         // in a game: the platform refreshes the playlists
  };
  for (const auto& c : cases) {
    Live_SetOnlineGame(c.online);
    g_clLocal[0].connectionState = c.state;
    // Set to true in every row, so a false afterward can only come from the command. That happens
    // only online and outside a game.
    Dvar_SetBoolByHash(kInGameMenu, "", true);
    Exec("downloadplaylist");
    EXPECT_EQ(Dvar_GetBoolByHash(kInGameMenu), c.menuAfter) << c.online << " " << c.state;
  }
}

TEST_F(OnlineCommandsTest, CancellingTheConnectingDialogOutsideTheFrontEndIsAnError) {
  Q7_EXPECT_COM_ERROR(Exec("xcancelconnectingdialog"), ERR_DROP, "XBOXLIVE_CANTJOINSESSION");
}

}  // namespace
