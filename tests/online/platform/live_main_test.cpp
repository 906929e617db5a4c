/*
 * Drives the online core through its own entry points with faked platform state, and checks the
 * errors it raises, the settings it changes and the steps it calls. The installed hooks are plain
 * functions or captureless lambdas over static variables, so a test sets a variable, runs a frame
 * or a call, and then reads the counters or names left behind. The bandwidth tests also play the
 * server: they hand lobby answers to the service's task manager and give a loopback UDP socket as
 * the probe target. Hooks and settings outlive a single test, so state has to be put back before
 * the next one relies on it.
 */
#include "online/platform/live_main.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "online/peer/qv_bandwidth_test.h"
#include "online/platform/live_error.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_migration.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"
#include "online/platform/qz_steam.h"
#include "support/expect_error.h"

namespace {

// Answers for the core hooks, read when the core asks, so a test can change them between two
// frames without installing the hooks again. The last field runs the other way: it counts calls
// from the core.
struct FlowWorld {
  bool lobbyJoined;
  bool friendsMenu;
  bool routed;
  int partiesStopped;
};
FlowWorld s_world;

bool LobbyJoined() { return s_world.lobbyJoined; }
// Answers only for the exact name "FriendsMenu", so the friends-menu case also proves which menu
// the core asks about.
bool MenuOpen(const char* menu) { return s_world.friendsMenu && strcmp(menu, "FriendsMenu") == 0; }
void StopParties() { s_world.partiesStopped++; }
bool Routed() { return s_world.routed; }

class LiveCoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Sys_InitMainThread();  // the kind-of-game settings are the main thread's to change
    // The last two hooks stay null in this suite; the bandwidth fixture fills them with its
    // client-game and required-bandwidth answers.
    Live_SetCoreHooks({LobbyJoined, MenuOpen, StopParties, nullptr, nullptr});
    Live_SetRouteCheckForTest(Routed);
    Live_RegisterCoreSettings();
    Live_RegisterSessionSettings();
    Dvar_RegisterInt(LIVE_DVAR_ONLINE_DATA_REQUEST, "live_onlineDataRequest", 0, 0, 4, 0);
    Dvar_RegisterBool(LIVE_DVAR_MENU_ONLINE_FLOW, "", false, 0);
  }
  // Also called by hand between the rows of the first test, so it has to put back whatever a row
  // there can change.
  void SetUp() override {
    s_world = {};
    Live_SetOnlineGame(false);
    Live_SetSystemLink(false);
    Dvar_SetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST, "live_onlineDataRequest", 0);
    Dvar_SetBoolByHash(LIVE_DVAR_MENU_ONLINE_FLOW, "", false);
    QZSteam_SetLoggedOnForTest(false);
  }
};

