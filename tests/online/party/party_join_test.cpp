// The join into another machine's lobby, against a host played by a socket on 127.0.0.1: the
// join's packets are read from the socket, the host's replies handed to the party dispatch, and
// the clock is stepped by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "net/net_reliable.h"
#include "net/net_socket.h"
#include "net/net_test_peer.h"
#include "online/party/party.h"
#include "online/party/party_data.h"
#include "online/party/party_frame.h"
#include "online/party/party_join.h"
#include "online/party/party_messages.h"
#include "online/party/qos_probe.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "support/party_records_fixture.h"
#include "support/party_state_writer.h"

namespace {

constexpr uint64_t kLocalId = 0x3300000000000002ull;
// HostIdentity copies all eight bytes into keyId, but a probe request holds its session id in 32
// bits, so the probe check compares against 0xA1 narrowed to uint32_t.
constexpr uint64_t kSecurityId = 0xA1;

// Tests drive the join by hand through three helpers: Frame steps the clock and runs one join
// frame, Reply injects a host message into the dispatch, and HostReceived drains what the join
// sent. A reply changes the join record at once, but the packet that follows from it goes out in
// the next Frame, so tests look at the record and the socket between the two.
class PartyJoinTest : public partytest::PartyRecordsTest {
 protected:
  PartyJoinTest() : PartyRecordsTest("Joiner", kLocalId) {}
  // When no interface address exists, GTEST_SKIP returns from here and leaves `join` null; the
  // test body is then not run, but TearDown still is.
  void SetUp() override {
    // The stack's prober, which measures the host, runs on an interface address.
    NET_GetLocalAddress();
    PartyRecordsTest::SetUp();
    if (NET_GetLocalAddressCount() == 0) GTEST_SKIP() << "no interface address";
    QosProbe_RegisterSettings();  // as the online layer does at start-up
    join = PartyJoin_GetRecord();
  }
  // A test may end in the middle of a join, as the one on the host's address does, so the join is
  // cancelled before the base class takes down its own set-up.
  void TearDown() override {
    PartyJoin_Cancel();
    PartyRecordsTest::TearDown();
  }

  // The identity of the session the socket hosts.
  PartySessionInfo HostIdentity() const {
    PartySessionInfo info{};
    std::memcpy(info.keyId, &kSecurityId, sizeof(kSecurityId));
    const std::vector<uint8_t> bytes = nettest::PeerAddressBytes(nettest::kLocalhost, host.port);
    std::memcpy(info.hostInfo, bytes.data(), PARTY_HOST_INFO_SIZE);
    return info;
  }

  // The heads of what reached the host socket; probe requests are answered as a host that
  // publishes its session does (unless the host is silent).
  std::vector<std::string> HostReceived() {
    std::vector<std::string> heads;
    // Takes over the heads ProbeHost set aside and leaves earlyHeads empty, so each head is
    // reported once and in order of arrival.
    heads.swap(earlyHeads);
    for (;;) {
      bool got = false;
      uint16_t fromPort = 0;
      const std::vector<uint8_t> d = host.Receive(&got, &fromPort);
      if (!got) break;
      if (AnswerProbe(d, fromPort)) continue;
      const std::string text(d.begin(), d.end());
      for (const char* name : {"pa_joinrequest", "pa_memberjoin", "pa_membercommit", "pa_dis"}) {
        // The name is matched with its terminator, so a longer command starting with the same
        // letters does not count. The one character before it is the record digit: for
        // "2pa_joinrequest" `at` points at the p, and the 14 characters of the name plus one give
        // the 15 of the head. A match at 0 has no digit and is left out.
        const size_t at = text.find(std::string(name) + '\0');
        if (at != std::string::npos && at > 0) heads.push_back(text.substr(at - 1, std::strlen(name) + 1));
      }
    }
    return heads;
  }

  // Returns whether the datagram was a probe request, not whether it was answered: HostReceived
  // skips it either way and scans only the rest for heads.
  bool AnswerProbe(const std::vector<uint8_t>& d, uint16_t fromPort) {
    qvQoSProbeRequest request;
    if (!request.deserialize(d.data(), static_cast<uint32_t>(d.size()))) return false;
    // Noted before the silent check, so a test with a silent host can still count the probes that
    // reached it.
    probedSessions.push_back(request.sessionId);
    if (silentHost) return true;
    qvQoSProbeReply reply;
    reply.probeId = request.probeId;
    reply.timestamp = request.timestamp;
    reply.hasData = request.wantsData;
    uint8_t out[QV_QOS_MAX_REPLY_SIZE];
    const uint32_t n = reply.serialize(out, sizeof(out));
    EXPECT_TRUE(host.SendTo(fromPort, std::vector<uint8_t>(out, out + n)));
    return true;
  }

