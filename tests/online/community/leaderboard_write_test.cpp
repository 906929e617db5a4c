// Leaderboard writes: the precache list from the server's texts, the rows the stats fill per
// write variant, the locally decided update types over the own rows read back from the test
// lobby, the exclusion list, and what reaches the lobby at the end of a match.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "core/text/ddl_test_support.h"
#include "core/text/parse.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_test_support.h"
#include "net/omnvar.h"
#include "online/community/leaderboard.h"
#include "online/community/community_lobby_fixture.h"
#include "online/community/leaderboard_ranked_play.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "online/platform/online_task.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "playerdata/division.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"

namespace {

constexpr uint64_t kOwnId = q7test::kCommunityOwnId;
constexpr int32_t U = 0x7fffffff;  // an unset value

LbColumnDef Col(const char* name, int id, const char* path, int variant, int type = LBCOL_TYPE_NUMBER) {
  return {name, id, 0, 0, PLAYERDATA_SECTION_RANKED, path, type, 0, variant, 0, 0};
}

// Service-combined: two variants, a ratio and a count-up column.
LbColumnDef s_plainColumns[] = {
    Col("score", LB_COLUMN_RATING, "score", 1), Col("kills", 1, "weapon.kills", 2),
    Col("best", 2, "best", 1),                  Col("games", LB_COLUMN_COUNT_UP, "", 2),
    Col("kd", LB_COLUMN_RATIO, "kills", 2),     Col("name", LB_COLUMN_NAME, "score", 2),
    Col("perMode", 3, "perMode[2]", 3),
};
// Locally decided: a rating and values by variant.
LbColumnDef s_localColumns[] = {
    Col("score", LB_COLUMN_RATING, "score", 3), Col("least", 1, "weapon.kills", 0),
    Col("most", 2, "best", 1),                  Col("total", 3, "perMode.1", 2),
};
LeaderboardDef s_plain = {"LB_PLAIN", 300, 0, 7, -1, -1, s_plainColumns, LB_UPDATE_SERVICE, 0x3};
LeaderboardDef s_higher = {"LB_HIGHER", 400, 0, 4, -1, -1, s_localColumns, LB_UPDATE_HIGHER_RATING, 0x9};
LeaderboardDef s_combine = {"LB_COMBINE", 500, 0, 4, -1, -1, s_localColumns, LB_UPDATE_COMBINE, 0x3};
LeaderboardDef s_custom = {"LB_CUSTOM", 650, 0, 4, -1, -1, s_localColumns, LB_UPDATE_CUSTOM, 0x1};
LeaderboardDef s_ranked = {"LB_GB_RANKEDPLAY", 700, 0, 1, -1, -1, s_plainColumns, LB_UPDATE_SERVICE, 0x1};

struct StatsDef {
  DDLDefBuilder b{"mp/lb_stats.ddl", 1};
  DDLDef* def;
  StatsDef() {
    const int weapon = b.AddStruct("weaponRecord");
    b.Add(weapon, {.name = "kills", .type = DDL_INT_TYPE, .bits = 32});
    b.Add(0, {.name = "score", .type = DDL_INT_TYPE, .bits = 32});
    b.Add(0, {.name = "best", .type = DDL_INT_TYPE, .bits = 32});
    b.Add(0, {.name = "weapon", .type = DDL_STRUCT_TYPE, .externalIndex = weapon});
    b.Add(0, {.name = "perMode", .type = DDL_INT_TYPE, .bits = 32, .arraySize = 3});
    const int round = b.AddStruct("roundRecord");
    b.Add(round, {.name = "matchPrediction", .type = DDL_INT_TYPE, .bits = 32});
    b.Add(0, {.name = "round", .type = DDL_STRUCT_TYPE, .externalIndex = round});
    def = b.Build();
  }
};

class LeaderboardWriteTest : public q7test::CommunityLobbyTest {
 protected:
  void SetUp() override {
    CommunityLobbyTest::SetUp();
    AddDefs({&s_plain, &s_higher, &s_combine, &s_custom, &s_ranked});
    g_dbLoad.currentZone = 1;
    TestRegisterStringTable("mp/leaderboardprecache.csv",
                            "5,first,LB_PLAIN,LB_NONE,LB_HIGHER\n"
                            "6,second,LB_COMBINE,,LB_PLAIN\n"
                            "9,first,LB_RANKED,,\n"
                            "99999999999,huge,LB_PLAIN\n"
                            "x7,word,LB_PLAIN\n");
    g_dbLoad.currentZone = 0;
    Dvar_RegisterInt(LB_DVAR_WRITES_ENABLED, "lb_writes", 1, 0, 1, 0);
    Dvar_RegisterInt(DIVISION_DVAR_RANKED_PLAY, "lb_rankedPlay", 0, 0, 1, 0);
    DDL_TestReset(true);
    image_.assign(static_cast<size_t>(stats_.def->byteSize), 0);
    ASSERT_TRUE(DDL_BufferInit(image_.data(), stats_.def->byteSize, stats_.def, &context_, nullptr, nullptr));
    LiveStorage_SetPlayerDataForTest(0, &context_);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, stats_.def, 0);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, stats_.def, 0);
    SetStats({{"score", 50}, {"best", 7}}, {{"weapon", "kills", 12}}, {3, 4, 5});
  }
  void TearDown() override {
    Session_GetGameSession()->active = 0;
    LiveStorage_SetPlayerDataForTest(0, nullptr);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, nullptr, 0);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, nullptr, 0);
    CommunityLobbyTest::TearDown();
  }

  struct Top {
    const char* name;
    int value;
  };
  struct Nested {
    const char* outer;
    const char* inner;
    int value;
  };
  void SetStats(std::initializer_list<Top> top, std::initializer_list<Nested> nested, std::vector<int> perMode) {
    for (const Top& t : top) SetInt({t.name}, -1, t.value);
    for (const Nested& n : nested) SetInt({n.outer, n.inner}, -1, n.value);
    for (size_t i = 0; i < perMode.size(); i++) SetInt({"perMode"}, static_cast<int>(i), perMode[i]);
  }
  void SetInt(std::initializer_list<const char*> path, int index, int value) {
    DDLState state;
    DDL_StateInit(&state, stats_.def);
    for (const char* name : path) ASSERT_TRUE(DDL_StateMoveToName(&state, &state, name)) << name;
    if (index >= 0) {
      ASSERT_TRUE(DDL_StateMoveToIndex(&state, &state, index));
    }
    ASSERT_TRUE(DDL_SetInt(&state, &context_, value));
  }

  static std::vector<std::string> Precached() {
    std::vector<std::string> names;
    for (int i = 0; i < LB_GetPrecacheCount(); i++) names.push_back(LB_GetPrecachedDef(i)->name);
    return names;
  }
  static std::vector<int32_t> Values(const LbRow& row) { return {row.columns, row.columns + LB_VALUE_COUNT}; }

  // A task-11 answer: per leaderboard a present row with these values, or a missing one.
  struct Answered {
    uint32_t leaderboardId;
    bool missing;
    int64_t rating;
    std::vector<int32_t> values;
  };
  // The lobby's scripted answer of those rows, that many seconds late.
  static std::string OwnRowsAnswer(const std::vector<Answered>& rows, double delay = 0) {
    qvByteBuffer b(1u << 16, true);
    for (const Answered& a : rows) {
      b.writeUInt32(a.leaderboardId), b.writeUInt32(a.missing ? 1 : 0);
      if (a.missing) {
        b.writeUInt64(kOwnId);
        continue;
      }
      b.writeUInt64(kOwnId), b.writeInt64(a.rating), b.writeUInt64(3), b.writeString("Me", 64);
      b.writeUInt32(0);
      for (int i = 0; i < LB_VALUE_COUNT; i++) b.writeInt32(i < static_cast<int>(a.values.size()) ? a.values[i] : 0);
    }
    return "{\"code\": 0, \"count\": " + std::to_string(rows.size()) + ", \"results\": \"" + q7test::QvHex(b) +
           "\", \"delay\": " + std::to_string(delay) + "}";
  }
  void AnswerOwnRows(const std::vector<Answered>& rows) { Script(OwnRowsAnswer(rows)); }
  void ReadOwnRows() {
    LB_Frame();
    ASSERT_TRUE(PumpUntil([] {
      LB_Frame();
      return !TaskManager_IsTaskActive(LB_GetTaskSet(), LB_TASK_OWN_ROWS);
    }));
  }
  static std::string RowHex(const LbRow& row) {
    LbRow copy = row;
    qvByteBuffer b(512u, true);
    copy.serialize(b);
    return q7test::QvHex(b);
  }
  void WaitForWrites() {
    ASSERT_TRUE(PumpUntil([] {
      LB_PumpTasks(1u << LB_TASK_WRITE);
      return !TaskManager_IsTaskActive(LB_GetTaskSet(), LB_TASK_WRITE);
    }));
  }

  StatsDef stats_;
  std::vector<uint8_t> image_;
  DDLContext context_{};
};