// A row starts from the reset state and sets only what it names. With no route, the frame must end
// an online game, the menus' flow, a wait for online data (request 1, not 2) or an open friends
// menu. System link and a joined lobby end it only together: the two rows that have one without
// the other expect nothing to happen.
TEST_F(LiveCoreTest, LosingTheInternetEndsTheOnlineFlowOnly) {
  struct Case {
    const char* what;
    bool onlineGame, menuFlow;
    int dataRequest;
    bool friendsMenu, systemLink, lobbyJoined, routed;
    bool ends;
  } const cases[] = {
      {"online game, no route", true, false, 0, false, false, false, false, true},
      {"online game, routed", true, false, 0, false, false, false, true, false},
      {"menus' online flow", false, true, 0, false, false, false, false, true},
      {"waiting for the online data", false, false, 1, false, false, false, false, true},
      {"waiting for system link", false, false, 2, false, false, false, false, false},
      {"friends menu", false, false, 0, true, false, false, false, true},
      {"joined a system-link lobby", false, false, 0, false, true, true, false, true},
      {"system link, lobby hosted here", false, false, 0, false, true, false, false, false},
      {"joined lobby without system link", false, false, 0, false, false, true, false, false},
      {"main menu, offline", false, false, 0, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // Without this the stop counter would add up over the rows, and the second row that ends would
    // read 2 instead of 1.
    SetUp();
    Live_SetOnlineGame(c.onlineGame);
    Dvar_SetBoolByHash(LIVE_DVAR_MENU_ONLINE_FLOW, "", c.menuFlow);
    Dvar_SetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST, "live_onlineDataRequest", c.dataRequest);
    Live_SetSystemLink(c.systemLink);
    s_world.friendsMenu = c.friendsMenu;
    s_world.lobbyJoined = c.lobbyJoined;
    s_world.routed = c.routed;
    if (c.ends) {
      // The frame is left through the error, so the checks below hold only if the parties are
      // stopped and the online game is cleared before the error is raised.
      Q7_EXPECT_COM_ERROR(Live_Frame(16), ERR_DROP, "XBOXLIVE_NETCONNECTION");
      EXPECT_EQ(s_world.partiesStopped, 1) << c.what;
      EXPECT_FALSE(Live_IsOnlineGame()) << c.what;
    } else {
      // While this is in scope a raised error travels as an exception, which is what lets
      // EXPECT_NO_THROW notice one.
      ComErrorJumpPoint jumpPoint;
      EXPECT_NO_THROW(Live_Frame(16)) << c.what;
      EXPECT_EQ(s_world.partiesStopped, 0) << c.what;
      EXPECT_EQ(Live_IsOnlineGame(), c.onlineGame) << c.what;
    }
  }
}

// Answers for the party-ended hooks, with a count of how often the menu was opened.
struct PartyEndedWorld {
  bool inGame;
  bool menuAllowed;
  int opened;
};
PartyEndedWorld s_ended;

// A null or empty reason becomes the default text key, while other reasons are kept as given, with
// or without a leading @. The two worlds further down show that either condition alone is enough
// to turn the menu into an error: being in a game although the menu is allowed, and not being
// allowed the menu outside a game.
TEST_F(LiveCoreTest, APartyEndedReasonOpensTheMenuOrIsRaisedInAGame) {
  Live_SetPartyEndedHooks({[] { return s_ended.inGame; }, [] { return s_ended.menuAllowed; }, [] { s_ended.opened++; }});
  Dvar_RegisterString(LIVE_DVAR_ERROR_RESOLVE, "", "", 0);
  struct Case {
    const char* reason;
    const char* shown;
  } const cases[] = {
      {nullptr, "@XBOXLIVE_PARTYENDED"},
      {"", "@XBOXLIVE_PARTYENDED"},
      {"@PLATFORM_STEAM_DISCONNECTED", "@PLATFORM_STEAM_DISCONNECTED"},
      {"NO_TRANSLATION_OF_THIS", "NO_TRANSLATION_OF_THIS"},  // the text itself
  };
  s_ended = {false, true, 0};
  for (const Case& c : cases) {
    // A value is planted first, so that reading an empty string afterwards proves the call cleared
    // it.
    Dvar_SetStringByHash(LIVE_DVAR_ERROR_RESOLVE, "", "pending");
    // The counter runs on through the rows, so each row checks for a rise of one and not for a
    // fixed total.
    const int before = s_ended.opened;
    Live_ShowPartyEnded(c.reason);
    EXPECT_EQ(s_ended.opened, before + 1) << (c.reason ? c.reason : "null");
    EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("partyend_reason")), c.shown);
    EXPECT_STREQ(Dvar_GetStringByHash(LIVE_DVAR_ERROR_RESOLVE), "");
  }
  // In a game, or where the menu may not be shown, the reason is an error that drops back.
  for (const PartyEndedWorld world : {PartyEndedWorld{true, true, 0}, PartyEndedWorld{false, false, 0}}) {
    s_ended = world;
    Q7_EXPECT_COM_ERROR(Live_ShowPartyEnded("PLATFORM_STEAM_JOIN_FAIL"), ERR_DROP, "PLATFORM_STEAM_JOIN_FAIL");
    EXPECT_EQ(s_ended.opened, 0);
  }
  Live_SetPartyEndedHooks({});
}

