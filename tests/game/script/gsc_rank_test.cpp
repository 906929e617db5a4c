// Ranks for experience and prestige as scripts ask for them, from a small rank table: four
// regular ranks (0 to 3, the last complete at 1600 XP, 1000 XP wide) and paragon ranks up to 10
// at the maximum prestige 2.
#include <gtest/gtest.h>

#include <climits>

#include "database/db_test_support.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "playerdata/rank_table.h"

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

}  // namespace
