/*
 * Checks the retry back-off arithmetic and the queries that say whether the player can be online.
 * The query tests share a fixture that first meets all prerequisites; a test then takes pieces
 * away, such as the log-on, the lobby connection or a status bit, and looks at the flag, reason or
 * answer that comes out. Prerequisites answered by a layer above are read from one global array
 * through installed checks, so the array must be filled before a query is made. Much of this state
 * is process-wide, which is why it is set again before each test.
 */
#include "online/platform/live_queries.h"

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "core/platform/sys_info.h"
#include "core/platform/sys_thread.h"
#include "net/net_peer.h"
#include "online/platform/data_centre_ping.h"
#include "online/platform/live_error.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_main.h"
#include "online/platform/live_service.h"
#include "online/platform/live_session.h"
#include "online/platform/live_status.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_location.h"

namespace {

// The limit is the smaller of two to the exponent and the cap. Exponent 5 gives 32, so 31 falls
// short; exponent 6 gives 64, which the cap cuts to 60. The rows with exponents 31 and 32 keep the
// limit at 65536, below their cap of 70000.
TEST(LiveBackoff, ReachedAtTwoToTheAttemptsUpToTheCap) {
  struct Case {
    uint32_t value, exponent, cap;
    bool reached;
  };
  const Case cases[] = {
      {31, 5, 60, false},        {32, 5, 60, true},         {59, 6, 60, false},
      {60, 6, 60, true},         {0, 0, 60, false},         {1, 0, 60, true},
      {59, 7, 60, false},        {60, 9, 60, true},         {59, 16, 60, false},
      {60, 40, 60, true},        {65535, 16, 70000, false}, {65536, 16, 70000, true},
      {65535, 31, 70000, false}, {65536, 32, 70000, true},  {29999, 20, 30000, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Live_BackoffReached(c.value, c.exponent, c.cap), c.reached)
        << c.value << " after " << c.exponent << " attempts, cap " << c.cap;
}

TEST(LiveBackoff, DelaysDoubleThenHoldAtTheCap) {
  // The sixth doubling would give 64, so the cap of 60 holds from there on.
  const uint32_t waits[] = {1, 2, 4, 8, 16, 32, 60, 60, 60};
  for (uint32_t attempts = 0; attempts < 9; attempts++) EXPECT_EQ(Live_BackoffDelay(attempts, 60), waits[attempts]);
  // From exponent 16 on the doubling stops at 65536, however large the exponent.
  for (uint32_t exponent : {16u, 17u, 31u, 32u, 1000u}) EXPECT_EQ(Live_BackoffDelay(exponent, 1u << 20), 65536u);
}

// The result lies between the plain delay and twice that delay less one, then the cap cuts it.
// Exponent 3 gives 8 to 15, cut to 10; exponent 4 gives 16 to 31; exponent 10 with cap 5 leaves no
// room, so it is 5 each time.
TEST(LiveBackoff, JitterAddsLessThanOneDelayAndKeepsTheCap) {
  struct Case {
    uint32_t exponent, cap, low, high;
  };
  const Case cases[] = {
      {3, 10, 8, 10},
      {4, 1000, 16, 31},
      {16, 1u << 20, 65536, 131071},
      {40, 1u << 20, 65536, 131071},
      {10, 5, 5, 5},
  };
  for (const Case& c : cases)
    for (int draw = 0; draw < 200; draw++) {
      // The draw is random, so each row is repeated 200 times. This checks the bounds, not how the
      // values spread between them.
      const uint32_t d = Live_BackoffDelayWithJitter(c.exponent, c.cap);
      EXPECT_GE(d, c.low) << "exponent " << c.exponent;
      EXPECT_LE(d, c.high) << "exponent " << c.exponent;
    }
}

// The online world the queries read: the platform log-on, the lobby connection, the location
// lookup and the checks a layer above answers.
struct World {
  // Indexed by bit number, not by mask: entry i belongs to the flag 1u << i.
  bool missing[LIVE_STATUS_BIT_COUNT];
};
World s_world;

// A check is handed just one int and no word of which flag it stands for, so the bit is built into
// the function: one instance for each.
template <int Bit>
bool Missing(int) {
  return s_world.missing[Bit];
}

// The fold over the comma installs one check per bit number, pairing the mask 1u << Bits with the
// function that reads the same entry.
template <int... Bits>
void InstallChecks(std::integer_sequence<int, Bits...>) {
  (Live_SetPrerequisiteCheck(1u << Bits, Missing<Bits>), ...);
}

class LiveQueriesTest : public ::testing::Test {
 protected:
  // Settings and checks are installed once for all the tests of this fixture; the checks read
  // s_world at the time of the call, so each test can still change their answers.
  static void SetUpTestSuite() {
    Sys_InitMainThread();
    Live_RegisterCoreSettings();
    Live_RegisterSessionSettings();
    zqLocation_RegisterSettings();
    InstallChecks(std::make_integer_sequence<int, LIVE_STATUS_BIT_COUNT>());
  }
  static void TearDownTestSuite() {
    for (int bit = 0; bit < LIVE_STATUS_BIT_COUNT; bit++) Live_SetPrerequisiteCheck(1u << bit, nullptr);
  }
  // The resets come before EverythingMet, because resetting the lobby connection afterwards would
  // undo the connected state it sets.
  void SetUp() override {
    s_world = {};
    Live_ResetHostingEnabledForTest();
    zqLocation_ResetForTest();
    zqLobbyConnection_ResetForTest();
    Live_ClearOnlineServiceAnswerForTest();
    DataCentrePing_Startup();
    EverythingMet();
    // Online also needs the network layer's peer set-up running.
    NET_StartLocalPeerNetwork();
  }
  void TearDown() override {
    NET_StopPeerNetwork();
    QZSteam_SetLoggedOnForTest(false);
    zqLobbyConnection_ResetForTest();
    // Gives the location lookup its 30000 ms of grace again, which EverythingMet had set to 0.
    Dvar_SetIntByHash(Dvar_HashName("zq_locationGraceMs"), "zq_locationGraceMs", 30000);
  }
  static void EverythingMet() {
    QZSteam_SetLoggedOnForTest(true);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    // No grace time: the location lookup is never waited for.
    Dvar_SetIntByHash(Dvar_HashName("zq_locationGraceMs"), "zq_locationGraceMs", 0);
    // No data centre needs its ping first.
    Dvar_SetIntByHash(DSPING_DVAR_REQUIRED, "dsping_required", 0);
  }
};

TEST_F(LiveQueriesTest, PrimaryControllerFollowsTheLogOn) {
  QZSteam_SetLoggedOnForTest(false);
  EXPECT_EQ(Live_GetPrimaryController(), -1);
  QZSteam_SetLoggedOnForTest(true);
  EXPECT_EQ(Live_GetPrimaryController(), 0);
}

// Breaks one prerequisite at a time and restores it before the next, so each comparison is with an
// exact set of flags.
TEST_F(LiveQueriesTest, StatusFlagsNameEachMissingPrerequisite) {
  EXPECT_EQ(Live_GetOnlineStatusFlags(0), 0u);

  QZSteam_SetLoggedOnForTest(false);
  // Being logged off raises two flags, as it also makes the machine offline, although the lobby
  // state still says connected.
  EXPECT_EQ(Live_GetOnlineStatusFlags(0), LIVE_STATUS_NOT_LOGGED_ON | LIVE_STATUS_OFFLINE);
  QZSteam_SetLoggedOnForTest(true);

  zqLobbyConnection_SetState(0);
  EXPECT_EQ(Live_GetOnlineStatusFlags(0), LIVE_STATUS_OFFLINE);
  zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);

  // Before the first lobby connection the location lookup is still within its grace time.
  Dvar_SetIntByHash(Dvar_HashName("zq_locationGraceMs"), "zq_locationGraceMs", 30000);
  EXPECT_EQ(Live_GetOnlineStatusFlags(0), LIVE_STATUS_LOCATION_PENDING);
  Dvar_SetIntByHash(Dvar_HashName("zq_locationGraceMs"), "zq_locationGraceMs", 0);

  const uint32_t answered[] = {LIVE_STATUS_NO_PLAYLISTS,         LIVE_STATUS_NO_FFOTD,
                               LIVE_STATUS_NO_SERVICE_CLOCK,     LIVE_STATUS_NO_PLAYER_DATA,
                               LIVE_STATUS_NO_MOTD,              LIVE_STATUS_NO_PUBLISHER_VARIABLES,
                               LIVE_STATUS_CROSS_PLATFORM_REFUSED, LIVE_STATUS_NO_STORE_CONFIG,
                               LIVE_STATUS_NO_IMAGE_OF_THE_DAY,  LIVE_STATUS_PATCH_CHECK_PENDING,
                               LIVE_STATUS_NO_MARKETING};
  for (uint32_t bit : answered) {
    // Exactly one entry is true in each pass, the one whose mask equals the flag under test.
    for (int i = 0; i < LIVE_STATUS_BIT_COUNT; i++) s_world.missing[i] = bit == (1u << i);
    EXPECT_EQ(Live_GetOnlineStatusFlags(0), bit);
    // Only the log-on and the connection lie outside the online data.
    EXPECT_NE(Live_GetOnlineDataMask() & bit, 0u) << std::hex << bit;
  }
  EXPECT_EQ(Live_GetOnlineDataMask() & (LIVE_STATUS_NOT_LOGGED_ON | LIVE_STATUS_OFFLINE), 0u);

  // A required data-centre ping that has not run yet is named by its own bit.
  for (int i = 0; i < LIVE_STATUS_BIT_COUNT; i++) s_world.missing[i] = false;
  // Works because the line above cleared the array; the last flag of the loop would otherwise show
  // up beside this one.
  Dvar_SetIntByHash(DSPING_DVAR_REQUIRED, "dsping_required", 1);
  EXPECT_EQ(Live_GetOnlineStatusFlags(0), LIVE_STATUS_DATA_CENTRE_PING);
}

// The log-on is tested before the data: in the second row log-on, lobby and data are all missing,
// and the reason is still the log-on.
TEST_F(LiveQueriesTest, CanPlayOnlineGivesTheFirstMissingReason) {
  struct Case {
    const char* world;
    bool loggedOn;
    bool lobbyConnected;
    uint32_t missing;
    bool allowed;
    int reason;
  };
  const Case cases[] = {
      {"logged off", false, true, 0, false, LIVE_REASON_NOT_LOGGED_ON},
      {"logged off, no data either", false, false, LIVE_STATUS_NO_FFOTD, false, LIVE_REASON_NOT_LOGGED_ON},
      {"no lobby connection", true, false, 0, false, LIVE_REASON_ONLINE_DATA_MISSING},
      {"no fast file of the day", true, true, LIVE_STATUS_NO_FFOTD, false, LIVE_REASON_ONLINE_DATA_MISSING},
      {"no publisher variables", true, true, LIVE_STATUS_NO_PUBLISHER_VARIABLES, false,
       LIVE_REASON_ONLINE_DATA_MISSING},
      // The other prerequisites hold up the find-game flow, not the right to play online.
      {"no playlists", true, true, LIVE_STATUS_NO_PLAYLISTS, true, LIVE_REASON_NONE},
      {"all there", true, true, 0, true, LIVE_REASON_NONE},
  };
  for (const Case& c : cases) {
    QZSteam_SetLoggedOnForTest(c.loggedOn);
    // Both arms are made uint32_t, so the conditional does not mix an enumerator with an unsigned
    // number.
    zqLobbyConnection_SetState(c.lobbyConnected ? uint32_t{ZQ_LOBBY_CONNECTED} : 0u);
    // Spreads the mask over the array, bit i into entry i; a mask of 0 clears what the row before
    // had set.
    for (int i = 0; i < LIVE_STATUS_BIT_COUNT; i++) s_world.missing[i] = (c.missing >> i) & 1;
    int reason = -1;
    EXPECT_EQ(Live_CanPlayOnline(0, &reason), c.allowed) << c.world;
    EXPECT_EQ(reason, c.reason) << c.world;
  }
}

// In all four rows the running stack alone decides: with it the machine is online, without it
// offline, whichever way the peer-network switch is set.
TEST_F(LiveQueriesTest, PeerNetworkInUseNeedsTheRunningStack) {
  // Logged on with the lobby connected: online needs the network layer's peer set-up running,
  // and with the peer-network switch on the stack itself.
  const struct Case {
    bool stackRunning, peerNetwork, offline;
  } cases[] = {
      {false, true, true},
      {false, false, true},
      {true, true, false},
      {true, false, false},
  };
  QZSteam_SetLoggedOnForTest(true);
  zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stack " << c.stackRunning << " peers " << c.peerNetwork);
    if (c.stackRunning) {
      NET_StartLocalPeerNetwork();
      // Makes sure the stack really runs, so a failed start is not mistaken for a wrong offline
      // answer.
      ASSERT_EQ(NET_GetPeerSetupState(), NET_PEER_SETUP_RUNNING_LOCAL);
    } else {
      NET_StopPeerNetwork();
    }
    Dvar_SetBoolByHash(LIVE_DVAR_USE_PEER_NETWORK, "live_usePeerNetwork", c.peerNetwork);
    EXPECT_EQ(Live_IsOffline(0), c.offline);
  }
  // The fixture does not reset this switch, so it is put back here for the tests that follow.
  Dvar_SetBoolByHash(LIVE_DVAR_USE_PEER_NETWORK, "live_usePeerNetwork", false);
}

