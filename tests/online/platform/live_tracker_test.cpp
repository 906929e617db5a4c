// The tracker's upload against the test lobby: entries go out as leaderboard rows in batches of
// 24, 20 seconds apart, each announced in a text record, and only while nothing else is written.

#include "online/platform/live_tracker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/platform/sys_time.h"
#include "core/text/parse.h"
#include "database/db_test_support.h"
#include "online/community/leaderboard.h"
#include "online/platform/live_user.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_data_records.h"
#include "online/services/qv_test_lobby.h"
#include "playerdata/live_storage.h"

namespace {

// Drives the tracker's upload by hand: a test records entries, moves a fake clock, calls
// Tracker_Frame and then looks at two sides of the result. The tracker's table shows which entries
// are still held, and the hex dump of what the test lobby received shows which rows left. The
// clock stands still unless a test moves it, so the upload interval can be hit to the millisecond.
// Leaderboard writes finish only while the lobby is pumped, so a test waits for the pending write
// before it reads the dump.
uint64_t s_clockMs;
uint64_t TestClock() { return s_clockMs; }
constexpr uint64_t kOwnId = 0x42;

// The lobby fixture is the base, so the database fixture is a member and its SetUp and TearDown
// have to be called by hand.
class TrackerUploadTest : public q7test::QvLoggedInLobbyTest {
 protected:
  static void SetUpTestSuite() {
    // The static initialiser runs these process-wide set-ups once, however often the suite is set
    // up.
    static const bool s_once = (Sys_InitMainThread(), Com_InitParse(), LB_Init(), true);
    (void)s_once;
  }
  static void TearDownTestSuite() { HeldDatabase::TearDownTestSuite(); }
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    db_.SetUp();
    g_dbLoad.currentZone = 1;
    // Each line is column number, name and mode: 1 replaces, 2 adds, 3 keeps the maximum.
    TestRegisterStringTable("mp/trackercolumns.csv", "20,adds,2\n21,max,3\n22,replace,1\n");
    g_dbLoad.currentZone = 0;
    Sys_SetTimeSourceForTest(TestClock, 0.001);
    s_clockMs = 1000;
    QZSteam_SetUserForTest(kOwnId, "Me");
    Live_InitLocalUser();
    LiveStorage_SetServerTimeForTest(1800000000u);
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    zqLobbyService_GetDataRecordService(&service)->setListLoaded(true);
    Tracker_Init();
    Tracker_ResetForTest();
  }
  void TearDown() override {
    // A write still running is finished first, while the service and the connection state it
    // depends on are in place.
    PumpUntil([] { return !LB_IsWritePending(); });
    Tracker_ResetForTest();
    zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
    zqLobbyService_SetForTest(nullptr);
    QZSteam_SetUserForTest(0, nullptr);
    Live_InitLocalUser();
    Sys_SetTimeSourceForTest(nullptr, 0);
    db_.TearDown();
    QvLoggedInLobbyTest::TearDown();
  }
  // A playerId of 0 marks a free slot.
  int UsedEntries() {
    int used = 0;
    for (int i = 0; i < TRACKER_MAX_ENTRIES; i++) used += Tracker_GetEntry(i)->playerId != 0;
    return used;
  }
  std::string Arrived() { return lobby.Control(R"({"cmd": "arrived"})"); }
  // The row as the service is meant to receive it.
  static std::string RowHex(uint32_t leaderboard, uint64_t player, uint8_t writeType, int32_t value) {
    LbRow row;
    row.leaderboardId = leaderboard;
    row.entityId = player;
    row.writeType = writeType;
    row.rating = value;
    // The value travels twice, as the rating and as the single column.
    row.columns[0] = value;
    row.columnCount = 1;
    qvByteBuffer b(512u, true);
    row.serialize(b);
    return q7test::QvHex(b);
  }
  // Bare characters without length or terminator, so the search matches whatever framing surrounds
  // the text.
  static std::string TextHex(const std::string& text) {
    return q7test::QvHex(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
  }
  // A failed ASSERT here returns from this helper only; the calling test goes on.
  void WaitForWrite() { ASSERT_TRUE(PumpUntil([] { return !LB_IsWritePending(); })); }
  HeldDatabase db_;
};

TEST_F(TrackerUploadTest, ThirtyEntriesGoOutAs24RowsThenSixTwentySecondsLater) {
  for (int i = 0; i < 30; i++) ASSERT_TRUE(Tracker_Record(20, 1000 + i, i + 1));
  // One millisecond short of the interval, so all 30 entries must still be held.
  s_clockMs += TRACKER_UPLOAD_INTERVAL_MS - 1;
  Tracker_Frame(0);
  EXPECT_EQ(UsedEntries(), 30) << "the first entry starts a 20-second wait";
  s_clockMs += 1;
  Tracker_Frame(0);
  EXPECT_EQ(UsedEntries(), 6);
  EXPECT_TRUE(Tracker_IsPending());
  WaitForWrite();
  const std::string arrived = Arrived();
  EXPECT_NE(arrived.find(RowHex(6020, 1000, 1, 1)), std::string::npos) << "an adding column writes type 1";
  // Entry i has player 1000 + i and value i + 1, so the 24th and last row of the batch is player
  // 1023 with 24.
  EXPECT_NE(arrived.find(RowHex(6020, 1023, 1, 24)), std::string::npos);
  EXPECT_EQ(arrived.find(RowHex(6020, 1024, 1, 25)), std::string::npos) << "the 25th waits";
  uint64_t user = 0;
  zqLobbyService_GetUserId(0, &user);
  // The 66 is kOwnId, 0x42, in decimal; the first number is the server time set in SetUp.
  const std::string text = "1800000000,5636,20,1000,66," + std::to_string(user);
  EXPECT_NE(arrived.find(TextHex(text)), std::string::npos) << text;
  // No write is pending any more, so the interval alone holds back the remaining six.
  Tracker_Frame(0);
  EXPECT_EQ(UsedEntries(), 6) << "the next batch waits 20 seconds";
  s_clockMs += TRACKER_UPLOAD_INTERVAL_MS;
  Tracker_Frame(0);
  EXPECT_EQ(UsedEntries(), 0);
  EXPECT_FALSE(Tracker_IsPending());
  WaitForWrite();
  EXPECT_NE(Arrived().find(RowHex(6020, 1029, 1, 30)), std::string::npos);
}

// The written type is the column's mode less one, and the leaderboard is 6000 plus the column:
// column 21 with mode 3 gives 6021 and type 2. Its three records gather into one entry, max(5, 7,
// 3) = 7.
TEST_F(TrackerUploadTest, EachModeWritesItsOwnType) {
  ASSERT_TRUE(Tracker_Record(21, 7, 5));
  ASSERT_TRUE(Tracker_Record(21, 7, 7));
  ASSERT_TRUE(Tracker_Record(21, 7, 3));
  ASSERT_TRUE(Tracker_Record(22, 7, 9));
  s_clockMs += TRACKER_UPLOAD_INTERVAL_MS;
  Tracker_Frame(0);
  WaitForWrite();
  const std::string arrived = Arrived();
  EXPECT_NE(arrived.find(RowHex(6021, 7, 2, 7)), std::string::npos) << "the maximum, type 2";
  EXPECT_NE(arrived.find(RowHex(6022, 7, 0, 9)), std::string::npos) << "a replacement, type 0";
}

TEST_F(TrackerUploadTest, EntriesWaitForTheLobbyAndForARunningWrite) {
  ASSERT_TRUE(Tracker_Record(20, 7, 1));
  // The interval is over from here on, so only the lobby state or the other write can hold the
  // entry back.
  s_clockMs += TRACKER_UPLOAD_INTERVAL_MS;
  zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
  Tracker_Frame(0);
  EXPECT_EQ(UsedEntries(), 1) << "kept while the lobby is down";
  zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
  // The lobby gives no answer, which keeps the next write pending for as long as the test needs
  // it.
  Script(R"({"silent": true})");
  LbRow other;
  LbRow* rows[] = {&other};
  ASSERT_TRUE(LB_WriteRows(0, rows, 1));
  ASSERT_TRUE(LB_IsWritePending());
  Tracker_Frame(0);
  EXPECT_EQ(UsedEntries(), 1) << "kept while another write runs";
  service.disconnect();  // ends the silent write
  EXPECT_FALSE(LB_IsWritePending());
  EXPECT_FALSE(LB_WriteRows(0, rows, 0));
  // The array holds one pointer, so this count has to be refused before the rows are walked.
  EXPECT_FALSE(LB_WriteRows(0, rows, LB_WRITE_ROWS_MAX + 1));
}

}  // namespace