  // The frames of the join's probe of the host, until it ends: the prober's turn, the host's
  // answer, the client reading its socket, the online frame's probe step.
  void ProbeHost() {
    // The cap of 50 frames, 800 ms of stepped time at 16 ms each, ends the loop when the probe
    // never finishes; the caller then finds the join still in one of the two probe states.
    for (int i = 0; i < 50 && (join->state == PARTY_JOIN_QOS_START || join->state == PARTY_JOIN_QOS_WAIT); i++) {
      Frame();
      NET_PeerNetworkFrame();
      // Called so that the probe is answered; the heads it returns are put back for the test's own
      // HostReceived. The call empties earlyHeads before this loop refills it, and the loop walks
      // the returned vector, so nothing is lost or doubled.
      for (const std::string& head : HostReceived()) earlyHeads.push_back(head);
      qvAddrHandleRef from;
      uint8_t buffer[2048];
      Online_GetConnectionManager()->receive(&from, buffer, sizeof(buffer));
      QosProbe_Frame();
    }
  }

  // A reply of the host, as the client hands it on.
  void Reply(const std::string& head, void (*write)(NetMsg*) = nullptr) {
    // The message is built whole and then read back from the same buffer, so the dispatch gets it
    // as a received one: the -1 mark and the head line are already consumed, and the read position
    // is at the first byte `write` added.
    uint8_t data[2048];
    NetMsg m;
    MSG_Init(&m, data, sizeof(data));
    MSG_WriteLong(&m, -1);
    MSG_WriteString(&m, head.c_str());
    if (write) write(&m);
    NetMsg in;
    MSG_InitReadOnly(&in, data, m.cursize);
    MSG_BeginReading(&in);
    MSG_ReadLong(&in);
    char line[64];
    MSG_ReadStringToBuffer(&in, line, sizeof(line));
    // The digit in front picks the record: '1' goes to the party record, and whatever else, here
    // '0', to the lobby. The digit stays in the line that is dispatched.
    PartyData* record = head[0] == '1' ? Party_GetPartyRecord() : Party_GetLobbyParty();
    Party_DispatchMessage(record, line, 0, hostAdr, &in);
  }

  // The clock moves before the join runs, so a deadline that falls within the step is already past
  // in this same frame.
  void Frame(int stepMs = 16) {
    StepClock(static_cast<uint64_t>(stepMs));
    PartyJoin_Frame();
  }

  // A plain join started as an invite is accepted, probed and about to send its request.
  void StartPlainJoin(bool invite = false) {
    const PartySessionInfo info = HostIdentity();
    PartyAtomic_AcceptInviteMP_1(0, &info, invite, 0);
    // Kept apart from the record because tests overwrite join->hostAddress and still need the
    // address the host replies from.
    hostAdr = join->hostAddress;
    Online_GetConnectionManager()->update();
    ProbeHost();
  }