TEST_F(LeaderboardWriteTest, PrecacheListFromTheKeysRowOrItsNamesLastFirst) {
  const struct {
    int controller;
    const char* key;
    const char* extra1;
    const char* extra2;
    std::vector<std::string> expected;
  } cases[] = {
      {0, "5", "", "", {"LB_HIGHER", "LB_PLAIN"}},           // an unknown name is left out
      {0, "6", "LB_CUSTOM", nullptr, {"LB_CUSTOM", "LB_COMBINE"}},  // the row stops at its empty cell
      {0, "0", "", "", {}},
      {0, "LB_PLAIN  LB_COMBINE ", "LB_HIGHER", "", {"LB_HIGHER", "LB_COMBINE", "LB_PLAIN"}},
      {0, "0 LB_RANKED", "", "", {}},
      {0, "77", "LB_PLAIN", "", {"LB_PLAIN"}},  // no such row: the extra names alone
      {1, "5", "", "", {}},                     // only the primary controller
  };
  for (const auto& c : cases) {
    LB_ResetPrecacheForTest();
    LB_LoadPrecacheTable(c.controller, c.key, c.extra1, c.extra2);
    EXPECT_EQ(Precached(), c.expected) << c.key;
    EXPECT_EQ(LB_IsOwnRowPrecachePending(), !c.expected.empty()) << c.key;
  }
  std::string many;
  for (int i = 0; i < LB_PRECACHE_MAX + 2; i++) many += "LB_PLAIN ";
  LB_LoadPrecacheTable(0, many.c_str(), "LB_HIGHER", "");
  EXPECT_EQ(LB_GetPrecacheCount(), LB_PRECACHE_MAX) << "the extra name finds the list full";
  EXPECT_STREQ(LB_GetPrecachedDef(0)->name, "LB_PLAIN");
  LB_Clear();
  EXPECT_EQ(LB_GetPrecacheCount(), 0);

  EXPECT_EQ(LB_GetIdByName("first"), 9) << "the last row of the name";
  EXPECT_EQ(LB_GetIdByName("second"), 6);
  EXPECT_EQ(LB_GetIdByName("third"), 0);
  EXPECT_EQ(LB_GetIdByName("huge"), 0) << "past the 32-bit ids";
  EXPECT_EQ(LB_GetIdByName("word"), 0);
}