TEST_F(LiveQueriesTest, TheOnlineServiceNeedsTheLogOnTheLobbyAndWithPeersTheStack) {
  const struct Case {
    bool loggedOn, lobbyConnected, peerNetwork;
    bool expected;
  } cases[] = {
      {true, true, false, true},
      {false, true, false, false},
      {true, false, false, false},
      // No peer stack runs here: with the peer network on, the service is not there.
      {true, true, true, false},
  };
  // The fixture has started the stack, so it is stopped here. The first row still expects the
  // service to be there: with the switch off the service does not need the stack, unlike
  // Live_IsOffline.
  NET_StopPeerNetwork();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "logged on " << c.loggedOn << " lobby " << c.lobbyConnected << " peers "
                                    << c.peerNetwork);
    QZSteam_SetLoggedOnForTest(c.loggedOn);
    zqLobbyConnection_SetState(c.lobbyConnected ? ZQ_LOBBY_CONNECTED : ZQ_LOBBY_WAIT_CONNECT);
    Dvar_SetBoolByHash(LIVE_DVAR_USE_PEER_NETWORK, "live_usePeerNetwork", c.peerNetwork);
    EXPECT_EQ(Live_IsOnlineServiceConnected(0), c.expected);
    EXPECT_EQ(Live_IsUserOnline(0), c.loggedOn) << "the service implies the log-on, not the reverse";
  }
  Dvar_SetBoolByHash(LIVE_DVAR_USE_PEER_NETWORK, "live_usePeerNetwork", false);
}

