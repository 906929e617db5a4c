// The private-match host's rules cache: which snapshots it keeps for the versions its present
// members hold, and which change records each member is sent.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "online/party/party_data.h"
#include "online/party/party_host.h"
#include "online/party/party_host_members.h"
#include "online/party/party_host_rules.h"
#include "online/platform/live_main.h"
#include "support/party_records_fixture.h"

namespace {

uint8_t g_rules[PARTY_RULES_DATA_SIZE];
bool g_valid = true;
uint32_t g_checksum = 1;
// What each encode was asked: the first byte of its reference (-1: the defaults).
std::vector<int> g_encodedFrom;

bool FakeActive(PartyActiveRules* out) {
  if (!g_valid) return false;
  out->data = g_rules;
  out->checksum = g_checksum;
  return true;
}

bool FakeEncode(PartyRulesPacket* out, const uint8_t* reference, const uint8_t*) {
  g_encodedFrom.push_back(reference ? reference[0] : -1);
  out->count = 1;
  out->pieces[0].length = 4;
  return true;
}

class PartyHostRulesTest : public partytest::PartyRecordsTest {
 protected:
  PartyHostRulesTest() : PartyRecordsTest("Host", 0x2300000000000001ull) {}
  void SetUp() override {
    PartyRecordsTest::SetUp();
    Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", true);
    PartyHost_SetRulesHooks({FakeActive, FakeEncode, nullptr});
    PartyHost_ClearRulesCache();
    g_valid = true;
    g_checksum = 1;
    g_encodedFrom.clear();
    lobby = HostRunningLobby();
    for (int i = 1; i < PARTY_MEMBER_SLOTS; ++i) lobby->members[i].status = PARTYSTATUS_PRESENT;
  }
  void TearDown() override {
    PartyHost_SetRulesHooks({});
    PartyHost_ClearRulesCache();
    Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", false);
    PartyRecordsTest::TearDown();
  }
  // The rules change to contents `tag` at state version `version`.
  void ChangeRules(uint8_t tag, uint32_t version) {
    g_rules[0] = tag;
    lobby->rulesVersion = version;
    lobby->hostStartTime = version;
  }
  // Members 1 and 2 hold the rules of version 100; the rules have since changed at 200.
  PartyActiveRules TwoHoldersBehind() {
    ChangeRules(1, 100);
    PartyHost_NoteMemberRules(lobby, 1, 100);
    PartyHost_NoteMemberRules(lobby, 2, 100);
    ChangeRules(2, 200);
    PartyActiveRules active{};
    EXPECT_TRUE(PartyHost_DistributesRules(lobby, &active));
    return active;
  }
  PartyData* lobby = nullptr;
};

// A member takes the current rules only with an acknowledgement between the rules' change and
// the current state; the snapshot keeps the rules it then held.
TEST_F(PartyHostRulesTest, AnAcknowledgementInsideTheRulesWindowTakesASnapshot) {
  const struct {
    uint32_t acked;
    bool takes;
  } cases[] = {{199, false}, {200, true}, {250, true}, {300, true}, {301, false}};
  for (const auto& c : cases) {
    PartyHost_ClearRulesCache();
    lobby->members[1].ackedRulesVersion = 0;
    ChangeRules(7, 200);
    lobby->hostStartTime = 300;
    PartyHost_NoteMemberRules(lobby, 1, c.acked);
    EXPECT_EQ(lobby->members[1].ackedRulesVersion, c.takes ? 200u : 0u) << c.acked;
    const PartyRulesSnapshot* s = PartyHost_FindRulesSnapshot(200);
    ASSERT_EQ(s != nullptr, c.takes) << c.acked;
    if (s) {
      EXPECT_EQ(s->data[0], 7) << "the rules as they were acknowledged";
    }
  }
  // Without valid rules nothing is noted.
  PartyHost_ClearRulesCache();
  lobby->members[1].ackedRulesVersion = 0;
  g_valid = false;
  PartyHost_NoteMemberRules(lobby, 1, 250);
  EXPECT_EQ(lobby->members[1].ackedRulesVersion, 0u);
}

TEST_F(PartyHostRulesTest, MembersGetRecordsFromTheVersionTheyHold) {
  PartyActiveRules active = TwoHoldersBehind();

  // Two holders of version 100 share one packet, encoded once against the snapshot.
  const PartyRulesPacket* p1 = PartyHost_PlanRulesFor(lobby, 1, active);
  const PartyRulesPacket* p2 = PartyHost_PlanRulesFor(lobby, 2, active);
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(p1->baseVersion, 100u);
  EXPECT_EQ(p1->rulesVersion, 200u);
  EXPECT_EQ(g_encodedFrom, std::vector<int>({1}));

  // A member holding nothing starts from the defaults; the defaults' records are encoded again
  // only when the rules' checksum changed.
  const PartyRulesPacket* d = PartyHost_PlanRulesFor(lobby, 3, active);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->baseVersion, 0u);
  PartyHost_PlanRulesFor(lobby, 4, active);
  EXPECT_EQ(g_encodedFrom, std::vector<int>({1, -1}));
  active.checksum = 2;
  PartyHost_PlanRulesFor(lobby, 4, active);
  EXPECT_EQ(g_encodedFrom, std::vector<int>({1, -1, -1}));

