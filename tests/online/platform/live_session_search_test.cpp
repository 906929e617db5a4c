// The session layer's two searches: how each ends as its remote task does, what acquisition and
// matchmaking are told, and the errors the players see.

#include <gtest/gtest.h>

#include "core/platform/com_error.h"
#include "online/party/matchmaking_search.h"
#include "online/party/party_join.h"
#include "online/platform/live_session.h"
#include "online/platform/online_task.h"
#include "online/platform/server_acquire.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_remote_task.h"
#include "support/expect_error.h"

namespace {

// Session_HasTasksOfMask takes one bit per task type, so a type number has to be shifted into a
// mask before it is asked about.
constexpr uint32_t kServerSearchBit = 1u << SESSION_TASK_SERVER_SEARCH;
constexpr uint32_t kMatchmakingSearchBit = 1u << SESSION_TASK_MATCHMAKING_SEARCH;
constexpr uint16_t kDataCentres[] = {11, 12};

class SessionSearchTest : public q7test::QvMemoryTest {
 protected:
  // The session and acquisition state is reached through free functions and outlives a test, so
  // each test starts by clearing what the last one left.
  void SetUp() override {
    QvMemoryTest::SetUp();
    Session_Init();
    Session_ResetAll();
    ServerAcquire_Reset();
  }
  void TearDown() override {
    // A join left in PARTY_JOIN_REQUEST would cancel the next test's matchmaking search at its
    // first poll, so the state goes back to idle.
    PartyJoin_SetState(PartyJoin_GetRecord(), PARTY_JOIN_IDLE, 0);
    // Tests may end with tasks still held, such as the one that fills every slot, so all slots are
    // released before the base class tears down.
    for (OnlineTask& task : Session_GetTaskSet()->tasks) TaskManager_ReleaseTask(&task);
    Session_ResetAll();
    QvMemoryTest::TearDown();
  }
  // The active task of that type still without one gets a remote task with this outcome.
  static void Answer(uint32_t type, uint32_t status, uint32_t code) {
    // Tasks that already have a remote task are skipped, so calling this once after each start
    // answers the newest search even when older ones of the same type are pending.
    for (OnlineTask& task : Session_GetTaskSet()->tasks) {
      if (!task.active || task.taskType != type || task.remoteTask) continue;
      auto* remote = new qvRemoteTask();
      remote->setOutcomeForTest(status, code, 0, 0);
      // The reference belongs to the pointer stored in the slot on the next line.
      qvRemoteTask_AddReference(remote);
      task.remoteTask = remote;
      return;
    }
    // This failure is not fatal: the test goes on, and its later checks run against an unanswered
    // task.
    ADD_FAILURE() << "no active task of type " << type;
  }
};

// Status and code are judged together: QV_TASK_DONE counts as success only with code 0, so done
// with 101 gives acquisition error 4 like a failed task. Only codes 1 and 2101 raise an error for
// the player; 7 and 101 reach acquisition alone.
TEST_F(SessionSearchTest, AServerSearchTellsAcquisitionHowItEnded) {
  const struct Case {
    const char* name;
    uint32_t status, code;
    const char* raised;  // null: nothing raised
    int acquireError;
  } cases[] = {
      {"a finished search delivers its list (none read yet: no server)", QV_TASK_DONE, 0, nullptr, 1},
      {"too many tasks", QV_TASK_FAILED, 1, "XBOXLIVE_TOOMANYTASKS", 4},
      {"the lobby connection failed", QV_TASK_FAILED, 2101, "XBOXLIVE_LOBBY_CONNECTION_ERR", 4},
      {"another code fails quietly", QV_TASK_FAILED, 7, nullptr, 4},
      {"a finished search with an error code failed", QV_TASK_DONE, 101, nullptr, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Four of the five cases expect error 4, so without this reset a value left by one case could
    // satisfy the next.
    ServerAcquire_Reset();
    ASSERT_TRUE(Session_StartServerSearch(0, SERVER_ACQUIRE_SEARCH_VALUE, 0x12345, kDataCentres, 2));
    Answer(SESSION_TASK_SERVER_SEARCH, c.status, c.code);
    if (c.raised)
      Q7_EXPECT_COM_ERROR(Session_PollTasks(), ERR_DROP, c.raised);
    else
      Session_PollTasks();
    // These checks also run after a raised error, so acquisition must have been told and the slot
    // freed even when the poll does not return normally.
    EXPECT_EQ(ServerAcquire_GetError(), c.acquireError);
    EXPECT_FALSE(Session_HasTasksOfMask(nullptr, kServerSearchBit)) << "the task is released";
  }
}

// Error 0 while the search is pending and 5 after the finish shows that the cancel reports to
// acquisition itself, with no further poll.
TEST_F(SessionSearchTest, FinishingCancelsAPendingServerSearchAsAUserRequest) {
  ASSERT_TRUE(Session_StartServerSearch(0, SERVER_ACQUIRE_SEARCH_VALUE, 0x12345, kDataCentres, 2));
  Answer(SESSION_TASK_SERVER_SEARCH, QV_TASK_PENDING, 0);
  Session_PollTasks();
  EXPECT_TRUE(Session_HasTasksOfMask(nullptr, kServerSearchBit)) << "a pending search waits";
  EXPECT_EQ(ServerAcquire_GetError(), 0);
  Session_FinishServerSearches();
  EXPECT_FALSE(Session_HasTasksOfMask(nullptr, kServerSearchBit));
  EXPECT_EQ(ServerAcquire_GetError(), 5) << "cancelled";
  EXPECT_EQ(ServerAcquire_GetStage(), ServerAcquireStage::Idle) << "not finished: idle";
}

TEST_F(SessionSearchTest, ASearchWithoutItsDataCentresOrATaskSlotDoesNotStart) {
  // A missing list and a negative count are each refused before a task slot is taken, which the
  // check for no task at all confirms.
  EXPECT_FALSE(Session_StartServerSearch(0, SERVER_ACQUIRE_SEARCH_VALUE, 1, nullptr, 2));
  EXPECT_FALSE(Session_StartServerSearch(0, SERVER_ACQUIRE_SEARCH_VALUE, 1, kDataCentres, -1));
  EXPECT_FALSE(Session_HasAnyTask());
  int started = 0;
  // Each search is given a pending remote task so that the next Answer finds the new one. The
  // bound of 1000 ends the loop should a start never be refused.
  while (Session_StartMatchmakingSearch(0, 1, 1000, 0)) {
    Answer(SESSION_TASK_MATCHMAKING_SEARCH, QV_TASK_PENDING, 0);
    ASSERT_LT(++started, 1000);
  }
  EXPECT_EQ(started, ONLINE_TASKS_PER_SET) << "every slot, then a refusal";
  // Both kinds of search draw on the same task set, so matchmaking searches alone can shut out a
  // server search.
  EXPECT_FALSE(Session_StartServerSearch(0, SERVER_ACQUIRE_SEARCH_VALUE, 1, kDataCentres, 2));
}

TEST_F(SessionSearchTest, AMatchmakingSearchIsCancelledWhenAPartyJoinStarts) {
  Matchmaking_StartLobbySearch(0, 3, 1200, 0);
  ASSERT_TRUE(Session_HasTasksOfMask(nullptr, kMatchmakingSearchBit)) << "the lobby search is a session search";
  Answer(SESSION_TASK_MATCHMAKING_SEARCH, QV_TASK_PENDING, 0);
  Session_PollTasks();
  EXPECT_TRUE(Session_HasTasksOfMask(nullptr, kMatchmakingSearchBit));
  // The poll before this shows the search waiting, so the cancel in the next poll can only come
  // from the join state.
  PartyJoin_SetState(PartyJoin_GetRecord(), PARTY_JOIN_REQUEST, 1000);
  Session_PollTasks();
  EXPECT_FALSE(Session_HasTasksOfMask(nullptr, kMatchmakingSearchBit));
  EXPECT_STREQ(Matchmaking_GetSessionSearchEndReason(), "canceled");
}

// The end reason has three forms: an empty string after a failure, null once results are
// delivered, and "canceled" after a cancel. Null must therefore be told apart from empty.
TEST_F(SessionSearchTest, AMatchmakingSearchEndsWithResultsOrAFailureMatchmakingIsToldOf) {
  ASSERT_TRUE(Session_StartMatchmakingSearch(0, 3, 1200, 0));
  Answer(SESSION_TASK_MATCHMAKING_SEARCH, QV_TASK_FAILED, 2101);
  Q7_EXPECT_COM_ERROR(Session_PollTasks(), ERR_DROP, "XBOXLIVE_LOBBY_CONNECTION_ERR");
  EXPECT_STREQ(Matchmaking_GetSessionSearchEndReason(), "") << "a failure gives no reason";

  ASSERT_TRUE(Session_StartMatchmakingSearch(0, 3, 1200, 0));
  Answer(SESSION_TASK_MATCHMAKING_SEARCH, QV_TASK_DONE, 0);
  Session_PollTasks();
  EXPECT_EQ(Matchmaking_GetSessionSearchEndReason(), nullptr) << "results delivered";
  EXPECT_FALSE(Session_HasAnyTask());

  ASSERT_TRUE(Session_StartMatchmakingSearch(0, 3, 1200, 0));
  Answer(SESSION_TASK_MATCHMAKING_SEARCH, QV_TASK_PENDING, 0);
  // The cancel takes effect at once: the reason is set and the task is gone without a poll.
  Session_CancelSearches();
  EXPECT_STREQ(Matchmaking_GetSessionSearchEndReason(), "canceled");
  EXPECT_FALSE(Session_HasAnyTask());
}

}  // namespace
