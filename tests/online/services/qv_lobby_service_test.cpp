// The lobby service against the test lobby: the login, service calls carried to their answers
// (late ones too), the refusal and disconnect paths.

#include "online/services/qv_lobby_service.h"

#include "online/services/qv_content_results.h"
#include "online/services/qv_content_streaming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/services/foundation/qv_log.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_marketing_comms.h"
#include "online/services/qv_messaging.h"
#include "online/services/qv_teams.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_user_groups.h"
#include "support/test_service.h"

namespace {

// The subscriber is a plain function with no context argument, so its text gathers at file level.
// A newline after each text keeps a search from matching across two of them.
std::string s_log;
void KeepLog(const char* text) { s_log += std::string(text) + "\n"; }

// gtest builds a new fixture for each test, so no test inherits another's lobby, connection or
// login.
class QvLobbyServiceTest : public q7test::QvMemoryTest {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs against a lobby without a
  // port. The memset leaves identityFlag at 0 until a test sets it; the secret runs from 0x30 to
  // 0x47.
  void SetUp() override {
    QvMemoryTest::SetUp();
    ASSERT_NE(lobby.port(), 0) << "the test lobby did not start";
    memset(&login, 0, sizeof(login));
    for (int i = 0; i < 24; i++) login.loginSecret[i] = static_cast<uint8_t>(0x30 + i);
    login.wordA = 7;
  }
  // Runs after a failed ASSERT too, so a test that returned early still gets disconnected. A test
  // that has already disconnected does so a second time here.
  void TearDown() override {
    service.disconnect();
    QvMemoryTest::TearDown();
  }
  // Tells the test lobby the same secret and identity flag that connect will use, so set
  // identityFlag first. The extra text is spliced in before the closing brace and must bring its
  // own leading comma, as in ', "refuse": 77'. The ASSERT leaves only this helper; the calling
  // test goes on.
  void Configure(const std::string& extra = "") {
    std::string secret;
    for (int i = 0; i < 24; i++) secret += q7test::QvHex(&login.loginSecret[i], 1);
    ASSERT_EQ(lobby.Control("{\"cmd\": \"login\", \"secret\": \"" + secret + "\", \"identity\": " +
                            std::to_string(login.identityFlag) + ", \"value\": 4660" + extra + "}"),
              "{\"ok\": true}");
  }
  // Pumps until the predicate holds (or a bound passes).
  template <class Until>
  bool PumpUntil(Until until) {
    return q7test::PumpLobbyUntil(service, until);
  }
  // The request is the same each time, so what tells two tasks apart is the answer the lobby was
  // told to give.
  qvReference<qvRemoteTask> Call() {
    qvTaskRequest request(12, 1, 1024, 0x3FFFF);
    request.addUInt32(5);
    qvReference<qvRemoteTask> task;
    service.getTaskManager()->startTaskForRequest(task, request);
    return task;
  }