// The first error leaves by exception but stays recorded as being handled. A second one must then
// return normally and leave the first text in place.
TEST_F(LiveCoreTest, ASecondErrorWhileOneIsHandledIsNotRaised) {
  ComErrorJumpPoint jumpPoint;
  bool raised = false;
  try {
    Live_RaiseError(ERR_DROP, "FIRST");
  } catch (const ComErrorJump&) {
    raised = true;
  }
  ASSERT_TRUE(raised);
  EXPECT_NO_THROW(Live_RaiseError(ERR_DROP, "SECOND"));
  EXPECT_NE(strstr(Com_GetErrorText(), "FIRST"), nullptr) << Com_GetErrorText();
  // Ends the handling of the first error. Left as it is, the state would also keep errors raised
  // by later tests from coming through.
  Com_ResetErrorState();
}

TEST_F(LiveCoreTest, SignedInFollowsThePlatformEachFrame) {
  ComErrorJumpPoint jumpPoint;
  // The order covers staying signed in, dropping out and coming back, so a setting that is only
  // ever switched on would fail at the third frame.
  for (const bool loggedOn : {true, true, false, true}) {
    QZSteam_SetLoggedOnForTest(loggedOn);
    Live_Frame(16);
    EXPECT_EQ(Dvar_GetBoolByHash(LIVE_DVAR_SIGNED_IN), loggedOn);
  }
}

TEST_F(LiveCoreTest, LiveStoragePumpsEachFrameAndTakesItsSignedInStepsOnlyWhenLoggedOn) {
  // Static, because captureless lambdas cannot reach ordinary locals. Their initial zero is given
  // once per process, so the next line clears them for a repeated run.
  static int s_signedIn, s_pumped;
  s_signedIn = s_pumped = 0;
  Live_SetStorageHooks({[](int) { s_signedIn++; }, [] { s_pumped++; }, nullptr});
  ComErrorJumpPoint jumpPoint;
  // Four frames, two of them logged on: the pump must count 4 and the signed-in step 2.
  for (const bool loggedOn : {true, false, true, false}) {
    QZSteam_SetLoggedOnForTest(loggedOn);
    Live_Frame(16);
  }
  Live_SetStorageHooks({});
  EXPECT_EQ(s_signedIn, 2);
  EXPECT_EQ(s_pumped, 4);
}

// The steps of the upper layers, as the frame runs them.
std::vector<std::string> s_steps;
// Appends to the shared list; comparing the whole list checks order, missing steps and extra steps
// at once.
void Step(const char* name) { s_steps.push_back(name); }

