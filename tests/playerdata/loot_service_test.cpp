// The loot service in an online game: the local player 0x100 and remote players, a challenge
// table whose row 7 rewards tiers 1 and 2, the commands the host sends and the reports a client
// makes, and the player table carried through a host migration.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/sys_thread.h"
#include "database/db_test_support.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_user.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage.h"
#include "playerdata/loot.h"
#include "support/anim_test_assets.h"
#include "server/sv_maplist.h"
#include "support/party_lobby_records.h"

namespace {

// The lobby's game type is the menus' setting.
void SetGameType(const char* type) { Dvar_SetStringByHash(MAPLIST_DVAR_UI_GAMETYPE, "ui_gametype", type); }

// Sent writes user ids in decimal, so these two appear in the expected commands as 256 and 512.
constexpr uint64_t kMe = 0x100;
constexpr uint64_t kRemote = 0x200;
// A loot code is the challenge row's key times 100 plus the tier: 701 is row 7, tier 1, and 702 is
// tier 2. 703 asks for tier 3, for which ChallengeRow leaves only the filler "-".
constexpr int32_t kCode = 701, kCode2 = 702, kNoReward = 703;
constexpr uint32_t kPlayTimeItem = 0x900;

// The list is shared by the whole process, so Reset empties it before a test looks at what was
// sent.
std::vector<std::string> s_sent;
void Sent(uint64_t userId, const char* text) { s_sent.push_back(std::to_string(userId) + ":" + text); }

// Row 7: column 28 the key, 29 and 30 the rewards of tiers 1 and 2.
std::string ChallengeRow() {
  // The row has 44 cells, 0 to 43, with "-" as filler so that the key and the two rewards land on
  // their exact columns. The first cell gets no comma before it, since that would shift the
  // columns by one.
  std::string row;
  for (int c = 0; c < 44; c++) row += std::string(c ? "," : "") + (c == 28 ? "7" : c == 29 ? "a1" : c == 30 ? "a2" : "-");
  return row + "\n";
}

class LootServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The thread and lock setup must run once per process, while SetUp runs for each test. The
    // static's initializer does it on the first pass and the comma expression yields true.
    static const bool ready = (Sys_InitMainThread(), Sys_InitCriticalSections(), true);
    (void)ready;
    db_.Start();
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    TestRegisterStringTable("mp/allChallengesTable.csv", ChallengeRow());
    // Reset is separate from SetUp so that a test can return to the starting state midway without
    // starting the database again.
    Reset();
  }
  // An online game of "war" with an empty loot table; the local player holds a play-time item
  // of 1000 s.
  void Reset() {
    // Loot tracking needs an online game, no system link and a game type other than horde; these
    // calls and SetGameType below put all of that in place.
    Live_SetOnlineGame(true);
    Live_SetSystemLink(false);
    Live_SetUserForTest(0, "me", kMe);
    SetGameType("war");
    // The lobby record is a member of the fixture, so TearDown has to take the pointer out again
    // before the fixture is destroyed.
    PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, &lobby_);
    Live_LootService_Initialize();
    Loot_SetCommandSender(Sent);
    s_sent.clear();
    Inventory_ClearTables();
    // The 1000 is the item's duration in seconds, from which reported play time would be taken.
    InventoryItemHead h = {kPlayTimeItem, 1, INVENTORY_NO_EXPIRY, 0, 1000, 0, 0, 1};
    Inventory_StoreItem(0, h, false, nullptr, 0);
  }
  void TearDown() override {
    Loot_ResetController(0);
    Loot_SetCommandSender(nullptr);
    PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
    Live_SetOnlineGame(false);
    Live_SetUserForTest(0, nullptr, 0);
    Inventory_ClearTables();
    db_.Stop();
  }
  static LootPlayerRecord* Record(LootPlayerRecord* table, uint64_t userId) {
    // The result points into the caller's own copy of the table and is null when the player has no
    // record, which several tests use to show that a record was cleared.
    for (int i = 0; i < LOOT_PLAYER_COUNT; i++)
      if (table[i].userId == userId) return &table[i];
    return nullptr;
  }
  // Puts the records into the table as a host migration would.
  static void Load(const std::vector<LootPlayerRecord>& records) {
    // The vector starts zeroed, so slots beyond the given records carry user id 0. The caller must
    // not pass more records than the block has room for.
    std::vector<uint8_t> block(LOOT_MIGRATION_SIZE);
    for (size_t i = 0; i < records.size(); i++) {
      uint8_t* p = &block[i * LOOT_MIGRATION_RECORD_SIZE];
      // A record is laid out as the id in bytes 0 to 7, the play time in bytes 8 to 11, then one
      // byte each for tracking and eligible. memcpy is used because a record's offset in the block
      // need not be aligned for these types.
      memcpy(p, &records[i].userId, 8);
      memcpy(p + 8, &records[i].playTime, 4);
      p[12] = records[i].tracking;
      p[13] = records[i].eligible;
    }
    std::vector<uint8_t> file(4096);
    MemFile out;
    MemFile_InitForWriting(&out, file.size(), file.data(), false, false);
    // The block goes into segment 1, and Read must select the same number. The switch to segment
    // -1 follows the data and comes before out.size is taken as the length to read.
    MemFile_StartSegment(&out, 1, MEMFILE_CODING_RAW);
    MemFile_WriteData(&out, block.size(), block.data());
    MemFile_StartSegment(&out, -1, MEMFILE_CODING_RAW);
    Read(file, out.size);
  }
  static void Read(std::vector<uint8_t>& file, uint64_t length) {
    MemFile in;
    MemFile_InitForReading(&in, length, file.data(), false);
    MemFile_BeginSegmentRead(&in, 1);
    Loot_LoadMigrationState(&in);
    MemFile_BeginSegmentRead(&in, -1);
  }
  TestAssetDatabase db_;
  PartyTestRecord lobby_;
};