// Hosting works as a one-way latch: setting true changes nothing, and after one false a later true
// is ignored. Only the reset in SetUp raises it again for the next test.
TEST_F(LiveQueriesTest, HostingOnceLoweredStaysLowered) {
  EXPECT_TRUE(Live_IsHostingEnabled());
  Live_SetHostingEnabled(true);
  EXPECT_TRUE(Live_IsHostingEnabled());
  Live_SetHostingEnabled(false);
  Live_SetHostingEnabled(true);
  EXPECT_FALSE(Live_IsHostingEnabled());
}

// The first answer looks at online and private alone and ignores system link; the second also
// rules system link out. The fourth row, online with system link, is where the two differ.
TEST_F(LiveQueriesTest, PublicMatchIsOnlineAndNotPrivate) {
  struct Case {
    bool online, privateMatch, systemLink, isPublic, publicNotSystemLink;
  };
  const Case cases[] = {
      {false, false, false, false, false}, {true, false, false, true, true}, {true, true, false, false, false},
      {true, false, true, true, false},    {false, false, true, false, false},
  };
  for (const Case& c : cases) {
    Live_SetOnlineGame(c.online);
    Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "live_privateMatch", c.privateMatch);
    Live_SetSystemLink(c.systemLink);
    EXPECT_EQ(Live_IsPublicOnlineMatch(), c.isPublic);
    EXPECT_EQ(Live_IsOnlineNonPrivateNonSystemLink(), c.publicNotSystemLink);
  }
  // The private-match setting needs no line here, as the last row leaves it false.
  Live_SetOnlineGame(false);
  Live_SetSystemLink(false);
}

