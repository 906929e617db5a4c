// A hosting lobby record fed by joiners on 127.0.0.1: the joiners' messages go through the
// party dispatch, the host's answers are read back from the joiners' sockets, and the clock is
// stepped by hand.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/cl_connectionless.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "net/net_reliable.h"
#include "net/net_test_peer.h"
#include "online/party/party_content_version.h"
#include "online/party/party_data.h"
#include "online/party/matchmaking_search.h"
#include "online/party/party_frame.h"
#include "online/party/party_host_qos.h"
#include "online/party/party_host_rules.h"
#include "core/platform/com_error.h"
#include "online/party/qos_probe.h"
#include "online/platform/online_net.h"
#include "online/party/party_host.h"
#include "online/party/party_host_members.h"
#include "online/party/party_messages.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "online/platform/server_acquire.h"
#include "support/party_records_fixture.h"

namespace {

// The two ids stay apart in their low bits so that tests can form further players by adding small
// numbers to kJoinerId, such as kJoinerId + 1 or kJoinerId + 100 + slot, without meeting the
// host's id.
constexpr uint64_t kHostId = 0x2200000000000001ull;
constexpr uint64_t kJoinerId = 0x2200000000000010ull;

// The address of the machine itself. Host() registers the local player under it, and the drop test
// sends a join request from it to show that a local sender is not admitted.
NetAdr Loopback() {
  NetAdr a{};
  a.type = NA_LOOPBACK;
  a.registryIndex = NET_LOCAL_REGISTRY_INDEX;
  return a;
}

// A joiner's message: the head, then what the test writes.
struct Message {
  uint8_t data[8192];
  NetMsg msg;
  // msg writes into this object's own data array, and Send later reads data from its first byte up
  // to msg.cursize. A fresh Message therefore stands for an empty body.
  Message() { MSG_Init(&msg, data, sizeof(data)); }
};

// The defaults describe one player in one group of one, which a freshly hosted lobby of 4 accepts.
// A refusal case changes just the field it is about, so the code it gets can be traced to that
// field.
struct JoinRequest {
  uint64_t xuid = kJoinerId;
  int kind = 2;
  int players = 1;
  int groups = 1;
  int groupSize = 1;  // of every group
  const char* password = "";
  bool wrongContent = false;
};

// Writes the body in the order in which the host reads it; a field added, dropped or moved here
// shifts all that follow. The content stamp and checksum come from this build, so they match the
// host's unless wrongContent adds 1 to the stamp.
void WriteJoinRequest(NetMsg* m, const JoinRequest& r) {
  uint32_t stamp = 0, checksum = 0;
  Party_GetContentStamps(&stamp, &checksum);
  MSG_WriteLong(m, static_cast<int32_t>(stamp + (r.wrongContent ? 1 : 0)));
  MSG_WriteLong(m, 0);
  MSG_WriteLong(m, static_cast<int32_t>(checksum));
  MSG_WriteInt64(m, static_cast<int64_t>(r.xuid));
  MSG_WriteByte(m, r.kind);
  MSG_WriteLong(m, 1);
  MSG_WriteLong(m, 0);
  MSG_WriteByte(m, r.players);
  MSG_WriteByte(m, r.groups);
  // The count byte above is written as given, while at most 18 sizes follow it. With groups = 19
  // the body says 19 and carries 18 sizes, which is enough for the host to refuse the count
  // itself; with groups = 0 no size follows.
  for (int i = 0; i < r.groups && i < 18; ++i) MSG_WriteByte(m, r.groupSize);
  MSG_WriteBit(m, 0);
  MSG_WriteByte(m, 0);
  MSG_WriteShort(m, 0);
  MSG_WriteString(m, r.password);
}

// Writes the body that turns a reservation into a joined member. ticket must point at six readable
// bytes, because six are copied whatever the text's length: five characters and the terminator.
// peerTicket holds compressed bytes and may be empty.
void WriteMemberJoin(NetMsg* m, const PartyData* party, const char* ticket, uint64_t xuid,
                     const std::vector<uint8_t>& peerTicket = {}) {
  // The key id is taken from the party record at the time of the call, so the record must already
  // be hosted with the identity the message is meant for.
  MSG_WriteData(m, party->sessionInfo.keyId, PARTY_KEY_ID_SIZE);
  MSG_WriteData(m, ticket, 6);
  MSG_WriteInt64(m, static_cast<int64_t>(xuid));
  const uint8_t hostInfo[PARTY_HOST_INFO_SIZE] = {7};
  MSG_WriteData(m, hostInfo, sizeof(hostInfo));
  MSG_WriteBits(m, 1, 2);
  MSG_WriteByte(m, 2);
  PartyMemberInfo info{};
  std::strcpy(info.name, "Joiner");
  Party_WriteMemberInfo(m, &info, true);
  // The length goes out even when it is 0, and the bytes follow only when there are some. The
  // length counts the compressed bytes, not the size they inflate to.
  MSG_WriteShort(m, static_cast<int16_t>(peerTicket.size()));
  if (!peerTicket.empty()) MSG_WriteData(m, peerTicket.data(), static_cast<int>(peerTicket.size()));
}

// Compresses `size` equal bytes with zlib. The output starts at compressBound's worst case,
// compress puts the real length into n, and the resize cuts the unused tail. Equal bytes shrink
// greatly, so 2049 of them make a short message that still inflates past a bound of 2048.
std::vector<uint8_t> Deflated(size_t size, uint8_t fill) {
  std::vector<uint8_t> plain(size, fill);
  uLongf n = compressBound(plain.size());
  std::vector<uint8_t> out(n);
  compress(out.data(), &n, plain.data(), plain.size());
  out.resize(n);
  return out;
}

// What one joiner socket received: every datagram's bytes.
struct Received {
  std::vector<std::vector<uint8_t>> packets;
  // The bytes behind the first "<name>\0" found, empty when none carries it.
  std::vector<uint8_t> After(const std::string& name) const {
    // The first datagram that carries the name wins, and the result runs to that datagram's end.
    // It can thus hold more than the message's own body when several messages were packed
    // together.
    for (const std::vector<uint8_t>& p : packets) {
      const std::string text(p.begin(), p.end());
      // The terminator is part of the search, so "0pa_join" would not be found in "0pa_joined". It
      // also means that a message whose name is followed by text arguments, such as "0go ", cannot
      // be found this way.
      const size_t at = text.find(name + std::string(1, '\0'));
      if (at != std::string::npos) return std::vector<uint8_t>(p.begin() + static_cast<long>(at + name.size() + 1), p.end());
    }
    // An empty result also comes from a message that has a name but no body. Has therefore asks
    // Count and does not test this result.
    return {};
  }
  // Counts datagrams, not occurrences: two messages of one name packed into the same datagram
  // count as 1. The quality-of-service test searches the bytes itself for that reason.
  int Count(const std::string& name) const {
    int n = 0;
    for (const std::vector<uint8_t>& p : packets) {
      if (std::string(p.begin(), p.end()).find(name + std::string(1, '\0')) != std::string::npos) ++n;
    }
    return n;
  }
  bool Has(const std::string& name) const { return Count(name) > 0; }
  // Returns 0 both when no refusal arrived and when its body is shorter than the four bytes of the
  // code. The tables of cases use 0 for "accepted" and check the accept message separately.
  uint32_t Refusal() const {
    const std::vector<uint8_t> b = After("0pa_joinfailed");
    if (b.size() < 4) return 0;
    uint32_t code = 0;
    std::memcpy(&code, b.data(), 4);
    return code;
  }
  // The string has six characters, the last of them the zero byte, so its size is 6 and not 5. It
  // is empty when no accept arrived.
  std::string Ticket() const {
    const std::vector<uint8_t> b = After("0pa_accept");
    return b.size() < 6 ? std::string() : std::string(b.begin(), b.begin() + 6);
  }
};

// Every datagram waiting at a socket.
std::vector<std::vector<uint8_t>> Drain(const nettest::UdpPeer& peer) {
  // Ends on the `got` flag and not on an empty vector, so a datagram without bytes would still be
  // kept. Reading takes the datagrams off the socket: a second call returns just what came in
  // between.
  std::vector<std::vector<uint8_t>> out;
  for (;;) {
    bool got = false;
    std::vector<uint8_t> d = peer.Receive(&got);
    if (!got) break;
    out.push_back(std::move(d));
  }
  return out;
}

// Sets up one party record as a running lobby and plays the joiners against it. Messages go
// straight into the dispatch, while answers travel through real sockets. Tests may call Host again
// to start a case from a clean member table.
class PartyHostTest : public partytest::PartyRecordsTest {
 protected:
  PartyHostTest() : PartyRecordsTest("Host", kHostId) {}
  void SetUp() override {
    PartyRecordsTest::SetUp();
    Host(4);
  }

