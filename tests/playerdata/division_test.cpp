// Ranked divisions over a small division table (bronze 0-99, silver 100-199, gold 200-299,
// platinum 300-399, master from 400; forfeit -20, reset offset 5) and the offline player's data
// of a definition that holds the division members.
#include <gtest/gtest.h>

#include "core/platform/sys_thread.h"
#include "core/text/com_helpers.h"
#include "core/text/ddl_test_support.h"
#include "database/db_test_support.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "playerdata/division.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_init.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "player_data_world.h"
#include "support/anim_test_assets.h"

namespace {

constexpr uint8_t FLAGS = DDL_FLAG_CODEVERSION | DDL_FLAG_DDLCHECKSUM;
constexpr int R = PLAYERDATA_SECTION_RANKED;
constexpr int C = PLAYERDATA_SECTION_COMMON;

uint32_t H(const char* name) { return Com_HashString(name, 0); }

// Builds the two data definitions the division code reads and writes through. Nested structs are
// added first, because a member refers to its struct by the index AddStruct returned.
struct DivisionDefs {
  DDLDefBuilder common{"mp/commondata.ddl", 1, FLAGS};
  DDLDefBuilder match{"mp/playerdata.ddl", 1, FLAGS};
  DDLDef* commonDef;
  DDLDef* matchDef;
  DivisionDefs() {
    const int commonRound = common.AddStruct("commonRound");
    common.Add(commonRound, {.name = "matchPrediction", .type = DDL_INT_TYPE, .bits = 32});
    const int c = common.AddStruct("commonData");
    common.Add(c, {.name = "round", .type = DDL_STRUCT_TYPE, .externalIndex = commonRound});
    // The spare bytes fill the definition up to a fixed size: header, the four bytes of
    // matchPrediction and the spare array make 3716 together.
    common.Add(c, {.name = "spare", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = 3716 - common.HeaderBytes() - 4});
    common.Add(0, {.name = "commonData", .type = DDL_STRUCT_TYPE, .externalIndex = c});
    commonDef = common.Build();

    const int round = match.AddStruct("roundData");
    match.Add(round, {.name = "matchPrediction", .type = DDL_INT_TYPE, .bits = 32});
    match.Add(round, {.name = "matchDp", .type = DDL_INT_TYPE, .bits = 32});
    const int ranked = match.AddStruct("rankedMatchData");
    for (const char* name : {"division", "mmr", "rankedPlaylistLockTime"}) {
      match.Add(ranked, {.name = name, .type = DDL_INT_TYPE, .bits = 32});
    }
    for (const char* name : {"divisionChallengePlayed", "divisionChallengeWon", "divisionRelegationCounter", "currentSeason"}) {
      match.Add(ranked, {.name = name, .type = DDL_BYTE_TYPE, .bits = 8});
    }
    match.Add(ranked, {.name = "seasonResults", .type = DDL_INT_TYPE, .bits = 32, .arraySize = 11});
    match.Add(ranked, {.name = "round", .type = DDL_STRUCT_TYPE, .externalIndex = round});
    // The bytes of rankedMatchData: three ints, four single bytes, eleven season results and a
    // round of two ints, 68 in all. A member added above must be counted here too, or the padding
    // below no longer brings the definition to 21076 bytes.
    const int ownBytes = 3 * 4 + 4 + 11 * 4 + 8;
    const int priv = match.AddStruct("privateMatchData");
    match.Add(priv, {.name = "spare", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = 21076 - match.HeaderBytes() - ownBytes});
    match.Add(0, {.name = "rankedMatchData", .type = DDL_STRUCT_TYPE, .externalIndex = ranked});
    match.Add(0, {.name = "privateMatchData", .type = DDL_STRUCT_TYPE, .externalIndex = priv});
    matchDef = match.Build();
  }
};

// Runs the division code against an offline player's data with the small table below. defs_ is
// declared before world_ and so is destroyed after it, which keeps the definitions alive as long
// as the world that was given them.
class DivisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Start(defs_.commonDef, defs_.matchDef);
    // Settings and divisions share the table, so a division's index is not its row: bronze is
    // index 0 although four rows come before it.
    TestRegisterStringTable(DIVISION_TABLE,
                            "forfeit,-20\n"
                            "resetOffset,5\n"
                            "initialMMR,1200\n"
                            "grand master,,,,icon_gm\n"
                            "bronze,0,99,,icon_bronze\n"
                            "silver,100,199,,icon_silver\n"
                            "gold,200,299,,icon_gold\n"
                            "platinum,300,399,,icon_platinum\n"
                            "master,400,100000,,icon_master\n"
                            "notes\n");
    Division_ResetForTest();
    LiveStorage_SetPlaylistsCurrentForTest(true);
    // The reset comes after the table is registered, because the default MMR is taken from its
    // initialMMR row.
    LiveStorage_ResetStatsToDefaults(0, LIVESTORAGE_SOURCE_PRIVATE);
  }
  void TearDown() override {
    LiveStorage_SetPlaylistsCurrentForTest(false);
    world_.Stop();
  }
  int Get(const char* member) { return LiveStorage_GetIntByHash(0, H(member), R); }
  // A failed ASSERT leaves only this helper: the test is marked as failed but goes on with the old
  // value.
  void Set(const char* member, int value) { ASSERT_TRUE(LiveStorage_SetPlayerDataByHash(0, H(member), value, R)); }
  // The section picks the definition: matchPrediction exists in both, matchDp only in the ranked
  // one.
  int Round(const char* member, int section) {
    const uint32_t path[] = {H("round"), H(member)};
    return LiveStorage_GetInt(0, path, 2, section);
  }
  void SetRound(const char* member, int section, int value) {
    const uint32_t path[] = {H("round"), H(member)};
    ASSERT_TRUE(LiveStorage_SetInt(0, path, 2, value, section));
  }
  DivisionDefs defs_;
  q7test::PlayerDataWorld world_;
};

