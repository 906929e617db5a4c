// The pending join's first steps: whether a request starts at once or asks first, what a
// machine hosting a public match does instead, and the reconnect a join without data asks for.

#include "online/platform/live_pending_join.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "client/cl_gamer_profile.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_thread.h"
#include "online/platform/live_disconnect.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_status.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_lobby.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_location.h"
#include "online/platform/data_centre_ping.h"
#include "net/net_reliable.h"
#include "net/net_test_peer.h"

namespace {

// What the hooks answer and record. The lambdas capture nothing, so they reach this state through
// the global below.
struct World {
  bool otherMembers = false;
  bool migrating = false;
  std::vector<std::string> popups;
};
World s_w;

// Leaves the platform logged off and the lobby unconnected; the tests here cover the steps a join
// takes before any host is asked.
class LivePendingJoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sys_InitMainThread();
    s_w = World{};
    Live_RegisterCoreSettings();
    Live_RegisterSessionSettings();
    Dvar_RegisterBool(COM_DVAR_SERVER_RUNNING, "", false, 0);
    // Set as well as registered, so the value is false even if the setting already exists from an
    // earlier test.
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
    LivePendingJoinHooks hooks = {};
    hooks.partyHasOtherMembers = [] { return s_w.otherMembers; };
    hooks.openPopup = [](int, const char* menu) { s_w.popups.emplace_back(menu); };
    hooks.isServerMigrating = [] { return s_w.migrating; };
    Live_SetPendingJoinHooks(hooks);
    Live_ResetPendingJoin();
    Live_ResetDisconnectForTest();
    CmdBuf_Init();
  }
  // The join, reconnect, online mode and log-on are process-wide, so they are put back even where
  // a test has changed just one of them.
  void TearDown() override {
    Live_SetPendingJoinHooks({});
    Live_ResetPendingJoin();
    Live_ResetDisconnectForTest();
    Live_SetOnlineGame(false);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
    QZSteam_SetLoggedOnForTest(false);
    CmdBuf_Init();
  }
  // Built from the pointer and the length, so the text need not end in a null character.
  static std::string Queued() { return std::string(CmdBuf_GetText(), static_cast<size_t>(CmdBuf_GetLength())); }
};

// A party with other members makes the request stop at a warning popup with the state at none;
// without them it goes straight to processing. The target is stored in both cases, so a later
// confirmation needs no id.
TEST_F(LivePendingJoinTest, AJoinStartsAtOnceUnlessThePartyWouldBeLeftBehind) {
  struct Case {
    bool otherMembers;
    uint32_t state;
    const char* popup;  // null: none
  };
  const Case cases[] = {
      {false, LIVE_JOIN_PROCESSING, nullptr},
      {true, LIVE_JOIN_NONE, "acceptinvite_warning"},
  };
  for (const Case& c : cases) {
    // A new world for each row, so the popup count below belongs to this row alone.
    s_w = World{};
    s_w.otherMembers = c.otherMembers;
    Live_ResetPendingJoin();
    Live_RequestJoin(0x0186000000000001ull, 0, 1);
    EXPECT_EQ(Live_GetJoinTarget(), 0x0186000000000001ull);
    EXPECT_EQ(Live_GetPendingJoinState(), c.state) << c.otherMembers;
    // An assertion, because the next check reads the first element.
    ASSERT_EQ(s_w.popups.size(), c.popup ? 1u : 0u);
    if (c.popup) {
      EXPECT_EQ(s_w.popups[0], c.popup);
    }
  }
  // Confirmed: the join begins.
  Live_BeginPendingJoin();
  // The last row ended at the warning, so the call above plays the player's confirmation and
  // carries on with the stored target.
  EXPECT_TRUE(Live_IsJoinInProgress());
  Live_ClearPendingJoin();
  EXPECT_FALSE(Live_IsJoinInProgress());
}

