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
  // Every read is held back past this test: the page stays as set.
  Dvar_SetIntByHash(LB_DVAR_READ_DELAY, "", 10000);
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

// Reads against the test lobby: the pages a menu's polls start and take, the filters' lists,
// the paging and the delay, failures and hostile answers.

#include <functional>
#include <vector>

#include "online/community/friends_list.h"
#include "online/community/community_lobby_fixture.h"

namespace {

constexpr uint64_t kMe = q7test::kCommunityOwnId;

LbColumnDef s_pageColumns[] = {
    {"name", LB_COLUMN_NAME, 0, 0, 0, "", 0, 0, 0, 0, 0},
    {"rank", LB_COLUMN_RANK, 0, 0, 0, "", 0, 0, 0, 0, 0},
    {"kills", 1, 0, 0, 0, "", LBCOL_TYPE_NUMBER, 0, 0, 0, 0},
};
LbColumnDef s_linkedColumns[] = {
    {"name", LB_COLUMN_NAME, 0, 0, 0, "", 0, 0, 0, 0, 0},
    {"partner", LB_COLUMN_LINKED_PLAYER, 0, 0, 0, "", 0, 0, 0, 0, 0},
};
LeaderboardDef s_page = {"LB_PAGE", 300, 0, 3, -1, -1, s_pageColumns, LB_UPDATE_SERVICE, 0x1};
LeaderboardDef s_linked = {"LB_LINKED", 310, 0, 2, -1, -1, s_linkedColumns, LB_UPDATE_SERVICE, 0x1};

struct Row {
  uint64_t id;
  uint64_t rank;
  const char* name;
  int32_t kills;
  uint64_t linked;
};

class LeaderboardLobbyReadTest : public q7test::CommunityLobbyTest {
 protected:
  void SetUp() override {
    CommunityLobbyTest::SetUp();
    AddDefs({&s_page, &s_linked});
    LB_Clear();
    Dvar_SetIntByHash(LB_DVAR_ROWS_PER_PAGE, "", 10);
    Dvar_SetIntByHash(LB_DVAR_READ_DELAY, "", 1);
    s_events.clear();
    s_popupOpen = false;
    LB_SetUiHooks({[](int, const char* name) { s_events.push_back(name); },
                   [](int, const char* name) { s_events.push_back(std::string("open ") + name), s_popupOpen = true; },
                   [](int, const char* name) { s_events.push_back(std::string("leave ") + name), s_popupOpen = false; },
                   [](int, const char*) { return s_popupOpen; }});
  }
  void TearDown() override {
    LB_CancelTasks(0);
    LB_SetUiHooks({});
    FriendsList_SetForTest(0, nullptr, 0);
    CommunityLobbyTest::TearDown();
  }

  // A page answer: count rows on the wire (total: the board's size).
  static std::string PageAnswer(const std::vector<Row>& rows, int total = -1, int count = -1) {
    qvByteBuffer b(1u << 16, true);
    for (const Row& row : rows) {
      b.writeUInt64(row.id), b.writeInt64(0), b.writeUInt64(row.rank), b.writeString(row.name, 64);
      b.writeUInt32(0);
      for (int i = 0; i < LB_VALUE_COUNT; i++) {
        const int32_t v = i == 1   ? row.kills
                          : i == 7 ? static_cast<int32_t>(row.linked >> 32)
                          : i == 8 ? static_cast<int32_t>(row.linked & 0xffffffffu)
                                   : 0;
        b.writeInt32(v);
      }
    }
    const int n = count >= 0 ? count : static_cast<int>(rows.size());
    return "{\"code\": 0, \"count\": " + std::to_string(n) + ", \"total\": " +
           std::to_string(total >= 0 ? total : n) + ", \"results\": \"" + q7test::QvHex(b) + "\"}";
  }
  // Polls as the menu does until nothing is in flight; the read delay does not hold the test.
  void Settle() {
    ASSERT_TRUE(PumpUntil([] {
      Dvar_SetIntByHash(LB_DVAR_READ_DELAY, "", 0);
      LB_GetReadResult()->nextReadTime = 0;
      LB_Frame();
      LB_ReadRefresh(0, static_cast<int>(LB_GetReadResult()->offset));
      return !TaskManager_HasActiveTask(LB_GetTaskSet());
    }));
  }
  // The first poll only arms the read delay; the next one starts the read.
  void Poll(int index = 0) {
    LB_GetReadResult()->nextReadTime = 0;
    Dvar_SetIntByHash(LB_DVAR_READ_DELAY, "", 0);
    LB_ReadRefresh(0, index);
  }
  static std::string Typed32(uint32_t v) {
    qvByteBuffer b(16u, true);
    b.writeUInt32(v);
    return q7test::QvHex(b);
  }
  static std::string Typed64(uint64_t v) {
    qvByteBuffer b(16u, true);
    b.writeUInt64(v);
    return q7test::QvHex(b);
  }
  // Service 4: by rank (task 4) from a rank, by player list (task 13) with its ids.
  static std::string RankRequest(uint32_t board, uint64_t first, uint32_t rows) {
    return "040304" + Typed32(board) + Typed64(first) + Typed32(rows);
  }
  static std::string PlayersRequest(uint32_t board, const std::vector<uint64_t>& ids) {
    std::string hex = "04030d" + Typed32(board) + Typed32(static_cast<uint32_t>(ids.size()));
    for (uint64_t id : ids) hex += Typed64(id);
    return hex;
  }
  static std::string Cell(int row, int column) {
    const Material* icon = nullptr;
    return LB_GetValue(0, row, column, &icon);
  }