// The ranges include both ends, so 99 is bronze and 100 silver. Points below the first range count
// as bronze, while 100001 lies past master's range and ends on index 5, the row after it.
TEST_F(DivisionTest, PointsFindTheirDivision) {
  const StringTable* table = nullptr;
  StringTable_GetAsset(DIVISION_TABLE, &table);
  const int bronze = StringTable_LookupRowNum(table, 0, "bronze");
  const struct {
    int points, index;
  } rows[] = {{-5, 0}, {0, 0}, {99, 0}, {100, 1}, {199, 1}, {200, 2}, {399, 3}, {400, 4}, {100000, 4}, {100001, 5}};
  for (const auto& row : rows) {
    int r = -1, index = -1;
    Division_FindRow(table, row.points, &r, &index);
    EXPECT_EQ(index, row.index) << row.points;
    EXPECT_EQ(r, bronze + row.index) << row.points;
  }
  Set("division", 250);
  EXPECT_EQ(Division_GetIndex(0), 2);
  EXPECT_EQ(Division_GetIndex(1), 0) << "no player data";
  // Master needs at least 400 points and a leaderboard position no higher than 100; position 0
  // passes too.
  const struct {
    int position, points;
    bool master;
  } masters[] = {{1, 400, true}, {100, 5000, true}, {101, 5000, false}, {1, 399, false}, {0, 400, true}};
  for (const auto& row : masters) {
    EXPECT_EQ(Division_IsMaster(row.position, row.points), row.master) << row.position << " " << row.points;
  }
}

