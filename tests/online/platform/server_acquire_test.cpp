// Dedicated-server acquisition over a scripted network and party, with a fake clock: which
// server is tried, what each "dspre" message does, the keep-alive, and leaving a kept server.

#include "online/platform/server_acquire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "net/msg.h"
#include "online/platform/data_centre_ping.h"

namespace {

// Runs the server-acquire module against two tables of fakes and a clock that stands still until a
// test adds to it. The net fake records what is sent and gives fixed answers, and the party fake
// reads and writes one shared record. Before each test the fixture clears that state, installs the
// tables, resets the module and loads three pings. A test then starts a search, hands in a server
// list, runs frames so that messages go out, and feeds replies through the dispatcher. It judges
// the outcome by the stage, the error and the recorded sends.
uint32_t s_now = 50000;
uint32_t Clock() { return s_now; }

struct SentMessage {
  NetAdr to;
  uint32_t type;
  bool reliable;
  std::vector<uint8_t> bytes;
};

struct FakeNet {
  std::vector<SentMessage> sent;
  // Left at 1 by the tests here, the value with which the first frame after a list sends its
  // Acquire.
  int addressState = 1;
  // Starts at 1 so that a tracked send does not get 0, the value FreeDelivery writes back.
  uint32_t nextHandle = 1;
  int dropped = 0;
  uint64_t lastKeyId = 0;
};
FakeNet s_net;

uint8_t PortOf(const uint8_t* hostAddress) { return hostAddress[0]; }

bool RegisterKey(const uint8_t*, const uint8_t*) { return true; }
bool CreateAddress(const uint8_t* hostAddress, uint64_t keyId, NetAdr* out) {
  *out = {};
  out->type = NA_IP;
  out->ip[0] = 10;
  out->port = PortOf(hostAddress);  // each test server has its own first address byte
  s_net.lastKeyId = keyId;
  return true;
}
int AddressState(const NetAdr&) { return s_net.addressState; }
void ReleaseAddresses(uint64_t) {}
// Takes the head word and type off the front in the order Receive writes them, and keeps the whole
// packet so that a test can read the payload again.
uint32_t Send(const NetAdr& to, const uint8_t* data, int length, bool reliable, bool tracked) {
  NetMsg msg;
  MSG_InitReadOnly(&msg, data, length);
  MSG_BeginReading(&msg);
  const std::string head = MSG_ReadString(&msg);
  EXPECT_EQ(head, "dspre");
  SentMessage m{to, MSG_ReadBits(&msg, DSPRE_TYPE_BITS), reliable, std::vector<uint8_t>(data, data + length)};
  s_net.sent.push_back(m);
  // An untracked send answers 1 without using up a handle.
  return tracked ? s_net.nextHandle++ : 1;
}
uint32_t DeliveryState(uint32_t) { return 1; }
void FreeDelivery(uint32_t* handle) { *handle = 0; }
void DropPeer(const NetAdr&) { s_net.dropped++; }
void ReliableFrame() {}
// The test servers share their first IP byte, so in practice the port alone tells server 5 from
// server 6.
bool IsFromServer(const NetAdr& from, const NetAdr& server) { return from.port == server.port && from.ip[0] == server.ip[0]; }

// The entries are positional and must stay in the order of the struct's fields.
const ServerAcquireNetHooks kNet = {RegisterKey, CreateAddress, AddressState, ReleaseAddresses, Send,
                                    DeliveryState, FreeDelivery, DropPeer, ReliableFrame, IsFromServer};

struct FakeParty {
  bool host = true;
  bool inUse = true;
  uint32_t lastStateChange = 0;
  int serverLost = 0;
  std::string leftWith;
  bool searchStarted = false;
  uint32_t searchKey = 0;
  // Data centre 30 is in the ping table but not here, which lets a test tell searched data centres
  // from the rest.
  uint16_t inRange[4] = {10, 20};
  int inRangeCount = 2;
  bool flagsPending = false;
  bool flagA = false, flagB = false;
  bool attributeA = false, attributeB = false;
};
FakeParty s_party;

bool IsHost() { return s_party.host; }
bool InUse() { return s_party.inUse; }
bool UsesAcquired() { return true; }
bool SlotUsed(int slot) { return slot == 0 || slot == 1; }
int LocalSlot() { return s_party.host ? 0 : 1; }
uint32_t LastStateChange() { return s_party.lastStateChange; }
void OnServerLost() { s_party.serverLost++; }
void LeaveParty(const char* message) { s_party.leftWith = message; }
// The threshold is written even when nothing is in range. Setting inRangeCount to 0 is how a test
// makes Start end without a search.
int InRange(uint16_t* out, int max, uint32_t* threshold) {
  *threshold = 100;
  for (int i = 0; i < s_party.inRangeCount && i < max; i++) out[i] = s_party.inRange[i];
  return s_party.inRangeCount;
}
bool StartSearch(int, uint32_t, uint32_t key, const uint16_t*, int) {
  s_party.searchKey = key;
  // Assignment and result in one, so the search counts as started whenever the module asks for it.
  return s_party.searchStarted = true;
}
// Both flags are copied out each time, but the result says whether they are news. Taking them
// clears the pending mark, so one change is reported once.
bool TakeFlags(bool* a, bool* b) {
  *a = s_party.flagA;
  *b = s_party.flagB;
  const bool pending = s_party.flagsPending;
  s_party.flagsPending = false;
  return pending;
}
void SetAttributes(bool a, bool b) {
  s_party.attributeA = a;
  s_party.attributeB = b;
}

// A server's host info: its first host-address byte tells the servers apart.
struct TestServer {
  // The key id comes first and the host address follows it, so the byte written at
  // SERVER_ACQUIRE_KEY_ID_SIZE is the one PortOf later reads as the first address byte.
  uint8_t hostInfo[SERVER_ACQUIRE_HOST_INFO_SIZE];
  explicit TestServer(uint8_t n) {
    std::memset(hostInfo, 0, sizeof(hostInfo));
    hostInfo[0] = 0x5A;  // key id
    hostInfo[SERVER_ACQUIRE_KEY_ID_SIZE] = n;
  }
};

NetAdr ServerAt(uint8_t n) {
  NetAdr a = {};
  a.type = NA_IP;
  a.ip[0] = 10;
  a.port = n;
  return a;
}

class ServerAcquireTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ServerAcquire_Init();
    DataCentrePing_Startup();
  }
  void SetUp() override {
    // The fakes are cleared before the hooks go in and Reset runs, so that whatever Reset calls
    // meets fresh state.
    s_net = {};
    s_party = {};
    s_now = 50000;
    ServerAcquire_SetNetHooks(&kNet);
    ServerAcquire_SetClockForTest(Clock);
    ServerAcquirePartyHooks hooks = {};
    hooks.isHost = IsHost;
    hooks.partyInUse = InUse;
    hooks.usesAcquiredServer = UsesAcquired;
    hooks.isSlotUsed = SlotUsed;
    hooks.localSlot = LocalSlot;
    hooks.lastStateChange = LastStateChange;
    hooks.onServerLost = OnServerLost;
    hooks.leaveParty = LeaveParty;
    hooks.dataCentresInRange = InRange;
    hooks.startServerSearch = StartSearch;
    hooks.takeLobbyFlags = TakeFlags;
    hooks.setAttributeFlags = SetAttributes;
    ServerAcquire_SetPartyHooks(hooks);
    // A copy for tests that replace a single hook and install the table again.
    party_ = hooks;
    ServerAcquire_Reset();
    // Dvars outlive a test, so both are set again each time instead of being taken as the last
    // test left them.
    Dvar_SetIntByHash(DSPING_DVAR_FORCED, "", -2);
    Dvar_SetIntByHash(DSPING_DVAR_FORCED_ALT, "", -1);
    // Id first, then ping: 20 and 10 tie at 30, and 30 is slower at 90. The order in which servers
    // are tried rests on these numbers.
    const DataCentrePing table[] = {{20, 30, 1, 0, 0}, {10, 30, 1, 0, 0}, {30, 90, 1, 0, 0}};
    DataCentrePing_SetTableForTest(table, 3);
  }
  void TearDown() override {
    // Reset comes first, while the fakes are still installed, so that anything it sends or
    // releases goes to them.
    ServerAcquire_Reset();
    ServerAcquire_SetNetHooks(nullptr);
    ServerAcquire_SetClockForTest(nullptr);
    ServerAcquire_SetPartyHooks({});
    DataCentrePing_SetTableForTest(nullptr, 0);
  }
  ServerAcquirePartyHooks party_ = {};

  // A message from the server (or from elsewhere) through the connectionless dispatch.
  bool Receive(const NetAdr& from, uint32_t type, void (*write)(NetMsg*) = nullptr, const char* head = "dspre") {
    // Both message views below work on this buffer, so it has to live until the dispatch returns.
    uint8_t buffer[DSPRE_MAX_MESSAGE];
    NetMsg msg;
    MSG_Init(&msg, buffer, sizeof(buffer));
    MSG_WriteString(&msg, head);
    MSG_WriteBits(&msg, type, DSPRE_TYPE_BITS);
    if (write) write(&msg);
    NetMsg in;
    // The reader gets only the bytes written, so a payload shorter than its count claims ends
    // early, as a cut packet would.
    MSG_InitReadOnly(&in, buffer, msg.cursize);
    MSG_BeginReading(&in);
    // The dispatcher takes the head word as its own argument and expects the message to stand at
    // the type bits.
    MSG_ReadString(&in);
    return ServerAcquire_DispatchMessage(0, head, from, &in);
  }
  static void AcquiredOk(NetMsg* m) {
    // The answer code, 0 in a reply that leaves the server acquired.
    MSG_WriteBits(m, 0, 4);
    MSG_WriteLong(m, 77);      // id
    MSG_WriteLong(m, 814118);  // build
    MSG_WriteLong(m, 4242);    // token
  }
  std::vector<uint32_t> SentTypes() const {
    std::vector<uint32_t> t;
    for (const SentMessage& m : s_net.sent) t.push_back(m.type);
    return t;
  }
  // Searching, the list in, the first server's address usable: an Acquire went out.
  void StartAndList(const std::vector<std::pair<uint8_t, uint16_t>>& servers) {
    ServerAcquire_Start(0);
    // A failed ASSERT in a helper leaves only the helper, and the calling test carries on.
    ASSERT_EQ(ServerAcquire_GetStage(), ServerAcquireStage::Searching);
    entries.clear();
    hosts.clear();
    hosts.reserve(servers.size());
    for (const auto& s : servers) hosts.emplace_back(s.first);
    // Each entry points into hosts, so hosts is filled completely before the first entry is made.
    // Both are members so that the pointers stay good after this helper returns.
    for (size_t i = 0; i < servers.size(); i++) entries.push_back({hosts[i].hostInfo, servers[i].second});
    ServerAcquire_OnServerListEntries(entries.data(), static_cast<int>(entries.size()));
  }
  // Acquires server n of a one-entry list.
  void Acquire(uint8_t n) {
    // Data centre 10 has a ping in the fixture's table, without which the entry would not be
    // tried.
    StartAndList({{n, 10}});
    ServerAcquire_Frame();
    ASSERT_EQ(s_net.sent.back().type, DSPRE_ACQUIRE);
    // The reply has to come from the address CreateAddress made for n, or it is ignored as a
    // stranger's.
    Receive(ServerAt(n), DSPRE_ACQUIRED, AcquiredOk);
    ASSERT_TRUE(ServerAcquire_IsAcquired());
  }
  std::vector<TestServer> hosts;
  std::vector<ServerListEntry> entries;
};