// The migration command is queued just when the machine is hosting, the game is online and no
// migration is running yet. The join stays in processing in all four rows: handing over the
// players does not use it up.
TEST_F(LivePendingJoinTest, AMachineHostingAPublicMatchHandsItsPlayersOverFirst) {
  struct Case {
    const char* what;
    bool hosting, online, migrating;
    const char* queued;
  };
  const Case cases[] = {
      {"public online match", true, true, false, "hostmigration_start\n"},
      {"already migrating", true, true, true, ""},
      {"offline match", true, false, false, ""},
      {"not hosting", false, true, false, ""},
  };
  for (const Case& c : cases) {
    // Empties the buffer, or the command queued by the first row would still be found in the later
    // ones.
    CmdBuf_Init();
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", c.hosting);
    Live_SetOnlineGame(c.online);
    s_w.migrating = c.migrating;
    // Sets the state directly, so the party question of Live_RequestJoin plays no part here.
    Live_SetJoinProcessing();
    Live_ProcessPendingJoin();
    // Compares presence, not the exact text: a non-empty expected string stands for true, an empty
    // one for false.
    EXPECT_EQ(Queued().find("hostmigration_start") != std::string::npos, c.queued[0] != '\0') << c.what << Queued();
    EXPECT_EQ(Live_GetPendingJoinState(), LIVE_JOIN_PROCESSING) << c.what;
  }
}

// The fixture never logs on, so the join finds the machine offline. It asks for a reconnect and
// stays in progress instead of being dropped.
TEST_F(LivePendingJoinTest, AJoinWhileOfflineAsksForTheDeferredReconnect) {
  GamerProfile* profile = GamerProfile_Get(0);
  const uint8_t accepted = profile->acceptedEULA;
  // The profile is shared state. The accepted licence is needed just for the one call, so the old
  // value is put back before the checks.
  profile->acceptedEULA = 1;
  Live_SetJoinProcessing();
  Live_ProcessPendingJoin();
  profile->acceptedEULA = accepted;
  EXPECT_EQ(Live_GetReconnectState(), 1u) << "offline: the reconnect is requested";
  EXPECT_TRUE(Live_IsJoinInProgress());
}

// The potential host: asked its mode, then either the party takes the join over or the join
// ends with the menus put back.
struct HostWorld {
  // A clock moved by hand, so the answer timeout is tested without real waiting.
  uint32_t now = 1000;
  int menu = 1;
  // Keeps each menu change in order, while the field above holds just the current menu.
  std::vector<int> menus;
  std::vector<std::string> ended;
  int accepted = 0;
  bool acceptedAsInvite = false;
  uint8_t acceptedKey = 0;
};
HostWorld s_h;

class LivePotentialHostTest : public nettest::StandInNetwork {
 protected:
  void SetUp() override {
    nettest::StandInNetwork::SetUp();
    Sys_InitMainThread();
    s_h = HostWorld{};
    Session_Init();
    Session_ResetAll();
    LivePendingJoinHooks hooks = {};
    hooks.clock = [] { return s_h.now; };
    hooks.patchStreamerState = [] { return 1; };
    hooks.getActiveMenu = [](int) { return s_h.menu; };
    // Also stores the menu, so getActiveMenu gives the latest one, as code that reads the menu
    // back after setting it expects.
    hooks.setActiveMenu = [](int, int menu) {
      s_h.menu = menu;
      s_h.menus.push_back(menu);
    };
    hooks.showEndedPopup = [](const char* reason) { s_h.ended.emplace_back(reason); };
    hooks.acceptInvite = [](int, const SessionInfo* info, bool isInvite, int) {
      s_h.accepted++;
      s_h.acceptedAsInvite = isInvite;
      s_h.acceptedKey = info->key[0];
    };
    Live_SetPendingJoinHooks(hooks);
    Live_ResetPendingJoin();
    NET_ReliableInit();
    CmdBuf_Init();
  }
  void TearDown() override {
    Live_SetPendingJoinHooks({});
    Live_ResetPendingJoin();
    NET_ReliableInit();
    Session_ResetAll();
    CmdBuf_Init();
    nettest::StandInNetwork::TearDown();
  }
  // Builds the session data of a host on loopback at the peer's real port. The key id bytes count
  // up from 0x40, and the first key byte 0x5A is the mark by which the accept hook's data is
  // recognised.
  SessionInfo HostInfo(const nettest::UdpPeer& host) {
    SessionInfo info{};
    for (int i = 0; i < SESSION_KEY_ID_SIZE; i++) info.keyId[i] = static_cast<uint8_t>(0x40 + i);
    std::memcpy(info.hostAddress, nettest::PeerAddressBytes(nettest::kLocalhost, host.port).data(),
                SESSION_HOST_ADDRESS_SIZE);
    info.key[0] = 0x5A;
    return info;
  }
};

