// The task starters and pollers over the test lobby: each call goes to its service with the
// caller's arguments, the slot holds the call, and the pollers turn its outcome into a result.

#include "online/platform/online_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_common_records.h"
#include "online/services/qv_leaderboard.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_small_services.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_test_lobby.h"

namespace {

// Joins the logged-in test lobby to the task manager. The lobby's service is installed as the one
// the starters find, and each test allocates its slots from a set of its own.
class OnlineTaskCallsTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    // Comes after the base SetUp, which does the login. The user id is then read for controller 0,
    // the controller the slots are allocated for, because the expected requests below contain it.
    zqLobbyService_SetForTest(&service);
    zqUser_ResetForTest();
    zqUser_GetId(0, &user);
  }
  void TearDown() override {
    // Slots let go of their remote tasks while the service is still installed. After that the
    // service pointer is cleared, before the base fixture takes the lobby down.
    for (OnlineTask& t : set.tasks) TaskManager_ReleaseTask(&t);
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  OnlineTask* Slot() { return TaskManager_AllocTask(&set, 0, 1); }
  std::string Arrived() { return lobby.Control(R"({"cmd": "arrived"})"); }

  OnlineTaskSet set{};
  uint64_t user = 0;
};

TEST_F(OnlineTaskCallsTest, EachUserGroupStarterSendsItsCallWithTheCallersArgumentsAndHoldsIt) {
  // Passed to the starters as places for the results. They are declared outside the loop so that
  // they outlive every call made in it.
  qvUserIdName created;
  qvUserIdNameLink links[4];
  LeaderBoardRow<4> rows[4];
  // Pairs a starter with the request it should produce. The expected bytes are built by hand from
  // fixed-width writes, independently of the starter, so a wrong order or width in the starter
  // shows up as different hex.
  struct Case {
    const char* what;
    std::function<bool(OnlineTask*)> start;
    std::string wire;
  } const cases[] = {
      {"1 create with the user and a count of one", [&](OnlineTask* t) { return OnlineTask_StartLeaderboardCall1(t, "squad", &created); },
       q7test::QvRequestHex(65, 1, [&](qvByteBuffer& b) { b.writeString("squad", 64), b.writeUInt64(user), b.writeInt16(1); })},
      {"3 join as the user", [&](OnlineTask* t) { return OnlineTask_StartLeaderboardCall3(t, 9); },
       q7test::QvRequestHex(65, 3, [&](qvByteBuffer& b) { b.writeUInt64(9), b.writeUInt64(user), b.writeInt16(1); })},
      {"4 leave as the user", [&](OnlineTask* t) { return OnlineTask_StartLeaderboardCall4(t, 9); },
       q7test::QvRequestHex(65, 4, [&](qvByteBuffer& b) { b.writeUInt64(9), b.writeUInt64(user); })},
      {"8 members: 0, the signed value widened, the 16-bit maximum",
       [&](OnlineTask* t) { return OnlineTask_StartLeaderboardCall8(t, 9, -2, 4, links); },
       q7test::QvRequestHex(65, 8, [](qvByteBuffer& b) {
         // The caller's -2 is widened with its sign to 0xFFFFFFFFFFFFFFFE, which is ~1 in 64 bits.
         // Widening it without the sign would send a large positive number instead.
         b.writeUInt64(9), b.writeInt16(0), b.writeUInt64(~uint64_t{1}), b.writeUInt16(4);
       })},
      {"9 one user as a list of one", [&](OnlineTask* t) { return OnlineTask_StartLeaderboardCall9(t, 77, links, 4); },
       q7test::QvRequestHex(65, 9, [](qvByteBuffer& b) { b.writeUInt64(77); })},
      {"10 a group's leaderboard", [&](OnlineTask* t) { return OnlineTask_StartLeaderboardCall10(t, 9, 300, 1, rows, 4); },
       q7test::QvRequestHex(65, 10, [](qvByteBuffer& b) {
         // The four values are all different, so two arguments exchanged on the way cannot go
         // unnoticed.
         b.writeUInt64(9), b.writeUInt32(300), b.writeUInt64(1), b.writeUInt32(4);
       })},
  };
  for (const Case& c : cases) {
    OnlineTask* task = Slot();
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(c.start(task)) << c.what;
    // Checked before polling, because a slot without a remote task polls as failed and would hide
    // the real cause.
    ASSERT_NE(task->remoteTask, nullptr) << c.what;
    EXPECT_EQ(Settle([&] { return OnlineTask_PollLeaderboardCall(task); }), ONLINE_TASK_SUCCEEDED) << c.what;
    // The request is looked for anywhere in the lobby's report, so whatever else the report
    // contains does not matter.
    EXPECT_NE(Arrived().find(c.wire), std::string::npos) << c.what << ": " << c.wire;
    TaskManager_ReleaseTask(task);
  }
  // A call that cannot be made (no name) leaves the slot without a remote task.
  OnlineTask* task = Slot();
  // The starter refuses the missing name before it puts anything in the slot. Polling such a slot
  // answers failed and not in progress, so a caller that ignored the refusal does not wait
  // forever.
  EXPECT_FALSE(OnlineTask_StartLeaderboardCall1(task, nullptr, &created));
  EXPECT_EQ(task->remoteTask, nullptr);
  EXPECT_EQ(OnlineTask_PollLeaderboardCall(task), ONLINE_TASK_FAILED);
}

