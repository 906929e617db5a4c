// A member's party records fed by a scripted host: packets go through the client's
// connectionless hand-off, the member's answers are read back from the host's side of the
// loopback, and the clock is stepped by hand.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/cl_connectionless.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "net/net_loopback.h"
#include "net/net_reliable.h"
#include "net/net_test_peer.h"
#include "online/party/matchmaking_search.h"
#include "online/party/party_data.h"
#include "online/party/party_frame.h"
#include "online/party/party_join.h"
#include "online/party/party_messages.h"
#include "online/party/qos_probe.h"
#include "online/platform/online_net.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "support/expect_error.h"
#include "support/party_state_writer.h"

namespace {

using partytest::StateHeader;
using partytest::StateMember;
using partytest::WriteFragmentHead;
using partytest::WriteHeader;


// JoinAsMember seats these two players, the host in slot 0 and the local player in slot 1. SetUp
// signs user 0 in with kLocalId, so the states fed to the member must name this machine's player
// by the same id.
constexpr uint64_t kHostId = 0x1100000000000001ull;
constexpr uint64_t kLocalId = 0x1100000000000002ull;
// The rules checksum is a CRC-32 over the whole block of this size, untouched bytes included, so a
// test has to lay its chunks into a full block before it computes the value to send.
constexpr int kRulesSize = 6144;

// The host's own entry carries the session's host info, as a host writes it.
void WriteEntry(NetMsg* m, StateMember e) {
  e.copiesSessionHostInfo = e.xuid == kHostId;
  partytest::WriteMember(m, e);
}

// Time source behind Sys_GetTimeMs, one tick per millisecond as Frames steps it. It outlives a
// test and nothing sets it back, so each test starts later than the one before and timestamps
// cannot run backwards.
uint64_t g_clock = 100000;
uint64_t TestClock() { return g_clock; }

// Fields other than the type and the registry index are zero. Tests build a stranger from this
// address by changing the type to NA_BOT, so the stranger differs from the host in that one field.
NetAdr Loopback() {
  NetAdr a{};
  a.type = NA_LOOPBACK;
  a.registryIndex = NET_LOCAL_REGISTRY_INDEX;
  return a;
}

// The packets the member sent to the host at the loopback address.
std::vector<std::vector<uint8_t>> TakeSent() {
  // Reading takes the packets off the loopback, so a second call returns what was sent since the
  // first. At most 64 are taken per call and later ones stay queued. Each packet is copied out
  // because the buffer is reused on every turn.
  std::vector<std::vector<uint8_t>> out;
  uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
  for (int i = 0; i < 64; ++i) {
    NetMsg msg{};
    NetAdr from{};
    MSG_Init(&msg, buffer, sizeof(buffer));
    if (!NET_GetLoopPacket(NETSRC_SERVER, &from, &msg)) break;
    out.emplace_back(buffer, buffer + msg.cursize);
  }
  return out;
}

// Skips the four header bytes and reads up to the zero byte that ends the head, so a body after it
// does not show. FF FF FF FF "1pha" 0 4 3 2 1 gives "1pha". A packet with nothing past the header
// gives an empty head.
std::string HeadOf(const std::vector<uint8_t>& packet) {
  if (packet.size() < 5) return "";
  return std::string(reinterpret_cast<const char*>(packet.data()) + 4);
}

// Drains the loopback as TakeSent does and drops the bodies. A test that needs a body has to call
// TakeSent instead, since the packets are gone after this.
std::vector<std::string> SentHeads() {
  std::vector<std::string> heads;
  for (const std::vector<uint8_t>& p : TakeSent()) heads.push_back(HeadOf(p));
  return heads;
}

// A packet from the host: the connectionless header, the head, then the body.
struct HostPacket {
  // msg writes into this array of the same object, so a HostPacket is built in place and filled
  // through msg, not copied: a copy's msg would still refer to the first object's bytes.
  uint8_t data[2048];
  NetMsg msg;
  explicit HostPacket(const std::string& head) {
    MSG_Init(&msg, data, sizeof(data));
    MSG_WriteLong(&msg, -1);
    MSG_WriteString(&msg, head.c_str());
  }
};

// Drives the two global party records, lobby (digit 0) and party (digit 1), from the host's side.
// A test puts a record into the joined state with JoinAsMember, hands it host packets through
// Feed, SendState or SendRulesState, and lets time pass with Frames. Answers are read from the
// loopback, or from a UdpPeer when the host has a network address. The records, sessions, settings
// and clock are shared by all tests, so SetUp and TearDown both reset them.
class PartyMemberTest : public nettest::StandInNetwork {
 protected:
  void SetUp() override {
    nettest::StandInNetwork::SetUp();
    Sys_SetTimeSourceForTest(TestClock, 0.001);
    Sys_GetTimeMs();
    // The clock has been read once before this step, so whatever a test stamps lies at least 10000
    // ticks after that first reading.
    g_clock += 10000;
    Live_RegisterSessionSettings();
    Live_SetSystemLink(true);
    Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", false);
    Live_SetUserForTest(0, "Local", kLocalId);
    Session_Init();
    Session_ResetAll();
    Party_InitLobbyInstance();
    Party_Init();
    // Throws away packets still queued from an earlier test or from the resets above, so that the
    // first read in a test returns its own packets.
    TakeSent();
  }
  void TearDown() override {
    // Puts back the global state SetUp touched, with the network base last because it was set up
    // first. A test that changes something else, such as the match hooks or g_clLocal, has to
    // restore it itself.
    Party_InitLobbyInstance();
    Party_Init();
    Session_ResetAll();
    Live_SetSystemLink(false);
    Live_SetUserForTest(0, nullptr, 0);
    Sys_SetTimeSourceForTest(nullptr, 0);
    nettest::StandInNetwork::TearDown();
  }

  // The record as a member of a host at the loopback address: in use, running, the host in
  // slot 0 and the local player in slot 1.
  static void JoinAsMember(PartyData* party, const NetAdr& host = Loopback()) {
    // Writes the record's fields directly instead of running a join, so a test starts from a known
    // state. The host address is a parameter because a member checks the sender against it and
    // sends its answers there.
    party->inUse = 1;
    party->running = 1;
    party->hostSlot = 0;
    party->hostAddress = host;
    // Gives a key id without zero bytes that differs between the records: the lobby gets 0x30 to
    // 0x37, the party 0x31 to 0x38. The go test shows that a session whose key id is all zero
    // connects to nothing.
    for (int i = 0; i < 8; ++i) party->sessionInfo.keyId[i] = static_cast<uint8_t>(0x30 + i + party->instance);
    party->sessionInfo.hostInfo[0] = 0x5A;
    // Creation is started here and completed by the wait on the next line. Both come before
    // Session_AddMember below, which needs the session to exist.
    Session_Create(party->session, 0, 33, 2, 16);
    Session_WaitForCreate(party->session);
    party->members[0].status = PARTYSTATUS_PRESENT;
    party->members[0].xuid = kHostId;
    std::memcpy(party->members[0].hostInfo, party->sessionInfo.hostInfo, PARTY_HOST_INFO_SIZE);
    party->members[1].status = PARTYSTATUS_PRESENT;
    party->members[1].xuid = kLocalId;
    Session_AddMember(0, party->session, kHostId, false, 0, 0, nullptr, host);
    Session_AddMember(0, party->session, kLocalId, false, 1, 0, nullptr, Loopback());
    // The host's silence is measured from this time. Without it the record would look silent since
    // its reset, and the frame counts in the time-out tests would not hold.
    party->lastHostMessageTime = Sys_GetTimeMs();
  }

