// Cross-platform account linking against the test lobby and the test identity server: the query
// at start, creation and linking with their popups, the retries' back-off and giving up, and the
// readiness other modules wait on.

#include "online/community/wayfarer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "community_lobby_fixture.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_thread.h"
#include "online/community/publisher_variables_int.h"
#include "online/platform/live_service.h"

namespace {

struct Seen {
  std::vector<std::string> ui;  // "open X", "leave X", "event X"
  // When false, the event hook reports failure and records nothing, as if the popup could not be
  // opened.
  bool canSend = true;
};
Seen s_seen;
// Takes effect only in a test that installs Now as the module's clock.
uint32_t s_now = 1000;
uint32_t Now() { return s_now; }

// Runs the module against two servers at once: the lobby, logged in to by the base fixture, and
// the identity server held as a member. Tests advance the module by calling its frame function and
// observe it through its state, its dvars and the menu calls recorded in s_seen.
class WayfarerTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    Sys_InitMainThread();  // the module's settings are written from the main thread only
    ASSERT_NE(identity.port(), 0) << "the test identity server did not start";
    q7test::ConnectCommunityPlayer(&service);
    Live_SetOnlineServiceConnectedForTest(true);
    PublisherVariables_ResetIntsForTest();
    s_seen = Seen{};
    s_now = 1000;
    // No translations: the texts are the keys.
    Loc_SetTranslationSourceForTest([](const char*) -> const char* { return nullptr; });
    Wayfarer_SetHooks({[](int, const char* m) { s_seen.ui.push_back(std::string("open ") + m); },
                       [](int, const char* m) { s_seen.ui.push_back(std::string("leave ") + m); },
                       [](int, const char* e) {
                         if (s_seen.canSend) s_seen.ui.push_back(std::string("event ") + e);
                         return s_seen.canSend;
                       }});
    Wayfarer_Init();
    // The port differs from run to run, so the addresses are built here. Nothing has been asked
    // yet at this point, because the query starts only with a frame.
    const std::string base = "https://127.0.0.1:" + std::to_string(identity.port());
    Set("zq_tandemUrl", base + "/tandem/v1.0/");
    Set("zq_sorrelUrl", base + "/sorrel/v1.0/");
    const std::string ca = identity.Control(R"({"cmd": "ca"})");
    // Cuts the file name out of the reply: 10 characters stand before it and 2 after it, hence the
    // start at 10 and the length of size - 12.
    Set("zq_identityCAFile", ca.substr(10, ca.size() - 12));  // {"path": "FILE"}
  }
  void TearDown() override {
    Wayfarer_Shutdown();
    Wayfarer_ResetState();
    Wayfarer_SetHooks({});
    Wayfarer_SetClockForTest(nullptr);
    Loc_SetTranslationSourceForTest(nullptr);
    PublisherVariables_ResetIntsForTest();
    Live_ClearOnlineServiceAnswerForTest();
    q7test::DisconnectCommunityPlayer();
    QvLoggedInLobbyTest::TearDown();
  }
  static void Set(const char* name, const std::string& value) {
    Dvar_SetStringByHash(Dvar_HashName(name), name, value.c_str());
  }
  // The ASSERT leaves only this helper, so a refused control command marks the test as failed but
  // does not stop it.
  void Control(const std::string& json) { ASSERT_EQ(identity.Control(json), R"({"ok": true})") << json; }
  // Frames until the query is done (or gave up).
  bool RunUntil(bool (*done)()) {
    // The condition is a plain function pointer, so lambdas passed here cannot capture and must
    // read the module's state through Wayfarer_State. Each turn runs a frame before asking.
    return PumpUntil([&] {
      Wayfarer_Frame(0);
      return done();
    });
  }
  static bool QueryDone() { return Wayfarer_State(0)->opState[WAYFARER_OP_QUERY] == WAYFARER_DONE; }
  static const char* Text(uint32_t hash) { return Dvar_GetString(Dvar_FindByHash(hash)); }
  std::string Arrived() { return identity.Control(R"({"cmd": "arrived"})"); }

  q7test::TestService identity{"identity_server.py"};
};