  // The lobby hosted here with room for `slots`, the local player present in slot 0.
  void Host(int slots) {
    // Works on the lobby record that the program shares, not on a copy. Calling it again resets
    // hosting, running and the member table, so changes a test makes to those fields must come
    // after it.
    party = Party_GetLobbyParty();
    party->inUse = party->hosting = party->running = 1;
    party->hostSlot = 0;
    // A known key id, bytes 0x40 to 0x47. Member joins and leave messages carry the key id, and
    // the host compares a leave's with its own.
    for (int i = 0; i < 8; ++i) party->sessionInfo.keyId[i] = static_cast<uint8_t>(0x40 + i);
    Session_Create(party->session, 0, 33, 0, slots);
    // The session has to exist before the local player is added to it further down.
    Session_WaitForCreate(party->session);
    // All slots are emptied before slot 0 is filled, so reservations and members of an earlier
    // case cannot take places in this one.
    for (PartyMember& m : party->members) Party_ClearMemberSlot(&m);
    party->members[0].status = PARTYSTATUS_PRESENT;
    party->members[0].xuid = kHostId;
    party->members[0].privateSlot = 1;
    // The host needs a place in the session as well as in the member table: the talker masks and
    // member bits the tests read are kept by session slot.
    Session_AddMember(0, party->session, kHostId, false, 0, 0, nullptr, Loopback());
  }

  // One joiner's message handed to the host's dispatch, text arguments tokenised as the client
  // does; the answers that reach the joiner's socket after the reliable layer has run.
  Received Send(const nettest::UdpPeer& joiner, const NetAdr& from, const std::string& head, Message* m = nullptr) {
    Message empty;
    // Messages that consist of their head alone, such as "0psack 12", get an empty body.
    if (!m) m = &empty;
    NetMsg in;
    // The reader is limited to what the test wrote, so a body that stops early makes the host's
    // reader overflow, as a cut packet would.
    MSG_InitReadOnly(&in, m->data, m->msg.cursize);
    MSG_BeginReading(&in);
    // The head is split so that "0psack 12" gives "0psack" as argument 0 and "12" as argument 1,
    // where the handlers look for it. The push must be matched by the pop after the dispatch, or
    // the next message would be handled on top of these arguments.
    Cmd_PushTokenizer(head.c_str(), CMD_MAX_ARGV);
    Party_DispatchMessage(party, Cmd_GetArg(0), 0, from, &in);
    Cmd_PopTokenizer();
    // Answers sent through the reliable layer leave when it runs; without this call the socket
    // would be read before they were sent.
    NET_ReliableFrame();
    Received r;
    r.packets = Drain(joiner);
    // The joiner acknowledges nothing: its reliable queue is dropped so the next message's
    // answers stand alone.
    NET_ReliableDropPeer(from);
    return r;
  }

  Received Request(const nettest::UdpPeer& joiner, const NetAdr& from, const JoinRequest& r) {
    Message m;
    WriteJoinRequest(&m.msg, r);
    return Send(joiner, from, "0pa_joinrequest", &m);
  }

  // A joiner walked through request, member join and commit.
  std::string Admit(const nettest::UdpPeer& joiner, const NetAdr& from, uint64_t xuid) {
    // Takes a joiner as far as committed, not present: that needs an acknowledgement of the state,
    // which the tests send themselves. The answers to the commit stay in `last`. Failed steps are
    // reported without ending the test, so callers check the slot before using it.
    JoinRequest r;
    r.xuid = xuid;
    // The host's ticket must be sent back in the member join. If the player already holds a
    // reservation, the same ticket is handed out again, so Admit also works after an earlier
    // accepted request.
    const std::string ticket = Request(joiner, from, r).Ticket();
    Message join;
    WriteMemberJoin(&join.msg, party, ticket.c_str(), xuid);
    EXPECT_TRUE(Send(joiner, from, "0pa_memberjoin", &join).Has("0pa_joined"));
    Message commit;
    MSG_WriteInt64(&commit.msg, static_cast<int64_t>(xuid));
    MSG_WriteInt64(&commit.msg, 0);
    last = Send(joiner, from, "0pa_membercommit", &commit);
    return ticket;
  }

  // Finds the first slot held by a player, or -1. A reserved slot keeps its player in reservedXuid
  // and the other states in xuid. Empty slots are skipped because their xuid may still be filled,
  // as when a test just sets the status to empty.
  int SlotOf(uint64_t xuid) const {
    for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
      const PartyMember& m = party->members[i];
      if (m.status != PARTYSTATUS_EMPTY && (m.status == PARTYSTATUS_RESERVED ? m.reservedXuid : m.xuid) == xuid) return i;
    }
    return -1;
  }

  // This machine turns into the member that `identity`'s host sent a state to, the host at
  // hostAdr in slot 0.
  void BecomeMemberOf(const NetAdr& hostAdr, const PartySessionInfo& identity) {
    // The same party record changes sides, so whatever the test needs from the host, such as the
    // sent packets, the version and the session identity, must be saved before this call. The
    // member table is cleared except for the host, which means that names found later came from
    // the packet.
    Live_SetUserForTest(0, "Joiner", kJoinerId);
    party->hosting = 0;
    party->hostAddress = hostAdr;
    party->hostSlot = 0;
    for (PartyMember& m : party->members) Party_ClearMemberSlot(&m);
    party->members[0].status = PARTYSTATUS_PRESENT;
    party->members[0].xuid = kHostId;
    // The member knows its host by address and by host info; the latter comes from the identity
    // saved while this machine was the host.
    std::memcpy(party->members[0].hostInfo, identity.hostInfo, PARTY_HOST_INFO_SIZE);
  }

  // The packet inside a datagram, which carries the peer network's own head before it.
  static std::vector<uint8_t> PacketIn(const std::vector<uint8_t>& d) {
    // Looks for the first four 0xff bytes in a row, which mark a connectionless packet. With a
    // head of 10 bytes the result starts at byte 10 and keeps the mark, because the client's
    // dispatch is given the whole packet.
    size_t start = 0;
    while (start + 4 <= d.size() && !(d[start] == 0xff && d[start + 1] == 0xff && d[start + 2] == 0xff && d[start + 3] == 0xff)) {
      ++start;
    }
    // Empty when no mark was found, and also when nothing follows it: a mark at byte 10 of a
    // 14-byte datagram gives 10 + 4 >= 14.
    if (start + 4 >= d.size()) return {};
    return std::vector<uint8_t>(d.begin() + static_cast<long>(start), d.end());
  }

  PartyData* party = nullptr;
  // The answers to the latest commit made by Admit; the next Admit replaces them.
  Received last;
};

TEST_F(PartyHostTest, AJoinerBecomesPresentByAcknowledgingTheState) {
  nettest::UdpPeer joiner;
  const NetAdr adr = Register(joiner, 0x91);
  const std::string ticket = Admit(joiner, adr, kJoinerId);
  ASSERT_EQ(ticket.size(), 6u);
  // The five compared characters come from the 60 codes that start at 'A', and the sixth byte ends
  // the text. The ticket can therefore be handled as a C string.
  for (int i = 0; i < 5; ++i) {
    EXPECT_GE(ticket[i], 'A');
    EXPECT_LT(ticket[i], 'A' + 60);
  }
  EXPECT_EQ(ticket[5], '\0');
  const int slot = SlotOf(kJoinerId);
  // Slot 0 is the host's own, so a joiner's slot is above 0; -1 would mean that it was not
  // admitted.
  ASSERT_GT(slot, 0);
  EXPECT_EQ(party->members[slot].status, PARTYSTATUS_COMMITTED) << "committed and registered";
  EXPECT_TRUE(Session_IsMemberRegistered(party->session, slot));
  ASSERT_TRUE(last.Has("0partystate")) << "the state goes out with the commit";
  const uint32_t version = party->hostStartTime;
  EXPECT_NE(version, 0u);
  // An acknowledgement of an older version does not set what the member knows.
  Send(joiner, adr, "0psack " + std::to_string(version - 1));
  // The old version is enough to show that the member is there, but not that it knows the current
  // list. Its status rises while knownMask stays 0.
  EXPECT_EQ(party->members[slot].status, PARTYSTATUS_PRESENT) << "an explicit acknowledgement makes it present";
  EXPECT_EQ(party->members[slot].knownMask, 0u);
  Send(joiner, adr, "0psack " + std::to_string(party->hostStartTime));
  EXPECT_EQ(party->members[slot].ackedStateVersion, party->hostStartTime);
  // After the current version is acknowledged, the mask has a bit for each occupied slot, here the
  // host's and the joiner's. With the joiner in slot 1 that is 1 | 2 = 3.
  EXPECT_EQ(party->members[slot].knownMask, (1u << 0) | (1u << slot));
}

