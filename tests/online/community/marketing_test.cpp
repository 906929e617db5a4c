// Marketing messages against the test lobby: the fetch into the table's slots, the JSON object
// a menu reads, the view report, the retry back-off, the refresh and the answers refused.

#include "online/community/marketing.h"

#include <gtest/gtest.h>

#include <string>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/text/parse.h"
#include "database/db_test_support.h"
#include "online/community/ffotd.h"
#include "online/platform/live_service.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_marketing_comms.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_test_lobby.h"

namespace {

// Milliseconds, moved only by the tests, so back-off and refresh waits pass without sleeping and
// the clock stands still while a fetch is pumped.
int32_t s_now;
int32_t TestNow() { return s_now; }

// One message of a scripted answer; AnswerFetch adds the same title to each. An id of 0 fills its
// slot in the answer but gives the menus no message.
struct Message {
  uint64_t id;
  std::string content;
  std::string properties;
};

class MarketingTest : public q7test::QvLoggedInLobbyTest {
 protected:
  static void SetUpTestSuite() {
    // The comma expression runs inside a static's initializer, so the thread and parser set-up
    // happens once per process even if the suite is set up again.
    static const bool s_once = (Sys_InitMainThread(), Com_InitParse(), true);
    (void)s_once;
  }
  static void TearDownTestSuite() { HeldDatabase::TearDownTestSuite(); }
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    db_.SetUp();
    Dvar_Init();
    Dvar_RegisterInt(MARKETING_DVAR_ENABLED, "publisher variable", 1, 0, 1, 0);
    Dvar_RegisterInt(MARKETING_DVAR_REFRESH_S, "publisher variable", 2700, 0, 0x7fffffff, 0);
    // Location 4 has slots 0 and 1, location 1 slots 2 to 4, location 7 asks for 30 from 5.
    Table("4,news,2\n1,store,3\n7,big,30\n");
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    Live_SetOnlineServiceConnectedForTest(true);
    ContentOfTheDay_ResetForTest();
    FFOTD_SetExpectedForTest(false);
    s_now = 100000;
    // Hands the messages the test clock once the table, the dvars and the lobby state are in
    // place; no frame runs before this.
    Marketing_ResetForTest(TestNow);
  }
  void TearDown() override {
    // Undone first, while the lobby service, the dvars and the database that SetUp prepared are
    // still there.
    Marketing_ResetForTest(nullptr);
    ContentOfTheDay_ResetForTest();
    Live_ClearOnlineServiceAnswerForTest();
    zqLobbyConnection_SetState(0);
    zqLobbyService_SetForTest(nullptr);
    db_.TearDown();
    QvLoggedInLobbyTest::TearDown();
  }
  // The table in a zone of its own, as a loaded zone holds it.
  static void Table(const std::string& csv) {
    g_dbLoad.currentZone = 1;
    TestRegisterStringTable(MARKETING_TABLE, csv);
    g_dbLoad.currentZone = 0;
  }
  // The fetch's answer: these messages into the first slots.
  void AnswerFetch(const std::vector<Message>& messages) {
    // The count comes first, then for each message its id, title, content and properties in this
    // order. Messages carry no location: the first goes to slot 0, which is location 4 index 0,
    // and the third to slot 2, which is location 1 index 0.
    Answer({{static_cast<uint32_t>(messages.size()), [&](qvByteBuffer& b) {
               for (const Message& m : messages) {
                 b.writeUInt64(m.id), b.writeString("title", 20);
                 b.writeBlob(m.content.data(), static_cast<uint32_t>(m.content.size()));
                 b.writeBlob(m.properties.data(), static_cast<uint32_t>(m.properties.size()));
               }
             }}});
  }
  // Frames until the running fetch ended.
  void Fetch() {
    // The first frame has to start the task, so the answer must be scripted before this call. The
    // assertion here leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    Marketing_Frame(0);
    ASSERT_TRUE(FetchRunning());
    EXPECT_TRUE(PumpUntil([] {
      Marketing_Frame(0);
      return !FetchRunning();
    }));
  }
  static bool FetchRunning() {
    return TaskManager_IsTaskActive(&Marketing_GetStateForTest()->tasks, MARKETING_TASK_FETCH);
  }
  static std::string Get(int location, int index) {
    char out[MARKETING_OUTPUT_SIZE];
    // The buffer is read only on success; a refused message becomes "none", which no JSON object
    // can equal.
    return Marketing_GetMessage(0, location, index, out, sizeof(out)) ? out : "none";
  }
  // Requests of service 104 with that task.
  int Arrived(uint8_t task) {
    // The opening quote and six hex digits, for example "680304 for task 4: service, type byte and
    // task. The quote ties the match to the start of a request, so the same digits inside a
    // payload do not count.
    const std::string prefix = "\"" + q7test::QvRequestHex(QV_MARKETING_SERVICE, task, [](qvByteBuffer&) {}).substr(0, 6);
    const std::string arrived = lobby.Control(R"({"cmd": "arrived"})");
    int count = 0;
    for (size_t at = arrived.find(prefix); at != std::string::npos; at = arrived.find(prefix, at + 1)) count++;
    return count;
  }