  // Declared before the service and so destroyed after it: the service goes while the lobby still
  // stands.
  q7test::TestService lobby{"lobby_server.py"};
  qvLobbyService service;
  qvLobbyLoginInfo login;
};

TEST_F(QvLobbyServiceTest, LogsInAndCarriesCallsToTheirAnswersLateOnesToo) {
  // Both passes use one service object, so the second also checks that a login works after a
  // disconnect.
  for (uint32_t identity : {0u, 1u}) {
    login.identityFlag = identity;
    Configure();
    EXPECT_EQ(service.getStatus(), 0u);
    // connect only starts the login: the status is 1 when it returns, and pumping has to carry it
    // on.
    ASSERT_TRUE(service.connect(qvSocketAddress(lobby.address().c_str()), &login, 0));
    EXPECT_EQ(service.getStatus(), 1u);
    // Waits for any move away from 1, so a refused login ends the wait at once and the next line
    // reports its status.
    ASSERT_TRUE(PumpUntil([&] { return service.getStatus() != 1; })) << identity;
    ASSERT_EQ(service.getStatus(), 2u) << identity;
    // 4660 is the value Configure gave the lobby.
    EXPECT_EQ(service.getTaskManager()->getUserId(), 4660u);

    // Told before the calls go out. The second call's script has code 200 with a late member, yet
    // b must end as done like the others.
    ASSERT_EQ(lobby.Control(R"({"cmd": "answers", "list": [{"code": 0}, {"code": 200, "late": 0}, {"code": 0}]})"),
              "{\"ok\": true}");
    qvReference<qvRemoteTask> a = Call(), b = Call(), c = Call();
    ASSERT_TRUE(PumpUntil([&] {
      return a->getStatus() != QV_TASK_PENDING && b->getStatus() != QV_TASK_PENDING && c->getStatus() != QV_TASK_PENDING;
    }));
    EXPECT_EQ(a->getStatus(), QV_TASK_DONE);
    EXPECT_EQ(b->getStatus(), QV_TASK_DONE);
    EXPECT_EQ(c->getStatus(), QV_TASK_DONE);

    // An answer to nothing sent is dropped; the next call still gets its own.
    ASSERT_EQ(lobby.Control(R"({"cmd": "answer", "transaction": 99, "code": 0})"), "{\"ok\": true}");
    // No task changes when a stray answer is dropped, so the log text is the sign to wait for.
    // Without the clear, the text of the first pass would end the wait of the second at once.
    s_log.clear();
    qvLogSetSubscriber(KeepLog);
    ASSERT_TRUE(PumpUntil([&] { return s_log.find("an answer without a waiting task") != std::string::npos; }));
    qvLogSetSubscriber(nullptr);
    qvReference<qvRemoteTask> after = Call();
    ASSERT_TRUE(PumpUntil([&] { return after->getStatus() != QV_TASK_PENDING; }));
    EXPECT_EQ(after->getStatus(), QV_TASK_DONE);
    // A number other than 99 shows that the call ended by its own answer and not by the stray one.
    EXPECT_NE(after->getTransactionId(), 99u);

    // A raw request of service 18 comes back as a raw answer.
    const uint8_t payload[16] = {9, 8, 7};
    qvReference<qvRemoteTask> raw;
    ASSERT_EQ(service.getTaskManager()->startRawTask(raw, 18, 1, payload, sizeof(payload)), 0u);
    ASSERT_TRUE(PumpUntil([&] { return raw->getStatus() != QV_TASK_PENDING; }));
    EXPECT_EQ(raw->getStatus(), QV_TASK_DONE);
    // The first payload byte comes back at the read position.
    EXPECT_EQ(raw->getReply()->getReadPointer()[0], 9);

    // Disconnect fails what still waits with 5.
    ASSERT_EQ(lobby.Control(R"({"cmd": "answers", "list": []})"), "{\"ok\": true}");
    // Nothing is pumped between the call and the disconnect, so the task is still pending when the
    // connection ends.
    qvReference<qvRemoteTask> waiting = Call();
    service.disconnect();
    EXPECT_EQ(waiting->getStatus(), QV_TASK_FAILED);
    EXPECT_EQ(waiting->getErrorCode(), QV_START_TASK_FAILED);
    EXPECT_EQ(service.getStatus(), 0u);
  }
}

// The getters give null unless the status is 2. The live groups getter is asked in all four
// states: before connect, while connecting, logged in and after the disconnect.
TEST_F(QvLobbyServiceTest, AServiceObjectLivesWhileLoggedInAndItsCallsReachTheLobby) {
  Configure();
  EXPECT_EQ(service.getLiveGroupsService(), nullptr);
  ASSERT_TRUE(service.connect(qvSocketAddress(lobby.address().c_str()), &login, 0));
  EXPECT_EQ(service.getLiveGroupsService(), nullptr);  // connecting: not yet logged in
  ASSERT_TRUE(PumpUntil([&] { return service.getStatus() != 1; }));
  ASSERT_EQ(service.getStatus(), 2u);
  qvLiveGroupsService* groups = service.getLiveGroupsService();
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(service.getLiveGroupsService(), groups);
  qvContentStreaming* streaming = service.getContentStreaming();
  ASSERT_NE(streaming, nullptr);
  EXPECT_EQ(service.getContentStreaming(), streaming);
  EXPECT_TRUE(streaming->isReady());
  ASSERT_EQ(lobby.Control(R"({"cmd": "answers", "list": [{"code": 0}]})"), "{\"ok\": true}");
  const uint32_t ids[] = {3, 5};
  qvReference<qvRemoteTask> task = groups->reportGroups(ids, 2);
  ASSERT_TRUE(task);
  ASSERT_TRUE(PumpUntil([&] { return task->getStatus() != QV_TASK_PENDING; }));
  EXPECT_EQ(task->getStatus(), QV_TASK_DONE);
  // Named objects: one per exact name, case counts.
  qvTeamsService* teams = service.getTeamsService("clan");
  ASSERT_NE(teams, nullptr);
  EXPECT_EQ(service.getTeamsService("clan"), teams);
  EXPECT_NE(service.getTeamsService("Clan"), teams);
  // Sharing the task manager means that pumping the service also completes the tasks of its
  // service objects.
  EXPECT_EQ(teams->getTaskManager(), service.getTaskManager());
  qvMessagingService* messaging = service.getMessagingService("");
  ASSERT_NE(messaging, nullptr);
  // A null name and an empty one mean the same object.
  EXPECT_EQ(service.getMessagingService(nullptr), messaging);
  qvMarketingCommsService* comms = service.getMarketingCommsService("a context longer than fifteen");
  ASSERT_NE(comms, nullptr);
  // Names are cut to fifteen characters before the lookup, so two names that differ only after
  // that share one object.
  EXPECT_EQ(service.getMarketingCommsService("a context longe"), comms);
  qvUserGroupService* userGroups = service.getUserGroupService();
  ASSERT_NE(userGroups, nullptr);
  EXPECT_EQ(service.getUserGroupService(), userGroups);
  ASSERT_EQ(lobby.Control(R"({"cmd": "answers", "list": [{"code": 6002}]})"), "{\"ok\": true}");
  task = userGroups->joinGroup(9, 42, 1);
  ASSERT_TRUE(task);
  ASSERT_TRUE(PumpUntil([&] { return task->getStatus() != QV_TASK_PENDING; }));
  // The lobby's 6002 reaches the caller as the task's error code.
  EXPECT_EQ(task->getErrorCode(), QV_USER_ALREADY_IN_USERGROUP);
  service.disconnect();
  EXPECT_EQ(service.getLiveGroupsService(), nullptr);
  EXPECT_EQ(service.getContentStreaming(), nullptr);
  EXPECT_EQ(service.getTeamsService("clan"), nullptr);
  EXPECT_EQ(service.getUserGroupService(), nullptr);
}

// The lobby holds the first answer for 0.3 s while the task gives up after 0.1 s. Were the late
// code 0 handed to b, b would end as done instead of failing with 17.
TEST_F(QvLobbyServiceTest, AnAnswerLatePastItsTimeOutIsConsumedAndTheNextTaskGetsItsOwn) {
  Configure();
  ASSERT_TRUE(service.connect(qvSocketAddress(lobby.address().c_str()), &login, 0));
  ASSERT_TRUE(PumpUntil([&] { return service.getStatus() != 1; }));
  ASSERT_EQ(service.getStatus(), 2u);
  ASSERT_EQ(lobby.Control(R"({"cmd": "answers", "list": [{"code": 0, "delay": 0.3}, {"code": 17}]})"),
            "{\"ok\": true}");
  qvReference<qvRemoteTask> a = Call();
  a->setTimeout(0.1f);
  ASSERT_TRUE(PumpUntil([&] { return a->getStatus() != QV_TASK_PENDING; }));
  EXPECT_EQ(a->getStatus(), QV_TASK_TIMEDOUT);
  // Sent after the time-out; the lobby answers in order, so its answer follows the late one.
  qvReference<qvRemoteTask> b = Call();
  ASSERT_TRUE(PumpUntil([&] { return b->getStatus() != QV_TASK_PENDING; }));
  EXPECT_EQ(b->getStatus(), QV_TASK_FAILED);
  EXPECT_EQ(b->getErrorCode(), 17u);
  // The late answer must not revive the task that timed out.
  EXPECT_EQ(a->getStatus(), QV_TASK_TIMEDOUT);
}

TEST_F(QvLobbyServiceTest, WhateverTheLobbySendsWrongClosesTheLinkOrFailsOneTask) {
  struct Case {
    const char* name;
    const char* login;
    // Null where the login itself is to fail; such a row starts no task.
    const char* fault;
    uint32_t status;
  };
  // The first three rows fail during login, the next six break a link that was logged in, and the
  // last two leave it up. A row with status 2 needs a fault, because the checks below compare its
  // text.
  const Case cases[] = {
      {"refused login keeps its code", ", \"refuse\": 77", nullptr, 4},
      {"wrong server proof", ", \"proof\": \"wrong\"", nullptr, 4},
      {"wrong version", ", \"version\": 211", nullptr, 4},
      {"bad MAC", "", "bad_mac", 4},
      {"repeated counter", "", "repeat_counter", 4},
      {"ciphertext not a multiple of 16", "", "unaligned", 4},
      {"unknown frame type", "", "unknown_type", 4},
      {"0xFFFFFF length", "", "huge_length", 4},
      {"close mid-frame", "", "close_mid_frame", 4},
      {"wrong result tag", "", "wrong_tag", 2},
      {"frames one byte at a time", "", "bytewise", 2},
  };
  for (const Case& c : cases) {
    Configure(c.login);
    ASSERT_TRUE(service.connect(qvSocketAddress(lobby.address().c_str()), &login, 0)) << c.name;
    PumpUntil([&] { return service.getStatus() != 1; });
    qvReference<qvRemoteTask> task;
    if (c.fault) {
      ASSERT_EQ(service.getStatus(), 2u) << c.name;
      if (strcmp(c.fault, "bytewise") == 0) {
        // This stays switched on, which is harmless only because its row is the last.
        lobby.Control(R"({"cmd": "bytewise", "on": true})");
      } else {
        lobby.Control(std::string("{\"cmd\": \"fault\", \"kind\": \"") + c.fault + "\"}");
      }
      task = Call();
      // Either end will do: the closing faults change the service's status, the other two settle
      // the task.
      PumpUntil([&] { return service.getStatus() != 2 || task->getStatus() != QV_TASK_PENDING; });
    }
    EXPECT_EQ(service.getStatus(), c.status) << c.name;
    if (c.status == 2) {
      const bool bytewise = strcmp(c.fault, "bytewise") == 0;
      EXPECT_EQ(task->getStatus(), bytewise ? QV_TASK_DONE : QV_TASK_FAILED) << c.name;
      EXPECT_EQ(task->getErrorCode(), bytewise ? 0u : QV_HANDLE_TASK_FAILED) << c.name;
    }
    // The row is found by its name, so renaming it would silently drop this check.
    if (strstr(c.name, "refused")) {
      EXPECT_EQ(service.getLastRefusalCode(), 77u);
    }
    // The next row connects with the same service.
    service.disconnect();
  }
  EXPECT_STREQ(qvLobbyErrorText(5), "Kuddelmuddel");
}

}  // namespace