// The match hooks are plain functions and cannot carry a case's data, so the answer for the
// current case is kept in this variable.
bool g_virtualLobby = false;
bool VirtualLobby() { return g_virtualLobby; }

// Once the lobby phase is over, the match's join requests (digit 2) are taken only while this
// machine plays a match, and a member that is then up to date is sent on to it.
TEST_F(PartyHostTest, TheMatchsJoinRequestsAreTakenWhileAMatchIsInProgress) {
  const struct {
    const char* name;
    bool serverRuns, virtualLobby;
    uint32_t mapStartState;
    bool inProgress;
  } cases[] = {
      {"no server, no map start", false, false, 0, false},
      {"the server plays a map", true, false, 0, true},
      {"the server runs the menus' virtual lobby", true, true, 0, false},
      {"the lobby's map start has begun", false, false, 1, true},
  };
  // Only the hook that tells whether the server runs the menus' virtual lobby is set. It separates
  // a server that plays a map from one that does not count as a match.
  Party_SetMatchHooks({nullptr, nullptr, nullptr, nullptr, VirtualLobby, nullptr, nullptr, nullptr, nullptr});
  uint64_t xuid = kJoinerId;
  uint8_t address = 0xA0;
  for (const auto& c : cases) {
    // Ends the lobby phase. While the lobby still ran, the case would not show whether the match
    // itself takes the request.
    party->running = 0;
    Dvar_SetBoolByHash(Dvar_HashName("sv_running"), "sv_running", c.serverRuns);
    g_virtualLobby = c.virtualLobby;
    party->mapStartState = c.mapStartState;
    EXPECT_EQ(PartyHost_IsMatchInProgress(party), c.inProgress) << c.name;
    nettest::UdpPeer joiner;
    // Each case has a new address and a new player id, so no reservation or answer of an earlier
    // case can be mistaken for its own.
    const NetAdr adr = Register(joiner, address++);
    Message m;
    WriteJoinRequest(&m.msg, {.xuid = ++xuid});
    EXPECT_EQ(Send(joiner, adr, "2pa_joinrequest", &m).Has("0pa_accept"), c.inProgress) << c.name;
    if (!c.inProgress) continue;
    // The request with digit 2 has already reserved a slot; Admit asks again with the same id,
    // receives that slot's ticket and completes the join.
    Admit(joiner, adr, xuid);
    ASSERT_GT(SlotOf(xuid), 0) << c.name;
    const Received acked = Send(joiner, adr, "0psack " + std::to_string(party->hostStartTime));
    bool go = false;
    // "0go " is searched with a space because its arguments are text, so the name is not followed
    // by a zero byte as Received::Has expects.
    for (const std::vector<uint8_t>& p : acked.packets) go = go || std::string(p.begin(), p.end()).find("0go ") != std::string::npos;
    EXPECT_TRUE(go) << c.name;
  }
  // The dvar and the hooks outlive the test; left set, they would make a later test's lobby look
  // like a running match.
  Dvar_SetBoolByHash(Dvar_HashName("sv_running"), "sv_running", false);
  Party_SetMatchHooks({});
}

// While the match blocks joins, a join request is refused with the flag that blocks it; the
// blocks end when the host's client game shuts down.
TEST_F(PartyHostTest, TheMatchsJoinBlocksRefuseUntilItsGameShutsDown) {
  const struct {
    bool first, second;
    // 40 belongs to the first flag and 41 to the second. With both set the first is reported.
    uint32_t refusal;
  } cases[] = {{true, false, 40}, {false, true, 41}, {true, true, 40}};
  // A map start that has begun puts the host in a match without a running server, so the refusals
  // below come from the block flags and not from the lack of a match.
  party->running = 0;
  party->mapStartState = 1;
  ASSERT_TRUE(PartyHost_IsMatchInProgress(party));
  uint64_t xuid = kJoinerId;
  uint8_t address = 0xB0;
  for (const auto& c : cases) {
    ServerAcquire_SetSnapshotFlags(c.first, c.second);
    nettest::UdpPeer joiner;
    const NetAdr adr = Register(joiner, address++);
    EXPECT_EQ(Request(joiner, adr, {.xuid = ++xuid}).Refusal(), c.refusal);
    // The same player asks again after the shutdown. Since nothing else changed, the accept shows
    // that the flags were cleared. The three accepted reservations and the host just fill the
    // lobby's 4 slots.
    PartyHost_OnClientGameShutdown(party);
    EXPECT_TRUE(Request(joiner, adr, {.xuid = xuid}).Has("0pa_accept")) << c.refusal;
  }
}

TEST_F(PartyHostTest, RefusalsNameWhatStoppedTheJoin) {
  nettest::UdpPeer joiner;
  const NetAdr adr = Register(joiner, 0x92);
  // Each row names the code expected from the host, with 0 for an accepted request. The rows for
  // teams differ by privateMatch: a group of 3 beside the host is refused with 30 in a public
  // match and taken in a private one.
  const struct {
    const char* name;
    JoinRequest request;
    const char* serverPassword;
    bool privateMatch;
    bool hosting;
    uint32_t code;
  } cases[] = {
      {"not hosting", {}, "", false, false, 8},
      {"other content", {.wrongContent = true}, "", false, true, 15},
      {"kind 4", {.kind = 4}, "", false, true, 16},
      {"kind 6", {.kind = 6}, "", false, true, 16},
      {"no groups", {.groups = 0}, "", false, true, 19},
      {"19 groups", {.groups = 19}, "", false, true, 18},
      {"no players", {.players = 0}, "", false, true, 21},
      {"more players than slots", {.players = 4}, "", false, true, 28},
      // Host, a joining group of 3: no even split of 4.
      {"teams cannot split", {.players = 3, .groupSize = 3}, "", false, true, 30},
      {"teams split 2 : 2", {.players = 2, .groupSize = 2}, "", false, true, 0},
      {"no teams in a private match", {.players = 3, .groupSize = 3}, "", true, true, 0},
      {"password missing", {}, "secret", true, true, 42},
      {"password wrong", {.password = "guess"}, "secret", true, true, 43},
      {"password right", {.password = "secret"}, "secret", true, true, 0},
      {"no password asked", {.password = "anything"}, "", true, true, 0},
  };
  // Registered once before the loop, so that the string set for each case has a dvar to go to.
  Dvar_RegisterString(Dvar_HashName("privatematch_serverPassword"), "privatematch_serverPassword", "", 0);
  for (const auto& c : cases) {
    Host(4);
    // Must follow Host(4), which sets hosting to 1; the row "not hosting" would otherwise test a
    // hosted lobby.
    party->hosting = c.hosting;
    Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", c.privateMatch);
    Dvar_SetStringByHash(Dvar_HashName("privatematch_serverPassword"), "privatematch_serverPassword",
                         c.serverPassword);
    const Received r = Request(joiner, adr, c.request);
    EXPECT_EQ(r.Refusal(), c.code) << c.name;
    EXPECT_EQ(r.Has("0pa_accept"), c.code == 0) << c.name;
    EXPECT_EQ(SlotOf(kJoinerId) >= 0, c.code == 0) << c.name << ": only an accepted request reserves";
    // Accepted rows leave a reservation behind. It is dropped here so that the next request is
    // judged as a first one.
    PartyHost_DropReservations(party, kJoinerId);
  }
}

TEST_F(PartyHostTest, ARepeatedRequestGetsTheHeldTicketAndTicketsCompareOnFiveBytes) {
  nettest::UdpPeer joiner;
  const NetAdr adr = Register(joiner, 0x93);
  const std::string first = Request(joiner, adr, {}).Ticket();
  // 1500 ms is less than the 2000 ms after which a reservation counts as stale, so the slot is
  // still held when the second request arrives.
  StepClock(1500);
  const std::string again = Request(joiner, adr, {}).Ticket();
  EXPECT_EQ(again, first);
  const int slot = SlotOf(kJoinerId);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(party->members[slot].statusTime, Sys_GetTimeMs()) << "the reservation was refreshed";
  // The terminating byte is not compared; a ticket that differs in its first five is refused.
  std::string sixth = first;
  sixth[5] = 'z';
  std::string other = first;
  // Changes the first character to another valid one, so the refusal comes from the comparison and
  // not from a character outside the ticket's range.
  other[0] = other[0] == 'A' ? 'B' : 'A';
  Message wrong;
  WriteMemberJoin(&wrong.msg, party, other.c_str(), kJoinerId);
  // The refusal leaves the reservation in place. The member join with the right ticket, sent next,
  // depends on that.
  EXPECT_EQ(Send(joiner, adr, "0pa_memberjoin", &wrong).Refusal(), 39u);
  Message right;
  WriteMemberJoin(&right.msg, party, sixth.c_str(), kJoinerId);
  EXPECT_TRUE(Send(joiner, adr, "0pa_memberjoin", &right).Has("0pa_joined"));
  EXPECT_EQ(party->members[slot].status, PARTYSTATUS_JOINED);
}