TEST_F(ServerAcquireTest, EqualPingsTryTheEarlierEntryAndADataCentreNotPingedIsNeverTried) {
  // Server 1 sits in data centre 99, which has no ping. Servers 2 and 3 tie at 30 and server 4 has
  // 90, so the order is 2, 3, 4.
  StartAndList({{1, 99}, {2, 20}, {3, 10}, {4, 30}});
  EXPECT_EQ(ServerAcquire_GetStage(), ServerAcquireStage::Requesting);
  std::vector<int> tried;
  // The stage turns Done after the third release, so the loop ends after three passes. The bound
  // of 4 only stops a run that would not end.
  for (int i = 0; i < 4 && ServerAcquire_GetStage() == ServerAcquireStage::Requesting; i++) {
    ServerAcquire_Frame();  // the address is usable: the Acquire goes out
    tried.push_back(s_net.sent.back().to.port);
    EXPECT_EQ(s_net.sent.back().type, DSPRE_ACQUIRE);
    s_now += 3001;  // no Acquired: released, the next one
    // This frame sends the Release and moves on, but the next server's Acquire waits for the frame
    // at the top of the next pass.
    ServerAcquire_Frame();
    EXPECT_EQ(s_net.sent.back().type, DSPRE_RELEASE);
  }
  EXPECT_EQ(tried, (std::vector<int>{2, 3, 4})) << "20 and 10 both ping 30: the earlier entry first; 99 never";
  EXPECT_EQ(ServerAcquire_GetStage(), ServerAcquireStage::Done);
  EXPECT_EQ(ServerAcquire_GetError(), SERVER_ACQUIRE_ALL_FAILED);
}