  // Reads the packet through a separate read-only message, so the HostPacket keeps its contents
  // and can be fed again, as the hostquit and doqos tests do. The result tells whether the
  // client's dispatch took the packet.
  static bool Feed(HostPacket& p, const NetAdr& from = Loopback()) {
    NetMsg in;
    MSG_InitReadOnly(&in, p.data, p.msg.cursize);
    return CL_DispatchConnectionless(0, from, &in);
  }

  // A party state for the party record in one packet.
  static void SendState(PartyData* party, uint32_t id, const StateHeader& h, const std::vector<StateMember>& members) {
    // The head's digit comes from the record, so the same helper serves both. The member count in
    // the header is the announced one and may exceed the entries passed in, which is how a state
    // with short data is made.
    HostPacket p(std::to_string(party->instance) + "partystate");
    WriteFragmentHead(&p.msg, id, 0, 1);
    WriteHeader(&p.msg, party, h);
    for (const StateMember& e : members) WriteEntry(&p.msg, e);
    Feed(p);
  }

  // The lobby's whole state of host and local player as sequence seq, with rules (id, checksum)
  // of one chunk: byte 10 set to 0x5A.
  static void SendRulesState(PartyData* lobby, uint32_t seq, uint32_t id, uint32_t checksum) {
    HostPacket p("0partystate");
    WriteFragmentHead(&p.msg, seq, 0, 1);
    WriteHeader(&p.msg, lobby, StateHeader{2, 1, true, true, 0, id, checksum});
    WriteEntry(&p.msg, StateMember{0, 5, kHostId, "Host", -1, 1});
    WriteEntry(&p.msg, StateMember{1, 5, kLocalId, "Local", -1, 1});
    // A rules chunk is its offset, its length and then that many bytes: here offset 10, length 1,
    // byte 0x5A. No end mark follows; the packet simply ends.
    MSG_WriteShort(&p.msg, 10);
    MSG_WriteShort(&p.msg, 1);
    MSG_WriteByte(&p.msg, 0x5A);
    Feed(p);
  }

  // Runs frames of both records; the heads the member sent meanwhile are kept in `sent`.
  void Frames(int count, int stepMs) {
    // The clock moves before the frames run, so both records see the new time. The loopback is
    // emptied after every step, which keeps its queue short over runs of hundreds of frames.
    // Frames(250, 100) stands for 25 seconds.
    for (int i = 0; i < count; ++i) {
      g_clock += static_cast<uint64_t>(stepMs);
      Party_Frame(Party_GetLobbyParty(), 0, stepMs);
      Party_Frame(Party_GetPartyRecord(), 0, stepMs);
      for (std::string& h : SentHeads()) sent.push_back(std::move(h));
    }
  }
  // Grows across calls of Frames until the test clears it. It also picks up packets that were
  // queued before the first step, since each step takes whatever is waiting on the loopback.
  std::vector<std::string> sent;
};

// Each head is offered to both records directly, so a "2" head shows true in both columns when
// both are active. Which record gets it in play follows from the order in which the client asks
// them, checked in the next test.
TEST_F(PartyMemberTest, HeadsReachTheRecordTheirDigitNames) {
  PartyData* lobby = Party_GetLobbyParty();
  PartyData* party = Party_GetPartyRecord();
  const struct {
    const char* head;
    bool lobbyActive, partyActive;
    bool lobbyTakes, partyTakes;
  } cases[] = {
      {"0keepalive", true, true, true, false},
      {"1keepalive", true, true, false, true},
      {"1KeepAlive", false, true, false, true},      // names without case
      {"1CLIENTINFO", false, true, false, true},     // the host table's "clientinfo"
      {"2keepalive", true, true, true, true},        // offered to the lobby first
      {"2keepalive", false, true, false, true},
      {"2keepalive", false, false, false, false},
      {"1", true, true, false, false},               // no name matches no row
      {"9keepalive", true, true, false, false},
      {"1nosuchmessage", true, true, false, false},
      {"1pa_joinfailed", false, true, false, true},  // the join replies' table
      {"0makehosterror", true, false, true, false},  // the migration table's last row
  };
  for (const auto& c : cases) {
    // Sets inUse and running together to 0 or 1. An inactive record takes no message, not even one
    // with its own digit or with digit 2.
    lobby->inUse = lobby->running = c.lobbyActive;
    party->inUse = party->running = c.partyActive;
    NetMsg none{};
    EXPECT_EQ(Party_DispatchMessage(lobby, c.head, 0, Loopback(), &none), c.lobbyTakes) << c.head << " lobby";
    EXPECT_EQ(Party_DispatchMessage(party, c.head, 0, Loopback(), &none), c.partyTakes) << c.head << " party";
  }
}

TEST_F(PartyMemberTest, ClientHandsPacketsToTheLobbyThenToTheParty) {
  PartyData* lobby = Party_GetLobbyParty();
  PartyData* party = Party_GetPartyRecord();
  JoinAsMember(party);
  {
    HostPacket p("1ph");
    EXPECT_TRUE(Feed(p));
  }
  EXPECT_EQ(SentHeads(), std::vector<std::string>{"1pha"}) << "the party record answers with its own digit";
  JoinAsMember(lobby);
  {
    HostPacket p("2ph");
    EXPECT_TRUE(Feed(p));
  }
  // Exactly one answer is expected: the party is active too, yet it stays quiet because the lobby
  // has already taken the packet.
  EXPECT_EQ(SentHeads(), std::vector<std::string>{"0pha"}) << "an active lobby takes digit 2 before the party";
}

TEST_F(PartyMemberTest, PingAnswerCarriesTheStateSequence) {
  PartyData* party = Party_GetPartyRecord();
  JoinAsMember(party);
  // Four different bytes make the byte order visible in the answer: they are sent lowest first, as
  // 4, 3, 2, 1 after the zero that ends the head, which makes 13 bytes in all.
  party->stateSequence = 0x01020304;
  HostPacket p("1ph");
  Feed(p);
  const std::vector<std::vector<uint8_t>> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFF, '1', 'p', 'h', 'a', 0, 4, 3, 2, 1};
  EXPECT_EQ(sent[0], expected);
}

// The sender is compared with the record's hostAddress before a message has any effect. The ping
// shows that no answer goes out, and the endparty message that the record stays in use.
TEST_F(PartyMemberTest, MessagesFromAnyoneButTheHostChangeNothing) {
  PartyData* party = Party_GetPartyRecord();
  JoinAsMember(party);
  NetAdr stranger = Loopback();
  stranger.type = NA_BOT;
  HostPacket ping("1ph");
  Feed(ping, stranger);
  HostPacket end("1endparty");
  MSG_WriteBits(&end.msg, 1, 2);
  Feed(end, stranger);
  EXPECT_TRUE(SentHeads().empty());
  EXPECT_EQ(party->inUse, 1u);
}

