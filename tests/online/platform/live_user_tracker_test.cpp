#include "online/platform/live_tracker.h"
#include "online/platform/live_user.h"

#include <gtest/gtest.h>

#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "core/text/parse.h"
#include "database/db_test_support.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_service.h"
#include "online/platform/qz_steam.h"
#include "playerdata/live_storage.h"

namespace {

TEST(LiveUserTest, TheLocalUserComesFromThePlatform) {
  struct Case {
    const char* persona;
    uint64_t id;
    const char* name;
    const char* idText;
  } const cases[] = {
      {"  ^1Red^7Name", 0x0000000100000002ull, "RedName", "0000000100000002"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0xfedcba9876543210ull, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234",
       "fedcba9876543210"},
      {nullptr, 0, "", "0000000000000000"},  // no platform client
  };
  for (const Case& c : cases) {
    QZSteam_SetUserForTest(c.id, c.persona);
    Live_InitLocalUser();
    EXPECT_STREQ(Live_GetUserName(0), c.name) << c.name;
    EXPECT_EQ(Live_GetXuid(0), c.id);
    EXPECT_STREQ(Live_GetXuidString(0), c.idText);
    EXPECT_EQ(Live_GetControllerForXuid(c.id), c.id ? 0 : -1);
    EXPECT_EQ(Live_IsLocalXuid(c.id), c.id != 0);
    // One controller on this platform: the others have no user.
    EXPECT_EQ(Live_GetXuid(1), 0u);
    EXPECT_STREQ(Live_GetUserName(-7), "");
    EXPECT_STREQ(Live_GetXuidString(3), "0000000000000000");
  }
  EXPECT_FALSE(Live_IsLocalXuid(0));
  // Too small for a name: refused, and the buffer is zeroed.
  char buffer[8] = "junk";
  EXPECT_FALSE(Live_GetPersonaName(0, buffer, 1));
  EXPECT_EQ(buffer[0], '\0');
}

TEST(LiveGameKindTest, TheKindOfGameIsKeptInItsSettings) {
  struct Case {
    void (*set)(bool);
    bool (*get)();
    uint32_t hash;
  } const cases[] = {{Live_SetOnlineGame, Live_IsOnlineGame, LIVE_DVAR_ONLINE_GAME},
                     {Live_SetSystemLink, Live_IsSystemLink, LIVE_DVAR_SYSTEM_LINK},
                     {Live_SetSplitscreen, Live_IsSplitscreen, LIVE_DVAR_SPLITSCREEN}};
  for (const Case& c : cases) {
    c.set(true);  // set before any registration: a boolean setting all the same
    EXPECT_TRUE(c.get());
    ASSERT_NE(Dvar_FindByHash(c.hash), nullptr);
    EXPECT_EQ(Dvar_FindByHash(c.hash)->type, DVAR_TYPE_BOOL);
    Dvar_SetBool(Dvar_FindByHash(c.hash), false);  // the console's change is what the game reads
    EXPECT_FALSE(c.get());
  }
  Live_RegisterSessionSettings();
  const Dvar* privateMatch = Dvar_FindByHash(LIVE_DVAR_PRIVATE_MATCH);
  ASSERT_NE(privateMatch, nullptr) << "the start-up registers the private-match setting";
  EXPECT_EQ(privateMatch->type, DVAR_TYPE_BOOL);
  EXPECT_FALSE(Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH));
}

uint64_t s_clockMs;
uint64_t TestClock() { return s_clockMs; }

// The tracker's columns: 2-15 the event kinds (replace), 16 the login time, 17 deaths, 20 adds,
// 21 keeps the maximum, 22 replaces, 23 has no usable mode, 24 no mode cell, and 150 is past the
// last column.
class TrackerTest : public DatabaseTest {
 protected:
  void SetUp() override {
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    DatabaseTest::SetUp();
    Com_InitParse();
    std::string csv;
    for (int column = 2; column <= 15; column++) csv += std::to_string(column) + ",event" + std::to_string(column) + ",1\n";
    csv += "16,login,0\n17,deaths,2\n20,adds,2\n21,max,3\n22,replace,0\n23,broken,4\n24,nomode\n150,toohigh,1\n";
    g_dbLoad.currentZone = 1;  // a zone's table, not the default one
    TestRegisterStringTable("mp/trackercolumns.csv", csv);
    g_dbLoad.currentZone = 0;
    Sys_SetTimeSourceForTest(TestClock, 0.001);
    s_clockMs = 1000;
    Tracker_Init();
    Tracker_ResetForTest();
  }
  void TearDown() override {
    Tracker_ResetForTest();
    Sys_SetTimeSourceForTest(nullptr, 0);
    DatabaseTest::TearDown();
  }
  const TrackerEntry* Find(int column, uint64_t id) {
    for (int i = 0; i < TRACKER_MAX_ENTRIES; i++) {
      const TrackerEntry* e = Tracker_GetEntry(i);
      if (e->column == column && e->playerId == id) return e;
    }
    return nullptr;
  }
};