TEST_F(LeaderboardWriteTest, VariantRowsFromTheStats) {
  const uint64_t player = 77;
  const struct {
    int variant;
    int filled;
    int64_t rating;
    std::vector<int32_t> values;
  } cases[] = {
      // The rating fills value 0 and the row's rating; "best" fills value 2.
      {1, 2, 50, {50, U, 7, U, U, U, U, U, U, U}},
      // "weapon.kills" into value 1; the count-up column adds 1 to value 9 with no stat; the
      // ratio and name columns are never written.
      {2, 2, INT64_MAX, {U, 12, U, U, U, U, U, U, U, 1}},
      {3, 1, INT64_MAX, {U, U, U, 5, U, U, U, U, U, U}},  // "perMode[2]"
      {0, 0, INT64_MAX, {U, U, U, U, U, U, U, U, U, U}},
  };
  for (const auto& c : cases) {
    LbRow row;
    row.rating = 123;
    EXPECT_EQ(LB_FillRowFromStats(0, &s_plain, &row, c.variant, player), c.filled) << c.variant;
    EXPECT_EQ(row.rating, c.rating) << c.variant;
    EXPECT_EQ(Values(row), c.values) << c.variant;
    EXPECT_EQ(row.entityId, player);
    EXPECT_EQ(row.leaderboardId, 300u);
    EXPECT_EQ(row.writeType, 3 - c.variant);
    EXPECT_EQ(row.columnCount, static_cast<uint32_t>(LB_VALUE_COUNT)) << "all ten values go on the wire";
  }
}