// A forfeit takes 20 points but stops at the division's lowest: 110 - 20 is 90, so silver keeps
// 100. At a division's last point, as 199 in silver, a series is played instead, with one bit per
// game in played and won. A second loss ends it at 100 + 5 = 105; a series already decided is
// replaced by a new one with this loss as its first game.
TEST_F(DivisionTest, AForfeitOnJoiningARankedMatch) {
  const struct {
    const char* what;
    int points, played, won, counter;
    int pointsAfter, playedAfter, wonAfter, counterAfter;
  } rows[] = {
      {"mid-division", 150, 0, 0, 0, 130, 0, 0, 0},
      {"never below the division", 110, 0, 0, 0, 100, 0, 0, 0},
      {"second loss of a series", 199, 0b01, 0b00, 0, 105, 0b11, 0b00, 0},
      {"first loss of a series", 199, 0, 0, 0, 199, 1, 0, 0},
      {"won series: a new one", 199, 0b11, 0b11, 0, 199, 1, 0, 0},
      {"lost series: a new one", 199, 0b011, 0b000, 0, 199, 1, 0, 0},
      {"open series of three", 199, 0b111, 0b010, 0, 199, 1, 0, 0},
      {"first forfeit at the floor", 200, 0, 0, 0, 200, 0, 0, 1},
      {"third forfeit relegates", 200, 0, 0, 2, 105, 0, 0, 2},
      {"counter past the limit restarts", 300, 0, 0, 3, 300, 0, 0, 1},
      {"bronze never relegates", 0, 0, 0, 2, 0, 0, 0, 2},
  };
  for (const auto& row : rows) {
    // A forfeit is charged once until its mark is cleared, so without this the rows after the
    // first would change nothing.
    Division_ClearForfeitMark(0);
    Set("division", row.points);
    Set("divisionChallengePlayed", row.played);
    Set("divisionChallengeWon", row.won);
    Set("divisionRelegationCounter", row.counter);
    Division_ChargeForfeit(0);
    EXPECT_EQ(Get("division"), row.pointsAfter) << row.what;
    EXPECT_EQ(Get("divisionChallengePlayed"), row.playedAfter) << row.what;
    EXPECT_EQ(Get("divisionChallengeWon"), row.wonAfter) << row.what;
    EXPECT_EQ(Get("divisionRelegationCounter"), row.counterAfter) << row.what;
  }
}

TEST_F(DivisionTest, AForfeitLowersTheMMRClearsTheRoundAndLocksThePlaylistOnce) {
  LiveStorage_SetServerTimeForTest(777);
  Set("division", 150);
  Set("mmr", 100);
  // 48 is 16 + 32, the two flags Division_TakePredictionFlags reads; the forfeit sets the whole
  // value to 0.
  SetRound("matchPrediction", C, 48);
  LiveStorage_ClearStatsChanged(0);
  Division_ChargeForfeit(0);
  EXPECT_EQ(Get("mmr"), 80);
  EXPECT_EQ(Round("matchPrediction", C), 0);
  EXPECT_EQ(Get("rankedPlaylistLockTime"), 777);
  EXPECT_TRUE(LiveStorage_IsStatsChanged(0, LIVESTORAGE_SOURCE_PRIVATE) || !LiveStorage_IsSourceValid(0, 0));
  Division_ChargeForfeit(0);
  EXPECT_EQ(Get("division"), 130) << "charged once until the mark is cleared";
  Division_ClearForfeitMark(0);
  // The stored MMR is the real one less DIVISION_MMR_OFFSET, so this value stands for 0. It goes
  // no lower, while the division still falls from 130 to 110.
  Set("mmr", -DIVISION_MMR_OFFSET);
  Division_ChargeForfeit(0);
  EXPECT_EQ(Get("mmr"), -DIVISION_MMR_OFFSET);
  EXPECT_EQ(Get("division"), 110);
  LiveStorage_SetServerTimeForTest(0);
}