TEST_F(PartyHostTest, StaleSlotsAreReclaimedReservedThenJoiningThenCommitted) {
  // The limits are 2000 ms for reserved, 8000 for joining and 12000 for committed, and reaching
  // the limit already counts as stale. Each row makes one more state a millisecond too young, so
  // the next in order is taken.
  const struct {
    const char* name;
    uint32_t reservedAge, joiningAge, committedAge;
    int reclaimed;  // slot 1 reserved, 2 joining, 3 committed; -1 none
  } cases[] = {
      {"all stale: the reservation first", 2000, 8000, 12000, 1},
      {"reservation fresh: the joining member", 1999, 8000, 12000, 2},
      {"only the committed member is stale", 1999, 7999, 12000, 3},
      {"nothing stale", 1999, 7999, 11999, -1},
  };
  for (const auto& c : cases) {
    Host(4);
    const uint32_t now = Sys_GetTimeMs();
    const uint8_t statuses[] = {PARTYSTATUS_RESERVED, PARTYSTATUS_JOINED, PARTYSTATUS_COMMITTED};
    const uint32_t ages[] = {c.reservedAge, c.joiningAge, c.committedAge};
    for (int i = 0; i < 3; ++i) {
      party->members[1 + i].status = statuses[i];
      party->members[1 + i].xuid = kJoinerId + 1 + static_cast<uint64_t>(i);
      // The subtraction is unsigned. Even if the clock reads less than the age and the result
      // wraps, now minus statusTime gives the age back.
      party->members[1 + i].statusTime = now - ages[i];
    }
    EXPECT_EQ(PartyHost_ReclaimStaleSlot(party), c.reclaimed) << c.name;
    // -1 stands for no reclaimed slot and must not be used as an index.
    if (c.reclaimed > 0) {
      EXPECT_EQ(party->members[c.reclaimed].status, PARTYSTATUS_EMPTY) << c.name;
    }
  }
}

TEST_F(PartyHostTest, ARequestThatDoesNotFitDropsTheReservationsItMade) {
  nettest::UdpPeer joiner;
  const NetAdr adr = Register(joiner, 0x94);
  // Room for 4 beside the host, but slot 1 holds a fresh reservation of someone else. (Five
  // places split into no even teams: a lobby without teams.)
  Host(5);
  Dvar_SetBoolByHash(Dvar_HashName("party_teambased"), "party_teambased", false);
  const PartyJoinTicket held = {{'B', 'B', 'B', 'B', 'B', 0}};
  int slot = -1;
  // The reservation is made directly and not by a message, with a ticket of its own. The result 1
  // means success, and `slot` receives the place, which is checked again at the end.
  ASSERT_EQ(PartyHost_ReserveSlot(party, kJoinerId + 7, held, &slot), 1u);
  JoinRequest r;
  // Host and 4 players are 5 in a lobby of 5, so the check of the total passes. With the foreign
  // reservation just 3 slots are free: the fourth reservation fails with 26 and the three before
  // it have to be undone.
  r.players = 4;
  r.groups = 1;
  const Received got = Request(joiner, adr, r);
  EXPECT_EQ(got.Refusal(), 26u);
  EXPECT_EQ(SlotOf(kJoinerId), -1) << "the three reservations made were dropped";
  EXPECT_EQ(party->members[slot].status, PARTYSTATUS_RESERVED) << "the other reservation stays";
}