  nettest::UdpPeer host;
  bool silentHost = false;
  std::vector<uint32_t> probedSessions;
  std::vector<std::string> earlyHeads;  // read while the probe ran
  NetAdr hostAdr{};
  PartyJoinRecord* join = nullptr;
};

std::vector<int> g_menus;
std::vector<std::string> g_openMenus;
int RecordMenu(int, int command) {
  g_menus.push_back(command);
  return 1;
}
bool MenuOpen(int, const char* menu) {
  for (const std::string& m : g_openMenus) {
    if (m == menu) return true;
  }
  return false;
}

// Each host reply is followed by one Frame, which sends the next request, and the digit in front
// of the heads changes from 2 to 0 once the lobby record has taken the accept.
TEST_F(PartyJoinTest, APlainJoinWalksEveryStepToThePresentLobby) {
  g_menus.clear();
  g_openMenus.clear();
  PartyJoin_SetMenuHooks({RecordMenu, MenuOpen});
  StartPlainJoin();
  EXPECT_EQ(join->state, PARTY_JOIN_WAIT_REPLY) << "probed, then the request went out";
  EXPECT_EQ(probedSessions, std::vector<uint32_t>{static_cast<uint32_t>(kSecurityId)})
      << "one probe, of the session the host publishes";
  EXPECT_LT(join->hostLatency, 1000u) << "a round trip on this machine";
  EXPECT_EQ(HostReceived(), std::vector<std::string>{"2pa_joinrequest"}) << "digit 2 before the host answered";
  Reply("0pa_accept", [](NetMsg* m) { MSG_WriteData(m, "ABCDE", 6); });
  EXPECT_EQ(join->targetInstance, 0u) << "the replying record";
  Frame();
  EXPECT_EQ(join->state, PARTY_JOIN_WAIT_MEMBER_ACCEPT);
  EXPECT_EQ(HostReceived(), std::vector<std::string>{"0pa_memberjoin"});
  Reply("0pa_joined", [](NetMsg* m) {
    // The host names the game mode this machine is already in, so the menu list at the end is 7
    // alone, without the 0 that a change of mode puts before it.
    MSG_WriteByte(m, static_cast<int>(Com_GetGameModeId()));
    MSG_WriteInt64(m, 0);
  });
  Frame();
  EXPECT_EQ(join->state, PARTY_JOIN_WAIT_COMMIT);
  EXPECT_EQ(HostReceived(), std::vector<std::string>{"0pa_membercommit"});
  // The host's state, kept by the join until it completes: the host in slot 0.
  Reply("0partystate", [](NetMsg* m) {
    partytest::WriteFragmentHead(m, 5000, 0, 1);
    partytest::WriteHeader(m, Party_GetLobbyParty(), partytest::StateHeader{1, 0, false, false, 0, 0, 0});
    partytest::WriteMember(m, {0, 5, 0x4242, "Host", -1, 1});
  });
  Frame();
  EXPECT_EQ(join->state, PARTY_JOIN_IDLE) << "committed and done in one frame";
  PartyData* lobby = Party_GetLobbyParty();
  EXPECT_TRUE(lobby->inUse);
  EXPECT_FALSE(lobby->hosting);
  EXPECT_TRUE(NET_CompareAdr(lobby->hostAddress, hostAdr));
  // The kept state is the record's: its host is known, so the member does not take the host
  // for gone at its first upkeep.
  EXPECT_EQ(lobby->hostSlot, 0);
  EXPECT_TRUE(Party_IsMemberSlotUsed(lobby, 0));
  EXPECT_EQ(lobby->members[0].xuid, 0x4242u);
  EXPECT_STREQ(lobby->members[0].info.name, "Host");
  EXPECT_EQ(lobby->stateSequence, 5000u);
  EXPECT_EQ(join->hostGameMode, Com_GetGameModeId()) << "kept after the record is cleared";
  EXPECT_EQ(g_menus, std::vector<int>{7}) << "the lobby's menu opens";
  PartyJoin_SetMenuHooks({});
}

// A reply is the host's when it comes from the address the join holds, or from the address
// the joined session's host data names.
TEST_F(PartyJoinTest, TheHostIsKnownByItsAddressOrByItsSessionsHostData) {
  StartPlainJoin();
  ASSERT_EQ(join->state, PARTY_JOIN_WAIT_REPLY);
  nettest::UdpPeer held, stranger;
  const NetAdr heldAdr = Register(held, 0x71);
  const NetAdr strangerAdr = Register(stranger, 0x72);
  // With another address in the record, the two ways of knowing the host are told apart: heldAdr
  // matches only the record, hostAdr only the session's host data, and strangerAdr neither.
  join->hostAddress = heldAdr;
  EXPECT_TRUE(PartyJoin_IsFromHost(0, heldAdr)) << "the address the join holds";
  EXPECT_TRUE(PartyJoin_IsFromHost(0, hostAdr)) << "the session's host data";
  EXPECT_FALSE(PartyJoin_IsFromHost(0, strangerAdr));
  join->targetInstance = 0;
  EXPECT_FALSE(PartyJoin_IsFromHost(1, hostAdr)) << "once the lobby replied, not the party record's";
}

// The menu a finished join opens depends on what was joined and where.
TEST_F(PartyJoinTest, AFinishedJoinOpensTheMenuOfWhatItJoined) {
  const struct {
    const char* name;
    uint32_t instance;
    bool modeChanged, privateMatch, systemLink;
    const char* open;
    std::vector<int> menus;
  } cases[] = {
      {"a party", 1, false, false, true, "", {6}},
      {"a party whose menu is open", 1, false, false, true, "menu_xboxlive", {}},
      {"a public lobby", 0, false, false, false, "", {7}},
      {"a public lobby whose menu is open", 0, false, false, false, "menu_xboxlive_lobby", {}},
      {"a private lobby in system link", 0, false, true, true, "", {11}},
      {"a private lobby online", 0, false, true, false, "", {8}},
      {"a lobby in another game mode", 0, true, false, false, "", {0, 7}},
  };
  PartyJoin_SetMenuHooks({RecordMenu, MenuOpen});
  for (const auto& c : cases) {
    g_menus.clear();
    g_openMenus = {c.open};
    // Both settings are written for each row, so no row depends on what the one before it left.
    Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", c.privateMatch);
    Live_SetSystemLink(c.systemLink);
    PartyJoin_OpenLobbyMenu(c.instance, c.modeChanged);
    EXPECT_EQ(g_menus, c.menus) << c.name;
  }
  PartyJoin_SetMenuHooks({});
  g_openMenus.clear();
}

TEST_F(PartyJoinTest, AHostThatDoesNotAnswerItsProbeIsUnreachable) {
  silentHost = true;
  const PartySessionInfo info = HostIdentity();
  PartyAtomic_AcceptInviteMP_1(0, &info, false, 0);
  Online_GetConnectionManager()->update();
  // ProbeHost is not used here, since it would run the frames together; the steps are taken one by
  // one so that the state can be checked before and after the time-out.
  Frame();
  ASSERT_EQ(join->state, PARTY_JOIN_QOS_WAIT);
  NET_PeerNetworkFrame();
  HostReceived();
  EXPECT_EQ(probedSessions.size(), 1u) << "the probe went out";
  QosProbe_Frame();
  Frame(1000);
  EXPECT_EQ(join->state, PARTY_JOIN_QOS_WAIT) << "still waiting for the answer";
  Frame(15000);
  const std::string shown = Com_GetErrorPopupMessage();
  EXPECT_NE(shown.find("EXE_HOSTUNREACH"), std::string::npos) << shown;
  EXPECT_EQ(join->state, PARTY_JOIN_IDLE);
}

TEST_F(PartyJoinTest, AFailureInAHandlerEndsTheJoinInTheSameFrame) {
  for (uint32_t kind : {1u, 2u, 3u}) {
    StartPlainJoin();
    HostReceived();  // the request sent after the probe
    join->kind = kind;
    join->hostGameMode = 7;
    PartyJoin_SetState(join, PARTY_JOIN_WAIT_REPLY, 1000);
    Reply("0pa_joinfailed", [](NetMsg* m) {
      MSG_WriteLong(m, 26);
      MSG_WriteByte(m, 0);
    });
    ASSERT_STREQ(join->errorText, "EXE_SERVERISFULL") << kind;
    Frame();
    EXPECT_EQ(join->state, PARTY_JOIN_IDLE) << kind;
    EXPECT_EQ(join->errorText, nullptr) << kind;
    EXPECT_EQ(join->hostGameMode, 7u) << kind << ": survives the clearing";
    EXPECT_EQ(HostReceived(), std::vector<std::string>{"2pa_dis"}) << kind << ": the host is told";
  }
}

TEST_F(PartyJoinTest, DeadlinesRetryWhileRetriesRemainAndWaitWhileTheHostResolves) {
  StartPlainJoin();
  Frame();
  HostReceived();
  join->retries = 1;
  Frame(1000);
  EXPECT_EQ(join->state, PARTY_JOIN_WAIT_REPLY) << "the request went again";
  EXPECT_EQ(join->retries, 0);
  EXPECT_EQ(HostReceived(), std::vector<std::string>{"2pa_joinrequest"});
  // The host's address is being resolved again: a passed deadline does nothing yet.
  const NetAdr usable = join->hostAddress;
  nettest::UdpPeer other;
  join->hostAddress = Register(other, 0xB2, false);
  ASSERT_EQ(NET_GetAdrState(join->hostAddress), 0);
  Frame(5000);
  EXPECT_EQ(join->state, PARTY_JOIN_WAIT_REPLY);
  EXPECT_EQ(join->errorText, nullptr);
  // Usable again with no retries left: the host is unreachable.
  join->hostAddress = usable;
  // The 5000 ms step already carried the clock past the deadline, so an ordinary 16 ms frame is
  // enough to fail the join once the address is usable.
  Frame();
  const std::string shown = Com_GetErrorPopupMessage();
  EXPECT_NE(shown.find("EXE_HOSTUNREACH"), std::string::npos) << shown;
  EXPECT_EQ(join->state, PARTY_JOIN_IDLE);
}

TEST_F(PartyJoinTest, APasswordRefusalWaitsForThePassword) {
  StartPlainJoin();
  Frame();
  HostReceived();
  Reply("0pa_joinfailed", [](NetMsg* m) {
    MSG_WriteLong(m, 42);
    MSG_WriteByte(m, 0);
  });
  EXPECT_EQ(join->errorText, nullptr);
  EXPECT_EQ(PartyJoin_GetPasswordState(), 1);
  // Retries are left and the deadline passes, so it is the password state alone that holds the
  // request back. The 3 also differs from the 22 expected after the refill.
  join->retries = 3;
  Frame(1000);
  Frame();
  EXPECT_TRUE(HostReceived().empty()) << "nothing is sent while the user is asked";
  PartyJoin_SetPasswordState(2);
  EXPECT_EQ(join->retries, 22) << "refilled";
  Frame();
  EXPECT_EQ(HostReceived(), std::vector<std::string>{"2pa_joinrequest"});
}

TEST_F(PartyJoinTest, RefusalCodesShowTheirTexts) {
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {8, "XBOXLIVE_CANTJOINSESSION"},
      {12, "XBOXLIVE_HOST_JOINING"},
      {13, "XBOXLIVE_HOST_JOINING"},
      {23, "XBOXLIVE_PLAYLISTISOLD"},
      {26, "EXE_SERVERISFULL"},
      {38, "EXE_GAMEISMIGRATING"},
      {43, "GAME_INVALIDPASSWORD"},
      {50, nullptr},  // authentication pending: the joiner retries
  };
  for (const auto& c : cases) {
    StartPlainJoin();
    PartyJoin_SetState(join, PARTY_JOIN_WAIT_REPLY, 1000);
    // Reply takes a plain function pointer, which rules out a capture, so the lambda reads the
    // code from a static. The assignment is separate because a static's initialiser would run for
    // the first row only.
    static uint32_t code;
    code = c.code;
    Reply("0pa_joinfailed", [](NetMsg* m) {
      MSG_WriteLong(m, static_cast<int32_t>(code));
      MSG_WriteByte(m, 0);
    });
    if (c.text) {
      EXPECT_STREQ(join->errorText, c.text) << c.code;
    } else {
      EXPECT_EQ(join->errorText, nullptr) << c.code;
    }
    // The error text is still pending, as no Frame follows the reply; cancelling here clears the
    // join for the next row.
    PartyJoin_Cancel();
  }
}

