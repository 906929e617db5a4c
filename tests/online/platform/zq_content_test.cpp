// The content-streaming wrappers against the test lobby: a listing's answer code lands in the
// request, a slot without a call is released, a call that cannot start fails the slot, and the
// transfer queries read the service.

#include "online/platform/zq_content.h"

#include <gtest/gtest.h>

#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_content_results.h"
#include "online/services/qv_content_streaming.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_test_lobby.h"

namespace {

// Runs the content wrappers on a logged-in test lobby that answers from a script. The fixture
// makes its own service the global one and lends each test a task slot and a request with room for
// two results. A starter puts a remote call in the slot, polling turns the answer into a task
// result and an error code, and the slot is then released for the next round.
class ZqContentTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    zqLobbyService_SetForTest(&service);
    request.results = results;
    request.maximum = 2;
    slot.active = 1;
  }
  void TearDown() override {
    // The slot lets go of its call before the service and the lobby under it are taken away.
    TaskManager_ReleaseTask(&slot);
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  qvContentFileInfo results[2];
  zqContentRequest request{};
  OnlineTask slot{};
};

TEST_F(ZqContentTest, AListingsAnswerCodeLandsInTheRequestAndTheSlotStays) {
  struct Case {
    const char* name;
    void (*start)(OnlineTask*, zqContentRequest*);
    bool pumpLobby;
  } const cases[] = {
      {"user files", zqContent_StartTask2, false},
      {"publisher files", zqContent_StartTask3, true},
  };
  for (const Case& c : cases) {
    slot.active = 1;
    request.errorCode = 0;
    Script("{\"code\": 1003}");
    c.start(&slot, &request);
    ASSERT_NE(slot.remoteTask, nullptr) << c.name;
    int result = ONLINE_TASK_IN_PROGRESS;
    // PumpUntil reports only whether the condition came true, so the lambda keeps the poll's own
    // result for the check below.
    EXPECT_TRUE(PumpUntil([&] { return (result = zqContent_PollInto(&slot, &request, c.pumpLobby)) != 0; }));
    EXPECT_EQ(result, ONLINE_TASK_FAILED) << c.name;
    EXPECT_EQ(request.errorCode, 1003u) << c.name;
    EXPECT_TRUE(slot.active) << c.name << ": the caller releases";
    TaskManager_ReleaseTask(&slot);
  }
}

TEST_F(ZqContentTest, WithoutACallTheSlotIsReleasedOrFailed) {
  EXPECT_EQ(zqContent_PollInto(&slot, &request, false), ONLINE_TASK_FAILED);
  EXPECT_FALSE(slot.active) << "no call in the slot";

  // The poll above released the slot, so it is claimed again before the next starter.
  slot.active = 1;
  zqContent_StartTask10(&slot, nullptr);
  EXPECT_FALSE(slot.active || slot.remoteTask) << "nothing to download: failed with 5";
}

TEST_F(ZqContentTest, TheTransferQueriesReadTheService) {
  EXPECT_EQ(zqContent_GetTransferState(0), static_cast<uint32_t>(QV_STREAMING_READY));
  // Both start at values other than zero, so the zeros below must have been written by the call.
  uint32_t count = 7;
  float progress = 1.0f;
  EXPECT_TRUE(zqContent_GetProgress(0, &count, &progress));
  EXPECT_EQ(count, 0u) << "nothing transferred yet";
  EXPECT_EQ(progress, 0.0f);
}

}  // namespace
