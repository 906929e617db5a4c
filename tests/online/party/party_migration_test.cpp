// The host migration's messages and rounds, on a lobby where this machine is one member and
// the others are sockets of the test; the clock moves only when the test steps it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "net/net_loopback.h"
#include "online/party/host_bandwidth_test.h"
#include "online/party/party_data.h"
#include "online/party/party_frame.h"
#include "online/party/party_host.h"
#include "online/party/party_messages.h"
#include "online/party/party_migration.h"
#include "online/platform/live_session.h"
#include "support/party_records_fixture.h"

namespace {

// Plays the other machines of a migration through sockets and checks what this machine answers,
// whom it elects and how a round ends. A Wire holds a message as its sender writes it; Deliver
// tokenizes the head and dispatches the rest with the address of the sending slot. Frames steps
// the clock and runs the party, and Drain and ReadAt look at what reached a peer's socket. The
// fixture keeps session members, party slots and addresses matched by slot number. Tests that
// rebuild the lobby for each row reset the session and clear the member slots afterwards, so no
// member is carried over.
constexpr uint64_t kMe = 0x5500000000000001ull;
uint64_t XuidOf(int slot) { return 0x4400000000000000ull + uint64_t(slot); }

NetAdr Loopback() {
  NetAdr a{};
  a.type = NA_LOOPBACK;
  a.registryIndex = NET_LOCAL_REGISTRY_INDEX;
  return a;
}

struct Shown {
  std::string text, menu;
};
Shown g_shown;
// The hook is a plain function, so the result goes to a global and a later call replaces an
// earlier one. Both arguments become std::string and must not be null.
void RecordShown(const char* text, const char* menu) { g_shown = {text, menu}; }

// One message as the sender writes it.
struct Wire {
  // Reader reads from this array, so the Wire has to outlive the NetMsg it returns. A temporary
  // passed to Deliver lives until that call ends.
  uint8_t data[PARTY_MIGRATION_MESSAGE_MAX];
  NetMsg msg;
  Wire(PartyMigrationKind kind, const PartyMigrationMessage& m, int instance = 0) {
    MSG_Init(&msg, data, sizeof(data));
    PartyMigration_WriteMessage(&msg, instance, kind, m);
  }
  explicit Wire(const char* text) {
    MSG_Init(&msg, data, sizeof(data));
    MSG_WriteString(&msg, text);
  }
  // A reader just behind the head, with the head tokenized, as the client hands it on.
  NetMsg Reader(int length, char* head, int headSize) const {
    NetMsg in;
    // length may be less than what was written; that is how the tests make a message that was cut
    // short.
    MSG_InitReadOnly(&in, data, length);
    MSG_BeginReading(&in);
    // Reading the head moves the position past its terminating zero, which is where
    // PartyMigration_ReadMessage expects to begin.
    MSG_ReadStringToBuffer(&in, head, headSize);
    return in;
  }
};

Wire FindBest(uint32_t round) {
  PartyMigrationMessage m{};
  m.round = round;
  return Wire(PARTYMIGRATE_FINDBEST, m);
}

// The values are mostly nonzero and differ from one another, so a field that was dropped or
// swapped shows up. keyId is marked at its first byte and key at index 15, to notice a copy that
// stops early.
PartyMigrationMessage Sample() {
  PartyMigrationMessage m{};
  m.round = 2;
  m.slot = 5;
  m.coordinatorSlot = 3;
  m.xuid = 0x1122334455667788ull;
  m.telemetry = 1;
  m.migrationId = 0xCAFEF00DDEADBEEFull;
  m.info.uploadBandwidth = 123456;
  m.info.natType = 1;
  m.info.reachMask = 0xFFFFFFFFu;
  m.info.hostScore = 42.5f;
  m.sessionInfo.keyId[0] = 9;
  m.sessionInfo.key[15] = 7;
  return m;
}

class PartyMigrationTest : public partytest::PartyRecordsTest {
 protected:
  PartyMigrationTest() : PartyRecordsTest("Me", kMe) {}
  void SetUp() override {
    PartyRecordsTest::SetUp();
    g_shown = {};
    PartyMigration_SetMenuHook(RecordShown);
    Use(Party_GetLobbyParty());
  }
  void TearDown() override {
    PartyMigration_SetMenuHook(nullptr);
    party->inUse = 0;
    PartyRecordsTest::TearDown();
  }
  // Points the fixture at a record and opens a session on it. hosting is cleared here, so a test
  // that hosts has to set it after this call. Rows that rebuild the lobby call it again, since the
  // session was reset at the end of the row before.
  void Use(PartyData* record) {
    party = record;
    party->inUse = 1;
    party->running = 1;
    party->hosting = 0;
    session = party->session;
    Session_Create(session, 0, 33, 0, 18);
    Session_WaitForCreate(session);
    session->active = 1;
  }
  void AddMe(int slot) {
    // A failed ASSERT in a helper leaves the helper but not the test that called it, so the test
    // goes on without this member.
    ASSERT_TRUE(Session_AddMember(0, session, kMe, false, slot, 0, nullptr, Loopback()));
    // 0x3FFFF has bits 0 to 17 set: this member hears all 18 slots of the session, and the local
    // mask below says the same.
    Session_SetMemberTalkerMask(session, slot, 0x3FFFF);
    Session_SetLocalTalkerMask(session, 0x3FFFF);
    Place(slot, kMe);
  }
  void AddPeer(int slot) {
    peers[slot] = std::make_unique<nettest::UdpPeer>();
    // The address is kept by slot because Deliver uses it as the sender and the tests compare it
    // with hostAddress. The id 0x500 + slot keeps the peers' registrations apart.
    adrs[slot] = Register(*peers[slot], 0x500 + uint64_t(slot));
    ASSERT_TRUE(Session_AddMember(0, session, XuidOf(slot), false, slot, 0, nullptr, adrs[slot]));
    Session_SetMemberTalkerMask(session, slot, 0x3FFFF);
    Place(slot, XuidOf(slot));
  }
  void Place(int slot, uint64_t xuid) {
    party->members[slot].status = PARTYSTATUS_PRESENT;
    party->members[slot].xuid = xuid;
    std::snprintf(party->members[slot].info.name, sizeof(party->members[slot].info.name), "m%d", slot);
  }
  // A message from a member's socket, handed to the record as the client would.
  void Deliver(const Wire& w, int fromSlot, int length = -1) {
    char head[PARTY_MIGRATION_TEXT_MAX];
    // A negative length stands for the whole message, and any other value is the number of bytes
    // handed over.
    NetMsg in = w.Reader(length < 0 ? w.msg.cursize : length, head, sizeof(head));
    // The handler can read the head's arguments while the tokenizer is pushed, so the pop has to
    // wait until the dispatch is done.
    Cmd_PushTokenizer(head, 8);
    // A slot that never got a peer has a zeroed address here, which is how a test sends as a
    // stranger.
    Party_DispatchMessage(party, Cmd_GetArg(0), 0, adrs[fromSlot], &in);
    Cmd_PopTokenizer();
  }
  void Frames(int ms, int step = 100) {
    for (int t = 0; t < ms; t += step) {
      // The clock moves before the frame runs, so the frame sees the new time. Whole steps are
      // taken: Frames(250) runs three frames and moves 300 ms.
      StepClock(uint64_t(step));
      Party_Frame(party, 0, step);
    }
  }
  // Everything a member's socket holds, as one text for searching.
  std::string Drain(int slot) {
    std::string all;
    for (;;) {
      bool got = false;
      std::vector<uint8_t> d = peers[slot]->Receive(&got);
      if (!got) break;
      // The bytes are appended by range because datagrams hold zeros, and a search in a
      // std::string goes on past them. The newline after each keeps a match from spanning two
      // datagrams.
      all.append(d.begin(), d.end());
      all.push_back('\n');
    }
    return all;
  }
  // The first message of that head in a member's socket, read back; false when none came.
  bool ReadAt(int slot, PartyMigrationKind kind, const char* head, PartyMigrationMessage* out) {
    for (;;) {
      bool got = false;
      std::vector<uint8_t> d = peers[slot]->Receive(&got);
      if (!got) return false;
      const std::string text(d.begin(), d.end());
      // The terminating zero is part of the search, so a head that merely begins with the same
      // letters does not match. Datagrams without a match are consumed and lost to later reads.
      const size_t at = text.find(std::string(head) + '\0');
      if (at == std::string::npos) continue;
      // The transport frames a datagram with its length before and two check bytes after.
      constexpr size_t kTrailer = 2;
      // The sizes are unsigned; without this check a datagram too short for the trailer would wrap
      // around to a huge length below.
      if (d.size() < at + kTrailer) return false;
      NetMsg in;
      // The trailer is left out because PartyMigration_ReadMessage refuses a message with even one
      // byte too many.
      MSG_InitReadOnly(&in, d.data() + at, int(d.size() - at - kTrailer));
      MSG_BeginReading(&in);
      MSG_ReadString(&in);
      return PartyMigration_ReadMessage(&in, kind, out);
    }
  }
  PartyData* party = nullptr;
  SessionData* session = nullptr;
  std::unique_ptr<nettest::UdpPeer> peers[PARTY_MEMBER_SLOTS];
  // Zeroed at the start and left as they are when a peer is reset; AddPeer overwrites the entry
  // when a slot is used again.
  NetAdr adrs[PARTY_MEMBER_SLOTS] = {};
};

TEST(PartyMigrationMessageTest, EachMessageReadsBackAndAnyCutOrExtraByteIsRefused) {
  const PartyMigrationKind kinds[] = {PARTYMIGRATE_FINDBEST, PARTYMIGRATE_NOMINEE,  PARTYMIGRATE_MIGRATETO,
                                      PARTYMIGRATE_SESSINFO, PARTYMIGRATE_MAKEHOST, PARTYMIGRATE_MAKEHOSTTEST,
                                      PARTYMIGRATE_MAKEHOSTERROR};
  const PartyMigrationMessage sent = Sample();
  for (PartyMigrationKind kind : kinds) {
    SCOPED_TRACE(int(kind));
    Wire w(kind, sent);
    char head[PARTY_MIGRATION_TEXT_MAX];
    NetMsg in = w.Reader(w.msg.cursize, head, sizeof(head));
    PartyMigrationMessage got{};
    ASSERT_TRUE(PartyMigration_ReadMessage(&in, kind, &got));
    if (kind == PARTYMIGRATE_FINDBEST) {
      // The round of this kind travels as an argument in the head, so of the body just the
      // migration id is compared.
      EXPECT_STREQ(head, "0findbest 2");
      EXPECT_EQ(got.migrationId, sent.migrationId);
    } else {
      EXPECT_EQ(got.round, sent.round);
      EXPECT_EQ(got.xuid, sent.xuid);
      EXPECT_EQ(got.slot, sent.slot);
    }
    if (kind == PARTYMIGRATE_NOMINEE) {
      EXPECT_EQ(0, std::memcmp(&got.info, &sent.info, sizeof(sent.info)));
    }
    if (kind == PARTYMIGRATE_SESSINFO) {
      EXPECT_EQ(0, std::memcmp(&got.sessionInfo, &sent.sessionInfo, sizeof(sent.sessionInfo)));
      EXPECT_EQ(got.coordinatorSlot, 3);
    }
    NetMsg cut = w.Reader(w.msg.cursize - 1, head, sizeof(head));
    EXPECT_FALSE(PartyMigration_ReadMessage(&cut, kind, &got)) << "one byte short";
    // One byte larger than the longest message, so the extra byte fits for any kind. It is zero,
    // which shows that the length alone is enough for a refusal.
    uint8_t longer[PARTY_MIGRATION_MESSAGE_MAX + 1] = {};
    std::memcpy(longer, w.data, size_t(w.msg.cursize));
    NetMsg extra;
    MSG_InitReadOnly(&extra, longer, w.msg.cursize + 1);
    MSG_BeginReading(&extra);
    MSG_ReadString(&extra);
    EXPECT_FALSE(PartyMigration_ReadMessage(&extra, kind, &got)) << "one byte over";
  }
}

TEST(PartyMigrationMessageTest, AMachineThatCannotHostTravelsAsSlot255) {
  PartyMigrationMessage m = Sample();
  m.slot = PARTY_MIGRATION_NO_SLOT;
  Wire w(PARTYMIGRATE_NOMINEE, m);
  char head[PARTY_MIGRATION_TEXT_MAX];
  NetMsg in = w.Reader(w.msg.cursize, head, sizeof(head));
  PartyMigrationMessage got{};
  // The reader has to let this slot value through although it names no member, or a machine that
  // cannot host could not answer.
  ASSERT_TRUE(PartyMigration_ReadMessage(&in, PARTYMIGRATE_NOMINEE, &got));
  EXPECT_EQ(got.slot, PARTY_MIGRATION_NO_SLOT);
}

TEST(PartyMigrationMessageTest, TheMigrationIdHashesTheFoldedNameWithItsZeroAndTheTime) {
  // 64-bit FNV-1a of the bytes 'a', 'b', 0.
  constexpr uint64_t kAb = 0xe72003190541fc1eull;
  EXPECT_EQ(PartyMigration_MakeId("Ab", 0), kAb);
  // Both spellings fold to the same bytes, and the time is then XORed in. 77 is 0x4D, so the last
  // byte 0x1e becomes 0x53 and the others stay.
  EXPECT_EQ(PartyMigration_MakeId("aB", 77), kAb ^ 77);
}

// The host at slot 0 hands over; this machine (slot 1, the first member outside the host's
// party) coordinates; the members at 2 and 3 answer or stay silent.
TEST_F(PartyMigrationTest, WithoutEveryAnswerTheCoordinatorElectsAfterTheSelectionTime) {
  const struct Case {
    const char* name;
    bool othersAnswer;
    int earliest, latest;  // ms after "findbest" when the candidate's test starts
  } cases[] = {
      // Its own information waits for its 1000 ms ping test.
      {"everyone answered", true, 1000, 1100},
      {"two members silent", false, 2200, 2300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Party_GetLobbyParty());
    for (int slot : {0, 2, 3}) AddPeer(slot);
    AddMe(1);
    party->hostSlot = 0;
    party->hostAddress = adrs[0];
    // A message of another round is ignored, so each row goes back to the round that FindBest(0)
    // carries.
    party->migration.round = 0;
    Deliver(FindBest(0), 0);
    ASSERT_TRUE(party->migration.migrating);
    EXPECT_TRUE(party->migration.isCoordinator);
    EXPECT_EQ(party->migration.coordinatorSlot, 1);
    if (c.othersAnswer) {
      for (int slot : {0, 2, 3}) {
        PartyMigrationMessage m{};
        m.slot = PARTY_MIGRATION_NO_SLOT;
        m.xuid = XuidOf(slot);
        m.info.natType = PARTY_MIGRATION_NAT_CANNOT_HOST;
        // The message leaves its round at 0, which matches the round set above. The old host at
        // slot 0 answers too, as it is still a member.
        Deliver(Wire(PARTYMIGRATE_NOMINEE, m), slot);
        EXPECT_TRUE(party->migration.members[slot].answered);
        EXPECT_FALSE(party->migration.members[slot].hasInfo) << "a machine that cannot host is no candidate";
      }
    }
    int elapsed = 0;
    // The 4000 ms bound ends the wait if no test ever starts. elapsed grows in steps of 100, so it
    // is the first multiple of 100 at which the test was seen running.
    while (elapsed < 4000 && !HostBandwidthTest_IsRunning(&party->migration.bandwidthTest)) {
      Frames(100);
      elapsed += 100;
    }
    EXPECT_GE(elapsed, c.earliest);
    EXPECT_LE(elapsed, c.latest);
    // This machine is the one member with candidate information in either row, so the coordinator
    // elects itself.
    EXPECT_EQ(party->migration.bandwidthTest.candidate, 1);
    if (!c.othersAnswer) {
      EXPECT_NE(Drain(2).find("0mpng "), std::string::npos);
      // Its pings never came back: the test's whole length counts as its ping.
      EXPECT_EQ(party->migration.members[2].pingSum, 1000);
      EXPECT_EQ(party->migration.members[2].pingCount, 1);
    }
    // The migration is stopped while its members and their sockets still exist; after that the
    // lobby is emptied for the next row.
    PartyMigration_Stop(party);
    for (auto& p : peers) p.reset();
    Session_ResetAll();
    for (PartyMember& m : party->members) Party_ClearMemberSlot(&m);
  }
}

// The host armed to hand the lobby away before searching: it waits for its state to be a second
// old, then gives up when only its own players are there, else starts a migration.
TEST_F(PartyMigrationTest, MigrateBeforeSearchWaitsThenHandsTheLobbyAway) {
  // A true result covers both waiting and a migration that has begun, and stillArmed tells them
  // apart. False means there is nothing to wait for: it was not armed, or it gave up and disarmed
  // itself.
  const struct Case {
    const char* name;
    bool armed;
    int stateAgeMs;
    bool peer;
    bool result, stillArmed, migrating;
  } cases[] = {
      {"not armed", false, 5000, true, false, false, false},
      {"the state is new", true, 0, true, true, true, false},
      {"only this machine's players", true, 5000, false, false, false, false},
      {"a member who can take over", true, 5000, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Party_GetLobbyParty());
    party->hosting = 1;
    AddMe(0);
    party->hostSlot = 0;
    if (c.peer) AddPeer(2);
    // The two counts are the precondition of the rows: 1 local of 1 member means nobody can take
    // over, 1 of 2 means that somebody can.
    EXPECT_EQ(Party_CountLocalPresentMembers(party), 1);
    EXPECT_EQ(Party_CountMembers(party), c.peer ? 2 : 1);
    party->migrateBeforeSearch = c.armed ? 1 : 0;
    // The start is moved into the past instead of running frames, so a row with 5000 is well over
    // a second old at once.
    party->hostStartTime = Sys_GetTimeMs() - uint32_t(c.stateAgeMs);
    EXPECT_EQ(PartyHost_MigrateBeforeSearch(party, 0), c.result);
    EXPECT_EQ(party->migrateBeforeSearch != 0, c.stillArmed);
    EXPECT_EQ(party->migration.migrating != 0, c.migrating);
    if (c.migrating) EXPECT_NE(Drain(2).find("findbest"), std::string::npos);
    PartyMigration_Stop(party);
    for (auto& p : peers) p.reset();
    Session_ResetAll();
    for (PartyMember& m : party->members) Party_ClearMemberSlot(&m);
  }
}

TEST_F(PartyMigrationTest, AMachineThatCannotHostStillAnswersWithSlot255AndNatType3) {
  for (int slot : {0, 1}) AddPeer(slot);
  AddMe(3);
  // This has to follow AddMe, which marks the slot present. The session still lists this machine,
  // so it takes part in the round without a slot of its own.
  party->members[3].status = PARTYSTATUS_EMPTY;  // this machine has no slot to host from
  party->hostSlot = 0;
  party->hostAddress = adrs[0];
  Deliver(FindBest(0), 0);
  ASSERT_TRUE(party->migration.migrating);
  EXPECT_FALSE(party->migration.isCoordinator);
  EXPECT_EQ(party->migration.ownSlot, PARTY_MIGRATION_NO_SLOT);
  PartyMigrationMessage got{};
  ASSERT_TRUE(ReadAt(1, PARTYMIGRATE_NOMINEE, "0nominee", &got)) << "the coordinator at slot 1 hears it";
  EXPECT_EQ(got.slot, PARTY_MIGRATION_NO_SLOT);
  EXPECT_EQ(got.xuid, kMe);
  EXPECT_EQ(got.info.natType, PARTY_MIGRATION_NAT_CANNOT_HOST);
  // No upload and no reach are reported, so the answer tells the coordinator not to wait without
  // offering a candidate.
  EXPECT_EQ(got.info.uploadBandwidth, 0u);
  EXPECT_EQ(got.info.reachMask, 0u);
}

// This machine is member 2; the coordinator is the member at slot 1; 3 is the new host.
TEST_F(PartyMigrationTest, AMigrateToIsTakenOnlyFromTheCoordinatorForTheRoundAndTheSlotsOwnId) {
  for (int slot : {0, 1, 3}) AddPeer(slot);
  AddMe(2);
  party->hostSlot = 0;
  party->hostAddress = adrs[0];
  PartyMigrationMessage good{};
  good.round = 1;
  good.coordinatorSlot = 1;
  good.slot = 3;
  good.xuid = XuidOf(3);
  // The first row is accepted and the others each change one thing. XuidOf(1) belongs to a real
  // member, but slot 3 holds XuidOf(3), so the pair does not match. Sender 5 was never added.
  const struct Case {
    const char* name;
    uint32_t round;
    uint64_t xuid;
    int from;
    int cut;
    int decided;
  } cases[] = {
      {"as sent", 1, XuidOf(3), 1, 0, 3},
      {"the previous round", 0, XuidOf(3), 1, 0, -1},
      {"another member's id in that slot", 1, XuidOf(1), 1, 0, -1},
      {"one byte short", 1, XuidOf(3), 1, 1, -1},
      {"from a stranger", 1, XuidOf(3), 5, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    party->migration.migrating = 0;
    party->migration.migrateToPending = 0;
    // The accepted row leaves 3 here; without the reset the refused rows would find that value
    // instead of -1.
    party->migration.decidedHost = -1;
    party->migration.round = 1;
    // With no coordinator stored, the handler has to work out from the lobby that slot 1 is
    // entitled to send this.
    party->migration.coordinatorSlot = PARTY_MIGRATION_NO_SLOT;
    PartyMigrationMessage m = good;
    m.round = c.round;
    m.xuid = c.xuid;
    const Wire w(PARTYMIGRATE_MIGRATETO, m);
    Deliver(w, c.from, w.msg.cursize - c.cut);
    EXPECT_EQ(party->migration.decidedHost, c.decided);
  }
}

TEST_F(PartyMigrationTest, TheNewHostsSessionInfoEndsTheMigrationAndTheRoundWrapsFrom3To0) {
  for (int slot : {0, 1, 3}) AddPeer(slot);
  AddMe(2);
  party->hostSlot = 0;
  party->hostAddress = adrs[0];
  party->migration.round = 3;
  PartyMigrationMessage move{};
  move.round = 3;
  move.coordinatorSlot = 1;
  move.slot = 3;
  move.xuid = XuidOf(3);
  Deliver(Wire(PARTYMIGRATE_MIGRATETO, move), 1);
  // No "findbest" came before, so a valid "migrate to" is enough to put this machine into the
  // migration.
  ASSERT_TRUE(party->migration.migrating);
  ASSERT_EQ(party->migration.decidedHost, 3);

  PartyMigrationMessage info{};
  info.slot = 3;
  info.xuid = XuidOf(3);
  info.round = 3;
  info.coordinatorSlot = 1;
  info.sessionInfo.keyId[0] = 0x42;
  // Empties the socket first, so the search for the acknowledgement below sees just what the
  // session info caused.
  Drain(3);
  Deliver(Wire(PARTYMIGRATE_SESSINFO, info), 3);
  EXPECT_FALSE(party->migration.migrating);
  EXPECT_EQ(party->migration.round, 0u);
  EXPECT_EQ(party->hostSlot, 3);
  EXPECT_TRUE(NET_CompareAdr(party->hostAddress, adrs[3]));
  EXPECT_EQ(party->sessionInfo.keyId[0], 0x42);
  // The 2 is this machine's own slot, which tells the new host who has acknowledged.
  EXPECT_NE(Drain(3).find("0sessack 2"), std::string::npos);

  Deliver(FindBest(3), 3);
  EXPECT_FALSE(party->migration.migrating) << "a message of the previous round";
  // After round 3 the count is 0 again, so FindBest(0) is current and FindBest(3) is old. Both
  // come from slot 3, now the host, so the round makes the difference.
  Deliver(FindBest(0), 3);
  EXPECT_TRUE(party->migration.migrating);
}

TEST_F(PartyMigrationTest, AMakeHostRequestFailsAtOnceOrTimesOutASecondAfterItsLimit) {
  const struct Case {
    const char* name;
    bool coordinatorHere;
    int silentMs;  // how long nothing is shown
    const char* text;
  } cases[] = {
      {"the coordinator is another machine", false, 2900, "@MPUI_MAKEHOSTTIMEOUT"},
      {"the coordinator is this machine", true, 0, "@MPUI_MAKEHOSTFAILED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Party_GetPartyRecord());
    // Cleared for each row, or the text of the row before would still be there while silence is
    // expected.
    g_shown = {};
    // The private party's coordinator is its first member that is not the host.
    AddPeer(c.coordinatorHere ? 0 : 1);
    AddMe(c.coordinatorHere ? 1 : 0);
    AddPeer(2);
    party->hostSlot = 0;
    party->hosting = 1;
    party->migration.coordinatorSlot = PARTY_MIGRATION_NO_SLOT;
    PartyMigration_MakeHost(party, 2, XuidOf(2));
    if (c.silentMs) {
      EXPECT_EQ(party->migration.nominee, 2);
      Frames(c.silentMs);
      // Nothing may be shown at 2900 ms; the next frame brings the total to 3000 ms, and the
      // timeout has to appear there.
      EXPECT_EQ(g_shown.text, "");
      Frames(100);
    }
    // In the row with silentMs 0 no frame has run, so the failure must have been shown from inside
    // PartyMigration_MakeHost.
    EXPECT_EQ(g_shown.text, c.text);
    EXPECT_EQ(g_shown.menu, "makehostfailed");
    EXPECT_EQ(party->migration.nominee, -1) << "the state is cleared";
    party->hosting = 0;
    party->inUse = 0;
    for (auto& p : peers) p.reset();
    Session_ResetAll();
    for (PartyMember& m : party->members) Party_ClearMemberSlot(&m);
  }
}

}  // namespace