TEST_F(LiveQueriesTest, SignedInAnswersOfTheOneLocalUser) {
  int reason = -1;
  EXPECT_TRUE(Live_CheckSignedIn(0, &reason));
  EXPECT_EQ(reason, LIVE_REASON_NONE);
  EXPECT_TRUE(Live_IsAnyUserSignedIn());
  EXPECT_TRUE(Live_IsControllerActive(0));
}

// The configured figure is a sum over the physical processors, so it is divided by their count and
// multiplied by the logical one: 14.4 / 4 * 8 = 28.8.
TEST(LiveMachine, ProcessorFigureCountsLogicalProcessors) {
  SysInfo info{};
  info.configureGHz = 3.6 * 4;  // four physical processors at 3.6 GHz
  info.physicalCpuCount = 4;
  info.logicalCpuCount = 8;
  info.sysMB = 16384;
  Sys_SetSystemInfoForTest(info);
  EXPECT_NEAR(Live_GetCpuPower(), 28.8f, 1e-4f);
  EXPECT_EQ(Live_GetSystemMemoryMb(), 16384);
  // A count of 0 would be the divisor, so the result has to be a plain 0 and not infinity.
  info.physicalCpuCount = 0;  // unmeasured
  Sys_SetSystemInfoForTest(info);
  EXPECT_EQ(Live_GetCpuPower(), 0.0f);
}

}  // namespace

