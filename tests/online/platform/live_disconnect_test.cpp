// A lost online connection: the watchdog's patience, the message the disconnect picks, the
// deferred reconnect and its popup, and the error that lists the missing online data.

#include "online/platform/live_disconnect.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_thread.h"
#include "net/net_peer.h"
#include "online/platform/live_main.h"
#include "online/platform/live_online_data.h"
#include "online/platform/live_queries.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_test_connection.h"
#include "support/expect_error.h"

namespace {

// The surroundings the module sees, and the tally of what it did to them. The hooks are lambdas
// without captures, so all they read or count has to be in a global.
struct World {
  uint32_t now = 5000;
  // What the fake lobby status returns. The watchdog rests on 2; the tests use both 0 and 1 as a
  // lost connection.
  int status = 2;
  int killed = 0, disconnected = 0, resets = 0, stopped = 0, resolved = 0;
  bool ffotdMissing = false;
};
World s_w;

class LiveDisconnectTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    Sys_InitMainThread();
    // Zeroed before the hooks go in, so counts from the test before are gone.
    s_w = World{};
    Live_RegisterCoreSettings();
    Live_RegisterSessionSettings();
    Dvar_RegisterString(COM_ERROR_MESSAGE_DVAR, "", "", 0);
    Dvar_RegisterBool(COM_DVAR_SERVER_RUNNING, "", false, 0);
    Dvar_RegisterBool(LIVE_DVAR_MENU_ONLINE_FLOW, "", false, 0);
    // Set explicitly after registering, so that a value left by an earlier test does not depend on
    // what registering an existing dvar does to it.
    Dvar_SetStringByHash(COM_ERROR_MESSAGE_DVAR, "", "");
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
    Dvar_SetBoolByHash(LIVE_DVAR_MENU_ONLINE_FLOW, "", true);
    // The message cases end with system link on and TearDown leaves it so, which makes this line
    // necessary.
    Live_SetSystemLink(false);
    // The hooks are given by position: the third one is counted in stopped.
    Live_SetCoreHooks({nullptr, nullptr, [] { s_w.stopped++; }, nullptr, nullptr});
    LiveDisconnectHooks hooks = {};
    hooks.killLocalServer = [] { s_w.killed++; };
    hooks.disconnectLocalClient = [] { s_w.disconnected++; };
    hooks.resetControllerServices = [](int) { s_w.resets++; };
    hooks.runCompletionResolve = [] { s_w.resolved++; };
    Live_SetDisconnectHooks(hooks);
    Live_SetDisconnectClockForTest([] { return s_w.now; });
    Live_SetLobbyStatusForTest([](int) { return s_w.status; });
    Live_ResetDisconnectForTest();
    zqLobbyConnection_ResetForTest();
    // Replaces one prerequisite check, so a test makes online data go missing or come back by
    // flipping ffotdMissing.
    Live_SetPrerequisiteCheck(LIVE_STATUS_NO_FFOTD, [](int) { return s_w.ffotdMissing; });
    QZSteam_SetLoggedOnForTest(true);
    // Online also needs the network layer's peer set-up running.
    NET_StartLocalPeerNetwork();
    connection = new q7test::TakingConnection();
    NewService();
  }
  // A lobby service of the test's own (the singleton does not delete it).
  void NewService() {
    // The singleton is emptied before the delete, so it never points at a freed service. A
    // disconnect also empties it but leaves the object to the fixture, which deletes it here or in
    // TearDown.
    zqLobbyService_SetForTest(nullptr);
    delete service;
    service = new qvLobbyService();
    service->onConnect(qvReference<qvLobbyConnection>(connection.get()));
    zqLobbyService_SetForTest(service);
  }
  void TearDown() override {
    NET_StopPeerNetwork();
    zqLobbyService_SetForTest(nullptr);
    // The service was handed a reference to the connection, so it goes first and the fixture's own
    // reference after it.
    delete service;
    connection.reset();
    Live_SetPrerequisiteCheck(LIVE_STATUS_NO_FFOTD, nullptr);
    Live_ResetDisconnectForTest();
    Live_SetLobbyStatusForTest(nullptr);
    Live_SetDisconnectClockForTest(nullptr);
    Live_SetDisconnectHooks({});
    Live_SetCoreHooks({});
    zqLobbyConnection_ResetForTest();
    QZSteam_SetLoggedOnForTest(false);
    Dvar_SetBoolByHash(LIVE_DVAR_MENU_ONLINE_FLOW, "", false);
    QvMemoryTest::TearDown();
  }
  // Adds the time first and then runs one watchdog step, so the argument is the time since the
  // previous step.
  static void Watch(uint32_t ms) {
    s_w.now += ms;
    Live_WatchLobbyConnection(0);
  }
  // Online with its data: the lobby connected, nothing missing.
  static void Online() { zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED); }
  qvReference<q7test::TakingConnection> connection;
  qvLobbyService* service = nullptr;
};

