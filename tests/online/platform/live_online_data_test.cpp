// The online data a UI flow waits for: when it counts as ready, and what the frame tells the
// flows that asked for it.

#include "online/platform/live_online_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_thread.h"
#include "net/net_peer.h"
#include "online/platform/data_centre_ping.h"
#include "online/platform/live_disconnect.h"
#include "online/platform/live_error.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_main.h"
#include "online/platform/live_queries.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_location.h"

namespace {

struct World {
  int patch = 1;
  bool resetPending = false;
  bool ffotdMissing = false;
  std::vector<std::string> events, popups;
};
World s_w;

class LiveOnlineDataFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sys_InitMainThread();
    // Starts the test with empty lists and a patch state of 1, so whatever the tests find in
    // events and popups was recorded during this test.
    s_w = World{};
    Live_RegisterCoreSettings();
    Live_RegisterFlowSettings();
    Dvar_RegisterString(COM_ERROR_MESSAGE_DVAR, "", "", 0);
    Dvar_RegisterBool(COM_DVAR_SERVER_RUNNING, "", false, 0);
    // Value-initialised, so the hooks not assigned below, such as isMenuOpen and applyPlaylists,
    // stay empty in this fixture.
    LiveOnlineDataHooks hooks = {};
    hooks.sendUiEvent = [](int, const char* name) { s_w.events.emplace_back(name); };
    hooks.openPopup = [](int, const char* menu) { s_w.popups.emplace_back(menu); };
    hooks.isPlayerDataResetPending = [] { return s_w.resetPending; };
    hooks.patchStreamerState = [] { return s_w.patch; };
    // The "modal " prefix keeps the two kinds of popup apart in the one list; the online error
    // test looks for it.
    hooks.openModalPopup = [](int, const char* menu) { s_w.popups.emplace_back(std::string("modal ") + menu); };
    // Recorded in the same list as the UI events, so a comparison of the whole list also shows an
    // unwanted resolve.
    hooks.runCompletionResolve = [] { s_w.events.emplace_back("resolve"); };
    Live_SetOnlineDataHooks(hooks);
    // The check answers true when the thing is missing, so false here means the prerequisite is
    // met.
    Live_SetPrerequisiteCheck(LIVE_STATUS_NO_FFOTD, [](int) { return s_w.ffotdMissing; });
    QZSteam_SetLoggedOnForTest(true);
    // Online also needs the network layer's peer set-up running.
    NET_StartLocalPeerNetwork();
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    // No wait for the player's location.
    zqLocation_RegisterSettings();
    // Read before it is overwritten, since settings outlive a test and TearDown has to put the old
    // value back.
    savedGrace_ = Dvar_GetIntByHash(Dvar_HashName("zq_locationGraceMs"));
    Dvar_SetIntByHash(Dvar_HashName("zq_locationGraceMs"), "zq_locationGraceMs", 0);
    // No data centre needs its ping first.
    DataCentrePing_Startup();
    Dvar_SetIntByHash(DSPING_DVAR_REQUIRED, "dsping_required", 0);
  }
  // Undoes what SetUp left in process-wide state. The request goes back to 0 as well, or the first
  // frame of a later test could answer a request left over from this one.
  void TearDown() override {
    NET_StopPeerNetwork();
    Live_SetOnlineDataHooks({});
    Live_SetPrerequisiteCheck(LIVE_STATUS_NO_FFOTD, nullptr);
    Dvar_SetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST, "", 0);
    zqLobbyConnection_ResetForTest();
    QZSteam_SetLoggedOnForTest(false);
    Dvar_SetIntByHash(Dvar_HashName("zq_locationGraceMs"), "zq_locationGraceMs", savedGrace_);
  }
  int savedGrace_ = 0;
};

