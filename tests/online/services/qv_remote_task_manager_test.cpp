// The task manager matches answers to tasks by send order and late results by transaction id.

#include "online/services/qv_remote_task_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_test_connection.h"

namespace {

uint64_t s_ticks;
uint64_t DrivenTicks() { return s_ticks; }

using q7test::TakingConnection;

class QvRemoteTaskManagerTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    s_ticks = 1000000;
    qvClock::setCounterSource(DrivenTicks, 1000000);
    connection = new TakingConnection();
    manager = new qvRemoteTaskManager(qvReference<qvLobbyConnection>(connection.get()), 0);
  }
  void TearDown() override {
    delete manager;
    connection.reset();
    qvClock::setCounterSource(nullptr, 0);
    QvMemoryTest::TearDown();
  }
  qvReference<qvRemoteTask> Start(uint32_t expected = 0) {
    qvTaskRequest request(67, 6, 1024, 0x3FFFF);
    request.addUInt32(1);
    qvReference<qvRemoteTask> task;
    EXPECT_EQ(manager->startTaskForRequest(task, request), expected);
    return task;
  }
  // An answer: transaction id and code; code 0 carries an empty result list.
  static qvReference<qvByteBuffer> Answer(uint64_t transaction, uint32_t code) {
    qvReference<qvByteBuffer> b = new qvByteBuffer(64u, true);
    b->writeUInt64(transaction);
    b->writeUInt32(code);
    if (code == 0) b->writeUChar8(0), b->writeUInt32(0);
    return b;
  }
  static qvReference<qvByteBuffer> Late(uint64_t transaction, uint32_t code) {
    qvReference<qvByteBuffer> b = new qvByteBuffer(64u, true);
    b->writeUInt64(transaction);
    b->writeUInt32(code);
    if (code == 0) b->writeUInt32(0);
    return b;
  }

  qvReference<TakingConnection> connection;
  qvRemoteTaskManager* manager = nullptr;
};

TEST_F(QvRemoteTaskManagerTest, AnswersGoToTasksInSendOrderAndLateResultsByTransaction) {
  qvReference<qvRemoteTask> a = Start(), b = Start(), c = Start();
  ASSERT_EQ(connection->sent.size(), 3u);
  EXPECT_EQ(q7test::QvHex(connection->sent[0]), "430306" "0801000000" "00");
  manager->handleAnswer(Answer(1, 0));
  manager->handleAnswer(Answer(2, 200));
  manager->handleAnswer(Answer(3, 0));
  EXPECT_EQ(a->getStatus(), QV_TASK_DONE);
  EXPECT_EQ(b->getStatus(), QV_TASK_PENDING);
  EXPECT_EQ(c->getStatus(), QV_TASK_DONE);
  manager->handleLateResult(Late(2, 0));
  EXPECT_EQ(b->getStatus(), QV_TASK_DONE);
  EXPECT_EQ(manager->getPendingLateCount(), 0u);

  // A late result before its answer is kept and completes the task at the answer.
  qvReference<qvRemoteTask> d = Start();
  manager->handleLateResult(Late(4, 0));
  EXPECT_EQ(manager->getUnclaimedCount(), 1u);
  manager->handleAnswer(Answer(4, 200));
  EXPECT_EQ(d->getStatus(), QV_TASK_DONE);

  // A late 200 fails its task with error 4.
  qvReference<qvRemoteTask> e = Start();
  manager->handleAnswer(Answer(5, 200));
  manager->handleLateResult(Late(5, 200));
  EXPECT_EQ(e->getStatus(), QV_TASK_FAILED);
  EXPECT_EQ(e->getErrorCode(), QV_HANDLE_TASK_FAILED);
}

TEST_F(QvRemoteTaskManagerTest, CancelledAndTimedOutTasksConsumeTheirAnswers) {
  qvReference<qvRemoteTask> a = Start(), b = Start(), c = Start();
  a->setCancelled();
  b->setTimeout(2.5f);
  s_ticks += 2500000;
  manager->handleAnswer(Answer(1, 0));
  manager->handleAnswer(Answer(2, 0));
  manager->handleAnswer(Answer(3, 0));
  EXPECT_EQ(a->getStatus(), QV_TASK_CANCELLED);
  EXPECT_EQ(b->getStatus(), QV_TASK_TIMEDOUT);
  EXPECT_EQ(c->getStatus(), QV_TASK_DONE);
  EXPECT_EQ(c->getTransactionId(), 3u);

  // A task timing out while its late result is awaited leaves the map at the pump.
  qvReference<qvRemoteTask> d = Start();
  d->setTimeout(1.0f);
  manager->handleAnswer(Answer(9, 200));
  EXPECT_EQ(manager->getPendingLateCount(), 1u);
  s_ticks += 1000000;
  manager->pump();
  EXPECT_EQ(manager->getPendingLateCount(), 0u);
  EXPECT_EQ(d->getStatus(), QV_TASK_TIMEDOUT);
}

TEST_F(QvRemoteTaskManagerTest, UnclaimedLateResultsAreBoundedByTheWaitingTasks) {
  // Nothing waits: dropped at once.
  manager->handleLateResult(Late(50, 0));
  EXPECT_EQ(manager->getUnclaimedCount(), 0u);
  qvReference<qvRemoteTask> a = Start(), b = Start();
  for (uint64_t id = 100; id < 1100; id++) manager->handleLateResult(Late(id, 0));
  EXPECT_EQ(manager->getUnclaimedCount(), 2u);
  manager->handleAnswer(Answer(1, 0));
  manager->handleAnswer(Answer(2, 0));
  manager->pump();
  EXPECT_EQ(manager->getUnclaimedCount(), 0u);
}

TEST_F(QvRemoteTaskManagerTest, RefusedSendsBadRequestsRawTasksAndTeardown) {
  qvTaskRequest spoilt(67, 6, 1024, 0x3FFFF);
  spoilt.beginArray(QV_TYPE_UINT32, 2, 4);
  qvReference<qvRemoteTask> never;
  EXPECT_EQ(manager->startTaskForRequest(never, spoilt), QV_START_TASK_FAILED);
  EXPECT_EQ(never->getStatus(), QV_TASK_UNINITIALISED);

  connection->refuse = true;
  qvReference<qvRemoteTask> refused = Start(QV_SEND_FAILED);
  EXPECT_EQ(refused->getStatus(), QV_TASK_FAILED);
  EXPECT_EQ(refused->getErrorCode(), QV_SEND_FAILED);
  EXPECT_EQ(manager->getWaitingCount(), 0u);
  connection->refuse = false;

  const uint8_t payload[16] = {1, 2, 3};
  qvReference<qvRemoteTask> raw;
  ASSERT_EQ(manager->startRawTask(raw, 18, 1, payload, sizeof(payload)), 0u);
  EXPECT_EQ(connection->sent.back().size(), 18u);
  qvReference<qvByteBuffer> answer = new qvByteBuffer(16u, false);
  const uint64_t id = 42;
  answer->writeRaw(&id, 8);
  answer->writeRaw("ok", 2);
  manager->handleRawAnswer(answer);
  EXPECT_EQ(raw->getStatus(), QV_TASK_DONE);
  EXPECT_EQ(raw->getTransactionId(), 42u);
  EXPECT_EQ(raw->getReply()->getReadPointer()[0], 'o');

  qvReference<qvRemoteTask> waiting = Start();
  delete manager;
  manager = nullptr;
  EXPECT_EQ(waiting->getStatus(), QV_TASK_FAILED);
  EXPECT_EQ(waiting->getErrorCode(), QV_START_TASK_FAILED);
}

}  // namespace