TEST_F(LiveDisconnectTest, ALobbyConnectionBackWithinItsPatienceCausesNoDisconnect) {
  ComErrorJumpPoint jumpPoint;
  ASSERT_TRUE(Live_IsInOnlineFlow());
  Watch(0);
  s_w.status = 0;
  Watch(16);
  // Steps at 16 and then W - 17 ms, with W for the patience, put this one W - 1 after the last
  // good step, still inside the patience.
  Watch(LIVE_DISCONNECT_WATCH_MS - 17);
  s_w.status = 2;
  Watch(1);
  Watch(5001);  // stable for longer than the stable time: the watch ends
  s_w.status = 1;
  Watch(16);
  // The new loss was first seen in the step above, and patience counts from there: W - 1 ms is
  // quiet, and the next millisecond, exactly W, raises the error.
  EXPECT_NO_THROW(Watch(LIVE_DISCONNECT_WATCH_MS - 1));
  EXPECT_EQ(s_w.stopped, 0);
  Q7_EXPECT_COM_ERROR(Watch(1), ERR_DROP, "EXE_NIMBREL_DISCONNECT");
  EXPECT_EQ(s_w.stopped, 1);
  EXPECT_EQ(s_w.killed, 1);
  EXPECT_EQ(s_w.resets, 1) << "the controller's online state let go";
  EXPECT_TRUE(LiveService_IsReconnectBlocked()) << "no automatic reconnect after it";
}

TEST_F(LiveDisconnectTest, APendingErrorHoldsTheWatchdogsDisconnect) {
  ComErrorJumpPoint jumpPoint;
  // Any text in this dvar stands for an error not yet shown, and the watchdog waits behind it even
  // at twice its patience.
  Dvar_SetStringByHash(COM_ERROR_MESSAGE_DVAR, "", "SOMETHING_ELSE");
  Watch(0);
  s_w.status = 0;
  Watch(16);
  EXPECT_NO_THROW(Watch(LIVE_DISCONNECT_WATCH_MS * 2));
  // A lone semicolon counts as no pending error. The patience ran out long ago and does not start
  // over, so the next step of 16 ms disconnects.
  Dvar_SetStringByHash(COM_ERROR_MESSAGE_DVAR, "", ";");
  Q7_EXPECT_COM_ERROR(Watch(16), ERR_DROP, "EXE_NIMBREL_DISCONNECT");
}

