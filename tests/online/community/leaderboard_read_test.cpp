// The leaderboard read state: its settings, the counts the menus page by, the scroll that
// follows the selection, and the custom column names a custom leaderboard's read asks for.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "core/config/dvar.h"
#include "online/community/leaderboard.h"

namespace {

class LeaderboardReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Init();
    LB_Init();
  }
  void TearDown() override {
    LB_ResetForTest();
    Dvar_Shutdown();
  }
};

TEST_F(LeaderboardReadTest, SettingsAndTheClearedRecord) {
  const struct {
    uint32_t hash;
    const char* value;
  } settings[] = {
      {LB_DVAR_INTERVAL, "0"}, {LB_DVAR_FILTER, "none"}, {LB_DVAR_GROUP, "0"},
      {LB_DVAR_ROWS_PER_PAGE, "32"}, {LB_DVAR_READ_DELAY, "1"},
  };
  for (const auto& s : settings) EXPECT_STREQ(Dvar_GetStringByHash(s.hash), s.value) << std::hex << s.hash;
  const LbReadResult* r = LB_GetReadResult();
  EXPECT_EQ(r->filter, LB_FILTER_UNSET);
  EXPECT_EQ(r->refreshRequested, 1);
  EXPECT_EQ(r->def, nullptr);

  LB_GetReadResult()->refreshRequested = 0;
  LB_RequestRefresh();
  EXPECT_EQ(Dvar_GetIntByHash(LB_DVAR_READ_DELAY), 500);
  EXPECT_EQ(r->refreshRequested, 1);

  Dvar_SetStringByHash(LB_DVAR_FILTER, "", "clan");
  Dvar_SetIntByHash(LB_DVAR_GROUP, "", 77);
  LB_GetReadResult()->filter = 2;
  LB_GetReadResult()->lastReadTime = 1234;
  LB_Clear();
  EXPECT_STREQ(Dvar_GetStringByHash(LB_DVAR_FILTER), "none");
  EXPECT_EQ(Dvar_GetIntByHash(LB_DVAR_GROUP), 0);
  EXPECT_EQ(r->filter, LB_FILTER_UNSET);
  EXPECT_EQ(r->lastReadTime, 0);
}

TEST_F(LeaderboardReadTest, CountsAreThePagesForFiltersAndTheBoardsOtherwise) {
  LbReadResult* r = LB_GetReadResult();
  r->rowCount = 12;
  r->totalCount = 4000;
  const struct {
    uint32_t filter;
    uint32_t count;
  } cases[] = {{0, 4000}, {1, 12}, {3, 12}, {5, 12}, {LB_FILTER_UNSET, 4000}};
  for (const auto& c : cases) {
    r->filter = c.filter;
    EXPECT_EQ(LB_GetPlayerCount(0), c.count) << c.filter;
  }
  r->updating = 1;
  EXPECT_EQ(LB_GetPlayerCount(0), 0u);
}

TEST_F(LeaderboardReadTest, TheScrollFollowsTheSelection) {
  const struct {
    uint32_t current;
    bool centre;
    int top, expectedTop;
  } cases[] = {
      {50, true, 0, 46},   // centred: 50 - 10/2 + 1
      {2, true, 30, 0},    // never above the first row
      {5, false, 9, 5},    // above the view: the top follows up
      {25, false, 9, 16},  // below the view: the top follows down
      {12, false, 9, 9},   // inside: left alone
  };
  LbReadResult* r = LB_GetReadResult();
  for (const auto& c : cases) {
    r->currentIndex = c.current;
    r->centerOnPlayer = c.centre;
    int current = -1, top = c.top;
    LB_UpdateScroll(10, &current, &top);
    EXPECT_EQ(current, static_cast<int>(c.current));
    EXPECT_EQ(top, c.expectedTop) << c.current;
    EXPECT_EQ(r->centerOnPlayer, 0) << "centred once";
  }
  r->updating = 1;
  int current = -1, top = 3;
  LB_UpdateScroll(10, &current, &top);
  EXPECT_EQ(current, -1);
  EXPECT_EQ(top, 3);
  LB_SetCurrentIndex(0, -4);
  EXPECT_EQ(r->currentIndex, 0u);
}