TEST_F(LeaderboardWriteTest, ExclusionListCommand) {
  const struct {
    const char* line;
    int count;
  } steps[] = {{"addlbexclude 300", 1}, {"addlbexclude 400", 2}, {"addlbexclude 99999999999", 2},
               {"addlbexclude", 0}, {"addlbexclude 0", 0}};
  for (const auto& s : steps) {
    Cmd_ExecuteString(0, 0, s.line);
    EXPECT_EQ(LB_GetExclusionCountForTest(), s.count) << s.line;
  }
  for (int i = 1; i <= LB_EXCLUDE_MAX + 1; i++) Cmd_ExecuteString(0, 0, ("addlbexclude " + std::to_string(i)).c_str());
  EXPECT_EQ(LB_GetExclusionCountForTest(), LB_EXCLUDE_MAX) << "a 33rd id is ignored";
}

// The own rows are read for the locally decided leaderboards only, one per non-prestige track;
// update type 1 writes a variant row only above the cached rating, type 2 folds the variants
// into the cached row, and a track without a cached row writes nothing.
TEST_F(LeaderboardWriteTest, EndOfMatchWriteOverTheOwnRows) {
  LB_LoadPrecacheTable(0, "LB_PLAIN LB_HIGHER LB_COMBINE LB_CUSTOM", "", "");
  // Read in list order (last name first): custom 650, combine 500 and 600, higher 400 (its
  // track 3 is a prestige track); the service-combined leaderboard is not read.
  AnswerOwnRows({{650, true, 0, {}}, {500, false, 0, {20, 5, 9, 100}}, {600, true, 0, {}}, {400, false, 49, {}}});
  ReadOwnRows();
  for (uint32_t id : {650u, 500u, 600u, 400u}) EXPECT_NE(LB_FindCachedRow(id), nullptr) << id;
  EXPECT_EQ(LB_FindCachedRow(400)->rating, 49);
  EXPECT_EQ(Values(*LB_FindCachedRow(600)), std::vector<int32_t>(LB_VALUE_COUNT, 0)) << "no row at the service";
  EXPECT_EQ(LB_FindCachedRow(300), nullptr);
  EXPECT_EQ(LB_FindCachedRow(700), nullptr);

  EXPECT_FALSE(LB_WriteStats(0)) << "no game session";
  Session_GetGameSession()->active = 1;
  Arrived();
  ASSERT_TRUE(LB_WriteStats(0));
  WaitForWrites();
  const std::string arrived = Arrived();

  std::vector<LbRow> expected;
  // LB_COMBINE track 0 over the cached {20, 5, 9, 100}: the rating replaced by 50, least
  // min(5, 12), most max(9, 7), total 100 + 4; track 1 over the empty row.
  const std::vector<int32_t> folded[] = {{50, 5, 9, 104, U, U, U, U, U, U}, {50, 0, 7, 4, U, U, U, U, U, U}};
  for (int t = 0; t < 2; t++) {
    LbRow combined;
    ASSERT_TRUE(LB_CombineWithCachedRow(0, kOwnId, &s_combine, &combined, t));
    EXPECT_EQ(Values(combined), folded[t]) << t;
    EXPECT_EQ(combined.rating, 50);
    EXPECT_EQ(combined.writeType, 0);
    EXPECT_EQ(combined.leaderboardId, static_cast<uint32_t>(500 + 100 * t));
    expected.push_back(combined);
  }
  LbRow none;
  EXPECT_FALSE(LB_CombineWithCachedRow(0, kOwnId, &s_combine, &none, 2)) << "a track without a cached row";
  // LB_HIGHER track 0: variant 3 carries the rating 50 > 49; the other variants have no rating
  // column of theirs, so their rating is the highest and they go too.
  LbRow row;
  for (int v : {0, 1, 2, 3}) {
    LB_FillRowFromStats(0, &s_higher, &row, v, kOwnId);
    expected.push_back(row);
  }
  // LB_PLAIN, tracks 0 and 1: the variants that fill a column.
  for (int t = 0; t < 2; t++) {
    for (int v : {1, 2, 3}) {
      LB_FillRowFromStats(0, &s_plain, &row, v, kOwnId);
      row.leaderboardId = 300 + 100 * t;
      expected.push_back(row);
    }
  }
  std::string want;
  for (const LbRow& r : expected) want += RowHex(r);
  EXPECT_NE(arrived.find(want), std::string::npos) << arrived;
}