TEST_F(ServerAcquireTest, TheSearchEndsEachWayWithItsStageAndError) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*end)();
    ServerAcquireStage stage;
    uint32_t error;
  } cases[] = {
      {"cancelled", [] { ServerAcquire_OnSearchCancelled("user request"); }, ServerAcquireStage::Idle,
       SERVER_ACQUIRE_CANCELLED},
      {"failed", [] { ServerAcquire_OnSearchFailed(); }, ServerAcquireStage::Done, SERVER_ACQUIRE_SEARCH_FAILED},
      {"no server", [] { ServerAcquire_OnServerListEntries(nullptr, 0); }, ServerAcquireStage::Done,
       SERVER_ACQUIRE_NO_SERVER},
  };
  for (const Case& c : cases) {
    // Each case leaves its own stage and error behind, which the next one must not inherit.
    ServerAcquire_Reset();
    ServerAcquire_Start(0);
    EXPECT_TRUE(s_party.searchStarted);
    c.end();
    EXPECT_EQ(ServerAcquire_GetStage(), c.stage) << c.name;
    EXPECT_EQ(ServerAcquire_GetError(), c.error) << c.name;
  }
  // With nothing in range Start itself ends in Done, and no list or failure has to arrive.
  s_party.inRangeCount = 0;
  ServerAcquire_Reset();
  ServerAcquire_Start(0);
  EXPECT_EQ(ServerAcquire_GetStage(), ServerAcquireStage::Done) << "no data centre in range";
  EXPECT_EQ(ServerAcquire_GetError(), SERVER_ACQUIRE_NO_SERVER);
}