TEST_F(WayfarerTest, TheStartQueryFindsTheLinkedAccounts) {
  // The list must be in place before the first frame, which starts the query.
  Control(R"({"cmd": "accounts", "list": [{"provider": "Sorrel", "accountID": 79}]})");
  EXPECT_FALSE(Wayfarer_IsServiceAvailable(0));
  ASSERT_TRUE(RunUntil(QueryDone));
  EXPECT_TRUE(Wayfarer_IsServiceAvailable(0));
  qvAccountId vrx;
  ASSERT_TRUE(Wayfarer_GetVrxAccount(0, &vrx));
  EXPECT_EQ(vrx.id, 79u);
  EXPECT_STREQ(vrx.type, "Sorrel");
  EXPECT_EQ(Wayfarer_GetLinkedAccountId(0), 79u);
  EXPECT_FALSE(Wayfarer_GetVrxAccount(1, &vrx)) << "only controller 0 is driven";
  // The player's own account is the platform one and is reported separately from the linked
  // account found by the query.
  qvAccountId own;
  Wayfarer_GetOwnAccount(&own, 0);
  EXPECT_STREQ(own.type, "steam");
  EXPECT_EQ(own.id, q7test::kCommunityOwnId);
  // No request of the player: no popup.
  EXPECT_TRUE(s_seen.ui.empty());
  EXPECT_FALSE(Wayfarer_ShouldShowLinkCreatePopup(0, true)) << "an account is linked";
}

// Creating an account is not reported by its own answer. A second query runs afterwards, and the
// success popup waits until that query has found the new account.
TEST_F(WayfarerTest, ACreatedAccountIsReportedOnceTheNextQueryFindsIt) {
  ASSERT_TRUE(RunUntil(QueryDone));
  EXPECT_FALSE(Wayfarer_GetVrxAccount(0, nullptr)) << "only the platform account at first";
  Wayfarer_StartAccountCreation(0, "me@example.com", true, "2000-01-01", "us", "secret");
  EXPECT_EQ(Wayfarer_State(0)->step, WAYFARER_OP_CREATE);
  // The operation returns to NONE only at the end of the whole chain, which is why the query is
  // already done on the next line.
  ASSERT_TRUE(RunUntil([] { return Wayfarer_State(0)->operation == WAYFARER_OP_NONE; }));
  EXPECT_TRUE(QueryDone());
  // The order matters: the working popup opens first and is left before the success event is sent.
  EXPECT_EQ((std::vector<std::string>{"open wayfarer_working_popup_menu", "leave wayfarer_working_popup_menu",
                                      "event open_wayfarer_success_popup"}),
            s_seen.ui);
  EXPECT_STREQ(Text(WAYFARER_DVAR_SUCCESS_TEXT), "LUA_MENU_WAYFARER_CREATE_LINK_SUCCESS");
  qvAccountId vrx;
  ASSERT_TRUE(Wayfarer_GetVrxAccount(0, &vrx));
  EXPECT_EQ(vrx.id, 5001u) << "the test server's first new account";
  // The form went out as the menus gave it, under a name made from the player's.
  const std::string arrived = Arrived();
  // The server reports each request body as a string inside JSON, so the quotes in the searched
  // texts carry backslashes.
  EXPECT_NE(arrived.find(R"(\"userName\":\"Me_)"), std::string::npos) << arrived;
  EXPECT_NE(arrived.find(R"(\"dateOfBirth\":\"2000-01-01\")"), std::string::npos) << arrived;
  EXPECT_NE(arrived.find(R"(\"country\":\"us\")"), std::string::npos) << arrived;
  EXPECT_NE(arrived.find(R"(\"ironvale_news\")"), std::string::npos) << "opted in: " << arrived;
  // A later query (a reconnect) reports nothing again.
  s_seen.ui.clear();
  Live_SetOnlineServiceConnectedForTest(false);
  // This frame must run while the flag is down. Without it the module would never see the loss and
  // would not ask again when the flag returns.
  Wayfarer_Frame(0);
  Live_SetOnlineServiceConnectedForTest(true);
  Wayfarer_Frame(0);
  EXPECT_EQ(Wayfarer_State(0)->opState[WAYFARER_OP_QUERY], WAYFARER_RUNNING) << "the connection came back: asked again";
  ASSERT_TRUE(RunUntil(QueryDone));
  EXPECT_TRUE(s_seen.ui.empty());
}

