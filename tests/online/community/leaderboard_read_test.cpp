// The leaderboard read state: its settings, the counts the menus page by, the scroll that
// follows the selection, and the custom column names a custom leaderboard's read asks for.

#include <gtest/gtest.h>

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
