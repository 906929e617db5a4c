// Ranks from experience and prestige over small rank tables: four regular ranks (0 to 3, the
// last complete at 1600 XP and 1000 XP wide, the paragon step), paragon ranks up to 10 at the
// maximum prestige 2; a single-player table of the same rows and no icon table; a table whose
// paragon step is 0.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/config/localize.h"
#include "core/platform/sys_thread.h"
#include "database/db_test_support.h"
#include "playerdata/rank_table.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "support/anim_test_assets.h"

namespace {

constexpr const char* kRanks =
    "maxrankformaxprestige,10\n"
    "maxrank,3\n"
    "0,,0,100,,RANK_0,,100,8,9,10,11,12,13,1\n"
    "1,,100,200,,RANK_1,,300,8,9,10,11,12,13,2\n"
    "2,,300,300,,RANK_2,,600,8,9,10,11,12,13,3\n"
    "3,,600,1000,,RANK_3,,1600,8,9,10,11,12,13,4\n";

const char* Translate(const char* key) { return std::string(key) == "LUA_MENU_LEVEL_1000" ? "Level 1000" : nullptr; }

class RankTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    db_.Start();
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    TestRegisterStringTable(RANK_TABLE_MP, kRanks);
    TestRegisterStringTable(RANK_ICON_TABLE_MP,
                            "maxprestige,2\n"
                            "masterPrestigeIcon,icon_master\n"
                            "0,icon_0_0,icon_0_1,icon_0_2\n"
                            "2,icon_2_0,icon_missing,\n"
                            "3,icon_3_0,icon_3_1,icon_3_2\n");
    TestRegisterStringTable(RANK_TABLE_SP, kRanks);
    TestRegisterStringTable(RANK_TABLE_ALIEN,
                            "maxrankformaxprestige,5\nmaxrank,1\n0,,0,50,,,,50\n1,,50,0,,,,90\n");
    TestRegisterStringTable(RANK_ICON_TABLE_ALIEN, "maxprestige,0\n");
    Loc_SetTranslationSourceForTest(Translate);
    Loc_RegisterDvars();
  }
  void TearDown() override {
    Loc_SetTranslationSourceForTest(nullptr);
    db_.Stop();
  }
  TestAssetDatabase db_;
  int none_ = 0;
};

TEST_F(RankTableTest, RankBoundariesAndParagonRanks) {
  const struct {
    int xp, prestige, rank;
  } rows[] = {
      {0, 0, 0},    {-50, 0, 0},   {99, 0, 0},    {100, 0, 1},           {599, 0, 2},      {600, 0, 3},
      {1600, 0, 3}, {INT_MAX, 1, 3},  // below the maximum prestige: never a paragon rank
      {1599, 2, 3}, {1600, 2, 4},  {2599, 2, 4},  {1600 + 3 * 1000 - 1, 2, 6},   {INT_MAX, 2, 10},
      {1600, 7, 4},  // above the maximum counts as the maximum
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Rank_GetRankForXP(row.xp, row.prestige), row.rank) << row.xp << " at prestige " << row.prestige;
  }
  // The single-player set has no icon table, so no paragon ranks and one count.
  EXPECT_EQ(Rank_GetSPRankForXP(INT_MAX, 99), 3);
  EXPECT_EQ(Rank_GetSPRankForXP(300, 0), 2);
  EXPECT_EQ(Rank_GetRankCountInTable(RANK_TABLE_SP, nullptr, 2), 4);
  // A paragon step of 0 would divide by zero: that table has no paragon ranks.
  EXPECT_EQ(Rank_GetAlienRankForXP(1000, 0), 1);
  EXPECT_EQ(Rank_GetAlienRankForXP(60, 0), 1);
  EXPECT_EQ(Rank_GetAlienRankForXP(10, 0), 0);
  // A missing table reads as rank 0.
  EXPECT_EQ(Rank_GetRankForXPInTable(5000, 2, "rank_test/none.csv", RANK_ICON_TABLE_MP), 0);
}

// A cell that is no number reads as 0: a table of words still gives ranks and counts.
TEST_F(RankTableTest, CellsThatAreNoNumbersReadAsZero) {
  TestRegisterStringTable("rank_test/words.csv",
                          "maxrankformaxprestige,ten\n"
                          "maxrank,one\n"
                          "0,,0,100,,,,100\n"
                          "1,,hundred,200,,,,many\n");
  EXPECT_EQ(Rank_GetRankCountInTable("rank_test/words.csv", nullptr, 0), 1) << "maxrank reads 0";
  EXPECT_EQ(Rank_GetRankCountInTable("rank_test/words.csv", RANK_ICON_TABLE_MP, 2), 1) << "so does its paragon cap";
  const struct {
    int xp, prestige, rank;
  } rows[] = {{50, 0, 0}, {150, 0, 1}, {INT_MAX, 0, 1}, {-5, 0, 0},
              // At the maximum prestige every XP is past the top rank's end (0), but the step
              // (the width, 200) runs into a cap of 0.
              {150, 2, 0}};
  for (const auto& row : rows) {
    EXPECT_EQ(Rank_GetRankForXPInTable(row.xp, row.prestige, "rank_test/words.csv", RANK_ICON_TABLE_MP), row.rank)
        << row.xp << " at prestige " << row.prestige;
  }
  EXPECT_STREQ(Rank_GetTableValueInTable(1, 0, RANK_TABLE_FIRST_XP_COLUMN, "rank_test/words.csv", nullptr), "hundred");
}