// The search asks for servers of the content's stamp: the build's low byte over 0x243A without
// the content, the content's own stamp once it gives one.
TEST_F(ServerAcquireTest, TheSearchKeyIsTheContentsServerStamp) {
  ServerAcquire_Start(0);
  // Build 814118 is 0xC6C26, its low byte is 0x26, and that above 0x243A gives 0x0026243A.
  EXPECT_EQ(s_party.searchKey, 0x0026243Au);
  ServerAcquirePartyHooks hooks = party_;
  // The fixture leaves this hook null, which is the case without content checked above.
  hooks.serverStamp = [] { return 0x0526243Au; };
  ServerAcquire_SetPartyHooks(hooks);
  ServerAcquire_Reset();
  ServerAcquire_Start(0);
  EXPECT_EQ(s_party.searchKey, 0x0526243Au);
}

TEST_F(ServerAcquireTest, AnEmptySearchMarksItsDataCentres) {
  ServerAcquire_Start(0);
  ServerAcquire_OnServerListEntries(nullptr, 0);
  DataCentrePing out[4];
  // Room in the array going in, entries written coming out.
  int count = 4;
  DataCentrePing_GetTable(&count, out, DSPING_MAX_USABLE_PING, true);
  ASSERT_EQ(count, 3);
  // The party offered 10 and 20 to the search, so those two carry the mark, while 30 was not
  // searched and stays at 0.
  for (int i = 0; i < count; i++) EXPECT_EQ(out[i].flags, out[i].id == 30 ? 0 : 1) << out[i].id;
}

