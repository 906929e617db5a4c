// The data-record starters and sends against the test lobby: what each needs before it sends,
// what the slot holds afterwards, and how the polls read an answer.

#include "online/platform/zq_data_records.h"

#include <gtest/gtest.h>

#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_data_records.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_test_lobby.h"

namespace {

// Sends data records through a logged-in test lobby and polls the slot that holds the call. Two
// conditions are kept apart: the game's own connection state, which the fixture sets to connected,
// and the service's link to the lobby, which a test can cut. Tests that upload first lift the
// record filter, then script an answer, start or send, and settle the call. Teardown releases the
// slot before it puts the state and service back.
class ZqDataRecordsTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    slot.active = 1;
  }
  void TearDown() override {
    TaskManager_ReleaseTask(&slot);
    zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  // The records pass the server's filter only once its list of switched-off ids has come.
  void Unfilter() { zqLobbyService_GetDataRecordService(&service)->setListLoaded(true); }
  OnlineTask slot{};
};

TEST_F(ZqDataRecordsTest, EachStarterKeepsItsCallOnlyWhileTheLobbyIsConnected) {
  Unfilter();
  // Static so that the lambdas can use it without a capture and still convert to function
  // pointers.
  static const char kBlob[] = {1, 2, 3};
  qvDataRecord list[2];
  list[0].recordId = 7;
  // The size counts the terminating zero of the one-letter text.
  list[0].size = 2;
  list[0].data = const_cast<char*>("a");
  list[1] = list[0];
  struct Case {
    const char* name;
    int (*start)(OnlineTask*, qvDataRecord*);
  } const cases[] = {
      {"blob", [](OnlineTask* t, qvDataRecord*) { return zqDataRecords_StartUploadBlob(t, 3, kBlob, 3, nullptr); }},
      {"text", [](OnlineTask* t, qvDataRecord*) { return zqDataRecords_StartUploadText(t, 4, "hello"); }},
      {"list", [](OnlineTask* t, qvDataRecord* l) { return zqDataRecords_StartUploadList(t, l, 2); }},
      {"task 6", [](OnlineTask* t, qvDataRecord*) { return zqDataRecords_StartTask6(t); }},
  };
  for (const Case& c : cases) {
    slot.active = 1;
    // The answer is scripted before the start, so it is waiting when the call goes out.
    Script("{\"code\": 0}");
    EXPECT_EQ(c.start(&slot, list), 1) << c.name;
    ASSERT_NE(slot.remoteTask, nullptr) << c.name;
    EXPECT_EQ(Settle([&] { return zqDataRecords_Poll(&slot); }), ONLINE_TASK_SUCCEEDED) << c.name;
    TaskManager_ReleaseTask(&slot);

    // Only the game's state changes here. The service stays connected, so the refusal must come
    // from the starter's own check.
    zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
    // Claimed again so that the cleared slot below is the starter's doing and not left over from
    // the release.
    slot.active = 1;
    EXPECT_EQ(c.start(&slot, list), 0) << c.name << ": the game's connection is down";
    EXPECT_FALSE(slot.active || slot.remoteTask) << c.name;
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
  }
}

TEST_F(ZqDataRecordsTest, AnErrorAnswersFailedAndLeavesTheSlotToTheCaller) {
  Unfilter();
  Script("{\"code\": 5}");
  ASSERT_EQ(zqDataRecords_StartUploadText(&slot, 4, "x"), 1);
  EXPECT_EQ(Settle([&] { return zqDataRecords_PollAnyState(&slot); }), ONLINE_TASK_FAILED);
  // A failed poll takes nothing out of the slot, which lets the polls below run on the same
  // finished call.
  EXPECT_TRUE(slot.active && slot.remoteTask);

  // The any-state poll needs only a lobby service; the plain one a connected lobby.
  service.disconnect();
  // The call had already finished, so this failure no longer tells its answer from the lost
  // connection. The next line shows that the other poll still gives a final result.
  EXPECT_EQ(zqDataRecords_Poll(&slot), ONLINE_TASK_FAILED);
  EXPECT_NE(zqDataRecords_PollAnyState(&slot), ONLINE_TASK_IN_PROGRESS);
  EXPECT_FALSE(zqDataRecords_SendTextIfConnected("late", 9)) << "the service is no longer connected";
}

TEST_F(ZqDataRecordsTest, SendsWithoutASlotReachTheLobby) {
  Unfilter();
  Script("{\"code\": 0}");
  qvDataRecord record;
  record.recordId = 11;
  record.size = 3;
  record.data = const_cast<char*>("ok");
  // The wrapper takes its own reference before the call's is dropped. In the opposite order the
  // task could be gone before Finish waits for it.
  qvReference<qvRemoteTask> task(zqDataRecords_Upload(0, &record, 1, nullptr));
  qvRemoteTask_ReleaseReference(task.get());  // the call's own reference; ours is kept
  EXPECT_EQ(Finish(task), QV_TASK_DONE);

  EXPECT_TRUE(zqDataRecords_SendTextIfConnected("host migrated", 12));
  // Takes the service away while the test lobby itself stays up, so both sends below must cope
  // with having no service at all.
  zqLobbyService_SetForTest(nullptr);
  EXPECT_FALSE(zqDataRecords_SendTextIfConnected("host migrated", 12)) << "no lobby service, none made";
  EXPECT_EQ(zqDataRecords_Upload(0, &record, 1, nullptr), nullptr);
}

}  // namespace