// The first send fails because an NA_BOT address cannot be sent to. The member then builds an
// address from the session's key id and host info, stores it as hostAddress and sends again. If
// none can be built, the party ends with a transmit error.
TEST_F(PartyMemberTest, FailedSendIsRetriedOnceAtTheAddressOfTheSessionsHostInfo) {
  nettest::UdpPeer host;
  const NetAdr hostAdr = Register(host, 0x77);
  PartyData* party = Party_GetPartyRecord();
  const struct {
    const char* name;
    bool hostInfoGood;
  } cases[] = {{"the rebuilt address takes the answer", true}, {"nothing to rebuild from: the party ends", false}};
  for (const auto& c : cases) {
    Party_Init();
    // The host is known by an address that cannot be sent to.
    NetAdr unreachable{};
    unreachable.type = NA_BOT;
    JoinAsMember(party, unreachable);
    // The same id the peer was registered with above. Together with the serialized address in
    // hostInfo it is what the member has to rebuild the host's address from.
    const uint64_t securityId = 0x77;
    std::memcpy(party->sessionInfo.keyId, &securityId, sizeof(securityId));
    int extra = 0;
    ASSERT_TRUE(NET_SerializeAdr(hostAdr, party->sessionInfo.hostInfo, PARTY_HOST_INFO_SIZE, &extra));
    // Without the peer network no address can be built from the host info.
    if (!c.hostInfoGood) NET_StopPeerNetwork();
    HostPacket p("1ph");
    // Sent from the unreachable address because that is the host the record knows; a ping from
    // hostAdr would be ignored as a stranger's.
    Feed(p, unreachable);
    bool got = false;
    const std::vector<uint8_t> d = host.Receive(&got);
    EXPECT_EQ(got, c.hostInfoGood) << c.name;
    EXPECT_EQ(party->inUse == 1, c.hostInfoGood) << c.name;
    if (c.hostInfoGood) {
      EXPECT_TRUE(NET_CompareAdr(party->hostAddress, hostAdr)) << c.name;
      EXPECT_NE(std::string(d.begin(), d.end()).find("1pha"), std::string::npos) << c.name;
    } else {
      EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("partyend_reason")), "@EXE_TRANSMITERROR") << c.name;
    }
  }
}

TEST_F(PartyMemberTest, LeavingTellsTheHostReliablyAndAtOnce) {
  PartyData* party = Party_GetPartyRecord();
  nettest::UdpPeer host;
  const NetAdr hostAdr = Register(host, 0x78);
  JoinAsMember(party, hostAdr);
  const PartyLocalClientRef ref = Party_GetLocalClientRef(party, 0);
  Party_EndAsMember(party, &ref, "", true, true);
  EXPECT_EQ(party->inUse, 0u);
  ASSERT_NE(NET_ReliableFindPeer(hostAdr), nullptr) << "queued with the reliable layer";
  bool got = false;
  // NET_ReliableFrame is not called in this test, so a datagram can be waiting here only if
  // leaving the party pumped the reliable layer itself.
  const std::vector<uint8_t> d = host.Receive(&got);
  ASSERT_TRUE(got) << "the reliable layer was pumped at once";
  const std::string text(d.begin(), d.end());
  EXPECT_NE(text.find("1pa_dis"), std::string::npos);
}