TEST_F(OnlineTaskCallsTest, PollersAnswerFromTheOutcomeAndFailWithoutTheirPieces) {
  struct Case {
    std::string answer;
    int result;
  } const cases[] = {
      {R"({"code": 0})", ONLINE_TASK_SUCCEEDED},
      {R"({"code": 6001})", ONLINE_TASK_FAILED},  // a known error: its name is logged
      {R"({"code": 19108})", ONLINE_TASK_FAILED},
  };
  for (const Case& c : cases) {
    // The answer has to be scripted before the call starts, since the lobby replies with what it
    // was given beforehand. Code 0 is the only one here that counts as success.
    Script(c.answer);
    OnlineTask* task = Slot();
    ASSERT_TRUE(OnlineTask_StartLeaderboardCall4(task, 5));
    EXPECT_EQ(Settle([&] { return OnlineTask_PollLeaderboardCall(task); }), c.result) << c.answer;
    TaskManager_ReleaseTask(task);
  }
  qvMarketingMessage messages[2];
  Script(R"({"code": 0})");
  OnlineTask* read = Slot();
  // The marketing starters answer 1 or 0 as an int, unlike the leaderboard starters with their
  // bool.
  ASSERT_EQ(OnlineTask_StartMarketingRead(read, "english", messages, 2), 1);
  ASSERT_NE(read->remoteTask, nullptr);
  EXPECT_EQ(Settle([&] { return OnlineTask_PollMarketing(read); }), ONLINE_TASK_SUCCEEDED);
  Script(R"({"code": 17})");
  OnlineTask* report = Slot();
  ASSERT_EQ(OnlineTask_StartMarketingReport(report, &messages[0]), 1);
  EXPECT_EQ(Settle([&] { return OnlineTask_PollMarketing(report); }), ONLINE_TASK_FAILED);
  // A null slot is a failed task for both pollers, not an error of its own.
  EXPECT_EQ(OnlineTask_PollMarketing(nullptr), ONLINE_TASK_FAILED);
  EXPECT_EQ(OnlineTask_PollLeaderboardCall(nullptr), ONLINE_TASK_FAILED);

  // Marketing is asked only while connected: afterwards nothing starts and the slot is empty.
  service.disconnect();
  OnlineTask* late = Slot();
  // Both refusals use the same slot: neither call leaves a remote task behind, so the poll at the
  // end again answers failed.
  EXPECT_EQ(OnlineTask_StartMarketingRead(late, "english", messages, 2), 0);
  EXPECT_EQ(OnlineTask_StartMarketingReport(late, &messages[0]), 0);
  EXPECT_EQ(late->remoteTask, nullptr);
  EXPECT_EQ(OnlineTask_PollMarketing(late), ONLINE_TASK_FAILED);
}

}  // namespace