TEST_F(PartyJoinTest, AMembersAnswerCancelsOrFailsThePartysLobbyJoin) {
  nettest::UdpPeer member;
  const NetAdr memberAdr = Register(member, 0xC3);
  const struct {
    const char* name;
    uint32_t answer;
  } cases[] = {{"cancelled", PARTY_JOIN_ACTION_CANCELLED}, {"failed", PARTY_JOIN_ACTION_FAILED}};
  for (const auto& c : cases) {
    StartPlainJoin();
    PartyData* party = Party_GetPartyRecord();
    party->inUse = party->hosting = party->running = 1;
    party->hostSlot = 0;
    Session_Create(party->session, 0, 33, 0, 4);
    Session_WaitForCreate(party->session);
    party->members[0].status = PARTYSTATUS_PRESENT;
    party->members[0].xuid = kLocalId;
    party->members[1].status = PARTYSTATUS_PRESENT;
    party->members[1].xuid = kLocalId + 1;
    Session_AddMember(0, party->session, kLocalId + 1, false, 1, 0, nullptr, memberAdr);
    // The plain join is turned into a party's join into a lobby and put back to the accepted
    // state, so that the next Frame turns to the members first.
    join->kind = PARTY_JOIN_KIND_PARTY_TO_LOBBY;
    join->party = party;
    join->hostGameMode = 9;
    PartyJoin_SetState(join, PARTY_JOIN_ACCEPTED, 0);
    Frame();
    ASSERT_EQ(join->state, PARTY_JOIN_LOBBY_REQUEST) << c.name << ": waits for its member";
    // A cancel takes effect within this call, with no Frame needed, and replaces the 9 set above;
    // a failure keeps the 9 and needs a Frame before the members are told.
    PartyJoin_NoteMemberAnswer(kLocalId + 1, 0, c.answer);
    if (c.answer == PARTY_JOIN_ACTION_CANCELLED) {
      EXPECT_EQ(join->state, PARTY_JOIN_IDLE) << c.name;
      EXPECT_EQ(join->hostGameMode, Com_GetGameModeId()) << c.name << ": a cancel takes the current mode";
      continue;
    }
    Frame();
    EXPECT_STREQ(join->errorText, "XBOXLIVE_CANTJOINSESSION") << c.name;
    EXPECT_EQ(join->state, PARTY_JOIN_WAIT_LOBBY_RESPONSE) << c.name << ": the members are told, tracked";
    EXPECT_NE(join->pending[1].sendHandle, 0u) << c.name;
    Frame(6000);
    EXPECT_EQ(join->state, PARTY_JOIN_IDLE) << c.name << ": given up after 6000 ms";
    EXPECT_EQ(join->hostGameMode, 9u) << c.name;
  }
}

}  // namespace