TEST_F(LivePotentialHostTest, TheHostIsAskedOnceAndOnlyItsAnswerCounts) {
  nettest::UdpPeer host;
  const SessionInfo info = HostInfo(host);
  ASSERT_TRUE(Live_ConnectToPotentialHost(0, &info));
  EXPECT_EQ(Live_GetHostConnectState(), LIVE_HOST_CONNECT_WAITING);
  uint32_t index = NET_UNRESOLVED_REGISTRY_INDEX;
  uint16_t port = 0;
  NetAdr hostAdr = {};
  // Goes from the key id to a registry index and port, and from those to the address, so the
  // checks below use the address the session resolves to. The && skips the second step if the
  // first fails.
  ASSERT_TRUE(NET_AdrFromHostInfo(info.keyId, &index, &port) && NET_AdrFromRegistryIndex(index, port, &hostAdr));
  EXPECT_NE(NET_ReliableFindPeer(hostAdr), nullptr) << "the host is sent \"exe_check\"";
  EXPECT_TRUE(Live_IsPotentialHostAddress(hostAdr));
  EXPECT_TRUE(Live_ConnectToPotentialHost(0, &info)) << "already connecting";

  // An address that matches the host in no way; its answer 3 would hand the join over if it came
  // from the host.
  NetAdr stranger = {};
  stranger.type = NA_IP;
  stranger.ip[0] = 10;
  stranger.port = 1;
  stranger.registryIndex = NET_UNRESOLVED_REGISTRY_INDEX;
  EXPECT_FALSE(Live_IsPotentialHostAddress(stranger));
  Live_OnHostModeAnswer(stranger, 3);
  EXPECT_EQ(Live_GetHostConnectState(), LIVE_HOST_CONNECT_WAITING) << "a stranger cannot steer the join";

  // A peer network stopped (or never started, at the main menu) is started for the join: the
  // host's address is made and the host asked.
  Live_ResetPendingJoin();
  NET_StopPeerNetwork();
  EXPECT_TRUE(Live_ConnectToPotentialHost(0, &info));
  EXPECT_EQ(Live_GetHostConnectState(), LIVE_HOST_CONNECT_WAITING);
}

// From menu 1 the abort goes through 0 and back to 1. From menu 6 it goes on to 6 again and also
// starts a fresh private party.
TEST_F(LivePotentialHostTest, AnAbortedJoinPutsTheMenusBackAndAFreshPartyStartsFromThePrivateOne) {
  struct Case {
    int menuBefore;
    std::vector<int> menus;
    bool freshParty;
  };
  const Case cases[] = {
      {1, {0, 1}, false},
      {6, {0, 1, 6}, true},
  };
  for (const Case& c : cases) {
    s_h = HostWorld{};
    s_h.menu = c.menuBefore;
    CmdBuf_Init();
    // Static because a lambda without captures can reach it then. The initialiser would run just
    // once, so the value is set separately for each row.
    static bool started;
    started = false;
    // Static as well: the command list links to this object by address, so it has to outlive the
    // call that adds it.
    static CmdFunction command;
    Cmd_AddCommand("xstartprivateparty", [] { started = true; }, &command);
    Live_SetJoinProcessing();
    // Both the join and the host question are under way, so the checks at the end show that the
    // abort resets the two of them.
    Live_SetHostConnectState(LIVE_HOST_CONNECT_WAITING);
    Live_AbortJoin("@XBOXLIVE_CANTJOINSESSION");
    // Removed before the next row adds the same object again. Nothing here runs the command
    // buffer, so the command must have run inside the abort.
    Cmd_RemoveCommand("xstartprivateparty");
    EXPECT_EQ(s_h.menus, c.menus) << c.menuBefore;
    ASSERT_EQ(s_h.ended.size(), 1u);
    EXPECT_EQ(s_h.ended[0], "@XBOXLIVE_CANTJOINSESSION");
    EXPECT_EQ(started, c.freshParty) << c.menuBefore;
    EXPECT_EQ(Live_GetPendingJoinState(), LIVE_JOIN_NONE);
    EXPECT_EQ(Live_GetHostConnectState(), LIVE_HOST_CONNECT_IDLE);
  }
}