TEST_F(ServerAcquireTest, AnAcquiredServerIsClaimedKeptAliveAndLostAfterSilence) {
  Acquire(5);
  EXPECT_EQ(ServerAcquire_GetServerId(), 77u);
  EXPECT_EQ(ServerAcquire_GetServerToken(), 4242u);
  EXPECT_EQ(s_net.sent.back().type, DSPRE_CLAIM);
  // The Acquire and Claim are dropped so that the list below holds keep-alives alone.
  s_net.sent.clear();
  // Four seconds in one-second frames pass the interval once, so exactly one keep-alive is due.
  for (int i = 0; i < 4; i++) {
    s_now += 1000;
    ServerAcquire_Frame();
  }
  ASSERT_EQ(SentTypes(), (std::vector<uint32_t>{DSPRE_KEEP_ALIVE}));
  EXPECT_FALSE(s_net.sent[0].reliable) << "keep-alives are plain packets";
  Receive(ServerAt(5), DSPRE_KEEP_ALIVE_ACK);
  EXPECT_EQ(ServerAcquire_GetLastHeard(), s_now);
  // Counted from the acknowledgement just received, which moved the last-heard time up to now.
  s_now += 25001;
  ServerAcquire_Frame();
  EXPECT_EQ(s_party.serverLost, 1) << "silent for longer than the limit";
  EXPECT_EQ(ServerAcquire_GetLink(), ServerLinkState::None);
}

TEST_F(ServerAcquireTest, MatchEndedPushesTheNextKeepAliveTenSecondsOn) {
  Acquire(5);
  // The stages have to be walked in order: Reserved, then InMatch when the match starts, and Done
  // when it ends.
  ServerAcquire_SendReservation(0);
  EXPECT_EQ(ServerAcquire_GetStage(), ServerAcquireStage::Reserved);
  EXPECT_EQ(s_net.sent.back().type, DSPRE_RESERVE);
  Receive(ServerAt(5), DSPRE_MATCH_STARTED);
  ASSERT_EQ(ServerAcquire_GetStage(), ServerAcquireStage::InMatch);
  Receive(ServerAt(5), DSPRE_MATCH_ENDED, [](NetMsg* m) { MSG_WriteByte(m, 0); });
  EXPECT_EQ(ServerAcquire_GetStage(), ServerAcquireStage::Done);
  // Both stamps now lie ahead of the clock, at 60000 against 50000. A plain unsigned difference
  // one second later, 51000 - 60000, would wrap to about 4.29 billion and look like endless
  // silence.
  EXPECT_EQ(ServerAcquire_GetLastKeepAliveSent(), s_now + 10000);
  EXPECT_EQ(ServerAcquire_GetLastHeard(), s_now + 10000);
  s_net.sent.clear();
  // Ends at 63000, just 3000 past the pushed stamp, which is not yet more than the interval.
  for (int i = 0; i < 13; i++) {
    s_now += 1000;
    ServerAcquire_Frame();
  }
  EXPECT_TRUE(s_net.sent.empty()) << "nothing before ten seconds and the interval";
  EXPECT_EQ(s_party.serverLost, 0) << "and no silence counted";
  // Now 64001, 4001 past the stamp, so the keep-alive is due.
  s_now += 1001;
  ServerAcquire_Frame();
  EXPECT_EQ(SentTypes(), (std::vector<uint32_t>{DSPRE_KEEP_ALIVE}));
}