TEST_F(TrackerTest, RecordsGatherByColumnMode) {
  struct Case {
    int column;
    int32_t first, second, expected, mode;
  } const cases[] = {{20, 5, 7, 12, 2}, {21, 7, 5, 7, 3}, {21, -3, -9, -3, 3}, {22, 5, 7, 7, 1}};
  uint64_t id = 100;
  for (const Case& c : cases) {
    EXPECT_TRUE(Tracker_Record(c.column, ++id, c.first));
    EXPECT_TRUE(Tracker_Record(c.column, id, c.second));
    const TrackerEntry* e = Find(c.column, id);
    ASSERT_NE(e, nullptr) << c.column;
    EXPECT_EQ(e->value, c.expected) << c.column;
    EXPECT_EQ(e->mode, c.mode) << c.column;
  }
  EXPECT_TRUE(Tracker_IsPending());
  // Refused: no player, a column the table lacks or gives no usable mode, a column past 99.
  EXPECT_FALSE(Tracker_Record(20, 0, 1));
  EXPECT_FALSE(Tracker_Record(24, 7, 1));
  EXPECT_FALSE(Tracker_Record(23, 7, 1));
  EXPECT_FALSE(Tracker_Record(120, 7, 1));
  EXPECT_FALSE(Tracker_Record(-1, 7, 1));
  EXPECT_TRUE(Tracker_RecordByName("adds", 7, 4));
  EXPECT_FALSE(Tracker_RecordByName("nosuchcolumn", 7, 4));
  EXPECT_FALSE(Tracker_RecordByName(nullptr, 7, 4));
  EXPECT_FALSE(Tracker_RecordByName("toohigh", 7, 4));
  EXPECT_FALSE(Tracker_RecordByName("nomode", 7, 4));
  EXPECT_EQ(Tracker_GetColumnMode(24), -1);
  EXPECT_EQ(Tracker_GetEntry(TRACKER_MAX_ENTRIES), nullptr);
}

TEST_F(TrackerTest, AFullTableDropsNewPairsButStillAddsToItsOwn) {
  for (int i = 0; i < TRACKER_MAX_ENTRIES; i++) ASSERT_TRUE(Tracker_Record(20, 1000 + i, 1));
  EXPECT_FALSE(Tracker_Record(20, 5000, 1));
  EXPECT_FALSE(Tracker_Record(21, 1000, 1));
  EXPECT_TRUE(Tracker_Record(20, 1000, 2));
  EXPECT_EQ(Find(20, 1000)->value, 3);
}

TEST_F(TrackerTest, OneEventEveryTwoMinutes) {
  Tracker_RecordEvent(0, 3, 77);  // kind 3: column 5
  EXPECT_EQ(Find(5, 77)->value, 1);
  s_clockMs += 60000;
  Tracker_RecordEvent(0, 4, 78);  // another kind, still within the two minutes
  EXPECT_EQ(Find(6, 78), nullptr);
  EXPECT_EQ(Tracker_GetLastEventForTest()->playerId, 77u);
  s_clockMs += 60000;
  Tracker_RecordEvent(0, 4, 78);
  EXPECT_EQ(Find(6, 78)->value, 1);
  // A kind from a script outside the table passes the limit but names no column.
  s_clockMs += 120000;
  Tracker_RecordEvent(0, 14, 79);
  Tracker_RecordEvent(0, -1, 79);
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, 14);
  for (int column = 0; column < TRACKER_MAX_COLUMNS; column++) EXPECT_EQ(Find(column, 79), nullptr);
}