TEST_F(PartyMemberTest, LookupsByIdAndStatusMirroring) {
  PartyData* lobby = Party_GetLobbyParty();
  PartyData* party = Party_GetPartyRecord();
  const uint8_t statuses[] = {0, 1, 2, 3, 4, 5};
  // Slot i gets status i and id 0x500 + i, so the number in an expected result names both the slot
  // and its status.
  for (int i = 0; i < 6; ++i) {
    lobby->members[i].status = statuses[i];
    lobby->members[i].xuid = 0x500 + static_cast<uint64_t>(i);
  }
  lobby->members[6].status = PARTYSTATUS_PRESENT;  // an empty id in a present slot
  // The lookup for used members accepts status 3, which Party_IsMemberSlotUsed in the slot table
  // below turns down, so the two are not interchangeable. Id 0 finds nobody, although slot 6 is
  // present with an empty id.
  const struct {
    uint64_t xuid;
    int used, present;
  } cases[] = {{0x500, -1, -1}, {0x501, 1, -1}, {0x502, -1, -1}, {0x503, 3, -1},
               {0x504, 4, -1},  {0x505, 5, 5},  {0, -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(Party_FindUsedMemberByXuid(lobby, c.xuid), c.used) << std::hex << c.xuid;
    EXPECT_EQ(Party_FindPresentMemberByXuid(lobby, c.xuid), c.present) << std::hex << c.xuid;
  }
  EXPECT_EQ(Party_CountMembers(lobby), 0) << "a record not in use counts nobody";
  EXPECT_EQ(Party_CountUsedSlots(lobby), 0);
  lobby->inUse = 1;
  // Slots 5 and 6 are present, which makes two members. Slots 1, 4, 5 and 6 are used, which makes
  // four. The empty id in slot 6 keeps it out of lookups but not out of the counts.
  EXPECT_EQ(Party_CountMembers(lobby), 2);
  EXPECT_EQ(Party_CountUsedSlots(lobby), 4) << "joining, committed and present slots";
  // Slots -1 and 18 must answer false to every question, so callers may pass the -1 that a failed
  // lookup returns.
  const struct {
    int slot;
    bool used, present, joining, away;
  } slots[] = {{0, false, false, false, false}, {1, true, false, true, false}, {2, false, false, false, false},
               {3, false, false, false, false}, {4, true, false, false, true},  {5, true, true, false, false},
               {-1, false, false, false, false}, {18, false, false, false, false}};
  for (const auto& c : slots) {
    EXPECT_EQ(Party_IsMemberSlotUsed(lobby, c.slot), c.used) << "slot " << c.slot;
    EXPECT_EQ(Party_IsMemberPresent(lobby, c.slot), c.present) << "slot " << c.slot;
    EXPECT_EQ(Party_IsMemberJoining(lobby, c.slot), c.joining) << "slot " << c.slot;
    EXPECT_EQ(Party_IsMemberAway(lobby, c.slot), c.away) << "slot " << c.slot;
  }

  // The mirror goes by id and not by slot: lobby slot 5 and party slot 3 hold the same 0x505. It
  // needs the party in use and works one way, from the lobby to the party.
  party->members[3].status = PARTYSTATUS_PRESENT;
  party->members[3].xuid = 0x505;
  Party_SetMemberStatus(lobby, 5, PARTYSTATUS_COMMITTED);
  EXPECT_EQ(party->members[3].status, PARTYSTATUS_PRESENT) << "the party is not in use";
  party->inUse = 1;
  Party_SetMemberStatus(lobby, 5, PARTYSTATUS_JOINING);
  EXPECT_EQ(party->members[3].status, PARTYSTATUS_JOINING) << "mirrored into the party";
  Party_SetMemberStatus(party, 3, PARTYSTATUS_PRESENT);
  EXPECT_EQ(lobby->members[5].status, PARTYSTATUS_JOINING) << "the party's own status is not mirrored back";
}

// Fragment 0 sets the id of the state being gathered. A fragment with another id does not fill its
// place, so the set stays incomplete, the old sequence is kept and no acknowledgement is sent.
TEST_F(PartyMemberTest, StateInFragmentsAppliesOnlyWhenEveryFragmentCarriesFragmentZerosId) {
  PartyData* party = Party_GetPartyRecord();
  nettest::UdpPeer host;
  const NetAdr hostAdr = Register(host, 0x79);
  const struct {
    const char* name;
    uint32_t ids[3];
    bool applied;
  } cases[] = {
      {"one id", {7, 7, 7}, true},
      {"a late fragment of an older state", {7, 6, 7}, false},
      {"the last fragment of another state", {7, 7, 8}, false},
  };
  for (const auto& c : cases) {
    Party_Init();
    JoinAsMember(party, hostAdr);
    for (int index = 0; index < 3; ++index) {
      HostPacket p("1partystate");
      WriteFragmentHead(&p.msg, c.ids[index], index, 3);
      // The state header is written once, in fragment 0; every fragment here carries one member
      // entry after its fragment head.
      if (index == 0) WriteHeader(&p.msg, party, StateHeader{3, 0, false, false, 0, 0, 0});
      const StateMember members[] = {{0, 5, kHostId, "Host", -1, 1}, {1, 5, kLocalId, "Local", -1, 1},
                                     {4, 5, 0x900, "Third", -1, 1}};
      WriteEntry(&p.msg, members[index]);
      Feed(p, hostAdr);
    }
    EXPECT_EQ(party->members[4].xuid == 0x900, c.applied) << c.name;
    EXPECT_EQ(party->stateSequence, c.applied ? 7u : 0u) << c.name;
    // Lets the reliable layer send what is queued, so that a missing acknowledgement below means
    // the member did not queue one. The loop then collects datagrams until none is left.
    NET_ReliableFrame();
    std::string answers;
    for (bool got = true; got;) {
      const std::vector<uint8_t> d = host.Receive(&got);
      answers.append(d.begin(), d.end());
    }
    EXPECT_EQ(answers.find("1psack 7") != std::string::npos, c.applied) << c.name << ": the acknowledgement";
  }
  // The missing fragment arrives with the right id: the pending state completes.
  HostPacket p("1partystate");
  // Depends on the last case of the table: its fragments 0 and 1 with id 7 are still held, because
  // Party_Init has not run since. Fragment 2 with id 7 fills the gap that id 8 left.
  WriteFragmentHead(&p.msg, 7, 2, 3);
  WriteEntry(&p.msg, StateMember{4, 5, 0x900, "Third", -1, 1});
  Feed(p, hostAdr);
  EXPECT_EQ(party->members[4].xuid, 0x900u);
}

TEST_F(PartyMemberTest, FragmentIndexPastTheSlotsDropsTheWholeState) {
  PartyData* party = Party_GetPartyRecord();
  JoinAsMember(party);
  HostPacket first("1partystate");
  WriteFragmentHead(&first.msg, 9, 0, 2);
  WriteHeader(&first.msg, party, StateHeader{2, 0, false, false, 0, 0, 0});
  WriteEntry(&first.msg, StateMember{0, 5, kHostId, "Host", -1, 1});
  Feed(first);
  HostPacket bad("1partystate");
  // Index 7 does not fit a state of two fragments. If this packet alone were ignored, fragment 1
  // below would still complete state 9 and the sequence would become 9 instead of staying 0.
  WriteFragmentHead(&bad.msg, 9, 7, 2);
  Feed(bad);
  HostPacket second("1partystate");
  WriteFragmentHead(&second.msg, 9, 1, 2);
  WriteEntry(&second.msg, StateMember{1, 5, kLocalId, "Local", -1, 1});
  Feed(second);
  EXPECT_EQ(party->stateSequence, 0u) << "the fragment before the bad one went with it";
}

TEST_F(PartyMemberTest, MemberEntriesClearSkippedSlotsAndKeepSlotsPastShortData) {
  PartyData* party = Party_GetPartyRecord();
  JoinAsMember(party);
  // Fills slots 2 to 7 with ids 0x702 to 0x707, so that a cleared slot can be told from one the
  // state left alone.
  for (int s = 2; s < 8; ++s) {
    party->members[s].status = PARTYSTATUS_PRESENT;
    party->members[s].xuid = 0x700 + static_cast<uint64_t>(s);
  }
  // Slots 0, 1 and 3 of five announced: slot 2 between them goes, the data then ends, and the
  // slots after slot 3 stay as they were.
  SendState(party, 11, StateHeader{5, 0, false, false, 0, 0, 0},
            {{0, 5, kHostId, "Host", -1, 1}, {1, 5, kLocalId, "Local", -1, 1}, {3, 5, 0x703, "Three", -1, 1}});
  EXPECT_EQ(party->members[2].status, PARTYSTATUS_EMPTY);
  EXPECT_EQ(party->members[3].xuid, 0x703u);
  EXPECT_STREQ(party->members[3].info.name, "Three");
  for (int s = 4; s < 8; ++s) EXPECT_EQ(party->members[s].status, PARTYSTATUS_PRESENT) << s;
  // A state that announces more members than it carries is still accepted and its sequence stored;
  // what the short data changes is that the slots after the last decoded entry are not cleared.
  EXPECT_EQ(party->stateSequence, 11u);

  // Every announced entry decoded: the slots after the last go.
  SendState(party, 12, StateHeader{2, 0, false, false, 0, 0, 0},
            {{0, 5, kHostId, "Host", -1, 1}, {1, 5, kLocalId, "Local", -1, 1}});
  EXPECT_EQ(party->stateSequence, 12u);
  EXPECT_EQ(party->inUse, 1u);
  for (int s = 2; s < 8; ++s) EXPECT_EQ(party->members[s].status, PARTYSTATUS_EMPTY) << s;
  EXPECT_EQ(party->groupCount, 2) << "groups rebuilt from the present members' group 1";
}

// An overlong name ends the whole party, while too many pings are tolerated. The reader must still
// consume the surplus pings, because the fields behind them are read from the same stream and
// would otherwise be shifted.
TEST_F(PartyMemberTest, MemberInfoBlockLimits) {
  PartyData* party = Party_GetPartyRecord();
  const struct {
    const char* name;
    int nameLength;
    int pingCount;
    bool ends;
    int pingsKept;
  } cases[] = {
      {"a name of 31 characters", 31, 1, false, 1},
      {"a name of 32 characters", 32, 1, true, 0},
      {"64 pings", 31, 64, false, 64},
      {"70 pings: the extra six are read and dropped", 31, 70, false, 64},
  };
  for (const auto& c : cases) {
    Party_Init();
    JoinAsMember(party);
    SendState(party, 21, StateHeader{3, 0, false, false, 0, 0, 0},
              {{0, 5, kHostId, "Host", -1, 1}, {1, 5, kLocalId, "Local", -1, 1}, {2, 5, 0x902, "Name", c.nameLength, c.pingCount}});
    EXPECT_EQ(party->inUse == 0, c.ends) << c.name;
    if (c.ends) {
      EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("partyend_reason")), "@EXE_TRANSMITERROR") << c.name;
      continue;
    }
    const PartyMemberInfo& info = party->members[2].info;
    EXPECT_EQ(info.pingCount, c.pingsKept) << c.name;
    // Looks at the last ping kept, at index 63 at most. Ping ids count up from 100, so 64 kept
    // pings put 163 at index 63 and a single one puts 100 at index 0.
    EXPECT_EQ(info.pingIds[63 < c.pingsKept - 1 ? 63 : c.pingsKept - 1], 100 + (c.pingsKept - 1)) << c.name;
    EXPECT_EQ(info.byteC, 0x42) << c.name << ": the fields after the pings";
    EXPECT_EQ(info.contentFlags, (0x1Fu << 11) | 2u) << c.name;
    EXPECT_STREQ(info.clanTag, "AB") << c.name;
    EXPECT_EQ(info.skill, -12) << c.name;
    EXPECT_EQ(std::strlen(info.name), static_cast<size_t>(c.nameLength)) << c.name;
  }
}