// The first row is a world with nothing in the way, and the others change one thing in it. A patch
// state of 0 or a pending reset means keep waiting, 3 means a restart is needed, and a missing
// log-on has its own reason.
TEST_F(LiveOnlineDataFlowTest, TheReadinessCheckAndItsReasons) {
  struct Case {
    const char* what;
    bool loggedOn, ffotdMissing, resetPending;
    int patch;
    bool ready;
    int reason;
  };
  const Case cases[] = {
      {"all there", true, false, false, 1, true, LIVE_REASON_NONE},
      {"patch check still running", true, false, false, 0, false, LIVE_REASON_KEEP_WAITING},
      {"patch check needs a restart", true, false, false, 3, false, LIVE_REASON_NEEDS_RESTART},
      {"a player-data reset pending", true, false, true, 1, false, LIVE_REASON_KEEP_WAITING},
      {"not logged on", false, false, false, 1, false, LIVE_REASON_NOT_LOGGED_ON},
  };
  for (const Case& c : cases) {
    QZSteam_SetLoggedOnForTest(c.loggedOn);
    s_w.ffotdMissing = c.ffotdMissing;
    s_w.resetPending = c.resetPending;
    s_w.patch = c.patch;
    // The reason is compared in the ready row too, so the call has to write it on success and not
    // just on failure.
    int reason = -1;
    EXPECT_EQ(Live_CheckOnlineDataReady(0, &reason), c.ready) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
}

TEST_F(LiveOnlineDataFlowTest, TheFlowsSettingsAndCommandAreRegistered) {
  bool quitCommand = false;
  // Walks the linked command list to its end; the |= keeps an earlier match while later names are
  // compared.
  for (const CmdFunction* c = Cmd_GetCommandList(); c; c = c->next) quitCommand |= strcmp(c->name, "onPlayerQuit") == 0;
  EXPECT_TRUE(quitCommand);
  Dvar* request = Dvar_FindByHash(LIVE_DVAR_ONLINE_DATA_REQUEST);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(Dvar_GetInt(request), 0);
  // 5 is one above the range. The check below accepts either outcome, a value clamped to 4 or a
  // refused change that leaves 0.
  Dvar_SetInt(request, 5);
  EXPECT_LE(Dvar_GetInt(request), 4) << "requests are 0 to 4";
  // Back to 0 before the next checks, as the setting is shared by the whole process.
  Dvar_SetInt(request, 0);
  Dvar* controller = Dvar_FindByHash(LIVE_DVAR_ONLINE_DATA_CONTROLLER);
  ASSERT_NE(controller, nullptr);
  // 2 is one past the last controller index, 1; clamping to 1 and keeping the old value both pass.
  Dvar_SetInt(controller, 2);
  EXPECT_LE(Dvar_GetInt(controller), 1) << "two controllers";
  Dvar_SetInt(controller, 0);
  EXPECT_NE(Dvar_FindByHash(LIVE_DVAR_GAVEL_MESSAGES_PENDING), nullptr);
}

// One request is followed through three frames: patch state 0 leaves it waiting, 3 opens the
// restart popup, and 1 answers it with an event. The second half has a request and a pending
// message flag answered in one frame.
TEST_F(LiveOnlineDataFlowTest, AFlowWaitingForDataIsToldOnceItCame) {
  Dvar_SetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST, "", 1);
  s_w.patch = 0;
  Live_OnlineDataFrame(0);
  EXPECT_TRUE(s_w.events.empty()) << "the patch check still runs";
  EXPECT_TRUE(Live_IsOnlineDataRequested(0));
  // The restart popup does not use up the request: the next frame, with the state at 1, still
  // answers it.
  s_w.patch = 3;
  Live_OnlineDataFrame(0);
  EXPECT_EQ(s_w.popups, std::vector<std::string>{"ccs_fail_need_restart"});
  s_w.patch = 1;
  Live_OnlineDataFrame(0);
  EXPECT_EQ(s_w.events, std::vector<std::string>{"onOnlineDataFetched"});
  EXPECT_FALSE(Live_IsOnlineDataRequested(-1)) << "the request is answered";

  // Emptied so that the comparison below sees just the events of the second half.
  s_w.events.clear();
  // This flag is independent of the request number. With both set, a single frame sends two
  // events, the one for the request first.
  Dvar_SetBoolByHash(LIVE_DVAR_GAVEL_MESSAGES_PENDING, "", true);
  Dvar_SetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST, "", 2);
  Live_OnlineDataFrame(0);
  EXPECT_EQ(s_w.events, (std::vector<std::string>{"onSystemLinkNetwork", "gavelMessagesProcessed"}));
  // The frame before has used up both the request and the flag, so this one adds nothing and the
  // count stays at 2.
  Live_OnlineDataFrame(0);
  EXPECT_EQ(s_w.events.size(), 2u) << "each told once";
}