TEST_F(LeaderboardReadTest, CustomReadsNameTheServicesUnusedColumns) {
  // Columns 0..9, the name and the rank.
  LbColumnDef columns[12] = {};
  for (int i = 0; i < 12; i++) columns[i] = {"c", i < 10 ? i : i == 10 ? LB_COLUMN_NAME : LB_COLUMN_RANK, 0, 0, 0, "", 0, 0, 0, 0, 0};
  LeaderboardDef def = {"lb_custom", 5, 13100, 12, -1, -1, columns, LB_UPDATE_CUSTOM, 1};
  const char* const* names = nullptr;
  const int count = LB_BuildCustomColumnNames(&def, &names);
  ASSERT_EQ(count, 20) << "30 service columns, ten of them the definition's";
  std::set<std::string> seen;
  for (int i = 0; i < count; i++) {
    int k = -1, id = -1;
    ASSERT_EQ(sscanf(names[i], "col_%d_cust__lb_%d", &k, &id), 2) << names[i];
    EXPECT_EQ(id, 13100);
    EXPECT_TRUE(k >= 0 && k < 30) << names[i];
    EXPECT_TRUE(k >= 10) << "column " << k << " is the definition's own";
    seen.insert(names[i]);
  }
  EXPECT_EQ(seen.size(), 20u);

  // Ten service columns all in use: the pass of used ones stops at columnCount - 10.
  LbColumnDef ten[11] = {};
  for (int i = 0; i < 11; i++) ten[i] = {"c", i < 10 ? i : LB_COLUMN_RANK, 0, 0, 0, "", 0, 0, 0, 0, 0};
  def = {"lb_small", 6, 500, 11, -1, -1, ten, LB_UPDATE_CUSTOM, 1};
  EXPECT_EQ(LB_BuildCustomColumnNames(&def, &names), 0);
  def.updateType = LB_UPDATE_SERVICE;
  EXPECT_EQ(LB_BuildCustomColumnNames(&def, &names), 0) << "only custom leaderboards name columns";
}

}  // namespace

namespace {

TEST_F(LeaderboardReadTest, PageCellsByColumnIdAndThePlayersOwnRow) {
  LbColumnDef columns[] = {
      {"name", LB_COLUMN_NAME, 0, 0, 0, "", 0, 0, 0, 0, 0},
      {"rank", LB_COLUMN_RANK, 0, 0, 0, "", 0, 0, 0, 0, 0},
      {"kills", 1, 0, 0, 0, "", LBCOL_TYPE_NUMBER, 0, 0, 0, 0},
      {"partner", LB_COLUMN_LINKED_PLAYER, 0, 0, 0, "", 0, 0, 0, 0, 0},
  };
  LeaderboardDef def = {"lb_cells", 9, 9, 4, -1, -1, columns, LB_UPDATE_SERVICE, 1};
  LbReadResult* r = LB_GetReadResult();
  r->def = &def;
  r->filter = LB_FILTER_NONE;
  r->offset = 10;
  r->rowCount = 2;
  r->totalCount = 500;
  snprintf(r->rows[0].entityName, sizeof(r->rows[0].entityName), "%s", "^1Red^7Leader");
  r->rows[0].rank = 11;
  r->rows[0].columns[1] = 42;
  r->rows[1].rank = 12;
  const struct {
    int row, column;
    const char* text;
  } cases[] = {
      {10, 0, "RedLeader"}, {10, 1, "11"}, {10, 2, "42"}, {11, 1, "12"},
      {10, 3, "MENU_SP_SPEC_OPS_GUEST_CAP"},  // no linked player
      {9, 1, ""}, {12, 1, ""}, {-1, 1, ""},    // outside the page
      {10, 4, ""}, {10, -1, ""},              // outside the columns
  };
  for (const auto& c : cases) {
    const Material* icon = nullptr;
    EXPECT_STREQ(LB_GetValue(0, c.row, c.column, &icon), c.text) << c.row << "," << c.column;
    EXPECT_EQ(icon, nullptr);
  }
  r->rows[0].columns[7] = 0x1100;
  r->rows[0].columns[8] = -1;
  EXPECT_EQ(LB_GetLinkedPlayerId(&r->rows[0]), 0x00001100FFFFFFFFull);

  // The player's own row, never seen on this leaderboard: unranked.
  const Material* icon = nullptr;
  r->ownRowBoardId = 3;
  EXPECT_STREQ(LB_GetPlayerValue(0, 0, &icon), "MENU_UNRANKED_CAPS");
  EXPECT_STREQ(LB_GetPlayerValue(0, 2, &icon), "");
  r->ownRowBoardId = 9;
  r->ownRow.columns[1] = 7;
  EXPECT_STREQ(LB_GetPlayerValue(0, 2, &icon), "7");
  r->updating = 1;
  EXPECT_STREQ(LB_GetValue(0, 10, 1, &icon), "");
  EXPECT_STREQ(LB_GetPlayerValue(0, 2, &icon), "");
}

}  // namespace