TEST_F(LootServiceTest, CodesWithoutARewardAndPastTwentyAreNotKept) {
  EXPECT_FALSE(Loot_OnLootCodeEarned(kMe, kNoReward));
  // 715 splits into row 7 and tier 15, so the row is found and the tier is what gets the code
  // refused.
  EXPECT_FALSE(Loot_OnLootCodeEarned(kMe, 7 * 100 + 15)) << "tier 15 is past the table";
  // Even passes earn 702 and odd ones 701, so slot 0 must hold 702 and slot 19 must hold 701.
  // Repeated codes take a slot of their own instead of being merged.
  for (int i = 0; i < LOOT_CODE_COUNT; i++) ASSERT_TRUE(Loot_OnLootCodeEarned(kMe, i % 2 ? kCode : kCode2)) << i;
  EXPECT_FALSE(Loot_OnLootCodeEarned(kMe, kCode)) << "a 21st code";
  EXPECT_FALSE(Loot_OnLootCodeEarned(kRemote, kCode)) << "the record is another player's";
  LootPlayerRecord table[LOOT_PLAYER_COUNT];
  LootPendingItems pending;
  Loot_GetStateForTest(table, &pending);
  EXPECT_EQ(pending.userId, kMe);
  EXPECT_EQ(pending.codes[0], kCode2);
  EXPECT_EQ(pending.codes[LOOT_CODE_COUNT - 1], kCode);
  // The failed report must leave the pending record as it was, so that a later attempt can still
  // send the codes.
  EXPECT_FALSE(Loot_ReportEarnedLoot(kMe)) << "no lobby: the report cannot start";
  Loot_GetStateForTest(table, &pending);
  EXPECT_EQ(pending.userId, kMe) << "and the codes are kept";
}

TEST_F(LootServiceTest, HordeGameTypesAndPrivateMatchesTrackNothing) {
  // The two names show that the test for horde ignores case and looks at the start of the name
  // only. "hord" further down is one letter short and stays active.
  const char* const types[] = {"horde", "HORDE_x"};
  for (const char* type : types) {
    SetGameType(type);
    EXPECT_FALSE(Loot_IsActive()) << type;
    EXPECT_FALSE(Loot_StartTrackingAndNotify(kRemote)) << type;
    EXPECT_FALSE(Loot_OnLootCodeEarned(kMe, kCode)) << type;
    Loot_OnServerCommand(0, '3', 90000);
  }
  EXPECT_TRUE(s_sent.empty());
  LootPlayerRecord table[LOOT_PLAYER_COUNT];
  LootPendingItems pending;
  Loot_GetStateForTest(table, &pending);
  // User id 0 marks a pending record that belongs to nobody, so neither the codes nor the play
  // time command left anything behind.
  EXPECT_EQ(pending.userId, 0u);
  SetGameType("hord");
  EXPECT_TRUE(Loot_IsActive());
  Live_SetSystemLink(true);
  EXPECT_FALSE(Loot_IsActive());
}