TEST_F(LeaderboardWriteTest, HigherRatingNeedsAStrictlyHigherOne) {
  const struct {
    bool missing;
    int64_t cached;
    int32_t fresh;
    bool better;
  } cases[] = {{false, 49, 50, true}, {false, 50, 50, false}, {false, 51, 50, false}, {true, 0, 50, true},
               {true, 0, 0, false}};
  for (const auto& c : cases) {
    LB_ResetPrecacheForTest();
    SetInt({"score"}, -1, c.fresh);
    LB_LoadPrecacheTable(0, "LB_HIGHER", "", "");
    AnswerOwnRows({{400, c.missing, c.cached, {}}});
    ReadOwnRows();
    LbRow row;
    LB_FillRowFromStats(0, &s_higher, &row, 3, kOwnId);
    EXPECT_EQ(LB_IsBetterRating(&row), c.better) << c.cached << " " << c.fresh;
  }
  // A failed read leaves no cached row: nothing is better.
  LB_ResetPrecacheForTest();
  LB_LoadPrecacheTable(0, "LB_HIGHER", "", "");
  Script(R"({"code": 3})");
  ReadOwnRows();
  LbRow row;
  LB_FillRowFromStats(0, &s_higher, &row, 3, kOwnId);
  EXPECT_FALSE(LB_IsBetterRating(&row));
}

TEST_F(LeaderboardWriteTest, ExclusionsApplyOnceAMatchForbadeWritesAndRankedPlayNeedsItsSetting) {
  Session_GetGameSession()->active = 1;
  LB_LoadPrecacheTable(0, "LB_PLAIN LB_GB_RANKEDPLAY", "", "");
  ASSERT_EQ(LB_GetPrecacheCount(), 2);
  Cmd_ExecuteString(0, 0, "addlbexclude 300");
  const auto boardsWritten = [&] {
    NewRequests();
    if (!LB_WriteAll(0)) return std::string("none");
    WaitForWrites();
    std::string boards;
    for (const std::string& request : NewRequests()) {
      for (uint32_t id : {300u, 700u}) {
        LbRow probe;
        probe.leaderboardId = id;
        // The leaderboard id opens each written row.
        if (request.find(RowHex(probe).substr(0, 10)) != std::string::npos) boards += std::to_string(id) + " ";
      }
    }
    return boards;
  };
  EXPECT_EQ(boardsWritten(), "300 ") << "exclusions are off; ranked play needs its setting";
  Dvar_SetIntByHash(DIVISION_DVAR_RANKED_PLAY, "", 1);
  EXPECT_EQ(boardsWritten(), "300 700 ");
  EXPECT_TRUE(LB_IsWriteAllowed(0)) << "no such omnvar";

  // A match that forbids writes turns the exclusions on, and they stay on after it.
  OmnvarDef allow[1] = {{"allow_write_leaderboards", OMNVAR_FLAG_PER_CLIENT, OMNVAR_TYPE_BOOL, {}, nullptr, 0, 1, 0, 1, 0}};
  Omnvar_SetDefinitionsForTest(allow, 0, 1, 0);
  Omnvar_GetValueForClient(0, 0)->value = 0;
  EXPECT_FALSE(LB_IsWriteAllowed(0));
  ASSERT_TRUE(LB_WriteStats(0));
  WaitForWrites();
  Omnvar_GetValueForClient(0, 0)->value = 1;
  EXPECT_TRUE(LB_IsWriteAllowed(0));
  EXPECT_EQ(boardsWritten(), "700 ");
  Omnvar_SetDefinitionsForTest(nullptr, 0, 0, 0);
}