// Each season passed costs one division, and the player lands on the lowest point of the new one
// without the reset offset: 350 is platinum, two down is silver, so 100.
TEST_F(DivisionTest, ANewSeasonMovesDivisionsDown) {
  const struct {
    int points, current, season, pointsAfter, currentAfter;
  } rows[] = {
      {350, 1, 3, 100, 3},  // platinum, two seasons passed: two divisions down
      {250, 1, 3, 0, 3},    // gold or lower: to nothing
      {250, 1, 2, 100, 2},
      {450, 0, 1, 0, 1},    // before the first season
      {250, 3, 3, 250, 3},  // already this season
      {250, 1, 0, 250, 1},  // no season
      {250, 1, 12, 250, 1}, // past the last season's slot
  };
  for (const auto& row : rows) {
    // Also clears the once-per-controller season mark; otherwise the first row's reset would block
    // those after it.
    Division_ResetForTest();
    Set("division", row.points);
    Set("currentSeason", row.current);
    Set("divisionRelegationCounter", 2);
    Set("divisionChallengePlayed", 3);
    SetRound("matchDp", R, 9);
    Division_ResetSeason(0, row.season);
    EXPECT_EQ(Get("division"), row.pointsAfter) << row.points << " " << row.current << " " << row.season;
    EXPECT_EQ(Get("currentSeason"), row.currentAfter) << row.points << " " << row.current << " " << row.season;
    // In these rows the season number changes exactly when a reset took place, so it also tells
    // whether the counters and the round must be cleared.
    const bool reset = row.currentAfter != row.current;
    EXPECT_EQ(Get("divisionRelegationCounter"), reset ? 0 : 2);
    EXPECT_EQ(Get("divisionChallengePlayed"), reset ? 0 : 3);
    EXPECT_EQ(Round("matchDp", R), reset ? 0 : 9);
    if (reset && row.current >= 1) {
      // The points held before the reset are kept in the slot of the season that ended, season 1
      // in slot 0. The eleven slots thus cover seasons 1 to 11, which is why season 12 is refused
      // and season 0 has nothing to check.
      const uint32_t slot[] = {H("seasonResults"), static_cast<uint32_t>(row.current - 1)};
      EXPECT_EQ(LiveStorage_GetInt(0, slot, 2, R), row.points);
    }
  }
  // Once per controller until the mark is cleared; not before the playlists are current.
  Division_ResetForTest();
  LiveStorage_SetPlaylistsCurrentForTest(false);
  Set("division", 350);
  Set("currentSeason", 1);
  Division_ResetSeason(0, 2);
  EXPECT_EQ(Get("currentSeason"), 1);
  LiveStorage_SetPlaylistsCurrentForTest(true);
  // This succeeds, so the call refused while the playlists were not current did not set the mark.
  Division_ResetSeason(0, 2);
  EXPECT_EQ(Get("currentSeason"), 2);
  Division_ResetSeason(0, 3);
  EXPECT_EQ(Get("currentSeason"), 2) << "the mark is set";
  Division_ClearSeasonMark();
  Division_ResetSeason(0, 3);
  EXPECT_EQ(Get("currentSeason"), 3);
}

TEST_F(DivisionTest, FreshDataGetsTheInitialMMRAndFlagsAreTakenOnce) {
  EXPECT_EQ(Get("mmr"), 1200 - DIVISION_MMR_OFFSET) << "the defaults";
  // 16 and 32 are the flags to take and 1 is an unrelated bit that must survive: 49 becomes 1, and
  // a second call finds nothing.
  SetRound("matchPrediction", C, 16 | 32 | 1);
  bool flag16 = false, flag32 = false;
  Division_TakePredictionFlags(0, &flag16, &flag32);
  EXPECT_TRUE(flag16);
  EXPECT_TRUE(flag32);
  EXPECT_EQ(Round("matchPrediction", C), 1);
  Division_TakePredictionFlags(0, &flag16, &flag32);
  EXPECT_FALSE(flag16);
  EXPECT_FALSE(flag32);
  Division_TakePredictionFlags(1, &flag16, &flag32);
  EXPECT_FALSE(flag16) << "no player data";
}

}  // namespace