// The variant picks the wording for the same code: code 1 has three different texts for 0, 1 and
// 2. Code 17 still gives its text for variant 5, while codes without a text give null, including
// -1 and 99 outside the table.
TEST(LiveOnlineErrorTest, EachCodeHasItsMessageByVariant) {
  struct Case {
    int code, variant;
    const char* message;  // null: none
  };
  const Case cases[] = {
      {1, 0, "@XBOXLIVE_SIGNEDOUTOFLIVE"},       {1, 1, "@XBOXLIVE_SIGNEDOUTOFLIVESP"},
      {1, 2, "@PLATFORM_UI_STORE_MUSTLOGIN"},    {2, 2, "@LUA_MENU_STORE_NOGUESTACCOUNTS"},
      {8, 1, "@XBOXLIVE_MPNOTALLOWED"},          {11, 2, "@PLATFORM_STEAM_OFFLINE"},
      {12, 1, "@XBOXLIVE_MUSTLOGINSP"},          {15, 0, "@PLATFORM_NOGUESTACCOUNTS"},
      {17, 5, "@PLATFORM_UPDATE_REQUIRED"},      {18, 0, "@MENU_CCS_FAILURE_RESTART_CONFIRMATION_TEXT"},
      {0, 0, nullptr},                           {9, 0, nullptr},
      {13, 0, nullptr},                          {14, 2, nullptr},
      {-1, 0, nullptr},                          {99, 0, nullptr},
  };
  for (const Case& c : cases) {
    const char* m = Live_GetOnlineErrorMessage(c.code, c.variant);
    if (c.message) {
      // Ends the test at a missing message, so the text comparison below is made on a real string.
      ASSERT_NE(m, nullptr) << c.code;
      EXPECT_STREQ(m, c.message) << c.code << "/" << c.variant;
    } else {
      EXPECT_EQ(m, nullptr) << c.code;
    }
  }
  // Runs from one below the first code to 19, past the highest code with a message, so codes
  // without a text are covered too: 1, 2 and 8 alone count as sign-in reasons.
  for (int code = -1; code < 20; code++) EXPECT_EQ(Live_IsSignInReason(code), code == 1 || code == 2 || code == 8);
}

// Follows the two ways an error is shown and the one code that shows nothing but asks for a
// reconnect. The steps depend on each other: the message left by the first call is what holds back
// the reconnect further down.
TEST_F(LiveOnlineDataFlowTest, AnOnlineErrorShowsItsMessageOrAsksForTheReconnect) {
  Dvar_RegisterString(Dvar_HashName("partyend_reason"), "partyend_reason", "", 0);
  Live_ShowOnlineError(0, 1, false, 0);
  EXPECT_EQ(s_w.popups, std::vector<std::string>{"error_popmenu_submenu"});
  // With the third argument true the modal menu opens instead, and the text for code 2, variant 2
  // is put into partyend_reason for it to show.
  Live_ShowOnlineError(0, 2, true, 2);
  EXPECT_EQ(s_w.popups.back(), "modal menu_xboxlive_partyended");
  EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("partyend_reason")), "@LUA_MENU_STORE_NOGUESTACCOUNTS");
  // Emptied so that the check after the next call can tell that code 13, which has no message,
  // opened nothing.
  s_w.popups.clear();
  Live_ShowOnlineError(0, 13, false, 0);
  EXPECT_TRUE(s_w.popups.empty()) << "no message";

  // Code 9 has no message either, but it stands for a reconnect. The request is refused here
  // because COM_ERROR_MESSAGE_DVAR still holds text.
  Live_ShowOnlineError(0, 9, false, 0);
  EXPECT_EQ(Live_GetReconnectState(), 0u) << "the message shown above is still pending";
  Dvar_SetStringByHash(COM_ERROR_MESSAGE_DVAR, "", "");
  zqLobbyConnection_ResetForTest();  // offline: there is something to reconnect
  Live_ShowOnlineError(0, 9, true, 0);
  EXPECT_EQ(Live_GetReconnectState(), 1u);
  // The list has not been cleared since SetUp, so this also shows that none of the earlier calls
  // ran the resolve hook.
  EXPECT_EQ(s_w.events, std::vector<std::string>{"resolve"});
  // The fixture's TearDown covers neither the reconnect state nor the error state, so both are
  // reset here.
  Live_ResetDisconnectForTest();
  Com_ResetErrorState();
}