TEST_F(PartyHostTest, TwoHostsJoiningEachOther) {
  // The two key ids differ in their first byte alone, which is enough to order them.
  const uint8_t small[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t large[8] = {2, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    // When two hosts ask to join each other, one of them must give way or neither join would
    // complete. The state and direction of the own join are judged first, then the sizes, then the
    // key ids. Swapping the key ids at equal sizes turns 13 into 0, so the two sides reach
    // opposite answers.
    const char* name;
    int joinState;
    bool towardRequester;
    int present, requested;
    const uint8_t* joining;
    const uint8_t* own;
    uint32_t code;
  } cases[] = {
      {"joining someone else", 2, false, 1, 1, small, large, 11},
      {"own join past its request", 5, true, 1, 1, small, large, 12},
      {"more present here than requested", 2, true, 3, 2, small, large, 13},
      {"equal sizes, the joined key id is larger", 2, true, 2, 2, large, small, 13},
      {"equal sizes, the own key id is larger: give way", 2, true, 2, 2, small, large, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PartyHost_ResolveJoinConflict(c.joinState, c.towardRequester, c.present, c.requested, c.joining, c.own),
              c.code)
        << c.name;
  }
}

TEST_F(PartyHostTest, PeerTicketsInflateOnlyWithinTheirBound) {
  nettest::UdpPeer joiner;
  const NetAdr adr = Register(joiner, 0x95);
  std::vector<uint8_t> corrupt = Deflated(100, 3);
  // Flipping a byte in the middle leaves the length right but breaks the compressed data, so this
  // case fails while inflating and not at the length check.
  corrupt[corrupt.size() / 2] ^= 0xFF;
  const struct {
    const char* name;
    std::vector<uint8_t> peerTicket;
    bool answered;
  } cases[] = {
      {"none", {}, true},
      {"within the bound", Deflated(2048, 1), true},
      {"one byte past the bound", Deflated(2049, 1), false},
      {"corrupt", corrupt, false},
  };
  for (const auto& c : cases) {
    Host(4);
    // The ticket is valid in each case, so an unanswered member join can be blamed on the peer
    // ticket alone.
    const std::string ticket = Request(joiner, adr, {}).Ticket();
    Message m;
    WriteMemberJoin(&m.msg, party, ticket.c_str(), kJoinerId, c.peerTicket);
    const Received r = Send(joiner, adr, "0pa_memberjoin", &m);
    EXPECT_EQ(r.Has("0pa_joined"), c.answered) << c.name;
    EXPECT_EQ(r.packets.empty(), !c.answered) << c.name << ": dropped without an answer";
    // A dropped member join changes nothing: the slot stays reserved, and the joiner could still
    // send a proper one. The lookup is a valid index because the request above reserved a slot.
    EXPECT_EQ(party->members[SlotOf(kJoinerId)].status, c.answered ? PARTYSTATUS_JOINED : PARTYSTATUS_RESERVED)
        << c.name;
  }
}

TEST_F(PartyHostTest, MessagesTheHostDropsWithoutAnswer) {
  nettest::UdpPeer joiner;
  const NetAdr adr = Register(joiner, 0x96);
  Admit(joiner, adr, kJoinerId);
  const int slot = SlotOf(kJoinerId);
  ASSERT_GT(slot, 0);
  // Remembered so that the negative versions below can be shown to leave it alone.
  const uint32_t acked = party->members[slot].ackedStateVersion;
  Message negative;
  MSG_WriteLong(&negative.msg, -5);
  EXPECT_TRUE(Send(joiner, adr, "0pha", &negative).packets.empty());
  EXPECT_TRUE(Send(joiner, adr, "0psack -3").packets.empty());
  EXPECT_EQ(party->members[slot].ackedStateVersion, acked) << "negative versions change nothing";
  EXPECT_TRUE(Send(joiner, adr, "0canthear 18").packets.empty()) << "slot outside 0..17";
  // From a local address no admission message is answered.
  Message request;
  // A new player id makes a wrongly made reservation visible; kJoinerId already has a slot. The
  // message is dispatched directly, with a loopback sender in place of the joiner's address.
  WriteJoinRequest(&request.msg, {.xuid = kJoinerId + 1});
  NetMsg in;
  MSG_InitReadOnly(&in, request.data, request.msg.cursize);
  MSG_BeginReading(&in);
  Party_DispatchMessage(party, "0pa_joinrequest", 0, Loopback(), &in);
  EXPECT_EQ(SlotOf(kJoinerId + 1), -1);
  // An overflowed request reserves nothing and is not answered.
  Message truncated;
  // The body ends after the first four bytes, so the reads of the remaining fields run past its
  // end.
  MSG_WriteLong(&truncated.msg, 0);
  EXPECT_TRUE(Send(joiner, adr, "0pa_joinrequest", &truncated).packets.empty());
}

TEST_F(PartyHostTest, MemberMessagesOnTheHost) {
  nettest::UdpPeer joiner;
  const NetAdr adr = Register(joiner, 0x97);
  Admit(joiner, adr, kJoinerId);
  const int slot = SlotOf(kJoinerId);
  ASSERT_GT(slot, 0);
  // "pha" from a member carried in (status 1) commits it with the sender's address.
  party->members[slot].status = PARTYSTATUS_JOINING;
  Message pha;
  MSG_WriteLong(&pha.msg, 1);
  Send(joiner, adr, "0pha", &pha);
  EXPECT_EQ(party->members[slot].status, PARTYSTATUS_COMMITTED);
  // The address is what later messages to this member are sent to, so it has to be the one "pha"
  // came from.
  EXPECT_TRUE(NET_CompareAdr(party->members[slot].address, adr));
  // "psack" below status 4 changes nothing.
  party->members[slot].status = PARTYSTATUS_JOINED;
  Send(joiner, adr, "0psack " + std::to_string(party->hostStartTime));
  EXPECT_EQ(party->members[slot].status, PARTYSTATUS_JOINED);
  party->members[slot].status = PARTYSTATUS_PRESENT;
  // "ihear" always adds the host's own bit.
  Send(joiner, adr, "0ihear 0");
  // The member sent a mask of 0, yet the host's bit is set. Just that bit is compared, because the
  // other bits are not the point here.
  EXPECT_EQ(Session_GetMemberTalkerMask(party->session, slot) & Session_GetMemberBit(party->session, 0),
            Session_GetMemberBit(party->session, 0));
  // "pa_dis" about another session is ignored; about this one the member goes.
  const struct {
    // The foreign key id comes first: the second row removes the member, and after it there would
    // be nobody left to test the first on.
    const char* name;
    uint8_t keyByte;
    bool removed;
  } leaves[] = {{"a foreign key id", 0x11, false}, {"this session", party->sessionInfo.keyId[0], true}};
  for (const auto& l : leaves) {
    Message dis;
    MSG_WriteInt64(&dis.msg, static_cast<int64_t>(kJoinerId));
    uint8_t key[8];
    std::memcpy(key, party->sessionInfo.keyId, 8);
    key[0] = l.keyByte;
    MSG_WriteData(&dis.msg, key, 8);
    Send(joiner, adr, "0pa_dis", &dis);
    EXPECT_EQ(SlotOf(kJoinerId) < 0, l.removed) << l.name;
  }
}

TEST_F(PartyHostTest, StateVersionsAndPieces) {
  // Two changes in one millisecond share a version; a change in a send's millisecond gets the
  // sent version + 1.
  PartyHost_StateChanged(party);
  // The version follows the clock in milliseconds but never repeats one that was sent. If v is
  // 1000, the steps here give 1000, 1000, 1001 and, after 5 ms, 1005.
  const uint32_t v = party->hostStartTime;
  PartyHost_StateChanged(party);
  EXPECT_EQ(party->hostStartTime, v);
  // Marks the current version as sent without sending anything. From here on a change in the same
  // millisecond needs a new number, or members holding v would miss it.
  party->lastSentStateVersion = party->hostStartTime;
  PartyHost_StateChanged(party);
  EXPECT_EQ(party->hostStartTime, v + 1);
  StepClock(5);
  PartyHost_StateChanged(party);
  EXPECT_EQ(party->hostStartTime, v + 5);

  // The state is cut at 1229 bytes: a member's name grows the state byte by byte.
  nettest::UdpPeer joiner;
  const NetAdr adr = Register(joiner, 0x98);
  Admit(joiner, adr, kJoinerId);
  const int slot = SlotOf(kJoinerId);
  ASSERT_GT(slot, 0);
  // Measures the state by writing it with the host's own writer for this member, so the size is
  // the one a send would have and takes in whatever the names and slots add.
  auto stateSize = [&]() {
    static uint8_t buffer[PARTY_STATE_SCRATCH_SIZE];
    NetMsg m;
    MSG_Init(&m, buffer, sizeof(buffer));
    PartyHost_WritePartyState(party, slot, &m);
    return m.cursize;
  };
  // Members with empty names fill other slots while the state stays below one piece; the
  // names then take the characters that reach the wanted size exactly.
  std::vector<int> named = {0};
  // Starts at 2 and leaves out the joiner, whose record must stay a reachable member. The first
  // slot that brings the state to a full piece is emptied again and ends the loop, so the state is
  // still short of a piece when the names are filled.
  for (int s = 2; s < PARTY_MEMBER_SLOTS; ++s) {
    if (s == slot) continue;
    party->members[s].status = PARTYSTATUS_JOINING;
    party->members[s].xuid = kJoinerId + 100 + static_cast<uint64_t>(s);
    if (stateSize() >= PARTY_STATE_PIECE_SIZE) {
      party->members[s].status = PARTYSTATUS_EMPTY;
      break;
    }
    named.push_back(s);
  }
  // Spreads `total` characters over the listed members, filling one name before the next and
  // keeping each name's last byte zero. If a name took 15 characters, a total of 20 would give 15
  // to the first and 5 to the second.
  auto nameCharacters = [&](int total) {
    for (int s : named) {
      char* name = party->members[s].info.name;
      std::memset(name, 0, PARTY_NAME_SIZE);
      const int n = total < PARTY_NAME_SIZE - 1 ? total : PARTY_NAME_SIZE - 1;
      std::memset(name, 'n', static_cast<size_t>(n));
      total -= n;
    }
  };
  for (int want : {PARTY_STATE_PIECE_SIZE, PARTY_STATE_PIECE_SIZE + 1}) {
    // Names are emptied before measuring, so that `grow` is the number of characters still needed.
    // Without this the second round would start from the first round's names.
    nameCharacters(0);
    const int grow = want - stateSize();
    ASSERT_GE(grow, 0);
    // The names must have room for the growth; otherwise nameCharacters would place fewer
    // characters than asked and miss the wanted size.
    ASSERT_LE(grow, static_cast<int>(named.size()) * (PARTY_NAME_SIZE - 1));
    nameCharacters(grow);
    ASSERT_EQ(stateSize(), want);
    // The clock step and the cleared send time make the member due for a new state, so the result
    // depends on the size and not on how recently it was served.
    StepClock(1000);
    party->members[slot].lastStateSendTime = 0;
    PartyHost_SendPartyStateTo(party, slot, Sys_GetTimeMs());
    Received got;
    got.packets = Drain(joiner);
    // Exactly 1229 bytes fit into one piece, and byte 1230 opens a second. Count works here
    // because the pieces travel in datagrams of their own. They are read without running the
    // reliable layer first.
    EXPECT_EQ(got.Count("0partystate"), want == PARTY_STATE_PIECE_SIZE ? 1 : 2) << want;
    EXPECT_EQ(party->lastSentStateVersion, party->hostStartTime);
  }
}

}  // namespace