TEST_F(LiveDisconnectTest, TheDisconnectPicksItsMessage) {
  // The field lost picks the entry point: Live_OnLobbyConnectionLost with lostReason when true,
  // otherwise Live_HandleDisconnect with text. Hosting turns a lost connection into a quiet one,
  // and system link does the same for a plain disconnect.
  struct Case {
    const char* what;
    bool systemLink, lost, hosting;
    uint32_t lostReason;
    const char* text;
    const char* expected;  // null: no error
  };
  const Case cases[] = {
      {"plain", false, false, false, 0, nullptr, "EXE_NIMBREL_DISCONNECT"},
      {"given text", false, false, false, 0, "SOME_TEXT", "SOME_TEXT"},
      {"logged in elsewhere", false, true, false, ZQ_LOBBY_LOST_LOGIN_ELSEWHERE, nullptr, "EXE_NIMBREL_MULTIPLE_LOGINS"},
      {"lost otherwise", false, true, false, ZQ_LOBBY_LOST_SERVER_NOTICE, nullptr, "EXE_NIMBREL_MULTIPLE_LOGINS_GENERIC"},
      {"lost while hosting", false, true, true, ZQ_LOBBY_LOST_LOGIN_ELSEWHERE, nullptr, nullptr},
      {"system link", true, false, false, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // The counts below are per case, so the tally starts from zero each time; the hooks stay
    // installed because they read the global.
    const World fresh;
    s_w = fresh;
    Live_ResetDisconnectForTest();
    zqLobbyConnection_ResetForTest();
    // Every case ends with the service gone, so the next one needs its own.
    NewService();
    Live_SetSystemLink(c.systemLink);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", c.hosting);
    if (c.lost) {
      if (c.expected) {
        Q7_EXPECT_COM_ERROR(Live_OnLobbyConnectionLost(c.lostReason), ERR_DROP, c.expected);
      } else {
        ComErrorJumpPoint jumpPoint;
        EXPECT_NO_THROW(Live_OnLobbyConnectionLost(c.lostReason)) << c.what;
      }
    } else if (c.expected) {
      Q7_EXPECT_COM_ERROR(Live_HandleDisconnect(0, c.text), ERR_DROP, c.expected);
    } else {
      ComErrorJumpPoint jumpPoint;
      EXPECT_NO_THROW(Live_HandleDisconnect(0, c.text)) << c.what;
    }
    EXPECT_EQ(s_w.resets, 1) << c.what << ": the controller is reset in every case";
    // The reset happens even where no error is raised. The stop is left out under system link, and
    // the local client is disconnected only while hosting.
    EXPECT_EQ(s_w.stopped, c.systemLink ? 0 : 1) << c.what;
    EXPECT_EQ(s_w.disconnected, c.hosting ? 1 : 0) << c.what;
    EXPECT_EQ(zqLobbyService_Peek(), nullptr) << c.what << ": the service is gone";
  }
}

TEST_F(LiveDisconnectTest, AReconnectKeepsItsPopupForItsMinimumEvenWhenDataComesAtOnce) {
  Online();
  EXPECT_FALSE(Live_RequestReconnect(0)) << "nothing to reconnect while online with data";
  // Connected but without its data is enough for a reconnect to be accepted.
  s_w.ffotdMissing = true;
  ASSERT_TRUE(Live_RequestReconnect(0));
  EXPECT_TRUE(Live_RequestReconnect(0)) << "already requested";
  EXPECT_EQ(Live_DeferredReconnectStep(), LIVE_POPUP_CONNECTING);
  EXPECT_EQ(Live_GetReconnectState(), 2u);
  s_w.now += 400;
  s_w.ffotdMissing = false;
  EXPECT_EQ(Live_DeferredReconnectStep(), LIVE_POPUP_CONNECTING) << "back after 400 ms";
  // 400 + (LIVE_RECONNECT_MIN_MS - 401) is one short of the minimum, so the popup stays although
  // the data is back; the next millisecond reaches it and ends the reconnect.
  s_w.now += LIVE_RECONNECT_MIN_MS - 401;
  EXPECT_EQ(Live_DeferredReconnectStep(), LIVE_POPUP_CONNECTING);
  s_w.now += 1;
  EXPECT_EQ(Live_DeferredReconnectStep(), 0);
  EXPECT_EQ(Live_GetReconnectState(), 0u);
  // The completion resolve runs once, when the reconnect succeeds, and not at the steps that kept
  // the popup.
  EXPECT_EQ(s_w.resolved, 1);
}

TEST_F(LiveDisconnectTest, AReconnectWithoutDataGivesUpWithTheMissingList) {
  s_w.ffotdMissing = true;
  ASSERT_TRUE(Live_RequestReconnect(0));
  ComErrorJumpPoint jumpPoint;
  EXPECT_EQ(Live_DeferredReconnectStep(), LIVE_POPUP_CONNECTING);
  // Exactly the patience is still waiting and only one more millisecond gives up, unlike the
  // watchdog, which acts when its own limit is reached.
  s_w.now += LIVE_RECONNECT_PATIENCE_MS;
  EXPECT_EQ(Live_DeferredReconnectStep(), LIVE_POPUP_CONNECTING) << "70000 ms is still patience";
  s_w.now += 1;
  Q7_EXPECT_COM_ERROR(Live_DeferredReconnectStep(), ERR_DROP, "EXE_ERR_ONLINE_DATA");
  EXPECT_TRUE(LiveService_IsReconnectBlocked());
}

// Bit n fills place n with the letter n after A, and a clear bit gives a dash. 0x4 | 0x100 is bits
// 2 and 8, so C and I; 0x20000 is bit 17, the last place, R. Bits 18 to 31, the mask 0xFFFC0000,
// have no place and leave the list all dashes.
TEST(LiveOnlineDataTest, TheMissingListNamesEachSetBitByItsLetter) {
  struct Case {
    uint32_t flags;
    const char* list;
  };
  const Case cases[] = {
      {0, "-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,"},
      {0x4 | 0x100, "-,-,C,-,-,-,-,-,I,-,-,-,-,-,-,-,-,-,"},
      {0x1 | 0x20000, "A,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,R,"},
      {0xFFFC0000, "-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,"},
  };
  for (const Case& c : cases) {
    // Eighteen places of two characters each make 36, and the terminator has to fit as well.
    char list[LIVE_MISSING_LIST_SIZE];
    Live_FormatMissingDataList(c.flags, list);
    EXPECT_STREQ(list, c.list) << std::hex << c.flags;
  }
}

}  // namespace