// The sequence has 8 bits, so a smaller number can be the newer one. The last two rows fix the
// limit: 84 after 171 counts as a wrap, 84 after 170 does not. Received 100 after 250 is too high
// to be a wrap and counts as old.
TEST_F(PartyMemberTest, PresenceSequenceAcrossTheWrap) {
  const struct {
    uint32_t stored, received;
    bool newer;
  } cases[] = {{250, 2, true}, {250, 100, false}, {10, 10, false}, {10, 11, true}, {171, 84, true}, {170, 84, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(Party_IsNewerPresence(c.stored, c.received), c.newer) << c.stored << " then " << c.received;
  }
  PartyData* party = Party_GetPartyRecord();
  JoinAsMember(party);
  party->presenceSequence = 250;
  // The order matters: 100 is refused after 250, then 2 is taken as the wrap. Had 100 been stored,
  // 2 would look older than it and the final value would be 100.
  for (uint32_t sequence : {100u, 2u}) {
    HostPacket p("1pa_presence");
    MSG_WriteByte(&p.msg, 1);  // left the lobby
    MSG_WriteByte(&p.msg, 0);
    MSG_WriteBits(&p.msg, sequence, 8);
    Feed(p);
  }
  EXPECT_EQ(party->presenceSequence, 2u);
}

// A chunk must end below the block size. 6100 + 43 is 6143 and is applied; 6100 + 44 is 6144 and
// stops the reading of rules without an error, so the wrong checksum sent in that case goes
// unnoticed and the state is still taken.
TEST_F(PartyMemberTest, MatchRulesChunksAndChecksum) {
  PartyData* lobby = Party_GetLobbyParty();
  const struct {
    const char* name;
    int offset, length;
    bool goodChecksum;
    bool raises;
  } cases[] = {
      {"the last byte below the limit", 6100, 43, true, false},
      {"a pair that reaches the limit stops the rules", 6100, 44, false, false},
      {"a checksum that differs", 0, 16, false, true},
  };
  uint32_t rulesId = 100;
  for (const auto& c : cases) {
    Party_InitLobbyInstance();
    JoinAsMember(lobby);
    uint8_t rules[kRulesSize] = {};
    std::vector<uint8_t> bytes(static_cast<size_t>(c.length));
    // The bytes are non-zero, so applying the chunk changes the checksum of the otherwise empty
    // block and a lost chunk would be noticed.
    for (int i = 0; i < c.length; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    // Mirrors the member's own limit: a chunk that is not applied there must not enter the
    // expected block here either.
    if (c.offset + c.length < kRulesSize) std::memcpy(rules + c.offset, bytes.data(), bytes.size());
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, rules, kRulesSize));
    // Each case uses a fresh id, since rules already applied under an id are not read again and
    // their checksum would go unchecked.
    ++rulesId;
    HostPacket p("0partystate");
    WriteFragmentHead(&p.msg, 31, 0, 1);
    WriteHeader(&p.msg, lobby, StateHeader{2, 1, true, true, 0, rulesId, c.goodChecksum ? crc : crc ^ 1});
    WriteEntry(&p.msg, StateMember{0, 5, kHostId, "Host", -1, 1});
    WriteEntry(&p.msg, StateMember{1, 5, kLocalId, "Local", -1, 1});
    MSG_WriteShort(&p.msg, c.offset);
    MSG_WriteShort(&p.msg, c.length);
    MSG_WriteData(&p.msg, bytes.data(), c.length);
    if (c.raises) {
      // The mismatch leaves the packet handler through a drop error, so nothing after the rules
      // can be relied on in this case and the state sequence is not looked at.
      Q7_EXPECT_COM_ERROR(Feed(p), ERR_DROP, "Matchrules did not match checksum");
    } else {
      Feed(p);
      EXPECT_EQ(lobby->stateSequence, 31u) << c.name;
    }
  }
}

// Rules whose checksum failed are not taken as applied: the same rules id is read again, while
// rules that applied are not read again.
TEST_F(PartyMemberTest, OnlyAppliedRulesAreSkippedWhenTheirIdComesAgain) {
  PartyData* lobby = Party_GetLobbyParty();
  JoinAsMember(lobby);
  uint8_t rules[kRulesSize] = {};
  // Must equal the chunk that SendRulesState writes, byte 10 as 0x5A in an otherwise zero block;
  // otherwise the checksum called good would fail as well.
  rules[10] = 0x5A;
  const uint32_t good = static_cast<uint32_t>(crc32(0L, rules, kRulesSize));
  auto send = [&](uint32_t id, uint32_t checksum) { SendRulesState(lobby, 50, id, checksum); };
  Q7_EXPECT_COM_ERROR(send(900, good ^ 1), ERR_DROP, "Matchrules did not match checksum");
  Q7_EXPECT_COM_ERROR(send(900, good ^ 1), ERR_DROP, "Matchrules did not match checksum");
  send(901, good);
  send(901, good ^ 1);  // already applied: its chunks are not read, so nothing is checked
  EXPECT_EQ(lobby->stateSequence, 50u);
}

// Rules sent against no base start from the defaults of the game type the host names by index;
// the checksum is over the defaults with the chunks applied.
TEST_F(PartyMemberTest, RulesWithoutABaseStartFromTheHostsGameTypeDefaults) {
  // Static so that the hook below can use it without a capture. A static keeps its value when the
  // test is run again in the same process, hence the separate reset to -1.
  static int s_index;
  s_index = -1;
  PartyMatchHooks hooks{};
  hooks.loadDefaultRules = [](int index, uint8_t* out, int size) {
    s_index = index;
    if (size > 20) out[20] = 0x33;
  };
  Party_SetMatchHooks(hooks);
  PartyData* lobby = Party_GetLobbyParty();
  JoinAsMember(lobby);
  uint8_t rules[kRulesSize] = {};
  rules[10] = 0x5A;
  // The checksum of the chunk over an empty block. The member starts from defaults that put 0x33
  // at byte 20, so this value is refused and the one computed after adding that byte is accepted.
  const uint32_t chunkOnly = static_cast<uint32_t>(crc32(0L, rules, kRulesSize));
  rules[20] = 0x33;
  const uint32_t overDefaults = static_cast<uint32_t>(crc32(0L, rules, kRulesSize));
  auto send = [&](uint32_t id, uint32_t checksum) { SendRulesState(lobby, 60, id, checksum); };
  Q7_EXPECT_COM_ERROR(send(700, chunkOnly), ERR_DROP, "Matchrules did not match checksum");
  EXPECT_EQ(s_index, 1) << "the game-type index the host sent";
  send(701, overDefaults);
  EXPECT_EQ(lobby->stateSequence, 60u);
  // The hooks are global and TearDown leaves them alone, so the loader would otherwise supply
  // defaults to the rules of later tests.
  Party_SetMatchHooks({});
}

// Passing the time-out is not enough: each frame after it counts a miss, and the fourth miss
// declares the host gone. The member then starts a migration, in which it is the only candidate,
// and ends up hosting the record from slot 1.
TEST_F(PartyMemberTest, SilentHostIsDeclaredGoneOnTheFourthFrameAfterTheTimeout) {
  PartyData* party = Party_GetPartyRecord();
  const struct {
    const char* name;
    PartyData* record;
    const char* text;
  } cases[] = {
      {"party", Party_GetPartyRecord(), "@XBOXLIVE_PARTYENDED"},
      {"lobby", Party_GetLobbyParty(), "@XBOXLIVE_LOBBYENDED"},
  };
  for (const auto& c : cases) {
    Party_InitLobbyInstance();
    Party_Init();
    JoinAsMember(c.record);
    // The setting outlives a test and may still hold the reason of an earlier one, while the check
    // at the end of the case expects it to be empty.
    Dvar_SetStringByHash(Dvar_HashName("partyend_reason"), "partyend_reason", "");
    // Quiet for the whole time-out: pings go out every 501 ms or more, the host stays.
    Frames(250, 100);
    EXPECT_EQ(c.record->inUse, 1u) << c.name;
    const std::vector<std::string> heads = sent;
    sent.clear();
    // Counting by the record's own digit keeps out heads the previous case left in sent, as those
    // carry the other record's digit.
    const std::string ping = std::to_string(c.record->instance) + "pha";
    int pings = 0, infos = 0;
    for (const std::string& h : heads) {
      pings += h == ping;
      infos += h == std::to_string(c.record->instance) + "clientInfo";
    }
    // Frames come every 100 ms, so a ping due after 501 ms goes out on the sixth frame. 25000 /
    // 600 gives about 41 pings, and client info every 400 ms gives about 62.
    EXPECT_GE(pings, 40) << c.name;
    EXPECT_LE(pings, 50) << c.name;
    EXPECT_GE(infos, 60) << c.name << ": client info every 400 ms";
    // Past the time-out: three frames miss, the fourth declares the host gone, and the
    // members look for a new host among themselves instead of ending the party.
    Frames(1, 100);
    Frames(2, 1);
    EXPECT_FALSE(c.record->migration.migrating) << c.name;
    Frames(1, 1);
    EXPECT_EQ(c.record->inUse, 1u) << c.name;
    EXPECT_TRUE(c.record->migration.migrating) << c.name;
    EXPECT_EQ(c.record->members[0].status, PARTYSTATUS_EMPTY) << c.name << ": the silent host is dropped";
    // This machine is the only one left: it elects itself and takes the record over.
    for (int i = 0; i < 40 && c.record->migration.migrating; i++) Frames(1, 100);
    EXPECT_FALSE(c.record->migration.migrating) << c.name;
    EXPECT_EQ(c.record->hosting, 1u) << c.name;
    EXPECT_EQ(c.record->hostSlot, 1) << c.name;
    EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("partyend_reason")), "") << c.name << " (not " << c.text << ")";
    c.record->hosting = 0;
  }
  (void)party;
}