namespace {

struct MetRecord {
  int controller;
  uint64_t id;
  std::string name;
};
std::vector<MetRecord> s_met;
// Copies the name into a string, so the record stays usable after the host's member table changes.
// `name` must not be null.
void RecordMet(int controller, uint64_t id, const char* name) { s_met.push_back({controller, id, name}); }

// A present member the host brings up to date is a player met; one already up to date is only
// pinged.
TEST_F(PartyHostTest, MembersSentTheStateAreRecordedAsPlayersMet) {
  nettest::UdpPeer joiner;
  const NetAdr adr = Register(joiner, 0x9B);
  Admit(joiner, adr, kJoinerId);
  const int slot = SlotOf(kJoinerId);
  ASSERT_GT(slot, 0);
  std::strcpy(party->members[slot].info.name, "Joiner");
  party->members[slot].status = PARTYSTATUS_PRESENT;
  // One version behind the host, so the update has to send the state. The hook is set after Admit,
  // and the list is cleared, so the sends of the join are not counted.
  party->members[slot].ackedStateVersion = party->hostStartTime - 1;
  s_met.clear();
  PartyHost_SetMetPlayerHook(RecordMet);
  PartyHost_SendMemberUpdates(party, 0);
  ASSERT_EQ(s_met.size(), 1u);
  EXPECT_EQ(s_met[0].controller, 0);
  EXPECT_EQ(s_met[0].id, kJoinerId);
  EXPECT_EQ(s_met[0].name, "Joiner");
  // Now the member knows the current version. The second call must leave the list at one entry.
  party->members[slot].ackedStateVersion = party->hostStartTime;
  PartyHost_SendMemberUpdates(party, 0);
  EXPECT_EQ(s_met.size(), 1u);
  // The hook is global and would otherwise keep filling the list in later tests.
  PartyHost_SetMetPlayerHook(nullptr);
}

// The state the host sent a member, fed to this machine's own lobby record as a member of that
// host: the member side reads back the host's member list.
TEST_F(PartyHostTest, TheStateAHostSendsIsTheMemberListAMemberReads) {
  nettest::UdpPeer joiner;
  const NetAdr adr = Register(joiner, 0x99);
  Admit(joiner, adr, kJoinerId);
  const int slot = SlotOf(kJoinerId);
  ASSERT_GT(slot, 0);
  // The third member takes slot 2, or slot 3 when the joiner has slot 2. It is added to the table
  // without joining, since just its place in the list matters.
  party->members[2 == slot ? 3 : 2].status = PARTYSTATUS_JOINING;
  party->members[2 == slot ? 3 : 2].xuid = kJoinerId + 1;
  std::strcpy(party->members[2 == slot ? 3 : 2].info.name, "Third");
  std::strcpy(party->members[0].info.name, "Hoster");
  // The names and the third member were written straight into the record, so the host has to be
  // told that the state changed before it is sent.
  PartyHost_StateChanged(party);
  StepClock(1000);
  party->members[slot].lastStateSendTime = 0;
  PartyHost_SendPartyStateTo(party, slot, Sys_GetTimeMs());
  const std::vector<std::vector<uint8_t>> packets = Drain(joiner);
  ASSERT_EQ(packets.size(), 1u);
  // Version and identity are copied out now, because BecomeMemberOf reuses the same record and
  // this machine then stops being the host.
  const uint32_t version = party->hostStartTime;
  const PartySessionInfo identity = party->sessionInfo;

  // This machine now is the joiner, a member of that host.
  nettest::UdpPeer hostSocket;
  const NetAdr hostAdr = Register(hostSocket, 0x9A);
  BecomeMemberOf(hostAdr, identity);
  std::vector<uint8_t> packet = PacketIn(packets[0]);
  ASSERT_FALSE(packet.empty());
  NetMsg in;
  MSG_InitReadOnly(&in, packet.data(), static_cast<int>(packet.size()));
  // The packet enters where the client receives connectionless packets, so the test covers the way
  // from the packet's head to the member list and not just the state reader.
  EXPECT_TRUE(CL_DispatchConnectionless(0, hostAdr, &in));
  EXPECT_EQ(party->stateSequence, version) << "the whole state was applied";
  const struct {
    int slot;
    uint64_t xuid;
    const char* name;
  } expected[] = {{0, kHostId, "Hoster"}, {slot, kJoinerId, "Joiner"}, {2 == slot ? 3 : 2, kJoinerId + 1, "Third"}};
  for (const auto& e : expected) {
    EXPECT_EQ(party->members[e.slot].xuid, e.xuid) << e.slot;
    EXPECT_STREQ(party->members[e.slot].info.name, e.name) << e.slot;
  }
}

// The host's table takes only its own rows, whatever the letters' case.
TEST_F(PartyHostTest, TheHostTableTakesItsOwnRowsOnly) {
  // "0ph" and "0partystate" are not rows of the host's table. "0" has a digit and no name. A near
  // match such as "0ph" beside "0pha" must not be taken.
  const struct {
    const char* head;
    bool taken;
  } cases[] = {{"0clientInfo", true}, {"0PSACK", true}, {"0pa_joinrequest", true}, {"0ph", false},
               {"0partystate", false}, {"0nosuch", false}, {"0", false}};
  nettest::UdpPeer stranger;
  const NetAdr adr = Register(stranger, 0x9E);
  for (const auto& c : cases) {
    Message empty;
    NetMsg in;
    // No body at all: the result tells whether the name has a row, whatever its handler then makes
    // of the empty message.
    MSG_InitReadOnly(&in, empty.data, 0);
    MSG_BeginReading(&in);
    Cmd_PushTokenizer(c.head, CMD_MAX_ARGV);
    EXPECT_EQ(Party_DispatchHostMessage(party, Cmd_GetArg(0), 0, adr, &in), c.taken) << c.head;
    Cmd_PopTokenizer();
  }
}

// A lobby member's talkers come from the party session: the lobby slots of the players its
// party-session slot may hear.
TEST_F(PartyHostTest, PartyTalkersAreNamedByTheirLobbySlots) {
  // Three players share a party, and a fourth is in the lobby alone. Their party-session slots are
  // 0, 1 and 2, and the lobby places them elsewhere, so a mask passed on without translation would
  // be wrong.
  constexpr uint64_t kA = kJoinerId + 1, kB = kJoinerId + 2, kC = kJoinerId + 3, kStranger = kJoinerId + 4;
  PartyData* partyRecord = Party_GetPartyRecord();
  partyRecord->inUse = 1;
  Session_Create(partyRecord->session, 0, 33, 0, 4);
  Session_WaitForCreate(partyRecord->session);
  const uint64_t inParty[] = {kA, kB, kC};
  nettest::UdpPeer peers[3];
  for (int i = 0; i < 3; ++i) {
    partyRecord->members[i].status = PARTYSTATUS_PRESENT;
    partyRecord->members[i].xuid = inParty[i];
    Session_AddMember(0, partyRecord->session, inParty[i], true, i, 0, nullptr, Register(peers[i], 0xA0 + static_cast<uint64_t>(i)));
  }
  // Party slot 1 is kB, who may hear slots 0 and 2, that is kA and kC.
  Session_SetMemberTalkerMask(partyRecord->session, 1, (1u << 0) | (1u << 2));
  const struct {
    int slot;
    uint64_t xuid;
  } lobbySlots[] = {{3, kA}, {5, kB}, {7, kC}, {9, kStranger}};
  for (const auto& l : lobbySlots) {
    party->members[l.slot].status = PARTYSTATUS_PRESENT;
    party->members[l.slot].xuid = l.xuid;
  }
  // Lobby slot 5 is kB. Its party mask has bits 0 and 2, whose players kA and kC sit in lobby
  // slots 3 and 7, so the answer is 8 | 128 = 136.
  EXPECT_EQ(PartyHost_PartyTalkersInLobby(party, 5), (1u << 3) | (1u << 7));
  EXPECT_EQ(PartyHost_PartyTalkersInLobby(party, 9), 0u) << "not in the party";
  EXPECT_EQ(PartyHost_PartyTalkersInLobby(partyRecord, 1), 0u) << "only the lobby asks";
  // The party's members and masks are left as they were, so the 0 that follows comes from inUse
  // alone.
  partyRecord->inUse = 0;
  EXPECT_EQ(PartyHost_PartyTalkersInLobby(party, 5), 0u) << "no party in use";
}

// Match rules as a private match's host distributes them: the defaults are 0x11 everywhere, the
// checksum covers the definition's 4000 bytes, and each changed run travels in its own piece.
constexpr uint32_t kRulesDefined = 4000;
// The host's current rules. The hook below hands out a pointer to this array, so a test changes
// the rules by writing here and must set the checksum to fit.
uint8_t g_hostRules[PARTY_RULES_DATA_SIZE];
uint32_t g_hostRulesChecksum;

bool HostRules(PartyActiveRules* out) {
  out->data = g_hostRules;
  out->checksum = g_hostRulesChecksum;
  return true;
}
bool RulesDefaults(uint8_t* data, const char*) {
  std::memset(data, 0x11, PARTY_RULES_DATA_SIZE);
  return true;
}
uint32_t RulesDefined() { return kRulesDefined; }
// Writes each run of changed bytes as a piece: a 16-bit offset, a 16-bit count and the new bytes.
// Five bytes changed at offset 10 give {10, 5} and a length of 9. A run is cut at 64 bytes, so 100
// changed bytes make pieces of 64 and 36.
bool EncodeRuns(PartyRulesPacket* out, const uint8_t* reference, const uint8_t* data) {
  uint8_t defaults[PARTY_RULES_DATA_SIZE];
  // No reference means that the member holds no earlier rules, so the changes are taken against
  // the defaults. The member must start from the same defaults, or bytes that were not sent would
  // differ.
  if (!reference) {
    RulesDefaults(defaults, "");
    reference = defaults;
  }
  out->count = 0;
  for (int i = 0; i < PARTY_RULES_DATA_SIZE;) {
    if (data[i] == reference[i]) {
      ++i;
      continue;
    }
    int n = 0;
    while (i + n < PARTY_RULES_DATA_SIZE && n < 64 && data[i + n] != reference[i + n]) ++n;
    // Reports failure when the pieces run out; a shortened list would leave the member with rules
    // that lack some changes.
    if (out->count == PARTY_RULES_MAX_PIECES) return false;
    PartyRulesPiece& piece = out->pieces[out->count++];
    const uint16_t head[2] = {static_cast<uint16_t>(i), static_cast<uint16_t>(n)};
    std::memcpy(piece.bytes, head, sizeof(head));
    std::memcpy(piece.bytes + 4, data + i, static_cast<size_t>(n));
    piece.length = static_cast<uint32_t>(4 + n);
    // Goes on behind the run. n is at least 1 here because the byte at i differs, so the loop
    // moves forward.
    i += n;
  }
  return true;
}

// The rules a private-match host sends a member arrive whole: the member builds them from the
// game type's defaults and the pieces, and checks them against the host's checksum.
TEST_F(PartyHostTest, PrivateMatchRulesReachTheMemberAndAreChecked) {
  const struct {
    const char* name;
    bool rightChecksum;
    uint32_t rulesVersion;
  } cases[] = {{"checksum matches", true, 7001}, {"checksum differs", false, 7002}};
  // The host side gets its rules, the encoder and the size the checksum covers; the member side
  // gets its defaults from the match hook set below. Both fill them through RulesDefaults.
  PartyHost_SetRulesHooks({HostRules, EncodeRuns, RulesDefined});
  PartyMatchHooks match = {nullptr, nullptr, nullptr, nullptr, VirtualLobby};
  match.loadDefaultRules = [](int, uint8_t* out, int) { RulesDefaults(out, ""); };
  Party_SetMatchHooks(match);
  Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case ended with this machine signed in as the joiner, so the host's user is put
    // back before the lobby is hosted.
    Live_SetUserForTest(0, "Host", kHostId);
    Host(4);
    nettest::UdpPeer joiner;
    const NetAdr adr = Register(joiner, 0x9C);
    Admit(joiner, adr, kJoinerId);
    const int slot = SlotOf(kJoinerId);
    ASSERT_GT(slot, 0);
    // Empties the socket of what the join left behind, as exactly one packet is expected further
    // down.
    Drain(joiner);
    // Two runs changed from the defaults, the second beyond one piece of records.
    std::memset(g_hostRules, 0x11, sizeof(g_hostRules));
    std::memset(g_hostRules + 10, 0x22, 5);
    std::memset(g_hostRules + 3000, 0x33, 3);
    // The checksum covers the first 4000 bytes, which include both changed runs, at 10 and at
    // 3000. Adding 1 gives a value the member cannot reach, although the pieces themselves are
    // right.
    g_hostRulesChecksum = static_cast<uint32_t>(crc32(0L, g_hostRules, kRulesDefined)) + (c.rightChecksum ? 0 : 1);
    PartyHost_StateChanged(party);
    // Rules and state get the same version, which is later than what the member holds, so the
    // state has to carry the rules. StateChanged comes first because it sets the state's version
    // itself.
    party->rulesVersion = party->hostStartTime = c.rulesVersion;
    StepClock(1000);
    party->members[slot].lastStateSendTime = 0;
    PartyHost_SendPartyStateTo(party, slot, Sys_GetTimeMs());
    const std::vector<std::vector<uint8_t>> packets = Drain(joiner);
    ASSERT_EQ(packets.size(), 1u);
    const PartySessionInfo identity = party->sessionInfo;

    nettest::UdpPeer hostSocket;
    const NetAdr hostAdr = Register(hostSocket, 0x9D);
    BecomeMemberOf(hostAdr, identity);
    std::vector<uint8_t> packet = PacketIn(packets[0]);
    ASSERT_FALSE(packet.empty());
    NetMsg in;
    MSG_InitReadOnly(&in, packet.data(), static_cast<int>(packet.size()));
    std::string raised;
    // The member raises a mismatch as an engine error. The jump point lets it arrive here as an
    // exception, and its text is read before the error state is reset for the following tests.
    try {
      ComErrorJumpPoint point;
      CL_DispatchConnectionless(0, hostAdr, &in);
    } catch (const ComErrorJump&) {
      raised = Com_GetErrorText();
      Com_ResetErrorState();
    }
    if (c.rightChecksum) {
      EXPECT_EQ(raised, "");
      EXPECT_EQ(party->stateSequence, c.rulesVersion) << "the whole state was applied";
    } else {
      EXPECT_NE(raised.find("Matchrules did not match checksum"), std::string::npos) << raised;
    }
  }
  PartyHost_SetRulesHooks({});
  Party_SetMatchHooks({});
  Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", false);
}

}  // namespace