TEST_F(LootServiceTest, TheHostTellsRemotePlayersAndEndsTheMatchWithEachPlayTime) {
  EXPECT_TRUE(Loot_StartTrackingAndNotify(kRemote));
  EXPECT_FALSE(Loot_StartTrackingAndNotify(kRemote)) << "already tracking";
  EXPECT_TRUE(Loot_StartTrackingAndNotify(kMe));
  EXPECT_TRUE(Loot_SetEligibleAndNotify(kRemote));
  Loot_SendLootCode(kRemote, kCode);
  Loot_OnMatchEnd();
  // In order: 4 for the start of tracking, 6 for eligibility, 2 with the code, then at the match's
  // end 5 and 3 with the play time. The refused second start adds no command.
  const std::vector<std::string> expected = {"512:y 4", "512:y 6", "512:y 2 701", "512:y 5", "512:y 3 0", "256:y 3 0"};
  EXPECT_EQ(s_sent, expected) << "the host's own player hears only its play time";
  // No match-ended query is installed here, so the leaving player's record is dropped; the next
  // test shows the other case.
  Loot_OnPlayerLeft(kRemote);
  LootPlayerRecord table[LOOT_PLAYER_COUNT];
  LootPendingItems pending;
  Loot_GetStateForTest(table, &pending);
  EXPECT_EQ(Record(table, kRemote), nullptr);
}

// Leaving while the match runs stops the count; once the server ended the match, the session's
// end clears what is left of the player, and the whole table when no local player's record
// remains, while a remote player leaving the ended match keeps its record.
TEST_F(LootServiceTest, TheSessionsEndClearsTheTableOnlyAfterTheMatchEnded) {
  // The flag is static so that the query's lambda can read it without a capture.
  static bool s_ended;
  Loot_SetMatchEndedQuery([] { return s_ended; });
  for (bool ended : {false, true}) {
    Reset();
    s_ended = ended;
    ASSERT_TRUE(Loot_StartTracking(kMe));
    ASSERT_TRUE(Loot_StartTracking(kRemote));
    ASSERT_TRUE(Loot_OnLootCodeEarned(kMe, kCode));
    Loot_OnSessionEnded(0);
    LootPlayerRecord table[LOOT_PLAYER_COUNT];
    LootPendingItems pending;
    Loot_GetStateForTest(table, &pending);
    // This player joins after the first snapshot was taken, so it can't disturb the checks on
    // `table`. The second snapshot overwrites `pending`, and the checks on it below therefore see
    // the state after this player left.
    ASSERT_TRUE(Loot_StartTracking(kRemote + 1));
    Loot_OnPlayerLeft(kRemote + 1);
    LootPlayerRecord after[LOOT_PLAYER_COUNT];
    Loot_GetStateForTest(after, &pending);
    EXPECT_EQ(Record(after, kRemote + 1) != nullptr, ended) << "a player leaving the ended match keeps its time";
    if (!ended) {
      ASSERT_NE(Record(table, kMe), nullptr);
      EXPECT_EQ(Record(table, kMe)->tracking, 0) << "the player left early";
      EXPECT_EQ(pending.userId, kMe) << "no play time yet: the codes wait";
    } else {
      EXPECT_EQ(Record(table, kMe), nullptr);
      EXPECT_EQ(Record(table, kRemote), nullptr) << "no local player's record is left";
      EXPECT_EQ(pending.userId, 0u);
    }
  }
  Loot_SetMatchEndedQuery(nullptr);
}