TEST_F(PartyMemberTest, AnyHostMessageResetsTheSilence) {
  PartyData* party = Party_GetPartyRecord();
  JoinAsMember(party);
  // 252 frames of 100 ms go two frames beyond the 25 seconds the host may be quiet: enough to
  // count misses, but short of the four that would declare it gone.
  Frames(252, 100);
  EXPECT_GE(party->missedHostPings, 1u);
  HostPacket p("1keepalive");
  Feed(p);
  HostPacket ping("1ph");
  Feed(ping);
  EXPECT_EQ(party->missedHostPings, 0u);
  Frames(20, 100);
  EXPECT_EQ(party->inUse, 1u);
}

}  // namespace

namespace {

// The packets sent from the server side of this machine, as the in-match upkeep sends.
std::vector<std::string> TakeServerSideHeads() {
  // Reads the opposite direction of the loopback from TakeSent. Frames does not drain this queue,
  // so packets sent from the server side wait here until a test asks for them.
  std::vector<std::string> heads;
  uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
  for (int i = 0; i < 64; ++i) {
    NetMsg msg{};
    NetAdr from{};
    MSG_Init(&msg, buffer, sizeof(buffer));
    if (!NET_GetLoopPacket(NETSRC_CLIENT, &from, &msg)) break;
    heads.push_back(HeadOf(std::vector<uint8_t>(buffer, buffer + msg.cursize)));
  }
  return heads;
}

// With running at 0 the record counts as being in a match. The party then still sends keep-alives
// and drops slots that stay in joining; the lobby record does neither.
TEST_F(PartyMemberTest, InAMatchOnlyThePartyKeepsItsMembersAliveAndExpiresJoiningSlots) {
  const struct {
    const char* name;
    PartyData* record;
    bool keepsAlive;
  } cases[] = {{"party", Party_GetPartyRecord(), true}, {"lobby", Party_GetLobbyParty(), false}};
  for (const auto& c : cases) {
    Party_InitLobbyInstance();
    Party_Init();
    JoinAsMember(c.record);
    c.record->running = 0;  // the match runs
    // Both this time and the joining slot's statusTime start at the present, so the frames below
    // measure full intervals.
    c.record->lastKeepAliveTime = Sys_GetTimeMs();
    c.record->members[2].status = PARTYSTATUS_JOINING;
    c.record->members[2].xuid = 0x9002;
    c.record->members[2].statusTime = Sys_GetTimeMs();
    TakeServerSideHeads();
    // 359 frames reach 35900 ms, when the keep-alive is not due yet but the joining slot has
    // already expired. The next frame reaches 36000 ms and sends it.
    Frames(359, 100);
    EXPECT_TRUE(TakeServerSideHeads().empty()) << c.name << ": before the interval";
    EXPECT_EQ(c.record->members[2].status, c.keepsAlive ? PARTYSTATUS_EMPTY : PARTYSTATUS_JOINING)
        << c.name << ": a slot joining for longer than the member time-out";
    Frames(1, 100);
    const std::vector<std::string> heads = TakeServerSideHeads();
    // Slots 0 and 1 both have the loopback address, which is why two packets arrive here. Slot 2
    // gets none, as it was emptied before the interval ended.
    const std::vector<std::string> expected =
        c.keepsAlive ? std::vector<std::string>{"1keepalive", "1keepalive"} : std::vector<std::string>{};
    EXPECT_EQ(heads, expected) << c.name << ": one for the host and one for this machine's player";
  }
}

TEST_F(PartyMemberTest, StartingTheLobbyPhase) {
  PartyData* party = Party_GetPartyRecord();
  nettest::UdpPeer host;
  const NetAdr hostAdr = Register(host, 0x7A);
  JoinAsMember(party, hostAdr);
  // Party_StartLobby acts only on a record that is not running. The second call further down finds
  // it running and sends no ping.
  party->running = 0;
  party->members[3].status = PARTYSTATUS_JOINING;
  party->members[3].xuid = 0x9003;
  Party_StartLobby(party, 0, false);
  EXPECT_EQ(party->running, 1u);
  EXPECT_EQ(party->members[3].status, PARTYSTATUS_EMPTY) << "a joining member other than the host goes";
  EXPECT_EQ(party->members[0].status, PARTYSTATUS_COMMITTED) << "remote members wait to be seen in the lobby";
  EXPECT_EQ(party->members[1].status, PARTYSTATUS_PRESENT) << "this machine's player is here";
  bool got = false;
  const std::vector<uint8_t> ping = host.Receive(&got);
  EXPECT_NE(std::string(ping.begin(), ping.end()).find("1pha"), std::string::npos);
  Party_StartLobby(party, 0, false);
  host.Receive(&got);
  EXPECT_FALSE(got) << "a running record is left as it is";

  // A host still joining when the lobby starts is gone: the members start looking for a new one.
  Party_Init();
  JoinAsMember(party);
  party->running = 0;
  // The same status that made slot 3 disappear above has a larger effect in the host's slot: the
  // member is left without a host and a migration starts, but the party is not ended and no reason
  // is set.
  party->members[0].status = PARTYSTATUS_JOINING;
  Party_StartLobby(party, 0, true);
  EXPECT_EQ(party->inUse, 1u);
  EXPECT_TRUE(party->migration.migrating);
  EXPECT_EQ(party->members[0].status, PARTYSTATUS_EMPTY);
  EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("partyend_reason")), "");
}

}  // namespace

namespace {

TEST_F(PartyMemberTest, OnlyTheLobbyHostEndsTheGameWithHostQuit) {
  PartyData* lobby = Party_GetLobbyParty();
  JoinAsMember(lobby);
  g_clLocal[0].connectionState = CA_CONNECTED;
  NetAdr stranger{};
  stranger.type = NA_BOT;
  // This head carries no record digit. The packet is fed twice, the stranger first, because the
  // host's copy leaves the handler through the drop error.
  HostPacket quit("hostquit");
  Feed(quit, stranger);  // no drop: not from the host
  Q7_EXPECT_COM_ERROR(Feed(quit), ERR_DROP_NOPOPUP, "EXE_DISCONNECTED");
  // g_clLocal is not part of what TearDown restores, so the connection state is put back by hand.
  g_clLocal[0].connectionState = 0;
}

}  // namespace