  static inline std::vector<std::string> s_events;
  static inline bool s_popupOpen = false;
};

bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// Opening a board the player is not ranked on reads the player's row, finds none, and then
// reads the first page by rank; the popup is up while it reads and the refresh takes it down.
TEST_F(LeaderboardLobbyReadTest, AnUnrankedPlayersOpenReadsFromRankOne) {
  LB_OpenByName("LB_PAGE");
  LB_ReadRefresh(0, 0);
  EXPECT_EQ(s_events, (std::vector<std::string>{"leaderboard_read_delayfail", "leaderboard_clear", "open popup_gettinglb"}))
      << "the first poll only arms the delay";
  Script(PageAnswer({}) + ", " +
         PageAnswer({{7, 1, "Ann", 30, 0}, {8, 2, "Bob", 20, 0}, {9, 3, "^2Cat", 10, 0}}, 4000));
  Poll();
  EXPECT_EQ(LB_GetReadResult()->updating, 1);
  EXPECT_EQ(LB_GetPlayerCount(0), 0u) << "nothing while updating";
  Settle();
  const std::vector<std::string> requests = NewRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(StartsWith(requests[0], PlayersRequest(300, {kMe}))) << requests[0];
  EXPECT_TRUE(StartsWith(requests[1], RankRequest(300, 1, 10))) << requests[1];
  const LbReadResult* r = LB_GetReadResult();
  EXPECT_EQ(r->offset, 0u);
  EXPECT_EQ(r->currentIndex, 0u);
  EXPECT_EQ(r->rowCount, 3u);
  EXPECT_EQ(LB_GetPlayerCount(0), 4000u) << "the whole board for the filter none";
  EXPECT_EQ(Cell(0, 0), "Ann");
  EXPECT_EQ(Cell(2, 0), "Cat");
  EXPECT_EQ(Cell(1, 1), "2");
  EXPECT_EQ(Cell(0, 2), "30");
  EXPECT_EQ(s_events.back(), "leaderboard_refresh");
  EXPECT_FALSE(s_popupOpen);
}

// A ranked player's open centres on the player's rank; scrolling outside the loaded page
// centres the page on the index and reads ranks from there; too early it stays put.
TEST_F(LeaderboardLobbyReadTest, ARankedOpenCentresAndAPageMoveReadsAroundTheIndex) {
  LB_OpenByName("LB_PAGE");
  Script(PageAnswer({{kMe, 57, "Me", 1, 0}}, 1) + ", " + PageAnswer({{9, 1, "A", 0, 0}, {10, 2, "B", 0, 0}}, 900));
  LB_ReadRefresh(0, 0);
  Poll();
  Settle();
  LbReadResult* r = LB_GetReadResult();
  EXPECT_EQ(r->offset, 56u);
  EXPECT_EQ(r->currentIndex, 56u);
  EXPECT_EQ(r->centerOnPlayer, 1) << "the scroll centres once";
  NewRequests();

  // Index 200 lies outside [56, 57): offset = 200 - 10/2 + 1.
  Dvar_SetIntByHash(LB_DVAR_READ_DELAY, "", 5000);
  s_events.clear();
  LB_ReadRefresh(0, 200);
  EXPECT_EQ(r->offset, 56u) << "held back by the delay: the page is kept";
  EXPECT_EQ(s_events.front(), "leaderboard_read_delayfail");
  EXPECT_EQ(r->rowCount, 1u);
  Poll(200);
  EXPECT_EQ(r->offset, 196u);
  Settle();
  const std::vector<std::string> requests = NewRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(StartsWith(requests[0], RankRequest(300, 197, 10))) << requests[0];
  EXPECT_EQ(r->rowCount, 2u);
  EXPECT_EQ(r->totalCount, 900u);

  // Index 5 centres on rank 2; index 0 would centre above the first rank.
  Script(PageAnswer({{9, 2, "A", 0, 0}, {10, 3, "B", 0, 0}}, 900));
  Poll(5);
  EXPECT_EQ(r->offset, 1u);
  Settle();
  Poll(0);
  EXPECT_EQ(r->offset, 0u) << "never above the first rank";
  Settle();
}

// Friends: the player and the confirmed friends are asked for; the rows come back sorted by
// rank with the unranked last, and the count is the page's.
TEST_F(LeaderboardLobbyReadTest, FriendsRowsSortByRankWithTheUnrankedLast) {
  const FriendEntry friends[] = {
      {0x50, 8, 0, FRIEND_GAME_THIS, false, 0},
      {0x51, FRIEND_STATE_PENDING, 0, FRIEND_GAME_THIS, false, 0},
      {0x52, FRIEND_STATE_NOT_CONFIRMED, 0, FRIEND_GAME_THIS, false, 0},
      {0x53, FRIEND_STATE_OFFLINE, 0, FRIEND_GAME_THIS, false, 0},
      {0, 8, 0, FRIEND_GAME_THIS, false, 0},
  };
  FriendsList_SetForTest(0, friends, 5);
  Dvar_SetStringByHash(LB_DVAR_FILTER, "", "friends");
  LB_OpenByName("LB_PAGE");
  Script(PageAnswer({{0x50, 0, "Unranked", 0, 0}, {0x53, 40, "Forty", 0, 0}, {kMe, 3, "Me", 0, 0}, {0, 0, "", 0, 0}}));
  LB_ReadRefresh(0, 0);
  Poll();
  Settle();
  const std::vector<std::string> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(StartsWith(requests[0], PlayersRequest(300, {kMe, 0x50, 0x53}))) << requests[0];
  const LbReadResult* r = LB_GetReadResult();
  EXPECT_EQ(r->filter, LB_FILTER_FRIENDS);
  EXPECT_EQ(LB_GetPlayerCount(0), 3u) << "the row without a player is dropped";
  EXPECT_EQ(Cell(0, 0), "Me");
  EXPECT_EQ(Cell(1, 0), "Forty");
  EXPECT_EQ(Cell(2, 0), "Unranked");
  EXPECT_EQ(r->currentIndex, 0u) << "centred on the player";
}

// A failed, a short or an overlong answer empties the page and takes the popup down; offline
// no read starts and the page is emptied too.
TEST_F(LeaderboardLobbyReadTest, FailedAndHostileAnswersLeaveAnEmptyPage) {
  const std::string full = PageAnswer({{7, 1, "Ann", 1, 0}, {8, 2, "Bob", 2, 0}});
  std::string shortRow = full;
  shortRow.erase(shortRow.rfind("\"}") - 8, 8);
  const struct {
    const char* what;
    std::string answer;
    uint32_t rows, total;
  } cases[] = {
      {"error code", "{\"code\": 17}", 0, 0},
      {"a row cut short", shortRow, 0, 0},
      {"more rows than sent", PageAnswer({{7, 1, "Ann", 1, 0}}, 10, 5), 0, 0},
      {"a total below the rows", PageAnswer({{7, 1, "Ann", 1, 0}, {8, 2, "Bob", 2, 0}}, 1), 2, 2},
      {"more rows than a page", PageAnswer(std::vector<Row>(12, Row{7, 1, "X", 0, 0}), 50), 10, 50},
  };
  for (const auto& c : cases) {
    LB_ResetForTest();
    LB_OpenByName("LB_PAGE");
    // Unranked: the answer under test is the page read by rank that follows.
    Script(PageAnswer({}) + ", " + c.answer);
    LB_ReadRefresh(0, 0);
    Poll();
    Settle();
    const LbReadResult* r = LB_GetReadResult();
    EXPECT_EQ(r->rowCount, c.rows) << c.what;
    EXPECT_EQ(r->totalCount, c.total) << c.what;
    EXPECT_EQ(r->updating, 0) << c.what;
    EXPECT_FALSE(s_popupOpen) << c.what;
  }
  zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
  LbReadResult* r = LB_GetReadResult();
  r->refreshRequested = 1;
  Poll();
  EXPECT_EQ(r->updating, 0);
  EXPECT_EQ(r->rowCount, 0u);
  EXPECT_EQ(r->totalCount, 0u);
  EXPECT_FALSE(s_popupOpen);
}

// A board with a linked-player column asks for the linked players' names after the page; the
// cell shows the name, or the guest text for a row without a linked player.
TEST_F(LeaderboardLobbyReadTest, LinkedPlayersNamesFollowThePage) {
  LB_OpenByName("LB_LINKED");
  qvByteBuffer names(1024u, true);
  names.writeUInt64(0x123456789ull), names.writeString("Partner", 64);
  Script(PageAnswer({}) + ", " + PageAnswer({{7, 1, "Ann", 0, 0x123456789ull}, {8, 2, "Bob", 0, 0}}) + ", {\"code\": 0, \"count\": 1, \"results\": \"" +
         q7test::QvHex(names) + "\"}");
  LB_ReadRefresh(0, 0);
  Poll();
  Settle();
  const std::vector<std::string> requests = NewRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(StartsWith(requests[2], "0c0309")) << "names by id (service 12, task 9): " << requests[1];
  EXPECT_EQ(Cell(0, 1), "Partner");
  EXPECT_EQ(Cell(1, 1), "MENU_SP_SPEC_OPS_GUEST_CAP");
  EXPECT_EQ(s_events.back(), "leaderboard_refresh");
}

}  // namespace