namespace {

// A present member the host can reach: admitted, acknowledged and registered.
class PartyHostQosTest : public PartyHostTest {
 protected:
  // Adds a present member and 20 search results to the hosted lobby. The acknowledgement is needed
  // because Admit stops at committed. The results' key ids begin with 0xA0 to 0xB3, so a record's
  // index can be told from its first key byte.
  void SetUp() override {
    PartyHostTest::SetUp();
    adr = Register(joiner, 0x9A);
    Admit(joiner, adr, kJoinerId);
    Send(joiner, adr, "0psack " + std::to_string(party->hostStartTime));
    slot = SlotOf(kJoinerId);
    ASSERT_EQ(party->members[slot].status, PARTYSTATUS_PRESENT);
    // Clears results of earlier tests, so that record i is the session made in round i of the loop
    // below.
    Matchmaking_ResetForTest();
    for (int i = 0; i < 20; i++) {
      sessions[i] = {};
      sessions[i].keyId[0] = static_cast<uint8_t>(0xA0 + i);
      const MatchmakingResultEntry e = {&sessions[i], 0, 5, 0, 0, 0};
      ASSERT_TRUE(Matchmaking_AddResult(&e));
    }
  }
  void TearDown() override {
    Matchmaking_ResetForTest();
    PartyHostTest::TearDown();
  }
  // Every datagram the member's socket got since the last call.
  Received Flush() {
    // Does what Send does after its dispatch, but without a message from the joiner, for what the
    // host sends by itself.
    NET_ReliableFrame();
    Received r;
    r.packets = Drain(joiner);
    NET_ReliableDropPeer(adr);
    return r;
  }
  nettest::UdpPeer joiner;
  NetAdr adr{};
  int slot = -1;
  PartySessionInfo sessions[20];
};

uint64_t s_qosClock;
uint64_t QosClock() { return s_qosClock; }

TEST_F(PartyHostQosTest, TwentyTargetsGoOutAsNineteenAndOne) {
  // Kept to show that a request raises the id by one, however many messages it is split into.
  const uint32_t before = party->qosRequestId;
  // A full datagram goes out per resend interval: the clock steps over it between frames.
  s_qosClock = 1;
  Sys_SetTimeSourceForTest(QosClock, 0.001);
  Sys_GetTimeMs();
  s_qosClock += 100000;
  PartyHost_SendQosRequest(party, Matchmaking_GetSearchGlobals()->results, Matchmaking_GetResultCount());
  Received r;
  for (int i = 0; i < 2; i++) {
    NET_ReliableFrame();
    // Packets of both rounds are gathered, since the second message may not leave before the clock
    // has passed the resend interval. The joiner acknowledges nothing, so the queue is dropped
    // after the loop.
    for (std::vector<uint8_t>& p : Drain(joiner)) r.packets.push_back(std::move(p));
    s_qosClock += NET_RELIABLE_RESEND_MS + 1;
  }
  NET_ReliableDropPeer(adr);
  EXPECT_EQ(party->qosRequestId, before + 1);
  // Every "doqos" message, however the reliable layer packed them into datagrams.
  std::vector<std::vector<uint8_t>> heads;
  const std::string name = std::string("0doqos") + '\0';
  for (const std::vector<uint8_t>& p : r.packets) {
    const std::string text(p.begin(), p.end());
    // Goes on searching behind each match, because one datagram can carry both messages. Each
    // entry runs to the end of its datagram and may include the next message, so the lengths below
    // are lower limits.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      heads.emplace_back(p.begin() + static_cast<long>(at + name.size()), p.end());
    }
  }
  ASSERT_EQ(heads.size(), 2u);
  for (const std::vector<uint8_t>& h : heads) {
    // Seven bytes come before the targets: the id in four, then the total, the index of the first
    // target and the number of targets in one each.
    ASSERT_GE(h.size(), 7u);
    uint32_t id = 0;
    std::memcpy(&id, h.data(), 4);
    EXPECT_EQ(id, party->qosRequestId);
    EXPECT_EQ(h[4], 20) << "the total";
    const int first = h[5], count = h[6];
    EXPECT_TRUE((first == 0 && count == 19) || (first == 19 && count == 1)) << first << " " << count;
    // Each target: the port, then the 61-byte identity, its key id first.
    ASSERT_GE(h.size(), 7u + static_cast<size_t>(count) * 63);
    // Behind the 7 bytes and the 2 of the port lies the first byte of the target's key id: 0xA0
    // for the message that starts at target 0, 0xB3 for the one that starts at 19.
    EXPECT_EQ(h[7 + 2], 0xA0 + first);
  }