// Each row asks the host, optionally gives its answer, moves the clock and processes the join
// again. Waiting exactly LIVE_HOST_ANSWER_TIMEOUT_MS is still in time; one millisecond more ends
// the join.
TEST_F(LivePotentialHostTest, TheHostsAnswerHandsTheJoinToThePartyOrEndsIt) {
  nettest::UdpPeer host;
  const SessionInfo info = HostInfo(host);
  struct Case {
    const char* what;
    uint32_t answer;  // 0: none
    uint32_t waitedMs;
    bool accepted, ended;
  };
  const Case cases[] = {
      {"the core mode", 3, 100, true, false},
      {"refused", LIVE_HOST_CONNECT_REFUSED, 100, false, true},
      {"a mode this program cannot run", 5, 100, false, true},
      {"no answer yet", 0, LIVE_HOST_ANSWER_TIMEOUT_MS, false, false},
      {"no answer in time", 0, LIVE_HOST_ANSWER_TIMEOUT_MS + 1, false, true},
  };
  Live_RegisterCoreSettings();
  Dvar_SetBoolByHash(LIVE_DVAR_SIGNED_IN, "", true);
  QZSteam_SetLoggedOnForTest(true);
  zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
  // Neither the location nor the data-centre ping is waited for.
  zqLocation_RegisterSettings();
  const int grace = Dvar_GetIntByHash(Dvar_HashName("zq_locationGraceMs"));
  Dvar_SetIntByHash(Dvar_HashName("zq_locationGraceMs"), "", 0);
  Dvar_RegisterInt(DSPING_DVAR_REQUIRED, "dsping_required", 1, 0, 1, 0);
  Dvar_SetIntByHash(DSPING_DVAR_REQUIRED, "", 0);
  GamerProfile* profile = GamerProfile_Get(0);
  const uint8_t eula = profile->acceptedEULA;
  profile->acceptedEULA = 1;
  // The join takes its host from the platform lobby's host data, which the getter gives out as
  // const, so the session data is copied over the start of it.
  std::memcpy(const_cast<LobbyHostData*>(QZSteam_GetLobbyHostData()), &info, sizeof(info));
  for (const Case& c : cases) {
    s_h = HostWorld{};
    Live_ResetPendingJoin();
    Live_SetJoinProcessing();
    Live_ProcessPendingJoin();
    // The first pass has to reach the waiting state, or the answer and the clock would test
    // nothing. The status flags in the message name the prerequisite that stopped it.
    ASSERT_EQ(Live_GetHostConnectState(), LIVE_HOST_CONNECT_WAITING) << c.what << " flags " << std::hex << Live_GetOnlineStatusFlags(0);
    uint32_t index = NET_UNRESOLVED_REGISTRY_INDEX;
    uint16_t port = 0;
    NetAdr hostAdr = {};
    ASSERT_TRUE(NET_AdrFromHostInfo(info.keyId, &index, &port) && NET_AdrFromRegistryIndex(index, port, &hostAdr));
    if (c.answer) Live_OnHostModeAnswer(hostAdr, c.answer);
    // Moved after the question was asked at 1000, so the second pass sees exactly waitedMs gone
    // by.
    s_h.now += c.waitedMs;
    Live_ProcessPendingJoin();
    EXPECT_EQ(s_h.accepted, c.accepted ? 1 : 0) << c.what;
    EXPECT_EQ(s_h.ended.size(), c.ended ? 1u : 0u) << c.what;
    if (c.accepted) {
      EXPECT_EQ(s_h.acceptedKey, info.key[0]) << "the lobby's host data is joined";
      EXPECT_EQ(s_h.menu, 6) << "the private party menu";
    }
    // True for the fourth row alone, which has neither an answer nor a timeout.
    EXPECT_EQ(Live_IsJoinInProgress(), !c.accepted && !c.ended) << c.what;
  }
  // The fixture's TearDown does not cover what follows, so the test puts it back itself.
  profile->acceptedEULA = eula;
  zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
  QZSteam_SetLoggedOnForTest(false);
  Dvar_SetIntByHash(Dvar_HashName("zq_locationGraceMs"), "", grace);
  Dvar_SetIntByHash(DSPING_DVAR_REQUIRED, "", 1);
  std::memset(const_cast<LobbyHostData*>(QZSteam_GetLobbyHostData()), 0, sizeof(LobbyHostData));
}

}  // namespace