  // A member that holds a version without a snapshot is sent the defaults' records and forgets it.
  lobby->members[5].ackedRulesVersion = 150;
  EXPECT_EQ(PartyHost_PlanRulesFor(lobby, 5, active)->baseVersion, 0u);
  EXPECT_EQ(lobby->members[5].ackedRulesVersion, 0u);

  // A member up to date needs nothing.
  PartyHost_NoteMemberRules(lobby, 1, 200);
  EXPECT_EQ(PartyHost_PlanRulesFor(lobby, 1, active), nullptr);
}

// A snapshot lives while a present member holds its version.
TEST_F(PartyHostRulesTest, SnapshotsEndWithTheirLastHolder) {
  PartyActiveRules active = TwoHoldersBehind();
  PartyHost_PlanRulesFor(lobby, 1, active);
  EXPECT_EQ(PartyHost_CountRulesPackets(), 1);

  // Member 1 moves on; member 2 still holds 100.
  PartyHost_NoteMemberRules(lobby, 1, 200);
  EXPECT_NE(PartyHost_FindRulesSnapshot(100), nullptr);
  EXPECT_NE(PartyHost_FindRulesSnapshot(200), nullptr);
  // Member 2 falls back to committed: nobody holds 100, its snapshot and packet go.
  PartyHost_SetMemberState(lobby, 2, lobby->members[2].address, lobby->members[2].hostInfo, PARTYSTATUS_COMMITTED);
  EXPECT_EQ(lobby->members[2].ackedRulesVersion, 0u);
  EXPECT_EQ(PartyHost_FindRulesSnapshot(100), nullptr);
  EXPECT_EQ(PartyHost_CountRulesPackets(), 0);
  EXPECT_NE(PartyHost_FindRulesSnapshot(200), nullptr) << "member 1 still holds it";
}

// With every snapshot taken, one whose version no present member holds makes room.
TEST_F(PartyHostRulesTest, AFullCacheFreesVersionsNobodyHolds) {
  for (int v = 1; v <= PARTY_RULES_SNAPSHOTS; ++v) {
    ChangeRules(static_cast<uint8_t>(v), static_cast<uint32_t>(v * 100));
    PartyHost_NoteMemberRules(lobby, v, static_cast<uint32_t>(v * 100));
    ASSERT_NE(PartyHost_FindRulesSnapshot(static_cast<uint32_t>(v * 100)), nullptr) << v;
  }
  // Member 2 now holds 100 beside member 1 (nobody holds 200), member 3 leaves (nobody holds
  // 300); member 1 moving on frees nothing of its own.
  lobby->members[2].ackedRulesVersion = 100;
  lobby->members[3].status = PARTYSTATUS_EMPTY;
  ChangeRules(99, 5000);
  PartyHost_NoteMemberRules(lobby, 1, 5000);
  const PartyRulesSnapshot* s = PartyHost_FindRulesSnapshot(5000);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->data[0], 99);
  for (uint32_t gone : {200u, 300u}) EXPECT_EQ(PartyHost_FindRulesSnapshot(gone), nullptr) << gone;
  for (uint32_t kept : {100u, 400u, 1700u}) EXPECT_NE(PartyHost_FindRulesSnapshot(kept), nullptr) << kept;
}

// Applying the rules' game type on a private-match host starts a new rules version.
TEST_F(PartyHostRulesTest, ARulesChangeBumpsTheStateAndTheRulesVersion) {
  lobby->lastSentStateVersion = lobby->hostStartTime = 5;
  PartyHost_OnRulesChanged(lobby);
  EXPECT_GT(lobby->hostStartTime, 5u);
  EXPECT_EQ(lobby->rulesVersion, lobby->hostStartTime);
  const uint32_t before = lobby->rulesVersion;
  Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", false);
  lobby->lastSentStateVersion = lobby->hostStartTime;
  PartyHost_OnRulesChanged(lobby);
  EXPECT_EQ(lobby->rulesVersion, before) << "public matches distribute no rules";
}

}  // namespace