TEST_F(ServerAcquireTest, AKeptServerIsLeftByPlayerLeftAndOtherwiseReleased) {
  for (const bool keep : {false, true}) {
    Acquire(5);
    if (keep) Receive(ServerAt(5), DSPRE_KEEP_SERVER);
    EXPECT_EQ(ServerAcquire_GetKeepServerOnLeave(), keep);
    s_net.sent.clear();
    ServerAcquire_Release(true);
    ASSERT_EQ(s_net.sent.size(), 1u);
    EXPECT_EQ(s_net.sent[0].type, keep ? DSPRE_PLAYER_LEFT : DSPRE_RELEASE);
    if (keep) {
      NetMsg m;
      // The recorded packet still has its head word and type in front, and both must be read off
      // before the payload.
      MSG_InitReadOnly(&m, s_net.sent[0].bytes.data(), static_cast<int>(s_net.sent[0].bytes.size()));
      MSG_BeginReading(&m);
      MSG_ReadString(&m);
      MSG_ReadBits(&m, DSPRE_TYPE_BITS);
      EXPECT_EQ(MSG_ReadByte(&m), 0) << "the local player's slot";
      EXPECT_EQ(MSG_ReadBits(&m, 3), 2u) << "reason: the local player leaves";
    }
    EXPECT_EQ(ServerAcquire_GetLink(), ServerLinkState::None);
    // The next round acquires again and must start without this round's keep mark.
    ServerAcquire_Reset();
  }
}

TEST_F(ServerAcquireTest, UnhandledTypesAreConsumedAndStrangersIgnored) {
  Acquire(5);
  const ServerAcquireStage stage = ServerAcquire_GetStage();
  const uint32_t heard = ServerAcquire_GetLastHeard();
  s_net.sent.clear();
  for (uint32_t type = 0; type < 32; type++) {
    // Types 6 to 18 and 20 are skipped because they have an effect of their own.
    const bool unhandled = type <= 5 || type == 19 || type >= 21;
    if (!unhandled) continue;
    // The clock moves before each message, so a type that wrongly refreshed the last-heard time
    // would show up below.
    s_now += 1;
    EXPECT_TRUE(Receive(ServerAt(5), type)) << type;
  }
  EXPECT_EQ(ServerAcquire_GetStage(), stage);
  EXPECT_EQ(ServerAcquire_GetLastHeard(), heard);
  EXPECT_TRUE(s_net.sent.empty());

  EXPECT_TRUE(Receive(ServerAt(6), DSPRE_KEEP_SERVER)) << "consumed";
  EXPECT_FALSE(ServerAcquire_GetKeepServerOnLeave()) << "but another address is not the server";
  s_now += 5;
  Receive(ServerAt(6), DSPRE_KEEP_ALIVE_ACK);
  EXPECT_EQ(ServerAcquire_GetLastHeard(), heard);
  // The longer word begins with the right one, so a comparison of the prefix alone would accept
  // it.
  EXPECT_FALSE(Receive(ServerAt(5), DSPRE_KEEP_SERVER, nullptr, "dsprex")) << "another head word";

  // A slot of 18 or more is never stored.
  Receive(ServerAt(5), DSPRE_SLOT_STATES, [](NetMsg* m) {
    // Two pairs of slot and state follow: slot 18 with 3, then slot 1 with 4. The refused pair
    // still takes up its bytes, so the next one is read from the right place.
    MSG_WriteByte(m, 2);
    MSG_WriteByte(m, 18);
    MSG_WriteByte(m, 3);
    MSG_WriteByte(m, 1);
    MSG_WriteByte(m, 4);
  });
  EXPECT_EQ(ServerAcquire_GetSlotState(1), SERVER_SLOT_ADMITTED);
  // A cut message changes nothing after its end.
  Receive(ServerAt(5), DSPRE_SLOT_STATES, [](NetMsg* m) { MSG_WriteByte(m, 200); });
}

