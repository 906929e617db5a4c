// Ranks for experience and prestige as scripts ask for them, from a small rank table: four
// regular ranks (0 to 3, the last complete at 1600 XP, 1000 XP wide) and paragon ranks up to 10
// at the maximum prestige 2; a client's experience and the time since it last played.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "core/platform/sys_time.h"
#include "core/text/ddl_test_support.h"
#include "database/db_test_support.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "playerdata/player_data_sections.h"
#include "playerdata/rank_table.h"
#include "server/server.h"

using namespace gsc_test;

namespace {

constexpr uint32_t RANK_FOR_XP = 0x2ec;

class RankTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    // What a missing table reads as.
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    TestRegisterStringTable(RANK_TABLE_MP,
                            "maxrankformaxprestige,10\n"
                            "maxrank,3\n"
                            "0,,0,100,,RANK_0,,100\n"
                            "1,,100,200,,RANK_1,,300\n"
                            "2,,300,300,,RANK_2,,600\n"
                            "3,,600,1000,,RANK_3,,1600\n");
    TestRegisterStringTable(RANK_ICON_TABLE_MP, "maxprestige,2\n0,icon_0_0,icon_0_1,icon_0_2\n");
    TestRegisterStringTable("rank_test/flat.csv", "maxrankformaxprestige,10\nmaxrank,1\n0,,0,0,,,,50\n1,,50,0,,,,90\n");
  }
};

TEST_F(RankTest, RanksForExperienceAndPrestige) {
  const struct {
    int xp, prestige, rank;
  } rows[] = {
      {0, 0, 0},        {-50, 0, 0},    {99, 0, 0},          {100, 0, 1},     {299, 0, 1},      {300, 0, 2},
      {1599, 0, 3},     {1600, 0, 3},   {INT_MAX, 1, 3},     // below the maximum prestige: never paragon
      {1599, 2, 3},     {1600, 2, 4},   {1600 + 3 * 1000 - 1, 2, 6}, {INT_MAX, 2, 10}, {1600, 5, 4},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(RANK_FOR_XP, {I(row.xp), I(row.prestige)});
    ASSERT_FALSE(r.raised);
    EXPECT_EQ(r.Int(), row.rank) << row.xp << " at prestige " << row.prestige;
  }
  EXPECT_TRUE(CallFunction(RANK_FOR_XP, {I(100)}).raised);
  EXPECT_TRUE(CallFunction(RANK_FOR_XP, {I(100), I(0), I(0)}).raised);
}

// Without an icon table there are no paragon ranks; a last row of no width has none either, and
// a missing table reads as rank 0.
TEST_F(RankTest, TablesWithoutParagonRanks) {
  EXPECT_EQ(Rank_GetRankForXPInTable(INT_MAX, 9, RANK_TABLE_MP, nullptr), 3);
  EXPECT_EQ(Rank_GetRankForXPInTable(1000, 2, "rank_test/flat.csv", RANK_ICON_TABLE_MP), 1);
  EXPECT_EQ(Rank_GetRankForXPInTable(60, 0, "rank_test/flat.csv", RANK_ICON_TABLE_MP), 1);
  EXPECT_EQ(Rank_GetRankForXPInTable(5000, 2, "rank_test/none.csv", RANK_ICON_TABLE_MP), 0);
}

// A client's experience from its ranked data, and the time since it last played from its common
// data, which the question clears.
class ClientRankDataTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    DDL_TestReset(false);
    ranked.Add(0, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
    common.Add(0, {.name = "gamesPlayed", .type = DDL_INT_TYPE, .bits = 32});
    common.Add(0, {.name = "lastPlayedTime", .type = DDL_UINT_TYPE, .bits = 32});
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, ranked.Build(), 0);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, common.Build(), kCommonOffset);
    Start();
    self = Connected(0);
  }
  void TearDown() override {
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, nullptr, 0);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, nullptr, 0);
    BuiltinLevelTest::TearDown();
  }
  // Player data as scripts write and read it.
  void Set(const char* section, const char* member, int value) {
    ASSERT_FALSE(Call(SET_DATA, self->s.number, {S(section), S(member), I(value)}).raised) << member;
  }
  int Get(const char* section, const char* member) {
    return Call(GET_DATA, self->s.number, {S(section), S(member)}).Int();
  }
  static constexpr uint32_t GET_DATA = 0x8226, SET_DATA = 0x8243;
  static constexpr int kCommonOffset = 100;
  DDLDefBuilder ranked{"mp/playerdata.ddl", 1};
  DDLDefBuilder common{"mp/commondata.ddl", 1};
  GameEntity* self = nullptr;
};

TEST_F(ClientRankDataTest, ExperienceAndTimeSinceLastPlayed) {
  constexpr uint32_t EXPERIENCE = 0x84fe, SINCE_PLAYED = 0x8018;
  Set("rankedMatchData", "experience", 123456);
  EXPECT_EQ(Call(EXPERIENCE, self->s.number).Int(), 123456);
  EXPECT_EQ(Call(SINCE_PLAYED, self->s.number).Int(), 0) << "never played";
  const uint32_t before = Sys_SecondsSince2010();
  const uint32_t played = before - 3600;
  Set("commonData", "lastPlayedTime", static_cast<int>(played));
  Set("commonData", "gamesPlayed", 9);
  const int since = Call(SINCE_PLAYED, self->s.number).Int();
  const uint32_t after = Sys_SecondsSince2010();
  EXPECT_GE(since, static_cast<int>(before - played));
  EXPECT_LE(since, static_cast<int>(after - played));
  EXPECT_EQ(Get("commonData", "lastPlayedTime"), 0) << "cleared once asked";
  EXPECT_EQ(Get("commonData", "gamesPlayed"), 9);
  EXPECT_EQ(Call(SINCE_PLAYED, self->s.number).Int(), 0);
  // Refusals: no player, a client not yet connected, no copy of the section.
  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(Call(EXPERIENCE, plain->s.number).raised);
  self->client->connected = 1;
  EXPECT_TRUE(Call(SINCE_PLAYED, self->s.number).raised);
  self->client->connected = 2;
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, nullptr, 0);
  EXPECT_TRUE(Call(EXPERIENCE, self->s.number).raised);
}

}  // namespace