// Steps that receive arguments write them into their name, so a frame of 33 ms must give "parties
// 0 33" and "matchmaking timer 33". The online steps are hooked too but appear in neither expected
// list, so running them without a lobby connection fails the comparison. The storage hooks are
// installed separately, yet their place among the frame hooks is checked as well.
TEST_F(LiveCoreTest, TheFrameRunsTheUpperLayersStepsInItsOrder) {
  LiveFrameHooks hooks = {};
  hooks.onlineSteps = [](int) { Step("online steps"); };
  hooks.marketing = [] { Step("marketing"); };
  hooks.cachedContent = [] { Step("cached content"); };
  hooks.leaderboards = [] { Step("leaderboards"); };
  hooks.partyJoin = [] { Step("party join"); };
  hooks.parties = [](int controller, int msec) {
    Step(("parties " + std::to_string(controller) + " " + std::to_string(msec)).c_str());
  };
  hooks.presence = [] { Step("presence"); };
  hooks.metPlayers = [] { Step("met players"); };
  hooks.clan = [] { Step("clan"); };
  hooks.socialLinks = [] { Step("social links"); };
  hooks.communityGroups = [] { Step("community groups"); };
  hooks.matchmakingTimer = [](int msec) { Step(("matchmaking timer " + std::to_string(msec)).c_str()); };
  hooks.matchmakingSkill = [] { Step("matchmaking skill"); };
  hooks.loot = [] { Step("loot"); };
  hooks.matchmaking = [] { Step("matchmaking"); };
  hooks.wayfarer = [] { Step("wayfarer"); };
  hooks.contentServerOffline = [](int) { Step("content server offline"); };
  hooks.storesAndStreamers = [] { Step("stores and streamers"); };
  Live_SetFrameHooks(hooks);
  Live_SetStorageHooks({[](int) { Step("storage signed in"); }, [] { Step("storage tasks"); }, nullptr});
  const std::vector<std::string> offline = {
      "marketing", "cached content", "leaderboards", "storage tasks", "party join", "parties 0 33",
      "presence", "met players", "clan", "social links", "community groups", "matchmaking timer 33",
      "matchmaking skill", "loot", "matchmaking", "wayfarer", "content server offline", "stores and streamers"};
  // Logged on without a lobby connection: the signed-in steps, but nothing of the online ones.
  std::vector<std::string> signedIn = offline;
  // Logging on adds exactly one step, ahead of the others, and must leave the rest of the order
  // alone.
  signedIn.insert(signedIn.begin(), "storage signed in");
  const struct {
    bool loggedOn;
    const std::vector<std::string>* expected;
  } cases[] = {{false, &offline}, {true, &signedIn}};
  ComErrorJumpPoint jumpPoint;
  for (const auto& c : cases) {
    s_steps.clear();
    QZSteam_SetLoggedOnForTest(c.loggedOn);
    Live_Frame(33);
    EXPECT_EQ(s_steps, *c.expected) << "logged on " << c.loggedOn;
  }
  Live_SetFrameHooks({});
  Live_SetStorageHooks({});
}

// The bandwidth test as the core drives it, against a test server played here: the lobby's
// answers go to the service's task manager, the probes to a local UDP socket.
uint64_t s_micros;
uint64_t DrivenMicros() { return s_micros; }
bool s_clientGame;
bool ClientGameRunning() { return s_clientGame; }
// Grows with the player count, so the expected fallback rate shows which count the core asked for.
int RequiredBandwidth(int players) { return players * 1000; }