// A playlist update as the online frame meets it: applied at once in the menus, through the
// "downloadingplaylist" popup in an online game once no busy menu is open, never in a game.
struct PlaylistWorld {
  // The order of the first five fields matters: the table test fills this struct by position from
  // its rows, and the counters after them then start at 0.
  std::vector<std::string> open;
  bool inGame = false, joining = false, applied = false, restart = false;
  int checks = 0, applies = 0, searches = 0;
};
PlaylistWorld s_p;

// Builds on the online world of the base fixture but swaps in hooks that answer for menus, the
// game and the playlists.
class LivePlaylistUpdateTest : public LiveOnlineDataFlowTest {
 protected:
  void SetUp() override {
    // Has to come first: the base installs its own hooks, and the set installed below replaces
    // them as a whole.
    LiveOnlineDataFlowTest::SetUp();
    s_p = PlaylistWorld{};
    LiveOnlineDataHooks hooks = {};
    hooks.openPopup = [](int, const char* menu) { s_w.popups.emplace_back(menu); };
    hooks.isMenuOpen = [](const char* menu) {
      for (const std::string& m : s_p.open)
        if (m == menu) return true;
      return false;
    };
    hooks.isClientInGame = [] { return s_p.inGame; };
    hooks.patchStreamerState = [] { return s_w.patch; };
    hooks.checkNewerPlaylist = [](int) { s_p.checks++; };
    hooks.isPlaylistUpdateApplied = [] { return s_p.applied; };
    hooks.applyPlaylists = [](int) { s_p.applies++; };
    hooks.isPartyJoinInProgress = [] { return s_p.joining; };
    hooks.isRestartPending = [] { return s_p.restart; };
    hooks.continueGameSearch = [](int) { s_p.searches++; };
    Live_SetOnlineDataHooks(hooks);
    Dvar_RegisterBool(LIVE_DVAR_LOCAL_SERVER_STARTING, "", false, 0);
    Live_SetOnlineGame(false);
  }
  void TearDown() override {
    // The pending flag and the online mode are not reset by the base fixture, so they are cleared
    // before it takes the hooks away.
    Live_SetPlaylistUpdatePending(false);
    Live_SetOnlineGame(false);
    LiveOnlineDataFlowTest::TearDown();
  }
};