TEST_F(LeaderboardWriteTest, OtherModulesWritesByTaskType) {
  LbRow a, b;
  a.columnCount = b.columnCount = 1;
  LbRow* rows[] = {&a, &b};
  EXPECT_FALSE(LB_WriteRowsForController(0, 900, 6, rows, 2, 1)) << "types 7 to 15 only";
  EXPECT_FALSE(LB_WriteRowsForController(1, 900, 7, rows, 2, 1)) << "controller 0 only";
  Arrived();
  ASSERT_TRUE(LB_WriteRowsForController(0, 900, 7, rows, 2, 1));
  EXPECT_EQ(a.leaderboardId, 900u);
  EXPECT_EQ(b.writeType, 1);
  EXPECT_TRUE(LB_WriteRowsForController(0, 901, 7, rows, 2, 2)) << "already under way";
  EXPECT_EQ(a.leaderboardId, 900u) << "the rows under way are left alone";
  ASSERT_TRUE(PumpUntil([] {
    LB_PumpTasks(1u << 7);
    return !TaskManager_IsTaskActive(LB_GetTaskSet(), 7);
  }));
  EXPECT_NE(Arrived().find(RowHex(a) + RowHex(b)), std::string::npos);
}

// The ranked-play row: the prediction flags taken once, as an added row of values 5 and 6.
TEST_F(LeaderboardWriteTest, RankedPlayRowFromThePredictionFlags) {
  const struct {
    int prediction;
    bool written;
    int32_t value5, value6;
  } cases[] = {{16 | 32 | 1, true, 1, 1}, {16, true, 1, U}, {32, true, U, 1}, {1, false, 0, 0}};
  for (const auto& c : cases) {
    SetInt({"round", "matchPrediction"}, -1, c.prediction);
    NewRequests();
    LB_UpdateRankedPlay(0);
    DDLState state;
    DDL_StateInit(&state, stats_.def);
    ASSERT_TRUE(DDL_StateMoveToName(&state, &state, "round"));
    ASSERT_TRUE(DDL_StateMoveToName(&state, &state, "matchPrediction"));
    EXPECT_EQ(DDL_GetInt(&state, &context_), c.prediction & ~(16 | 32)) << "the flags are taken";
    EXPECT_EQ(TaskManager_IsTaskActive(LB_GetTaskSet(), LB_TASK_WRITE), c.written) << c.prediction;
    // The write under way ends within the wait's second.
    LB_WaitForWrites();
    EXPECT_FALSE(TaskManager_IsTaskActive(LB_GetTaskSet(), LB_TASK_WRITE));
    if (!c.written) continue;
    LbRow row;
    for (int32_t& v : row.columns) v = U;
    row.columns[5] = c.value5;
    row.columns[6] = c.value6;
    row.columnCount = LB_VALUE_COUNT;
    row.leaderboardId = 700;
    row.entityId = kOwnId;
    row.writeType = 1;
    const std::vector<std::string> requests = NewRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find(RowHex(row)), std::string::npos) << c.prediction;
  }
  EXPECT_EQ(LB_GetLastRankedPlayControllerForTest(), 0);
}

// A list rebuilt while its own rows are still being read reads again: the earlier read no
// longer holds its slot, and its late answer would land in rows bound anew.
TEST_F(LeaderboardWriteTest, ARebuiltListDropsTheReadUnderWay) {
  LB_LoadPrecacheTable(0, "LB_HIGHER", "", "");
  // The answers keep the requests' order: the late first one arrives before the second.
  Script(OwnRowsAnswer({{400, false, 11, {}}}, 0.3) + ", " + OwnRowsAnswer({{400, true, 0, {}}}));
  LB_Frame();
  ASSERT_TRUE(TaskManager_IsTaskActive(LB_GetTaskSet(), LB_TASK_OWN_ROWS));
  LB_LoadPrecacheTable(0, "LB_HIGHER", "", "");
  ReadOwnRows();
  ASSERT_NE(LB_FindCachedRow(400), nullptr);
  EXPECT_EQ(LB_FindCachedRow(400)->rating, 0) << "the second read's answer: no row at the service";
}

}  // namespace