// Writes the low byte first: 300, which is 0x12C, becomes 2C 01 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Owns the service and the server socket and replaces the middleware's clock, so the time a test
// takes is decided by the test. The lobby service is created after the base fixture's set-up and
// deleted before its tear-down.
class LiveBandwidthTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    Sys_InitMainThread();
    s_micros = 1000000;
    s_clientGame = false;
    // One million counts a second makes a count one microsecond, so adding 60000 to the counter
    // moves the clock on by 60 ms.
    qvClock::setCounterSource(DrivenMicros, 1000000);
    Live_SetCoreHooks({nullptr, nullptr, nullptr, ClientGameRunning, RequiredBandwidth});
    Live_RegisterCoreSettings();
    connection = new q7test::TakingConnection();
    service = new qvLobbyService();
    service->onConnect(qvReference<qvLobbyConnection>(connection.get()));
    zqLobbyService_SetForTest(service);
    // Port 0 lets the system pick a free port; the start reply reads the chosen one back.
    ASSERT_TRUE(server.createIPv4(false, false));
    ASSERT_EQ(server.bind(qvSocketAddress("127.0.0.1:0")), QV_SOCK_OK);
  }
  // The order matters: the bandwidth test goes first, while its service and socket still exist,
  // and the core is made to forget the service before it is deleted. The clock source is handed
  // back before the base fixture closes down.
  void TearDown() override {
    Live_DestroyBandwidthTest();
    zqLobbyService_SetForTest(nullptr);
    delete service;
    connection.reset();
    server.close();
    qvClock::setCounterSource(nullptr, 0);
    Live_SetCoreHooks({});
    QvMemoryTest::TearDown();
  }
  // A raw answer to the oldest request: the transaction id, then the body.
  void Answer(const std::vector<uint8_t>& body) {
    qvReference<qvByteBuffer> b = new qvByteBuffer(static_cast<uint32_t>(body.size() + 16), false);
    // Ids start at 1 for a new fixture object and go up by one with each answer, including those
    // that report an error.
    const uint64_t id = ++transaction;
    b->writeRaw(&id, 8);
    if (!body.empty()) b->writeRaw(body.data(), static_cast<uint32_t>(body.size()));
    service->getTaskManager()->handleRawAnswer(b);
  }
  // 10 probes of 100 bytes over 100 ms after a 50 ms wait, to the local server.
  std::vector<uint8_t> StartReply() {
    std::vector<uint8_t> r{0};
    for (uint32_t v : {100u, 10u, 50u, 100u, 200u, 300u, 40u}) Put32(r, v);
    // The port is sent low byte first: 0x1F90 would go out as 90 1F.
    const uint16_t port = server.getBoundPort();
    r.push_back(static_cast<uint8_t>(port));
    r.push_back(static_cast<uint8_t>(port >> 8));
    // Already in network order, so its bytes are copied as they lie in memory, 7F 00 00 01, and
    // not passed through Put32.
    const uint32_t address = inet_addr("127.0.0.1");
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&address);
    r.insert(r.end(), a, a + 4);
    for (int i = 0; i < 8; i++) r.push_back(static_cast<uint8_t>(0xA0 + i));
    return r;
  }
  // Started, through its probes, then the server's count of bytes in 100 ms.
  void RunToReport(uint32_t bytesReceived) {
    Live_StartBandwidthTest(0);
    // A failed ASSERT returns from this helper only; the calling test carries on with its own
    // checks.
    ASSERT_TRUE(Live_IsBandwidthTestRunning());
    Answer(StartReply());
    // The polls see the clock at 0, 60, 120 and 180 ms. The start reply asks for a 50 ms wait and
    // 100 ms of probes, so the last poll, after the loop, lies beyond the 150 ms they need
    // together. The final poll below takes in the server's report.
    for (int step = 0; step < 3; step++) {
      Live_PollBandwidthTest();
      s_micros += 60000;
    }
    Live_PollBandwidthTest();
    std::vector<uint8_t> reply{0};
    for (uint32_t v : {bytesReceived, 100u, 4u, 0u, 9u}) Put32(reply, v);
    Answer(reply);
    Live_PollBandwidthTest();
  }

  qvReference<q7test::TakingConnection> connection;
  qvLobbyService* service = nullptr;
  qvUDPSocket server;
  uint64_t transaction = 0;
};

// The first case comes to about 84375: 8640 bits in 0.1 s are 86400 a second, or 84.375 kilobits,
// times 1000. With 0 bytes received there is nothing to compute from, so both directions take the
// hook's answer for the fallback player count. Running both cases in one fixture also shows that a
// finished test can be followed by another.
TEST_F(LiveBandwidthTest, AFinishedTestGivesTheRatesOrTheRequiredBandwidthWhenNothingWentUp) {
  const struct {
    uint32_t bytes;
    int32_t upload;
    int32_t download;
  } cases[] = {
      // 1080 bytes in 100 ms: 1080 * 8 / 0.1 / 1024 kilobits a second; nothing came back.
      {1080, static_cast<int32_t>(1080.0f * 8.0f / 0.1f / 1024.0f * 1000.0f), 0},
      {0, LIVE_BANDWIDTH_FALLBACK_PLAYERS * 1000, LIVE_BANDWIDTH_FALLBACK_PLAYERS * 1000},
  };
  for (const auto& c : cases) {
    RunToReport(c.bytes);
    EXPECT_FALSE(Live_IsBandwidthTestRunning()) << c.bytes;
    EXPECT_TRUE(Live_IsBandwidthMeasured());
    // Zero means no further try is scheduled.
    EXPECT_EQ(Live_GetNextBandwidthTry(), 0u);
    EXPECT_EQ(static_cast<int32_t>(Live_GetUploadBandwidth()), c.upload) << c.bytes;
    EXPECT_EQ(Live_GetDownloadBandwidth(), c.download) << c.bytes;
  }
}