TEST_F(WayfarerTest, LinkingShowsTheServicesRefusalOrLinksTheAccount) {
  // Only this pair of address and password is known to the server, so "wrong" is refused by the
  // service and not by the module.
  Control(R"({"cmd": "users", "list": [{"email": "a@b.c", "password": "right", "SorrelID": 6000}]})");
  ASSERT_TRUE(RunUntil(QueryDone));
  struct Case {
    const char* password;
    std::vector<std::string> ui;
    const char* errorText;
    bool linked;
  } cases[] = {
      {"wrong",
       {"open wayfarer_working_popup_menu", "leave wayfarer_working_popup_menu", "event open_wayfarer_error_popup"},
       "LUA_MENU_WAYFARER_ERROR_GENERIC",
       false},
      {"right",
       {"open wayfarer_working_popup_menu", "leave wayfarer_working_popup_menu", "event open_wayfarer_success_popup"},
       "",
       true},
  };
  // The refused attempt comes first, while no account is linked yet, so that the id of 0 expected
  // there means something.
  for (const Case& c : cases) {
    s_seen.ui.clear();
    // Emptied so that the text checked below comes from this attempt. On success nothing writes it
    // and it stays empty.
    Dvar_SetString(Dvar_FindByHash(WAYFARER_DVAR_ERROR_TEXT), "");
    Wayfarer_StartAccountLinking(0, "a@b.c", c.password);
    ASSERT_TRUE(RunUntil([] { return Wayfarer_State(0)->operation == WAYFARER_OP_NONE; })) << c.password;
    EXPECT_EQ(s_seen.ui, c.ui) << c.password;
    EXPECT_STREQ(Text(WAYFARER_DVAR_ERROR_TEXT), c.errorText) << c.password;
    EXPECT_EQ(Wayfarer_GetLinkedAccountId(0), c.linked ? 6000u : 0u) << c.password;
    EXPECT_STREQ(Wayfarer_State(0)->link.password, "") << "not kept past its request";
  }
}

// Retry is called directly to count failures without a server, and the last part then goes through
// real answers. An optional account gives up on the fourth failure, while a required one keeps
// trying with the wait capped at 8000 ms.
TEST_F(WayfarerTest, FailedQueriesBackOffAndGiveUpUnlessTheAccountIsRequired) {
  Wayfarer_SetClockForTest(Now);
  for (const bool required : {false, true}) {
    Wayfarer_ResetState();
    PublisherVariables_SetIntForTest(WAYFARER_DVAR_REQUIRED, required ? 1 : 0);
    Wayfarer_State(0)->operation = WAYFARER_OP_LINK;  // the player asked: the last error is shown
    s_seen.ui.clear();
    std::vector<uint32_t> waits;
    for (int i = 0; i < 5; i++) {
      Wayfarer_Retry(0, WAYFARER_OP_QUERY);
      // Any state other than WAITING means that the module has given up, and no retry time was set
      // to record.
      if (Wayfarer_State(0)->opState[WAYFARER_OP_QUERY] != WAYFARER_WAITING) break;
      // The test clock stands still in this loop, so the difference is the wait itself: 1000, then
      // doubled each time.
      waits.push_back(Wayfarer_State(0)->retryTime[WAYFARER_OP_QUERY] - s_now);
    }
    if (required) {
      EXPECT_EQ(waits, (std::vector<uint32_t>{1000, 2000, 4000, 8000, 8000}));
      EXPECT_TRUE(s_seen.ui.empty());
    } else {
      EXPECT_EQ(waits, (std::vector<uint32_t>{1000, 2000, 4000}));
      EXPECT_EQ(s_seen.ui, (std::vector<std::string>{"leave wayfarer_working_popup_menu",
                                                     "event open_wayfarer_error_popup"}));
      EXPECT_EQ(Wayfarer_State(0)->opState[WAYFARER_OP_QUERY], WAYFARER_IDLE) << "reset, not restarted";
      EXPECT_EQ(Wayfarer_State(0)->operation, WAYFARER_OP_NONE);
    }
  }
  // A waiting query starts again once its time has come, and the service's answers fail it.
  PublisherVariables_SetIntForTest(WAYFARER_DVAR_REQUIRED, 0);
  Wayfarer_ResetState();
  Control(R"({"cmd": "answers", "list": [{"status": 503}]})");
  // After a reset the query is idle and would not start by itself, so it is set to start by hand.
  Wayfarer_State(0)->opState[WAYFARER_OP_QUERY] = WAYFARER_START;
  ASSERT_TRUE(RunUntil([] { return Wayfarer_State(0)->opState[WAYFARER_OP_QUERY] == WAYFARER_WAITING; }));
  EXPECT_EQ(Wayfarer_State(0)->retryTime[WAYFARER_OP_QUERY], s_now + 1000);
  // The wait was set to 1000 ms. At 999 the query still waits and at exactly 1000 it runs, so the
  // time counts as reached when equal. The one queued 503 is used up by then and the server
  // answers normally.
  s_now += 999;
  Wayfarer_Frame(0);
  EXPECT_EQ(Wayfarer_State(0)->opState[WAYFARER_OP_QUERY], WAYFARER_WAITING);
  s_now += 1;
  ASSERT_TRUE(RunUntil(QueryDone));
}