TEST_F(ServerAcquireTest, AMemberFollowsAndLeavesAnEndedLobbyOnlyWhenThePartyHasSettled) {
  s_party.host = false;
  const TestServer host(9);
  AcquiredServer record = {};
  record.dataCentreId = 10;
  record.serverToken = 4242;
  std::memcpy(record.hostInfo, host.hostInfo, sizeof(record.hostInfo));
  struct Case {
    // The two ages stand on either side of one second since the party last changed.
    uint32_t changedAgo;
    bool leaves;
  } cases[] = {{999, false}, {1001, true}};
  for (const Case& c : cases) {
    ServerAcquire_Reset();
    // The fake party is shared by both cases, so an earlier message would pass for a new one.
    s_party.leftWith.clear();
    ServerAcquire_FollowServer(record);
    ASSERT_EQ(ServerAcquire_GetStage(), ServerAcquireStage::Following);
    // A follower has no Acquire to send. Its first frame goes straight to the Claim.
    ServerAcquire_Frame();
    ASSERT_EQ(s_net.sent.back().type, DSPRE_CLAIM);
    // A count of 0 is enough, since the arrival of the reply completes the follow and not its
    // contents.
    Receive(ServerAt(9), DSPRE_SLOT_STATES, [](NetMsg* m) { MSG_WriteByte(m, 0); });
    ASSERT_TRUE(ServerAcquire_IsAcquired()) << "the SlotStates reply completes the follow";
    // At 50000 this gives 49001, too recent to leave, and then 48999, which is settled.
    s_party.lastStateChange = s_now - c.changedAgo;
    Receive(ServerAt(9), DSPRE_LOBBY_ENDED);
    EXPECT_EQ(s_party.leftWith, c.leaves ? "@XBOXLIVE_LOBBYENDED" : "") << c.changedAgo;
  }
  // A member's keep-alive carries the server token.
  s_net.sent.clear();
  // The fake LeaveParty only notes its message, so the link from the last case still stands and a
  // keep-alive falls due.
  s_now += 3001;
  ServerAcquire_Frame();
  ASSERT_EQ(SentTypes(), (std::vector<uint32_t>{DSPRE_MEMBER_KEEP_ALIVE}));
}

TEST_F(ServerAcquireTest, TheLobbyFlagsReachTheAttributeWordOnlyWhenTheyChanged) {
  s_party.flagA = true;
  ServerAcquire_TakeThreadResults();
  EXPECT_FALSE(s_party.attributeA) << "not marked pending";
  // The first call must have ignored the flag because nothing was pending, and this mark alone
  // makes the second one apply it.
  s_party.flagsPending = true;
  ServerAcquire_TakeThreadResults();
  EXPECT_TRUE(s_party.attributeA);
  EXPECT_FALSE(s_party.attributeB);
  Acquire(5);
  Receive(ServerAt(5), DSPRE_LOBBY_FLAGS, [](NetMsg* m) {
    // The first bit is flag A and the second flag B, the reverse of what the party holds, so both
    // attributes have to change. They do so within the dispatch, without another
    // TakeThreadResults.
    MSG_WriteBit0(m);
    MSG_WriteBit1(m);
  });
  EXPECT_FALSE(s_party.attributeA);
  EXPECT_TRUE(s_party.attributeB);
}

}  // namespace
