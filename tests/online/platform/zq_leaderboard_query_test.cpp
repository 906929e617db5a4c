// The leaderboard-query wrappers against the test lobby: the rows and counts a query leaves in
// the caller's request record, what each starter does when it cannot start, and which polls
// keep the slot on an error.

#include "online/platform/zq_leaderboard_query.h"

#include <gtest/gtest.h>

#include "core/platform/com_error.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_leaderboard.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_test_lobby.h"
#include "support/expect_error.h"

namespace {

// Puts leaderboard queries to a logged-in test lobby and checks what reaches the caller. The
// request record is tied to the slot before a start, and a finished query leaves its rows and
// counts there instead of returning them. Without that record a starter either raises an error and
// frees the slot or leaves it untouched. The polls differ too, since some release the slot on a
// failure and others leave that to the caller.
class ZqLeaderboardQueryTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    zqLobbyService_SetForTest(&service);
    request.columns = columns;
    request.columnCount = 1;
    request.rows = rows;
    slot.active = 1;
    // Must come after the slot is set up and before a starter runs, since the starters find the
    // columns and the row buffer through it.
    zqLeaderboardQuery_SetRequest(&slot, &request);
  }
  void TearDown() override {
    TaskManager_ReleaseTask(&slot);
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  const char* columns[1] = {"kills"};
  // Room for two rows, as many as the entities query below asks for.
  qvStatsInfo rows[2];
  zqLeaderboardRequest request{};
  OnlineTask slot{};
};

TEST_F(ZqLeaderboardQueryTest, AnEntitiesQueryLeavesItsRowsAndCountsInTheRequest) {
  const uint64_t ids[2] = {21, 22};
  // The writes follow the order in which a row is read, so they cannot be rearranged. The second
  // row goes out as 22, 499, 2, "p", 9.
  Answer({{2, [&](qvByteBuffer& b) {
             for (uint32_t i = 0; i < 2; i++) {
               b.writeUInt64(ids[i]);
               b.writeInt64(500 - static_cast<int64_t>(i));
               b.writeUInt64(i + 1);
               b.writeString("p", QV_STATS_ENTITY_NAME);
               b.writeUInt32(9);
             }
           }}});
  zqLeaderboardQuery_StartTask13(&slot, 4, ids, 2);
  ASSERT_NE(slot.remoteTask, nullptr);
  EXPECT_EQ(Settle([&] { return zqLeaderboardQuery_PollCounts(&slot); }), ONLINE_TASK_SUCCEEDED);
  EXPECT_EQ(request.resultCount, 2u);
  // With two entities asked for and two rows answered, both counts agree.
  EXPECT_EQ(request.totalCount, 2u);
  EXPECT_EQ(rows[1].entityId, 22u);
  EXPECT_EQ(rows[1].rank, 2u);
  EXPECT_TRUE(slot.active) << "the caller releases after a success";
}

TEST_F(ZqLeaderboardQueryTest, AStarterThatCannotStartReportsItsCodeOrLeavesTheSlot) {
  struct Case {
    const char* name;
    void (*start)(OnlineTask*);
    const char* error;  // null: the slot is left to the caller
  } const cases[] = {
      {"lookup", [](OnlineTask* t) { zqLeaderboardQuery_StartTask11(t, 5); }, "LOBBY_CONNECTION_ERR"},
      {"one entity", [](OnlineTask* t) { zqLeaderboardQuery_StartTask13One(t, 4, 5); }, "LOBBY_CONNECTION_ERR"},
      {"entities", [](OnlineTask* t) { zqLeaderboardQuery_StartTask13(t, 4, nullptr, 0); }, "LOBBY_CONNECTION_ERR"},
      {"page", [](OnlineTask* t) { zqLeaderboardQuery_StartTask4(t, 4, 10, 1); }, nullptr},
  };
  for (const Case& c : cases) {
    // Without a request record nothing can be asked.
    slot.active = 1;
    // Done anew in each pass, after the slot is claimed, so every starter meets the same slot with
    // no record.
    zqLeaderboardQuery_SetRequest(&slot, nullptr);
    if (c.error) {
      // The slot is already free once the error has been caught, so the starter has to release it
      // itself, as the caller gets no chance to.
      Q7_EXPECT_COM_ERROR(c.start(&slot), ERR_DROP, c.error);
      EXPECT_FALSE(slot.active) << c.name;
    } else {
      c.start(&slot);
      // The page starter raises nothing, so the slot still being active with no call in it is the
      // caller's only sign.
      EXPECT_TRUE(slot.active) << c.name;
    }
    EXPECT_EQ(slot.remoteTask, nullptr) << c.name;
  }
}

TEST_F(ZqLeaderboardQueryTest, OnAnErrorTheReportPollsReleaseAndThePlainPollsKeep) {
  struct Case {
    const char* name;
    int (*poll)(OnlineTask*);
    bool kept;
  } const cases[] = {
      {"poll", zqLeaderboardQuery_Poll, true},
      {"counts", zqLeaderboardQuery_PollCounts, true},
      {"report", zqLeaderboardQuery_PollReport, false},
      {"report 2", zqLeaderboardQuery_PollReport2, false},
  };
  for (const Case& c : cases) {
    slot.active = 1;
    Script("{\"code\": 5}");
    zqLeaderboardQuery_StartTask14(&slot, "abc", 3);
    ASSERT_NE(slot.remoteTask, nullptr) << c.name;
    EXPECT_EQ(Settle([&] { return c.poll(&slot); }), ONLINE_TASK_FAILED) << c.name;
    // Turned into a bool first, because active is a number and kept is not.
    EXPECT_EQ(slot.active != 0, c.kept) << c.name;
    // The report polls have released the slot already, so for them this is a second release of an
    // empty slot. The plain polls need it before the next start.
    TaskManager_ReleaseTask(&slot);
    // An empty slot answers failed and not in progress, so a caller that goes on polling does not
    // wait forever.
    EXPECT_EQ(c.poll(&slot), ONLINE_TASK_FAILED) << c.name << ": no call in the slot";
  }
}

}  // namespace
