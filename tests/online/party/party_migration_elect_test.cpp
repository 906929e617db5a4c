// Host migration's election over a lobby whose members the test places: the host score, the
// reach mask, the candidate filter and the pick with its tie rules.

#include <gtest/gtest.h>

#include <cstring>

#include "core/config/dvar.h"
#include "online/party/party_bandwidth.h"
#include "online/party/party_data.h"
#include "online/party/party_migration.h"
#include "online/platform/live_session.h"
#include "support/party_records_fixture.h"

namespace {

// Places members in a lobby by hand and calls the election functions on them directly, with no
// messages and no clock. Member fills the session slot and the party slot and returns the
// migration record, while Info makes the candidate data that the filters and the pick compare.
// Scoring, reach, filtering and picking are checked apart, so a test supplies the input of its own
// stage, such as the marks. Two dvars switch the ranking and the tie rule, and TearDown sets both
// to true so that a test's choice does not reach the next.
constexpr uint64_t kMe = 0x5500000000000001ull;

void SetBool(const char* name, bool v) { Dvar_SetBoolByHash(Dvar_HashName(name), name, v); }

class PartyMigrationElectTest : public partytest::PartyRecordsTest {
 protected:
  PartyMigrationElectTest() : PartyRecordsTest("Me", kMe) {}
  void SetUp() override {
    PartyRecordsTest::SetUp();
    party = Party_GetLobbyParty();
    party->inUse = 1;
    Session_Create(party->session, 0, 33, 0, 18);
    Session_WaitForCreate(party->session);
  }
  void TearDown() override {
    SetBool("pt_useMigrationWeights", true);
    SetBool("partymigrate_preferSameHost", true);
    party->inUse = 0;
    PartyRecordsTest::TearDown();
  }
  // A present member with its candidate information.
  PartyMigrationMember& Member(int slot, uint32_t talkerBits = 0) {
    NetAdr adr{};
    adr.type = NA_IP;
    adr.ip[0] = 10;
    adr.ip[3] = uint8_t(slot + 1);
    Session_AddMember(0, party->session, 0x6600000000000000ull + uint64_t(slot), false, slot, 0, nullptr, adr);
    // The member's own bit is added whatever the caller passes, so Member(2, 1u << 1 | 1u << 3)
    // stores binary 1110.
    Session_SetMemberTalkerMask(party->session, slot, (1u << slot) | talkerBits);
    party->members[slot].status = PARTYSTATUS_PRESENT;
    return party->migration.members[slot];
  }
  // The defaults give full reach and 8192 MB, so a test names just the values it ranks by.
  // averagePing stays 0 until a test sets it.
  static HostCandidateInfo Info(uint32_t upload, uint32_t reach = 0xFFFFFFFFu, float score = 0, uint32_t nat = 1) {
    HostCandidateInfo i{};
    i.uploadBandwidth = upload;
    i.natType = nat;
    i.reachMask = reach;
    i.hostScore = score;
    i.memoryMB = 8192;
    return i;
  }
  PartyData* party = nullptr;
};

TEST_F(PartyMigrationElectTest, TheScoreAddsItsTermsUnclampedAndTheHostsMargin) {
  const struct Case {
    const char* name;
    PartyHostScoreInputs in;
    bool hosting;
    float expected;
  } cases[] = {
      // 7.5 ping + 10 upload + 1000000 memory + 10 quits + 5 installed.
      {"a good machine", {50, 1.0f, 0.0f, 0.0f, 8192, false}, false, 1000032.5f},
      {"the same, hosting", {50, 1.0f, 0.0f, 0.0f, 8192, false}, true, 1000033.5f},
      // -5 ping - 7.5 upload + 0 quits + 5: terms below their bad values go negative.
      {"a poor machine", {300, 0.3f, 0.4f, 0.0f, 4096, false}, false, -7.5f},
      {"the same on wireless", {300, 0.3f, 0.4f, 0.0f, 4096, true}, false, -6.75f},
  };
  for (const Case& c : cases) {
    party->hosting = c.hosting;
    // EXPECT_FLOAT_EQ allows four float steps. Near 1000032 a step is 0.0625, so an error of 0.25
    // passes while the host's margin of 1 still shows.
    EXPECT_FLOAT_EQ(PartyMigration_ScoreFrom(c.in, c.hosting), c.expected) << c.name;
  }
  party->hosting = 0;
}

TEST_F(PartyMigrationElectTest, AMemberNobodyReachesBothWaysIsOutOfTheReachMask) {
  // The old host (slot 0) is gone. 1 and 2 hear each other, 2 and 3 too; 4 hears nobody.
  Member(1, 1u << 2);
  Member(2, 1u << 1 | 1u << 3);
  Member(3, 1u << 2);
  Member(4);
  // The expected mask is 0xFFFFFFEF. Empty slots, the old host's included, keep their bits; the
  // cleared bit belongs to a present member with no two-way path to slot 1.
  EXPECT_EQ(PartyMigration_GetReachMask(party, 1), ~(1u << 4)) << "3 is reached through 2, 4 by nobody";
  EXPECT_EQ(PartyMigration_GetReachMask(party, 4), 0xFFFFFFFFu) << "whom 4 cannot reach, the others reach";
}

TEST_F(PartyMigrationElectTest, TheFilterMarksTheBestTiedCandidatesWithInformation) {
  // The bar depends on the size of the session, so it is asked for here; the 1000 given to slot 7
  // has to stay below it.
  const int32_t enough = Party_GetRequiredBandwidth(Session_GetTotalSlots(party->session));
  Member(1).hasInfo = 0;  // eligible, but nothing came from it
  PartyMigrationMember& a = Member(2);
  PartyMigrationMember& b = Member(3);
  PartyMigrationMember& c = Member(5);
  PartyMigrationMember& d = Member(7);
  a.hasInfo = b.hasInfo = c.hasInfo = d.hasInfo = 1;
  a.info = Info(enough, 0xFFFFFFFFu);
  b.info = Info(enough, 0x7FFFFFFFu);  // reaches one member fewer
  c.info = Info(enough, 0xFFFFFFFFu);
  d.info = Info(1000, 0xFFFFFFFFu);    // cannot carry the session
  int eligible = 0;
  uint8_t marks[18];
  PartyMigration_FilterCandidates(party, &eligible, marks, 18);
  // Slots 1, 2, 3, 5 and 7 count. Missing information or too little upload keeps a member out of
  // the marks but not out of this number.
  EXPECT_EQ(eligible, 5);
  const uint8_t expected[18] = {0, 0, 1, 0, 0, 1};
  // marks starts uninitialised, so comparing 18 bytes also checks that the filter writes a zero
  // for the slots it rejects.
  EXPECT_EQ(std::memcmp(marks, expected, sizeof(marks)), 0);

  // By NAT type first when the score is not used.
  SetBool("pt_useMigrationWeights", false);
  c.info.natType = 2;
  a.info.natType = 1;
  // Slot 7 now has enough upload and NAT type 0, against 1 for slots 2 and 3 and 2 for slot 5. The
  // lowest type wins, so 7 is marked alone.
  d.info = Info(enough, 0xFFFFFFFFu, 0, 0);
  PartyMigration_FilterCandidates(party, &eligible, marks, 18);
  const uint8_t byNat[18] = {0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(marks, byNat, sizeof(marks)), 0);
}

TEST_F(PartyMigrationElectTest, EqualCandidatesGoToTheCurrentHostOnlyWhenSameHostIsPreferred) {
  for (int slot : {2, 5}) Member(slot).hasInfo = 1;
  PartyMigrationMember* m = party->migration.members;
  // In the upload rows a gap of 4000 counts as a tie, while 106000 against 100000 beats even a
  // preferred host at slot 2. The margin at this size therefore lies between 4000 and 6000.
  const struct Case {
    const char* name;
    bool weights, prefer;
    int host;
    float score2, score5;
    uint32_t upload2, upload5;
    int expected;
  } cases[] = {
      {"equal scores, the host later, preferred", true, true, 5, 3, 3, 0, 0, 5},
      {"equal scores, not preferred: the lower slot", true, false, 5, 3, 3, 0, 0, 2},
      {"equal scores, the host first", true, true, 2, 3, 3, 0, 0, 2},
      {"a higher score later", true, true, 2, 3, 4, 0, 0, 5},
      {"uploads within the margin: the host", false, true, 5, 0, 0, 100000, 104000, 5},
      {"uploads within the margin, not preferred", false, false, 5, 0, 0, 104000, 100000, 2},
      {"an upload beyond the margin", false, true, 2, 0, 0, 100000, 106000, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBool("pt_useMigrationWeights", c.weights);
    SetBool("partymigrate_preferSameHost", c.prefer);
    party->hostSlot = int8_t(c.host);
    m[2].info = Info(c.upload2, 0xFFFFFFFFu, c.score2);
    m[5].info = Info(c.upload5, 0xFFFFFFFFu, c.score5);
    uint8_t marks[18] = {};
    // Marked by hand, so both slots reach the pick even in the rows where their upload is 0.
    marks[2] = marks[5] = 1;
    EXPECT_EQ(PartyMigration_PickBest(party, marks), c.expected);
  }
  const uint8_t none[18] = {};
  EXPECT_EQ(PartyMigration_PickBest(party, none), PARTY_MIGRATION_NO_SLOT) << "nothing marked";
}

TEST_F(PartyMigrationElectTest, ThePingFilterDropsCandidatesFarBehindTheBest) {
  SetBool("pt_useMigrationWeights", false);
  PartyMigrationMember* m = party->migration.members;
  for (int slot : {1, 2, 3}) Member(slot);
  m[1].info = Info(100000);
  m[1].info.averagePing = 60;
  m[2].info = Info(100000);
  m[2].info.averagePing = 110;  // 50 behind: kept
  m[3].info = Info(100000);
  m[3].info.averagePing = 111;
  uint8_t marks[18] = {0, 1, 1, 1};
  PartyMigration_FilterByPing(party, marks);
  // The weights give each slot its own bit: 1 + 2 + 0 = 3 means slots 1 and 2 stayed and slot 3,
  // 51 behind the best ping of 60, was dropped.
  EXPECT_EQ(marks[1] + marks[2] * 2 + marks[3] * 4, 3);
  // A machine with little memory is far behind whatever its ping.
  m[2].info.memoryMB = 2048;
  // The filter edits the marks in place, so this call starts with slots 1 and 2. Slot 2 passed
  // with the same ping before; the 2048 MB is what drops it.
  PartyMigration_FilterByPing(party, marks);
  EXPECT_EQ(marks[2], 0);
}

}  // namespace
