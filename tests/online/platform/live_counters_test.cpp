// The global counters against the test lobby: the table's load, the batched send with its cap
// and retry, the read asked for by a value, the console command, and the tables that switch
// everything off.

#include "online/platform/live_counters.h"

#include <gtest/gtest.h>

#include <string>

#include "core/config/cmd_buffer.h"
#include "core/platform/sys_time.h"
#include "core/text/parse.h"
#include "database/db_test_support.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_test_lobby.h"

namespace {

// Milliseconds the module sees as time. It moves only when a test assigns it, so a fifteen-minute
// wait takes one addition, and times such as now plus kInterval can be compared exactly.
uint64_t s_clockMs;
uint64_t TestClock() { return s_clockMs; }
// 900000 ms, the wait these tests expect before a send, before the retry of a failed one and
// between two reads.
constexpr uint64_t kInterval = 15 * 60000;

// Row i holds id 101 + i and the name counter<i>, so Table(3) gives ids 101 to 103 at positions 0
// to 2. Some calls take the id and others the position: LiveCounter_Increment(102, ...) shows up
// in LiveCounter_GetPendingForTest(1).
std::string Table(int rows) {
  std::string csv;
  for (int i = 0; i < rows; i++) csv += std::to_string(101 + i) + ",counter" + std::to_string(i) + "\n";
  return csv;
}

class LiveCountersTest : public q7test::QvLoggedInLobbyTest {
 protected:
  static void SetUpTestSuite() {
    // The static local makes this run once per process, and the comma operator keeps the three
    // calls in the written order.
    static const bool s_once = (Sys_InitMainThread(), Com_InitParse(), LiveCounter_Init(), true);
    (void)s_once;
  }
  // HeldDatabase is a member here and not a base, so gtest calls none of its hooks; the suite's,
  // like SetUp and TearDown of db_, has to be forwarded by hand.
  static void TearDownTestSuite() { HeldDatabase::TearDownTestSuite(); }
  void SetUp() override {
    // The base comes first because it prepares the service installed below. The counters are reset
    // last, when clock, service and connection state are already those of the test.
    QvLoggedInLobbyTest::SetUp();
    db_.SetUp();
    Sys_SetTimeSourceForTest(TestClock, 0.001);
    s_clockMs = 1000;
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    LiveCounter_ResetForTest();
  }
  void TearDown() override {
    // The steps of SetUp undone in reverse: the counters let go of their state while the service
    // and the fake clock are still in place.
    LiveCounter_ResetForTest();
    zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
    zqLobbyService_SetForTest(nullptr);
    Sys_SetTimeSourceForTest(nullptr, 0);
    db_.TearDown();
    QvLoggedInLobbyTest::TearDown();
  }
  // The table in a zone of its own (never the default one), loaded by the first frame.
  void Load(const std::string& csv) {
    g_dbLoad.currentZone = 1;
    TestRegisterStringTable("mp/globalcounters.csv", csv);
    g_dbLoad.currentZone = 0;
    // This frame attempts the load only with the lobby connected; under ZQ_LOBBY_IDLE it leaves
    // loadAttempted false, as the last test shows.
    LiveCounter_Frame(0);
  }
  // A fresh database and module, then the table.
  void Reload(const std::string& csv) {
    db_.TearDown();
    db_.SetUp();
    // Clears the pending amounts and load flags of the case before, so that a loop over tables
    // starts each round from the same state.
    LiveCounter_ResetForTest();
    Load(csv);
  }
  // Counts the quoted strings in the lobby's report that begin with 17. Sends and reads both
  // count: one of each gives 2. The search resumes one character past a match, so no string is
  // counted twice.
  int Requests() {
    const std::string arrived = lobby.Control(R"({"cmd": "arrived"})");
    int count = 0;
    for (size_t at = arrived.find("\"17"); at != std::string::npos; at = arrived.find("\"17", at + 1)) count++;
    return count;
  }
  // Writes the id as 32 bits and the value as 64 through the buffer class, then looks for that hex
  // anywhere in the report, so the record is found whatever else the same request carried.
  bool Arrived(uint32_t id, int64_t value) {
    qvByteBuffer record(64u, true);
    record.writeUInt32(id);
    record.writeInt64(value);
    return lobby.Control(R"({"cmd": "arrived"})").find(q7test::QvHex(record)) != std::string::npos;
  }
  // Frames until the counters hold no task of that type any more.
  bool FramesUntilNoTask() {
    return PumpUntil([] {
      // The frame runs before the question in each round, so the module gets its turn to handle an
      // answer that has come in.
      LiveCounter_Frame(0);
      return !LiveCounter_HasTaskForTest();
    });
  }
  HeldDatabase db_;
};

TEST_F(LiveCountersTest, APendingValueGoesOutCappedAndTheRestIsDropped) {
  Load(Table(3));
  ASSERT_TRUE(LiveCounter_GetStateForTest().tableLoaded);
  EXPECT_EQ(LiveCounter_LookupId("counter1"), 102u);
  // 10000 above the cap of 50000: the send carries 50000, and the rest is neither kept nor sent
  // later.
  LiveCounter_Increment(102, 60000);
  LiveCounter_Increment(103, 7);
  LiveCounter_Increment(999, 5);  // no such counter
  ASSERT_TRUE(LiveCounter_GetStateForTest().flushScheduled);
  LiveCounter_Frame(0);
  EXPECT_EQ(Requests(), 0) << "nothing before the send interval";
  s_clockMs += kInterval + 1;
  // The clock is now one past the interval. Starting the send already clears the pending amount
  // and the schedule, before the lobby has answered.
  LiveCounter_Frame(0);
  EXPECT_FALSE(LiveCounter_GetStateForTest().flushScheduled);
  EXPECT_EQ(LiveCounter_GetPendingForTest(1), 0u);
  ASSERT_TRUE(FramesUntilNoTask());
  EXPECT_TRUE(Arrived(102, 50000));
  EXPECT_TRUE(Arrived(103, 7));
  EXPECT_FALSE(LiveCounter_GetStateForTest().flushScheduled) << "a send that went through is not repeated";
  EXPECT_EQ(LiveCounter_GetPendingForTest(1), 0u) << "the 10000 over the cap are gone";
}

TEST_F(LiveCountersTest, AFailedSendPutsTheBatchBackAndRetries) {
  Load(Table(2));
  // Scripted before the send, so the first request gets this failing answer; the retry further
  // down has no script and goes through.
  Script(R"({"code": 17})");
  LiveCounter_Increment(101, 60000);
  s_clockMs += kInterval + 1;
  LiveCounter_Frame(0);
  ASSERT_TRUE(FramesUntilNoTask());
  // 50000 and not 60000: the cap had dropped 10000 before the send failed, and a failure does not
  // bring them back.
  EXPECT_EQ(LiveCounter_GetPendingForTest(0), 50000u) << "what the batch carried comes back";
  const LiveCounterStateForTest state = LiveCounter_GetStateForTest();
  EXPECT_TRUE(state.flushScheduled);
  // The retry is timed from the failure. The fake clock stood still while the frames ran, so the
  // sum is exact.
  EXPECT_EQ(state.flushTime, static_cast<uint32_t>(Sys_GetTimeMs() + kInterval));
  s_clockMs += kInterval + 1;
  LiveCounter_Frame(0);
  ASSERT_TRUE(FramesUntilNoTask());
  EXPECT_EQ(LiveCounter_GetPendingForTest(0), 0u);
  EXPECT_FALSE(LiveCounter_GetStateForTest().flushScheduled);
}

TEST_F(LiveCountersTest, ASendWhileOneRunsClearsWithoutSending) {
  Load(Table(2));
  // The first send is answered late, so that it still runs at the second; the lobby answers in
  // order, so the read's answer shows that everything sent before it has been received.
  Script(R"({"code": 0, "delay": 1})");
  Answer({{2, [](qvByteBuffer& b) {
             b.writeUInt32(101), b.writeInt64(11);
             b.writeUInt32(102), b.writeInt64(22);
           }}});
  LiveCounter_Increment(101, 3);
  s_clockMs += kInterval + 1;
  LiveCounter_Frame(0);
  ASSERT_TRUE(LiveCounter_HasTaskForTest());
  // Added while the first send is still unanswered. When its own interval ends, the 4 is cleared
  // without being sent, so this amount is lost and not queued.
  LiveCounter_Increment(102, 4);
  s_clockMs += kInterval + 1;
  LiveCounter_Frame(0);
  EXPECT_EQ(LiveCounter_GetPendingForTest(1), 0u);
  EXPECT_FALSE(LiveCounter_GetStateForTest().flushScheduled);
  // The value is still unread, so asking for it requests the read whose answer was set up above.
  LiveCounter_GetValue(0);
  ASSERT_TRUE(PumpUntil([] {
    LiveCounter_Frame(0);
    // Position 1 is id 102; 22 can only come from the scripted read, so the loop ends once that
    // answer is in.
    return LiveCounter_GetValue(1) == 22u;
  }));
  EXPECT_EQ(Requests(), 2) << "the first send and the read, no second send";
  EXPECT_FALSE(Arrived(102, 4));
}

TEST_F(LiveCountersTest, TheOnlineResetReleasesTheControllersTasks) {
  Load(Table(2));
  Script(R"({"code": 0, "delay": 1})");
  LiveCounter_Increment(101, 3);
  s_clockMs += kInterval + 1;
  LiveCounter_Frame(0);
  ASSERT_TRUE(LiveCounter_HasTaskForTest());
  // The send was started by a frame for controller 0, so only a cancel for that controller may
  // release it.
  LiveCounter_CancelTasks(1);
  EXPECT_TRUE(LiveCounter_HasTaskForTest()) << "another controller's reset";
  LiveCounter_CancelTasks(0);
  EXPECT_FALSE(LiveCounter_HasTaskForTest());
}

TEST_F(LiveCountersTest, ValuesAreMinusOneUntilReadAndAReadIsAskedFor) {
  Load(Table(3));
  // The same call that returns the unread mark also requests the read; no frame has run since the
  // load.
  EXPECT_EQ(LiveCounter_GetValue(1), LIVE_COUNTER_UNREAD);
  EXPECT_TRUE(LiveCounter_GetStateForTest().readRequested);
  // Three rows take positions 0 to 2, so 3 is the first one outside.
  EXPECT_EQ(LiveCounter_GetValue(3), LIVE_COUNTER_UNREAD) << "a position past the table is not read";
  EXPECT_EQ(LiveCounter_GetValue(-1), LIVE_COUNTER_UNREAD);
  Answer({{3, [](qvByteBuffer& b) {
             b.writeUInt32(101), b.writeInt64(11);
             b.writeUInt32(102), b.writeInt64(22);
             b.writeUInt32(103), b.writeInt64(33);
           }}});
  s_clockMs += 1;  // a read waits until the clock has passed the last read's interval
  LiveCounter_Frame(0);
  EXPECT_FALSE(LiveCounter_GetStateForTest().readRequested);
  ASSERT_TRUE(FramesUntilNoTask());
  EXPECT_EQ(LiveCounter_GetValue(1), 22u);
  // By id: the row that holds it; an id no row holds is unread.
  EXPECT_EQ(LiveCounter_GetValueForId(103), 33u);
  // 2 is a valid position but no row's id, so this would return 33 if the lookup mixed the two up.
  EXPECT_EQ(LiveCounter_GetValueForId(2), LIVE_COUNTER_UNREAD);
  // The next read waits for the read interval.
  LiveCounter_Frame(0);
  // The clock has not moved since the read, so this frame must not start another.
  EXPECT_FALSE(LiveCounter_HasTaskForTest());
  EXPECT_EQ(LiveCounter_GetStateForTest().nextReadTime, static_cast<uint32_t>(Sys_GetTimeMs() + kInterval));
}

TEST_F(LiveCountersTest, TheConsoleCommandTakesExactlyANameAndAnAmount) {
  // Only the last line is accepted. The others have no amount, a word too many, a negative amount,
  // a letter after the digits and an unknown name, and each must leave counter0 at 0.
  const struct {
    const char* line;
    uint64_t pending;
  } cases[] = {
      {"incrementcounter counter0", 0},     {"incrementcounter counter0 5 6", 0}, {"incrementcounter counter0 -5", 0},
      {"incrementcounter counter0 5x", 0},  {"incrementcounter nosuch 5", 0},     {"incrementcounter counter0 5", 5},
  };
  for (const auto& c : cases) {
    // A fresh module for each line, so an amount taken by one case cannot show up in the next.
    Reload(Table(2));
    Cmd_ExecuteString(0, 0, c.line);
    EXPECT_EQ(LiveCounter_GetPendingForTest(0), c.pending) << c.line;
  }
}

TEST_F(LiveCountersTest, TablesThatSwitchTheCountersOff) {
  const struct {
    const char* what;
    std::string csv;
  } cases[] = {{"64 rows", Table(64)}, {"no rows", ""}};
  for (const auto& c : cases) {
    Reload(c.csv);
    EXPECT_FALSE(LiveCounter_GetStateForTest().tableLoaded) << c.what;
    EXPECT_TRUE(LiveCounter_GetStateForTest().loadAttempted) << c.what;
    LiveCounter_Increment(101, 5);
    EXPECT_FALSE(LiveCounter_GetStateForTest().flushScheduled) << c.what;
    // A switched-off table answers 0 and not LIVE_COUNTER_UNREAD, and asks for no read.
    EXPECT_EQ(LiveCounter_GetValue(0), 0u) << c.what;
    EXPECT_FALSE(LiveCounter_GetStateForTest().readRequested) << c.what;
  }
  // 63 rows load; rows with a zero, unreadable or too large id hold no counter.
  const std::string odd = "0,zero\nx7,bad\n99999999999,huge\n101,again\n";
  // The four odd rows count towards the limit: 60 + 4 = 64 is one too many, while 59 + 4 = 63
  // still loads.
  Reload(Table(60) + odd);
  EXPECT_FALSE(LiveCounter_GetStateForTest().tableLoaded) << "64 rows";
  Reload(Table(59) + odd);
  ASSERT_TRUE(LiveCounter_GetStateForTest().tableLoaded);
  EXPECT_EQ(LiveCounter_GetStateForTest().counterCount, 63u);
  // A name whose row has an unusable id gives 0, while a name in no row gives LIVE_COUNTER_NO_ID;
  // callers can tell the two apart. 99999999999 does not fit in 32 bits.
  EXPECT_EQ(LiveCounter_LookupId("bad"), 0u);
  EXPECT_EQ(LiveCounter_LookupId("huge"), 0u);
  EXPECT_EQ(LiveCounter_LookupId("nosuch"), LIVE_COUNTER_NO_ID);
  // Rows without a usable id look up as 0, so an increment of id 0 must not land on one of them.
  LiveCounter_Increment(0, 5);
  EXPECT_FALSE(LiveCounter_GetStateForTest().flushScheduled) << "id 0 is no counter";
}

TEST_F(LiveCountersTest, NothingLoadsOrRunsWhileTheLobbyIsDown) {
  // Set before Load, whose frame would otherwise load the table.
  zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
  Load(Table(2));
  EXPECT_FALSE(LiveCounter_GetStateForTest().loadAttempted);
  EXPECT_EQ(LiveCounter_LookupId("counter1"), 102u) << "the lookup reads the table itself";
  LiveCounter_Increment(102, 1);
  EXPECT_FALSE(LiveCounter_GetStateForTest().flushScheduled) << "dropped before the table is loaded";
}

}  // namespace