// A remote player's party comes from the server when tracking starts; the host's own player is
// not asked.
TEST_F(LootServiceTest, TrackingNotesWhetherARemotePlayerPlaysWithItsParty) {
  static std::vector<uint64_t> s_asked;
  // The static list outlives a single run of the test, so it is emptied first.
  s_asked.clear();
  Loot_SetInPartyQuery([](uint64_t userId) {
    s_asked.push_back(userId);
    return userId == kRemote;
  });
  const uint64_t alone = kRemote + 1;
  for (uint64_t id : {kRemote, alone, kMe}) ASSERT_TRUE(Loot_StartTracking(id));
  LootPlayerRecord table[LOOT_PLAYER_COUNT];
  LootPendingItems pending;
  Loot_GetStateForTest(table, &pending);
  EXPECT_EQ(Record(table, kRemote)->inParty, 1);
  EXPECT_EQ(Record(table, alone)->inParty, 0);
  // The list must match in order as well as content: both remote players were asked about once, in
  // the order tracking started, and kMe is absent.
  EXPECT_EQ(s_asked, (std::vector<uint64_t>{kRemote, alone}));
  Loot_SetInPartyQuery(nullptr);
}

TEST_F(LootServiceTest, HostMigrationCarriesEachPlayersTimeAndFlags) {
  LootPlayerRecord a = {}, b = {};
  a.userId = kRemote;
  a.playTime = 12345;
  a.tracking = 1;
  b.userId = 0x300;
  // A negative play time shows that the four bytes come back as a signed value.
  b.playTime = -1;
  b.eligible = 1;
  Load({a, b});
  std::vector<uint8_t> buffer(4096);
  MemFile out;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), false, false);
  MemFile_StartSegment(&out, 1, MEMFILE_CODING_RAW);
  const uint64_t start = out.position;
  Loot_SaveMigrationState(&out);
  // The raw coding stores the bytes as they are, so the distance the position moved is the size of
  // the saved table.
  EXPECT_EQ(out.position - start, 1750u);
  MemFile_StartSegment(&out, -1, MEMFILE_CODING_RAW);
  Loot_ResetController(0);
  Read(buffer, out.size);
  LootPlayerRecord table[LOOT_PLAYER_COUNT];
  LootPendingItems pending;
  Loot_GetStateForTest(table, &pending);
  ASSERT_NE(Record(table, kRemote), nullptr);
  EXPECT_EQ(Record(table, kRemote)->playTime, 12345);
  EXPECT_EQ(Record(table, kRemote)->tracking, 1);
  ASSERT_NE(Record(table, 0x300), nullptr);
  EXPECT_EQ(Record(table, 0x300)->playTime, -1);
  EXPECT_EQ(Record(table, 0x300)->eligible, 1);
}


TEST_F(LootServiceTest, TheHostRecordsOnItsThreadWhileTheClientReports) {
  std::thread host([] {
    for (int i = 0; i < 2000; i++) {
      // The remainder is taken before the addition, so the host cycles through 60 ids, 0x1000 to
      // 0x103B, none of which is kMe.
      const uint64_t id = 0x1000 + i % 60;
      Loot_StartTrackingAndNotify(id);
      Loot_SendLootCode(id, kCode);
      // Removing a player on every seventh pass mixes removals with additions. Of the last 60
      // passes, 1940 to 1999, eight remove their player, so tracked records remain for the check
      // at the end.
      if (i % 7 == 0) Loot_OnPlayerLeft(id);
    }
  });
  for (int i = 0; i < 2000; i++) {
    Loot_OnLootCodeEarned(kMe, kCode);
    // The command comes after 20 more codes, on passes 19, 39 and so on. It makes the client try
    // to report while the host thread is changing the table.
    if (i % 20 == 19) Loot_OnServerCommand(0, '3', 5000);
  }
  // The host thread must have finished before the snapshot, or the counts below would depend on
  // timing.
  host.join();
  LootPlayerRecord table[LOOT_PLAYER_COUNT];
  LootPendingItems pending;
  Loot_GetStateForTest(table, &pending);
  int tracked = 0;
  // The id bound leaves out the local player and unused slots.
  for (const LootPlayerRecord& r : table) tracked += r.userId >= 0x1000 && r.tracking;
  EXPECT_GT(tracked, 0) << "the host's players are in the table";
  EXPECT_EQ(pending.userId, kMe) << "no report could start, so the client's codes stay";
  // -1 stands for an empty slot, so a value in the last one means the list is full.
  EXPECT_NE(pending.codes[LOOT_CODE_COUNT - 1], -1);
}

}  // namespace