TEST_F(RankTableTest, TableValuesOfRegularAndParagonRanks) {
  const struct {
    int rank, prestige, column;
    const char* text;
  } rows[] = {
      {2, 0, RANK_TABLE_NAME_COLUMN, "RANK_2"},
      {3, 2, RANK_TABLE_LEVEL_COLUMN, "4"},  // the top regular rank keeps its row at any prestige
      {5, 2, RANK_TABLE_NAME_COLUMN, "RANK_PARAGON_FULL"},
      {5, 2, RANK_TABLE_LEVEL_COLUMN, "6"},
      {9, 2, RANK_TABLE_LEVEL_COLUMN, "10"},
      {5, 2, RANK_TABLE_FIRST_XP_COLUMN, ""},
      {10, 2, RANK_TABLE_LEVEL_COLUMN, "Level 1000"},
      {10, 2, RANK_TABLE_NAME_COLUMN, "RANK_PARAGON_FULL"},
      {5, 1, RANK_TABLE_NAME_COLUMN, ""},  // no such row below the maximum prestige
      {-1, 0, RANK_TABLE_NAME_COLUMN, ""},
      {1000, 0, RANK_TABLE_NAME_COLUMN, ""},
      {1, 0, 99, ""},
  };
  for (const auto& row : rows) {
    EXPECT_STREQ(Rank_GetTableValue(row.rank, row.prestige, row.column), row.text)
        << row.rank << " at prestige " << row.prestige << ", column " << row.column;
  }
}

TEST_F(RankTableTest, RankCountsAndExperienceCaps) {
  const struct {
    int prestige, count, maxXP, lastRankStart;
  } rows[] = {
      {0, 4, 1600, 1600},
      {1, 4, 1600, 1600},
      // Seven paragon ranks of 1000 above 1600: rank 10 begins at 7600 and completes at 8600.
      {2, 11, 8600, 7600},
      {3, 4, 1600, 1600},  // the count needs exactly the maximum prestige
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Rank_GetRankCount(row.prestige), row.count) << row.prestige;
    EXPECT_EQ(Rank_GetMaxXP(row.prestige, false), row.maxXP) << row.prestige;
    EXPECT_EQ(Rank_GetMaxXP(row.prestige, true), row.lastRankStart) << row.prestige;
  }
  // The cap is a paragon rank's: the first XP of rank 10 is the rank for it.
  EXPECT_EQ(Rank_GetRankForXP(Rank_GetMaxXP(2, true), 2), 10);
  EXPECT_EQ(Rank_GetRankForXP(Rank_GetMaxXP(2, true) - 1, 2), 9);
}

// Icons by rank and prestige: every rank at the maximum prestige shows the top rank's icon, the
// master icon only once asked for or once the last regular rank is complete; a name without a
// material of its own gives no icon.
TEST_F(RankTableTest, RankIcons) {
  TestRegister(ASSET_TYPE_MATERIAL, "$default", 9);
  // A material of its own: not the default's techniques.
  static TechSet techniques{};
  for (const char* name : {"icon_master", "icon_0_0", "icon_0_1", "icon_2_0", "icon_3_2"}) {
    static_cast<Material*>(TestRegister(ASSET_TYPE_MATERIAL, name, 3))->techniqueSet = &techniques;
  }
  TestRegister(ASSET_TYPE_COMPUTESHADER, "nodefault", 4);
  R_InitCodeMaterials();
  Material* const none = reinterpret_cast<Material*>(&none_);
  const auto Icon = [none](Material* material) -> std::string {
    return material == none ? "none" : R_GetMaterialName(material);
  };
  const struct {
    int rank, prestige, flags;
    const char* icon;
  } rows[] = {
      {0, 0, 0, "icon_0_0"},
      {0, 1, 0, "icon_0_1"},
      {2, 0, 0, "icon_2_0"},
      {0, 2, 0, "icon_3_2"},  // at the maximum prestige: the top rank's
      {7, 2, 0, "icon_3_2"},
      {0, 2, RANK_ICON_MASTER_PRESTIGE, "icon_master"},
      {0, 0, RANK_ICON_MASTER_PRESTIGE, "icon_master"},
      {1, 0, 0, "none"},  // no row
      {2, 1, 0, "none"},  // the default material
      {2, 2, 0, "icon_3_2"},
  };
  for (const auto& row : rows) {
    Material* material = none;
    Rank_GetIcon(row.rank, row.prestige, 0, row.flags, &material);
    EXPECT_EQ(Icon(material), row.icon) << row.rank << " at prestige " << row.prestige << " flags " << row.flags;
  }
  const struct {
    int xp, rank, prestige;
    const char* icon;
  } fromXP[] = {{1599, 3, 2, "icon_3_2"}, {1600, 4, 2, "icon_master"}, {1600, 3, 1, "none"}, {0, 0, 0, "icon_0_0"}};
  for (const auto& row : fromXP) {
    Material* material = none;
    Rank_GetIconForXP(row.xp, row.rank, row.prestige, &material);
    EXPECT_EQ(Icon(material), row.icon) << row.xp << " at prestige " << row.prestige;
  }
  R_ClearCodeMaterials();
}

}  // namespace