namespace {

TEST(LiveMemberFriend, OnlyAMemberOnThePlatformFriendsListIsAFriend) {
  // The friends list is process-wide; it is emptied before and after, so this test neither sees
  // nor leaves entries.
  QZSteam_ClearFriendsForTest();
  QZSteam_SetFriendForTest(0x1100000000000001ull, "offline friend", 0, 0, 0);
  QZSteam_SetFriendForTest(0x1100000000000002ull, "online friend", 1, 0, 0);
  // Zeroed, so slot 3, which is never filled, holds player id 0 and counts as no friend.
  static SessionData session{};
  session.members[0].playerId = 0x1100000000000001ull;
  session.members[1].playerId = 0x1100000000000002ull;
  session.members[2].playerId = 0x2200000000000003ull;  // not a friend
  // Fills the last valid slot, so the rows can test both sides of the upper bound:
  // SESSION_MAX_MEMBERS - 1 is a friend, SESSION_MAX_MEMBERS is out of range and gives false, as
  // do slot -1 and a null session.
  session.members[SESSION_MAX_MEMBERS - 1].playerId = 0x1100000000000002ull;
  struct Row {
    const SessionData* session;
    int slot;
    bool friendOf;
  };
  const Row rows[] = {
      {&session, 0, true},  {&session, 1, true},  {&session, 2, false}, {&session, 3, false},
      {&session, SESSION_MAX_MEMBERS - 1, true}, {&session, SESSION_MAX_MEMBERS, false}, {&session, -1, false},
      {nullptr, 0, false},
  };
  for (const Row& row : rows) EXPECT_EQ(Live_IsMemberFriend(row.session, row.slot), row.friendOf) << "slot " << row.slot;
  QZSteam_ClearFriendsForTest();
}

}  // namespace