TEST_F(TrackerTest, TheConsoleCommandRecordsByName) {
  QZSteam_SetUserForTest(0x42, "Me");
  Live_InitLocalUser();
  const struct {
    const char* line;
    int column;
    uint64_t id;
    int32_t value;  // 0: nothing recorded
  } cases[] = {
      {"trackerUpdate adds 5", 20, 0x42, 5},
      {"trackerUpdate 9000 max 11", 21, 9000, 11},
      {"trackerUpdate adds", 20, 0, 0},
      {"trackerUpdate 9001 adds 5 6", 20, 9001, 0},
      {"trackerUpdate 9002 adds 5x", 20, 9002, 0},
      {"trackerUpdate -4 adds 5", 20, static_cast<uint64_t>(-4), 0},
      {"trackerUpdate 9003 adds 99999999999", 20, 9003, 0},
  };
  for (const auto& c : cases) {
    Cmd_ExecuteString(0, 0, c.line);
    const TrackerEntry* e = Find(c.column, c.id);
    if (c.value == 0) {
      EXPECT_EQ(e, nullptr) << c.line;
    } else {
      ASSERT_NE(e, nullptr) << c.line;
      EXPECT_EQ(e->value, c.value) << c.line;
    }
  }
  QZSteam_SetUserForTest(0, nullptr);
  Live_InitLocalUser();
}

// The local records take controller 0's player: nothing is kept (yet true) while it may not use
// online services, and a missing player refuses. The pair names event kinds, the login time the
// service clock in seconds unless switched off.
TEST_F(TrackerTest, LocalRecordsTakeTheOwnPlayer) {
  QZSteam_SetUserForTest(0x42, "Me");
  Live_InitLocalUser();
  Live_SetOnlineServiceConnectedForTest(false);
  EXPECT_TRUE(Tracker_RecordLocal(20, 5));
  EXPECT_EQ(Find(20, 0x42), nullptr);
  Live_SetOnlineServiceConnectedForTest(true);
  EXPECT_TRUE(Tracker_RecordLocal(20, 5));
  ASSERT_NE(Find(20, 0x42), nullptr);
  EXPECT_EQ(Find(20, 0x42)->value, 5);
  Tracker_RecordPair(0, 3, 4);  // without a lobby host only kind 3's column, for the own player
  ASSERT_NE(Find(5, 0x42), nullptr);
  EXPECT_EQ(Find(5, 0x42)->value, 1);
  EXPECT_EQ(Find(6, 0x42), nullptr);
  Tracker_RecordPair(0, 14, 4);  // a kind outside the table names no column
  EXPECT_EQ(Find(6, 0x42), nullptr);
  EXPECT_TRUE(Tracker_RecordLocalAndHost(0, 20, 21, 2));
  EXPECT_EQ(Find(20, 0x42)->value, 7);
  QZSteam_SetUserForTest(0, nullptr);
  Live_InitLocalUser();
  EXPECT_FALSE(Tracker_RecordLocal(20, 5)) << "no player";
  Live_ClearOnlineServiceAnswerForTest();
}

TEST_F(TrackerTest, TheLoginTimeIsTheServiceClock) {
  QZSteam_SetUserForTest(0x42, "Me");
  Live_InitLocalUser();
  Live_RegisterCoreSettings();
  LiveStorage_SetServerTimeForTest(1800000000u);
  Tracker_RecordLoginTime(0);
  ASSERT_NE(Find(TRACKER_COLUMN_LOGIN_TIME, 0x42), nullptr);
  EXPECT_EQ(Find(TRACKER_COLUMN_LOGIN_TIME, 0x42)->value, 1800000000);
  Tracker_ResetForTest();
  Dvar_SetIntByHash(LIVE_DVAR_TRACKER_LOGIN_TIME, "live_trackerLoginTime", 0);
  Tracker_RecordLoginTime(0);
  EXPECT_EQ(Find(TRACKER_COLUMN_LOGIN_TIME, 0x42), nullptr) << "switched off";
  Dvar_SetIntByHash(LIVE_DVAR_TRACKER_LOGIN_TIME, "live_trackerLoginTime", 1);
  Live_SetOnlineServiceConnectedForTest(true);
  Tracker_RecordGameEvent();
  Tracker_RecordGameEvent();
  ASSERT_NE(Find(TRACKER_COLUMN_GAME_EVENT, 0x42), nullptr);
  EXPECT_EQ(Find(TRACKER_COLUMN_GAME_EVENT, 0x42)->value, 2) << "deaths add up";
  Live_ClearOnlineServiceAnswerForTest();
  QZSteam_SetUserForTest(0, nullptr);
  Live_InitLocalUser();
}

}  // namespace