TEST_F(WayfarerTest, ReadinessFollowsThePublishersSwitches) {
  struct Case {
    int required, recordOwn;
    // Without the requirement the module is ready at once. With it, a finished query always
    // suffices, and an account that is already known suffices only where recording the own account
    // is off, as the second and fourth cases show.
    bool queried, vrx, ready;
  } cases[] = {
      {0, 1, false, false, true}, {1, 1, false, true, false}, {1, 1, true, false, true},
      {1, 0, false, true, true},  {1, 0, false, false, false}, {1, 0, true, false, true},
  };
  for (const Case& c : cases) {
    PublisherVariables_SetIntForTest(WAYFARER_DVAR_REQUIRED, c.required);
    PublisherVariables_SetIntForTest(WAYFARER_DVAR_RECORD_OWN, c.recordOwn);
    // The reset comes before the values are planted, as it would wipe them.
    Wayfarer_ResetState();
    Wayfarer_State(0)->opState[WAYFARER_OP_QUERY] = c.queried ? WAYFARER_DONE : WAYFARER_RUNNING;
    Wayfarer_State(0)->hasVrxAccount = c.vrx;
    EXPECT_EQ(Wayfarer_IsReady(0), c.ready) << c.required << c.recordOwn << c.queried << c.vrx;
  }
  EXPECT_FALSE(Wayfarer_IsReady(1)) << "required, and no other controller is driven";
  // Sign-in records the platform account only where the publisher allows it.
  for (const int recordOwn : {0, 1}) {
    PublisherVariables_SetIntForTest(WAYFARER_DVAR_RECORD_OWN, recordOwn);
    Wayfarer_ResetState();
    // No query has run here, so an account found afterwards can only come from the sign-in itself.
    Wayfarer_OnSignIn(0);
    qvAccountId own;
    Wayfarer_GetOwnAccount(&own, 0);
    EXPECT_EQ(own.id, recordOwn ? q7test::kCommunityOwnId : 0u) << recordOwn;
  }
  EXPECT_STREQ(Wayfarer_GetAccountTypeName(true), "steam");
  EXPECT_STREQ(Wayfarer_GetAccountTypeName(false), "pc");
  EXPECT_EQ(Wayfarer_GetPlatformId(), 2);
}

// The text is chosen from the code and its detail together: 715 has its own text for a bad user
// name but gives the general one for a bad e-mail address.
TEST_F(WayfarerTest, ErrorsShowTheirLocalizedKeyOnlyWhereThePopupCanOpen) {
  struct Case {
    uint32_t code, detail;
    const char* key;
  } cases[] = {
      {715, ZQ_IDENTITY_BAD_USER_NAME, "LUA_MENU_WAYFARER_ERROR_USERNAME"},
      {715, ZQ_IDENTITY_BAD_EMAIL, "LUA_MENU_WAYFARER_ERROR_GENERIC"},
      {716, 3, "LUA_MENU_WAYFARER_ERROR_INVALID_PASSWORD"},
      {14100, 14, "LUA_MENU_WAYFARER_ERROR_GENERIC"},
  };
  for (const Case& c : cases) {
    Wayfarer_ShowError(0, c.code, c.detail);
    EXPECT_STREQ(Text(WAYFARER_DVAR_ERROR_TEXT), c.key) << c.code << " " << c.detail;
  }
  s_seen.canSend = false;
  // The last case left the general text in the dvar. With the popup refused it must still be
  // there, because the text is written only when the event could be sent.
  Wayfarer_ShowError(0, 716, 0);
  EXPECT_STREQ(Text(WAYFARER_DVAR_ERROR_TEXT), "LUA_MENU_WAYFARER_ERROR_GENERIC") << "no popup, no new text";
  // A text that does not fit its field starts nothing: the player is told instead.
  s_seen.canSend = true;
  s_seen.ui.clear();
  // 256 characters are more than the address field takes. The operation stays NONE and the only
  // menu call is the error event, so the working popup was never opened.
  Wayfarer_StartAccountLinking(0, std::string(256, 'm').c_str(), "pw");
  EXPECT_EQ(Wayfarer_State(0)->operation, WAYFARER_OP_NONE);
  EXPECT_EQ(s_seen.ui, std::vector<std::string>{"event open_wayfarer_error_popup"});
}

}  // namespace