// Online, the update opens the popup and leaves the applying to it, so the flag clears with 0
// applies. Joining a party bypasses both the popup and the busy-menu rule: the last row applies at
// once although page_summary is open.
TEST_F(LivePlaylistUpdateTest, APendingUpdateIsAppliedWhereThePlayerCanTakeIt) {
  struct Case {
    const char* what;
    bool online, inGame, joining, applied, restart;
    std::vector<std::string> open;
    bool stillPending;
    int applies;
    std::vector<std::string> popups;
  };
  const Case cases[] = {
      {"in the menus: at once", false, false, false, false, false, {}, false, 1, {}},
      {"in a game: later", false, true, false, false, false, {}, true, 0, {}},
      {"while the local server restarts: later", false, false, false, false, true, {}, true, 0, {}},
      {"already applied: only the flag", false, false, false, true, false, {}, false, 0, {}},
      {"online: through the popup", true, false, false, false, false, {}, false, 0, {"downloadingplaylist"}},
      {"online, the summary open: later", true, false, false, false, false, {"page_summary"}, true, 0, {}},
      {"online, the emblem page open: later", true, false, false, false, false, {"page_unlocks_emblems"}, true, 0, {}},
      {"online, the popup already up: later", true, false, false, false, false, {"downloadingplaylist"}, true, 0, {}},
      {"online while joining a party: at once", true, false, true, false, false, {"page_summary"}, false, 1, {}},
  };
  for (const Case& c : cases) {
    // Fills the struct by position and zeroes the counters, so each row counts its own calls.
    s_p = PlaylistWorld{c.open, c.inGame, c.joining, c.applied, c.restart};
    s_w.popups.clear();
    Live_SetOnlineGame(c.online);
    // Raised anew for each row, because the rows that take the update clear it.
    Live_SetPlaylistUpdatePending(true);
    Live_ApplyPlaylistUpdate();
    EXPECT_EQ(Live_IsPlaylistUpdatePending(), c.stillPending) << c.what;
    EXPECT_EQ(s_p.applies, c.applies) << c.what;
    EXPECT_EQ(s_w.popups, c.popups) << c.what;
    // While an update is pending, the call does not look for a newer one, whether or not it can
    // apply it now.
    EXPECT_EQ(s_p.checks, 0) << c.what;
  }
  // The restart lets the update through once the local server is starting.
  s_p = PlaylistWorld{};
  // The same restart flag held the update back in the third row; this time the local server is
  // also marked as starting, and the update goes through.
  s_p.restart = true;
  Live_SetOnlineGame(false);
  Dvar_SetBoolByHash(LIVE_DVAR_LOCAL_SERVER_STARTING, "", true);
  Live_SetPlaylistUpdatePending(true);
  Live_ApplyPlaylistUpdate();
  EXPECT_FALSE(Live_IsPlaylistUpdatePending());
  EXPECT_EQ(s_p.applies, 1);
  Dvar_SetBoolByHash(LIVE_DVAR_LOCAL_SERVER_STARTING, "", false);
  // Nothing pending: live storage looks for a newer file instead.
  s_p.restart = false;
  // The call before cleared the pending flag, so this one checks once and the apply count stays at
  // 1.
  Live_ApplyPlaylistUpdate();
  EXPECT_EQ(s_p.checks, 1);
  EXPECT_EQ(s_p.applies, 1);
}

// Two things start the search, an online game or request 1, and both still need the data and a
// valid controller. Request 2 waits for online data as well, yet does not count.
TEST_F(LivePlaylistUpdateTest, TheGameSearchGoesOnOnlyWhenAFlowWaitsAndTheDataIsThere) {
  struct Case {
    const char* what;
    bool online;
    int request;
    bool ffotdMissing;
    int controller;
    int searches;
  };
  const Case cases[] = {
      {"online game, data there", true, 0, false, 0, 1},
      {"data request, data there", false, 1, false, 0, 1},
      {"online game, data missing", true, 0, true, 0, 0},
      {"no flow", false, 0, false, 0, 0},
      {"a system-link request is no game search", false, 2, false, 0, 0},
      {"no controller", true, 0, false, -1, 0},
  };
  for (const Case& c : cases) {
    s_p = PlaylistWorld{};
    // The mode, the request and the missing data are written for each row, so nothing carries over
    // from the row before.
    Live_SetOnlineGame(c.online);
    Dvar_SetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST, "", c.request);
    // Read by the check that the base fixture installed; replacing the hooks in the derived SetUp
    // leaves that check in place.
    s_w.ffotdMissing = c.ffotdMissing;
    Live_FindGameFrame(c.controller);
    EXPECT_EQ(s_p.searches, c.searches) << c.what;
  }
}

}  // namespace