namespace {

TEST_F(PartyMemberTest, TheHostHearsWhomThisMachineHearsWhenItsRecordDiffers) {
  PartyData* party = Party_GetPartyRecord();
  JoinAsMember(party);
  Session_SetLocalTalkerMask(party->session, 0);  // nobody heard yet; the host's record says everybody
  Frames(1, 100);
  // The frame above has worked out anew whom this machine hears. The expected message names that
  // mask in decimal, so it is read from the session instead of being written as a fixed number.
  const uint32_t heard = Session_GetLocalTalkerMask(party->session);
  ASSERT_NE(heard & Session_GetMemberBit(party->session, 0), 0u) << "the host is heard";
  const std::string ihear = "1ihear " + std::to_string(heard);
  EXPECT_NE(std::find(sent.begin(), sent.end(), ihear), sent.end());
  sent.clear();
  // The host's record of this machine (the talk mask in the party state) now agrees.
  Session_SetMemberTalkerMask(party->session, 1, heard);
  Frames(5, 100);
  // rfind with position 0 matches only at the start of the text, so this checks that no head
  // begins with "1ihear". Once both sides agree, five more frames send nothing on the subject.
  for (const std::string& h : sent) EXPECT_EQ(h.rfind("1ihear", 0), std::string::npos) << h;
}

}  // namespace

namespace {

TEST_F(PartyMemberTest, AMemberFollowsItsPartysHostOutOfTheLobby) {
  PartyData* lobby = Party_GetLobbyParty();
  PartyData* party = Party_GetPartyRecord();
  const struct {
    const char* name;
    // Bit n stands for lobby slot n. Slot 0 holds the player who also hosts this member's party,
    // so bit 0 makes the member follow; bit 4 names somebody who does not lead its party.
    uint32_t backoutMask;
    bool backsOut;
  } cases[] = {{"another player leaves", 1u << 4, false}, {"the party's host leaves", 1u << 0, true}};
  for (const auto& c : cases) {
    Party_InitLobbyInstance();
    Party_Init();
    JoinAsMember(lobby);
    JoinAsMember(party);  // the lobby's host in slot 0 is also the party's host
    StateHeader h{2, 0, false, false, 0, 0, 0};
    h.backoutMask = c.backoutMask;
    HostPacket p("0partystate");
    WriteFragmentHead(&p.msg, 41, 0, 1);
    WriteHeader(&p.msg, lobby, h);
    WriteEntry(&p.msg, StateMember{0, 5, kHostId, "Host", -1, 1});
    WriteEntry(&p.msg, StateMember{1, 5, kLocalId, "Local", -1, 1});
    Feed(p);
    EXPECT_EQ(party->backingOut == 1, c.backsOut) << c.name;
    EXPECT_EQ(lobby->stateSequence, c.backsOut ? 0u : 41u) << c.name << ": a state that backs out is not applied";
  }
}

}  // namespace

namespace {

TEST_F(PartyMemberTest, QosTargetListsArriveInPiecesOfOneRequest) {
  PartyData* lobby = Party_GetLobbyParty();
  JoinAsMember(lobby);
  // Writes one piece of a list: request id, total number of targets, index of the first one in
  // this piece, their number, then a data centre and 61 identity bytes for each. Target n is
  // filled with the byte n + 1, so a misplaced piece would show.
  auto send = [&](uint32_t id, int total, int first, int count) {
    HostPacket p("0doqos");
    MSG_WriteLong(&p.msg, static_cast<int32_t>(id));
    MSG_WriteByte(&p.msg, total);
    MSG_WriteByte(&p.msg, first);
    MSG_WriteByte(&p.msg, count);
    for (int i = 0; i < count; ++i) {
      MSG_WriteShort(&p.msg, 7);
      uint8_t identity[61];
      std::memset(identity, first + i + 1, sizeof(identity));
      MSG_WriteData(&p.msg, identity, sizeof(identity));
    }
    Feed(p);
  };
  // The steps build on each other. A request in progress keeps the host's id in
  // qosPendingLobbyHost and moves it to qosLobbyHost when the last piece arrives. Refused pieces
  // leave both fields as they were, so the request started in the fourth step survives a piece
  // with another id.
  const struct {
    const char* name;
    uint32_t id;
    int total, first, count;
    uint64_t pending, complete;
  } steps[] = {
      {"a continuation without its start", 5, 38, 19, 19, 0, 0},
      {"more than 19 targets", 5, 40, 0, 20, 0, 0},
      {"more targets than the lobby's results", 5, 51, 0, 19, 0, 0},
      {"the start", 5, 38, 0, 19, kHostId, 0},
      {"a continuation of another request", 6, 38, 19, 19, kHostId, 0},
      {"the continuation", 5, 38, 19, 19, 0, kHostId},
  };
  for (const auto& s : steps) {
    send(s.id, s.total, s.first, s.count);
    EXPECT_EQ(lobby->qosPendingLobbyHost, s.pending) << s.name;
    EXPECT_EQ(lobby->qosLobbyHost, s.complete) << s.name;
  }
  // Target 37 holds the last entry's identity and data centre, waiting for every member.
  ASSERT_EQ(Matchmaking_GetResultCount(), 38);
  const MatchmakingSearchRecord* last = Matchmaking_GetRecord(37);
  // Target 37 is entry 18 of the piece that starts at 19, so its fill byte is 19 + 18 + 1 = 38.
  EXPECT_EQ(last->session.keyId[0], 38);
  EXPECT_EQ(last->dataCenterId, 7);
  EXPECT_EQ(last->members[17].state, MATCHMAKING_RECORD_WAITING);
}

// What the member's report ("qosres") to its host holds: per record its key id and a bit, and
// the latency after a set bit; eight zero bytes end it.
struct QosReport {
  std::vector<std::pair<uint8_t, int>> entries;  // first key byte, latency (-1 failed)
  bool ended = false;
};
// Finds the head inside the datagram, since the reliable layer's own bytes come before it, and
// starts the body one byte after the head's closing zero. Returns an empty report when the head is
// absent, and one with ended false when the data runs out before the zero key.
QosReport ReadQosReport(const std::vector<uint8_t>& datagram) {
  QosReport report;
  const std::string head = "0qosres";
  const auto at = std::search(datagram.begin(), datagram.end(), head.begin(), head.end());
  if (at == datagram.end()) return report;
  const size_t offset = static_cast<size_t>(at - datagram.begin()) + head.size() + 1;
  std::vector<uint8_t> body(datagram.begin() + static_cast<std::ptrdiff_t>(offset), datagram.end());
  NetMsg msg{};
  MSG_InitReadOnly(&msg, body.data(), static_cast<int>(body.size()));
  // Runs one round more than there can be records, so that the closing zero key of a full report
  // is still read.
  for (int i = 0; i <= MATCHMAKING_MAX_RESULTS; ++i) {
    uint8_t key[8];
    MSG_ReadData(&msg, key, sizeof(key));
    if (msg.overflowed) break;
    if (std::all_of(key, key + 8, [](uint8_t b) { return b == 0; })) {
      report.ended = true;
      break;
    }
    const bool answered = MSG_ReadBit(&msg) != 0;
    // The latency is in the stream only after a set bit. Reading it for a failed record would take
    // bytes from the next key.
    report.entries.push_back({key[0], answered ? MSG_ReadShort(&msg) : -1});
  }
  return report;
}

TEST_F(PartyMemberTest, AMemberProbesTheTargetsAndReportsThemToItsHost) {
  QosProbe_RegisterSettings();
  Matchmaking_ResetForTest();
  PartyData* lobby = Party_GetLobbyParty();
  nettest::UdpPeer host;
  const NetAdr hostAdr = Register(host, 0x78);
  JoinAsMember(lobby, hostAdr);
  // Targets that name this machine: none can be probed, so the run ends at once and each fails.
  qvPeerAddress own;
  uint8_t ownBytes[QV_PEER_ADDRESS_SIZE] = {};
  if (Online_PollNetStack(&own)) own.serialize(ownBytes, sizeof(ownBytes));
  // Request 9 with both of its targets in one piece, so the list is complete as soon as it is
  // accepted and the probe run can start.
  HostPacket p("0doqos");
  MSG_WriteLong(&p.msg, 9);
  MSG_WriteByte(&p.msg, 2);
  MSG_WriteByte(&p.msg, 0);
  MSG_WriteByte(&p.msg, 2);
  for (uint8_t key : {0x61, 0x62}) {
    PartySessionInfo target{};
    target.keyId[0] = key;
    std::memcpy(target.hostInfo, ownBytes, sizeof(ownBytes));
    MSG_WriteShort(&p.msg, 0);
    MSG_WriteData(&p.msg, &target, sizeof(target));
  }
  // While a join runs (it probes its own host) the request is ignored.
  PartyJoin_SetState(PartyJoin_GetRecord(), 1, 0);
  Feed(p, hostAdr);
  EXPECT_EQ(lobby->qosLobbyHost, 0u);
  EXPECT_EQ(Matchmaking_GetResultCount(), 0);
  PartyJoin_SetState(PartyJoin_GetRecord(), PARTY_JOIN_IDLE, 0);
  Feed(p, hostAdr);
  ASSERT_EQ(lobby->qosLobbyHost, kHostId);
  EXPECT_FALSE(QosProbe_IsActive());
  EXPECT_EQ(Matchmaking_GetRecord(0)->state, MATCHMAKING_RECORD_FAILED);
  EXPECT_EQ(Matchmaking_GetRecord(1)->state, MATCHMAKING_RECORD_FAILED);

  // Pumps the reliable layer, then empties the peer. Pings, client info and other datagrams parse
  // to a report without entries and are skipped, so the size of the result is the number of
  // reports.
  auto reports = [&](nettest::UdpPeer& to) {
    NET_ReliableFrame();
    std::vector<QosReport> out;
    for (bool got = true; got;) {
      const std::vector<uint8_t> d = to.Receive(&got);
      if (got && !ReadQosReport(d).entries.empty()) out.push_back(ReadQosReport(d));
    }
    return out;
  };
  // 60 ms after the request it is too early for a report; the next frame reaches 110 ms and passes
  // the 100 ms limit.
  Frames(1, 60);
  EXPECT_TRUE(reports(host).empty()) << "within 100 ms of the request";
  Frames(1, 50);
  // Hides the fixture's member of the same name, which Frames goes on filling with the heads seen
  // on the loopback.
  const std::vector<QosReport> sent = reports(host);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].ended);
  const std::vector<std::pair<uint8_t, int>> failed = {{0x61, -1}, {0x62, -1}};
  EXPECT_EQ(sent[0].entries, failed);
  EXPECT_EQ(lobby->qosLobbyHost, 0u) << "all reported after the run: the request is over";
  EXPECT_EQ(Matchmaking_GetResultCount(), 0);

  // A measured record reports the local player's latency; a record still waiting is not sent.
  // (The host never acknowledges the first report, so the next goes to a fresh address.)
  nettest::UdpPeer second;
  lobby->hostAddress = Register(second, 0x79);
  // Sets up by hand what a completed target list would leave behind, so the report can be checked
  // without another probe run.
  lobby->qosLobbyHost = kHostId;
  PartySessionInfo a{}, b{};
  a.keyId[0] = 0x71;
  b.keyId[0] = 0x72;
  ASSERT_TRUE(Matchmaking_SetQosTarget(0, 0, &a));
  ASSERT_TRUE(Matchmaking_SetQosTarget(1, 0, &b));
  const uint8_t reply[5] = {5, 0, 0, 0, 30};
  // Answers for record 0 alone, with a latency of 44. Record 1 stays waiting, so key 0x72 must be
  // missing from the report.
  Matchmaking_OnProbeResult(0, 44, reply);
  lobby->qosProbeStartTime = lobby->qosLastReportTime = Sys_GetTimeMs();
  Frames(1, 120);
  const std::vector<QosReport> measured = reports(second);
  ASSERT_EQ(measured.size(), 1u);
  const std::vector<std::pair<uint8_t, int>> one = {{0x71, 44}};
  EXPECT_EQ(measured[0].entries, one);
}

}  // namespace