TEST_F(LiveBandwidthTest, AFailedTestIsTriedAgainFiveToTenSecondsLater) {
  for (int attempt = 0; attempt < 3; attempt++) {
    Live_StartBandwidthTest(0);
    ASSERT_TRUE(Live_IsBandwidthTestRunning()) << "closed again after each failure, so it opens again";
    Answer({1, 7, 0});  // the server's error 7
    // Time may pass during the poll, so the moment the delay is counted from is known only to lie
    // between the two readings. The lower bound therefore uses the earlier one and the upper bound
    // the later one. With limits of 5000 and 10000 ms and readings of 1000 and 1002, the next try
    // must fall from 6000 to 11002.
    const uint32_t before = Sys_GetTimeMs();
    Live_PollBandwidthTest();
    const uint32_t after = Sys_GetTimeMs();
    EXPECT_FALSE(Live_IsBandwidthTestRunning());
    EXPECT_FALSE(Live_IsBandwidthMeasured());
    const uint32_t next = Live_GetNextBandwidthTry();
    EXPECT_GE(next, before + LIVE_BANDWIDTH_RETRY_FIRST_MS);
    EXPECT_LT(next, after + 1 + LIVE_BANDWIDTH_RETRY_LAST_MS);
  }
}

// A cancelled test leaves no result and no retry time, unlike a failed one, which schedules a
// retry. The later starts show what blocks a new test: a running client game, then a missing lobby
// service.
TEST_F(LiveBandwidthTest, CancellingForgetsTheTestAndAClientGameWithoutALocalServerStartsNone) {
  Live_StartBandwidthTest(0);
  ASSERT_TRUE(Live_IsBandwidthTestRunning());
  Live_CancelBandwidthTest();
  EXPECT_FALSE(Live_IsBandwidthTestRunning());
  EXPECT_FALSE(Live_IsBandwidthMeasured());
  EXPECT_EQ(Live_GetNextBandwidthTry(), 0u);
  s_clientGame = true;
  Live_StartBandwidthTest(0);
  EXPECT_FALSE(Live_IsBandwidthTestRunning()) << "in a match on another's server";
  s_clientGame = false;
  Live_StartBandwidthTest(0);
  EXPECT_TRUE(Live_IsBandwidthTestRunning()) << "the cancelled test was closed";
  // The service is taken away before the running test is cancelled, so cancelling has to work
  // without one too.
  zqLobbyService_SetForTest(nullptr);
  Live_CancelBandwidthTest();
  Live_StartBandwidthTest(0);
  EXPECT_FALSE(Live_IsBandwidthTestRunning()) << "no lobby service";
  zqLobbyService_SetForTest(service);
}

// The first check needs a process in which readiness has not been set yet, since nothing here
// clears it. The repeated call shows that setting it again does no harm, while the overlay flag
// must go both ways.
TEST(LiveCoreFlagsTest, DiskCacheReadinessStaysAndTheOverlayFollowsItsCallback) {
  EXPECT_FALSE(Live_IsDiskCacheReady());
  Live_SetDiskCacheReady();
  Live_SetDiskCacheReady();
  EXPECT_TRUE(Live_IsDiskCacheReady());
  for (const bool active : {true, false, true}) {
    Live_SetOverlayActive(active);
    EXPECT_EQ(Live_IsOverlayActive(), active);
  }
}

}  // namespace