  HeldDatabase db_;
};

TEST_F(MarketingTest, SlotsFollowTheTableRowsAndEndAtTheLocationsCount) {
  // A slot is the sum of the counts of the rows above plus the index: location 1 follows two news
  // slots, so its index 2 is slot 4. Location 4 index 2 is refused although slot 2 exists, because
  // that slot belongs to location 1.
  const struct {
    int location, index, slot;
  } cases[] = {{4, 0, 0}, {4, 1, 1}, {4, 2, -1}, {1, 0, 2}, {1, 2, 4}, {1, 3, -1}, {1, -1, -1}, {9, 0, -1}};
  for (const auto& c : cases) EXPECT_EQ(Marketing_GetSlot(c.location, c.index), c.slot) << c.location << "/" << c.index;
  // Slots stop at 25 even when the rows ask for more.
  EXPECT_EQ(Marketing_GetSlot(7, 19), 24);
  // Location 7 starts at slot 5, so index 19 is the last slot, 24, and index 20 would be slot 25.
  EXPECT_EQ(Marketing_GetSlot(7, 20), -1);
}

TEST_F(MarketingTest, AFetchedMessageReachesTheMenuAndItsViewIsReportedAtOnce) {
  EXPECT_FALSE(Marketing_IsFetchDone(0));
  // Two messages without an id fill location 4, so that 9001 lands in slot 2, the first of
  // location 1.
  AnswerFetch({{0, "{}", "{}"}, {0, "{}", "{}"}, {9001, R"({"body": "x"})", R"({"title": "Double \"XP\"", "n": 3, "f": 1.5, "on": true, "sub": {}})"}});
  ASSERT_NO_FATAL_FAILURE(Fetch());
  EXPECT_TRUE(Marketing_IsFetchDone(0));
  // The id is written as text, followed by the view flag and then the properties. The nested
  // object is left out, the content's body does not appear, and the quotes in the title stay
  // escaped.
  EXPECT_EQ(Get(1, 0),
            R"({"messageID":"9001","messageViewReported":false,"title":"Double \"XP\"","n":3,"f":1.500000,"on":true})");
  EXPECT_EQ(Get(4, 0), "none") << "message id 0";
  EXPECT_EQ(Get(1, 1), "none") << "not answered";

  Marketing_ReportMessageViewed(0, 1, 0);
  // Read before any further frame, so the flag does not wait for the report task to finish.
  EXPECT_NE(Get(1, 0).find(R"("messageViewReported":true)"), std::string::npos);
  EXPECT_TRUE(PumpUntil([&] {
    Marketing_Frame(0);
    return !TaskManager_IsTaskActive(&Marketing_GetStateForTest()->tasks, MARKETING_TASK_REPORT);
  }));
  EXPECT_EQ(Arrived(4), 1) << "one view report (service 104, task 4)";

  Marketing_ClearMessage(0, 1, 0);
  EXPECT_EQ(Get(1, 0), "none");
}