  PartyHost_StopQos(party);
  EXPECT_TRUE(Flush().Has("0stopqos"));
  // With the dvar off the host neither asks members to measure nor tells them to stop, and the
  // request id stays as it was.
  Dvar_SetBoolByHash(Dvar_HashName("pt_allMembersDoQoS"), "pt_allMembersDoQoS", false);
  PartyHost_SendQosRequest(party, Matchmaking_GetSearchGlobals()->results, 20);
  PartyHost_StopQos(party);
  EXPECT_TRUE(Flush().packets.empty()) << "members do not probe";
  EXPECT_EQ(party->qosRequestId, before + 1);
  Dvar_SetBoolByHash(Dvar_HashName("pt_allMembersDoQoS"), "pt_allMembersDoQoS", true);
  // Gives the clock back; the test source would otherwise stand still for the tests that follow.
  Sys_SetTimeSourceForTest(nullptr, 0.0);
}

TEST_F(PartyHostQosTest, TheEndOfThisMachinesRunLeavesTheMembersMeasuring) {
  // Hosts that name this machine cannot be probed: the run ends at once, its records failed.
  qvPeerAddress own;
  // Stays zero when the network stack gives no address, and is then used as it is.
  uint8_t ownBytes[QV_PEER_ADDRESS_SIZE] = {};
  if (Online_PollNetStack(&own)) own.serialize(ownBytes, sizeof(ownBytes));
  PartySessionInfo hosts[20];
  for (int i = 0; i < 20; i++) {
    // The session is taken from the record, so the probe's result can be matched to it by key id;
    // just the host info is replaced.
    hosts[i] = Matchmaking_GetRecord(i)->session;
    std::memcpy(hosts[i].hostInfo, ownBytes, sizeof(ownBytes));
  }
  EXPECT_FALSE(QosProbe_Start(hosts, 20));
  EXPECT_EQ(Matchmaking_GetRecord(0)->state, MATCHMAKING_RECORD_FAILED);
  // The run ended by itself, and the members may still be measuring, so they are not told to stop.
  EXPECT_FALSE(Flush().Has("0stopqos"));
  // Stopped from outside, the members are told.
  Matchmaking_StopQosProbes();
  EXPECT_TRUE(Flush().Has("0stopqos"));
}

TEST_F(PartyHostQosTest, AMembersAnswersReachTheRecordsTheyName) {
  Matchmaking_StartQos(0);
  // Throws away the request that the start sent to the member.
  Flush();
  Message m;
  // Writes one answer: the key id, a bit that tells whether the host answered, and the latency
  // only with the bit set. A latency written without the bit would be read as the start of the
  // next key id.
  const auto entry = [&](uint8_t id, bool answered, int latency) {
    uint8_t key[8] = {id};
    MSG_WriteData(&m.msg, key, 8);
    MSG_WriteBit(&m.msg, answered ? 1 : 0);
    if (answered) MSG_WriteShort(&m.msg, latency);
  };
  entry(0xA3, true, 80);
  entry(0x07, true, 30);  // not among the results: skipped, the rest still read
  entry(0xA5, false, 0);
  entry(0x00, false, 0);  // the end
  entry(0xA6, true, 20);  // past the end: not read
  Send(joiner, adr, "0qosres", &m);
  // 0xA3 is 0xA0 + 3, so the answer belongs to record 3, in the column of the slot that sent it.
  EXPECT_EQ(Matchmaking_GetRecord(3)->members[slot].state, MATCHMAKING_RECORD_MEASURED);
  EXPECT_EQ(Matchmaking_GetRecord(3)->members[slot].ping, 80);
  EXPECT_EQ(Matchmaking_GetRecord(5)->members[slot].state, MATCHMAKING_RECORD_FAILED);
  // A target that did not answer gets the ping 255 beside the failed state.
  EXPECT_EQ(Matchmaking_GetRecord(5)->members[slot].ping, 255);
  EXPECT_EQ(Matchmaking_GetRecord(6)->members[slot].state, MATCHMAKING_RECORD_WAITING);

  // A cut message ends where its reader overflows.
  Message cut;
  uint8_t key[8] = {0xA7};
  // The key id of record 7 without its answer bit. The record must stay waiting, because half an
  // answer says nothing about the target.
  MSG_WriteData(&cut.msg, key, 8);
  Send(joiner, adr, "0qosres", &cut);
  EXPECT_EQ(Matchmaking_GetRecord(7)->members[slot].state, MATCHMAKING_RECORD_WAITING);
  // Outside quality-of-service measuring nothing is taken.
  Matchmaking_CancelQos();
  Send(joiner, adr, "0qosres", &m);
}

TEST_F(PartyHostQosTest, SkillsGoOnlyToTheirPresentRemoteMember) {
  // Three kinds of entry: the joiner, who is present and remote; the host itself, which needs no
  // message; and an id that is not in the lobby. One message must come out of them.
  const PartySkillEntry skills[] = {{kJoinerId, 1234}, {kHostId, 99}, {0x77, 5}};
  PartyHost_SendSkills(party, skills, 3);
  const Received r = Flush();
  ASSERT_EQ(r.Count("0skill"), 1);
  const std::vector<uint8_t> body = r.After("0skill");
  // Eight bytes of player id and a 16-bit skill, copied out since they need not lie aligned in the
  // datagram.
  ASSERT_GE(body.size(), 10u);
  uint64_t xuid = 0;
  int16_t skill = 0;
  std::memcpy(&xuid, body.data(), 8);
  std::memcpy(&skill, body.data() + 8, 2);
  EXPECT_EQ(xuid, kJoinerId);
  EXPECT_EQ(skill, 1234);
  party->hosting = 0;
  PartyHost_SendSkills(party, skills, 3);
  EXPECT_FALSE(Flush().Has("0skill")) << "only the lobby's host sends skills";
}

// A dedicated server's end-of-match values for a member: the first clamped to 0..65535, the
// second kept whole, and every member learns that member's information again.
TEST_F(PartyHostTest, AServersMatchResultIsKeptInTheMemberRecord) {
  party->members[1].status = PARTYSTATUS_PRESENT;
  party->members[1].xuid = kHostId + 1;
  struct Case {
    int valueA, valueB;
    uint16_t score;
    uint32_t score2;
  };
  // 70000 is cut to 65535 and -3 is raised to 0, while 65535 passes unchanged. The second value
  // keeps its bits, so -5 is read back as 0xFFFFFFFB.
  const Case cases[] = {{1234, 7, 1234, 7}, {70000, -5, 65535, 0xFFFFFFFBu}, {-3, 0, 0, 0}, {65535, 1, 65535, 1}};
  for (const Case& c : cases) {
    // Both masks start full, so a cleared bit shows what the call did. Without this the second
    // case would find the bit already cleared by the first.
    for (int i = 0; i < 2; ++i) party->members[i].knownInfoMask = 0xFFFFFFFFu;
    Party_SetMemberServerResult(party, 1, c.valueA, c.valueB);
    EXPECT_EQ(party->members[1].score, c.score) << c.valueA;
    EXPECT_EQ(party->members[1].score2, c.score2) << c.valueB;
    EXPECT_EQ(party->members[0].knownInfoMask & 2u, 0u) << "the host's own view of slot 1 is stale";
    EXPECT_EQ(party->members[0].knownInfoMask & 1u, 1u) << "slot 0 untouched";
  }
  // Slots outside the record change nothing.
  Party_SetMemberServerResult(party, PARTY_MEMBER_SLOTS, 5, 5);
  Party_SetMemberServerResult(party, -1, 5, 5);
  Party_SetMemberServerResult(nullptr, 1, 5, 5);
  // The last case left 65535 here; a call that had reached slot 1 would have put 5 in its place.
  EXPECT_EQ(party->members[1].score, 65535);
}

}  // namespace