namespace {

// What the member's "go" asked of the client and the game.
struct MatchStart {
  // The -1 defaults mean that the hook was not called. Zero would not do, as controller 0 is what
  // a successful start reports.
  int kills = 0;
  int connects = 0;
  NetAdr address{};
  uint8_t hostInfo0 = 0;
  std::string map, gameType;
  int agentLimit = -1;
  int startedController = -1;
};
// Global because the hooks are plain functions with no argument for the test's own data. The go
// test resets it before each case.
MatchStart g_start;

void RecordKill() { g_start.kills++; }
// Copies what it needs during the call and keeps no pointers. The host info may be null and is
// then recorded as 0, but map and gameType have to be valid strings, since they are assigned to
// std::string.
void RecordConnect(int, const uint8_t* hostInfo, const NetAdr& address, const char* map, const char* gameType) {
  g_start.connects++;
  g_start.address = address;
  g_start.hostInfo0 = hostInfo ? hostInfo[0] : 0;
  g_start.map = map;
  g_start.gameType = gameType;
}
void RecordAgentLimit(int limit) { g_start.agentLimit = limit; }
void RecordMatchStarting(int controller) { g_start.startedController = controller; }

TEST_F(PartyMemberTest, GoFromTheHostConnectsTheMemberToTheHostsGame) {
  // The hooks are given by position: kill, connect, agent limit, match starting. A new hook placed
  // among them would shift the ones behind it.
  Party_SetMatchHooks({RecordKill, RecordConnect, RecordAgentLimit, RecordMatchStarting, nullptr, nullptr, nullptr, nullptr, nullptr});
  NetAdr stranger = Loopback();
  stranger.type = NA_BOT;
  const struct {
    const char* name;
    const char* head;
    bool fromHost;
    bool keyed;
    bool connects;
  } cases[] = {
      {"a whole head from the host", "0go 3 0 1 mp_testmap war 4", true, true, true},
      {"from anyone else", "0go 3 0 1 mp_testmap war 4", false, true, false},
      {"a head without the agent limit", "0go 3 0 1 mp_testmap war", true, true, false},
      {"a session without its key id", "0go 3 0 1 mp_testmap war 4", true, false, false},
      {"the party record's digit", "1go 3 0 1 mp_testmap war 4", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Party_InitLobbyInstance();
    Party_Init();
    g_start = MatchStart{};
    PartyData* lobby = Party_GetLobbyParty();
    JoinAsMember(lobby);
    if (!c.keyed) std::memset(lobby->sessionInfo.keyId, 0, sizeof(lobby->sessionInfo.keyId));
    // Set to committed so that the change to present, which go makes for this machine's player,
    // can be seen.
    lobby->members[1].status = PARTYSTATUS_COMMITTED;
    HostPacket go(c.head);
    Feed(go, c.fromHost ? Loopback() : stranger);
    EXPECT_EQ(g_start.connects, c.connects ? 1 : 0);
    EXPECT_EQ(g_start.startedController, c.connects ? 0 : -1) << "the player data hears of the match it joins";
    EXPECT_EQ(lobby->running, c.connects ? 0u : 1u) << "the lobby phase stops with the match";
    if (!c.connects) continue;
    EXPECT_EQ(g_start.kills, 1) << "the member's own server goes first";
    EXPECT_TRUE(NET_CompareAdr(g_start.address, Loopback()));
    EXPECT_EQ(g_start.hostInfo0, 0x5A) << "the session's host info names the game to join";
    EXPECT_EQ(g_start.map, "mp_testmap");
    EXPECT_EQ(g_start.gameType, "war");
    EXPECT_EQ(g_start.agentLimit, 4);
    EXPECT_EQ(lobby->members[1].status, PARTYSTATUS_PRESENT);
    EXPECT_TRUE(Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH));
  }
  // Hooks and the private-match setting are changed by this test, the latter through go itself,
  // and both would carry over into the next test.
  Party_SetMatchHooks({});
  Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", false);
}

}  // namespace