TEST_F(MarketingTest, TextsThatAreNoJsonOrWereCutGiveNoMessage) {
  const std::string cut(QV_MARKETING_BODY_SIZE + 1, ' ');
  // The four messages take slots 0 to 3. The last one is good and shows that the bad ones before
  // it do not spoil it.
  AnswerFetch({{1, "{\"a\": ", "{}"}, {2, "{}", "[1,"}, {3, cut, "{}"}, {4, "{}", "{\"k\": 1}"}});
  ASSERT_NO_FATAL_FAILURE(Fetch());
  EXPECT_EQ(Get(4, 0), "none") << "content";
  EXPECT_EQ(Get(4, 1), "none") << "properties";
  EXPECT_EQ(Get(1, 0), "none") << "cut content";
  EXPECT_EQ(Get(1, 1), R"({"messageID":"4","messageViewReported":false,"k":1})");
  char small[16];
  // The message that was just read in full is refused for a 16-byte buffer, not shortened.
  EXPECT_FALSE(Marketing_GetMessage(0, 1, 1, small, sizeof(small))) << "an output too small is no message";
}

TEST_F(MarketingTest, FailedFetchesWaitTheDoublingBackOffCappedAtAMinute) {
  Script(R"({"code": 17})");
  ASSERT_NO_FATAL_FAILURE(Fetch());
  MarketingState* state = Marketing_GetStateForTest();
  EXPECT_TRUE(Marketing_IsFetchDone(0)) << "a failure also ends the wait";
  EXPECT_EQ(state->valid, 0u);
  EXPECT_EQ(state->fetchAttempts, 1u);
  // The wait is two to the power of the failures in seconds: 3 failures give 8 s, while 6 would
  // give 64 s and are held at 60 s.
  const struct {
    uint32_t failures;
    int32_t waitMs;
  } cases[] = {{1, 2000}, {3, 8000}, {5, 32000}, {6, 60000}, {9, 60000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failures);
    // Sets the failure count directly instead of scripting that many failed fetches.
    state->fetchAttempts = c.failures;
    state->lastFetchTime = s_now;
    s_now += c.waitMs - 1;
    Marketing_Frame(0);
    EXPECT_FALSE(FetchRunning());
    // The fetch starts when the wait has passed exactly; one millisecond earlier it must not.
    s_now += 1;
    // An answer with no messages still counts as a success and clears the failures.
    AnswerFetch({});
    Marketing_Frame(0);
    EXPECT_TRUE(FetchRunning());
    EXPECT_TRUE(PumpUntil([] {
      Marketing_Frame(0);
      return !FetchRunning();
    }));
    EXPECT_EQ(state->fetchAttempts, 0u) << "success clears the count";
    // Drops what the successful fetch marked as valid, so the next round's fetch is held back by
    // the back-off and not by the refresh interval.
    state->valid = 0;
  }
}

TEST_F(MarketingTest, MessagesExpireAfterTheRefreshIntervalAndAreFetchedAgain) {
  AnswerFetch({{5, "{}", "{}"}});
  ASSERT_NO_FATAL_FAILURE(Fetch());
  EXPECT_NE(Get(4, 0), "none");
  // Exactly the 2700 s registered in SetUp. Unlike the back-off, the messages still hold at this
  // moment and expire one millisecond later.
  s_now += 2700 * 1000;
  Marketing_Frame(0);
  EXPECT_FALSE(FetchRunning()) << "not past the interval";
  s_now += 1;
  AnswerFetch({{6, "{}", "{}"}});
  ASSERT_NO_FATAL_FAILURE(Fetch());
  EXPECT_NE(Get(4, 0).find("\"6\""), std::string::npos);
}

TEST_F(MarketingTest, OfflineOrSwitchedOffNothingIsAskedAndTheMenusReadNothing) {
  zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
  for (int i = 0; i < 3; i++) Marketing_Frame(0);
  EXPECT_FALSE(FetchRunning());
  EXPECT_FALSE(Marketing_IsFetchDone(0));
  EXPECT_EQ(Get(4, 0), "none");
  Marketing_ReportMessageViewed(0, 4, 0);
  // Neither a fetch (task 1) nor a view report (task 4) reached the lobby.
  EXPECT_EQ(Arrived(1) + Arrived(4), 0);

  // Connected again, so only the switch can hold the fetch back. Switched off counts as done,
  // while offline above does not.
  zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
  Dvar_SetIntByHash(MARKETING_DVAR_ENABLED, "publisher variable", 0);
  Marketing_Frame(0);
  EXPECT_FALSE(FetchRunning());
  EXPECT_TRUE(Marketing_IsFetchDone(0)) << "off: not a prerequisite";
}

}  // namespace
