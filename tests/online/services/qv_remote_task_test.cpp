// Remote tasks read answers and late results into the caller's bound objects; the timeout acts
// on the middleware clock, which the tests drive.

#include "online/services/qv_remote_task.h"

#include <gtest/gtest.h>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_test_support.h"

namespace {

uint64_t s_ticks;
uint64_t DrivenTicks() { return s_ticks; }

class QvRemoteTaskTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    s_ticks = 1000000;
    qvClock::setCounterSource(DrivenTicks, 1000000);
  }
  void TearDown() override {
    qvClock::setCounterSource(nullptr, 0);
    QvMemoryTest::TearDown();
  }
};

struct Number : qvTaskResult {
  uint32_t value = 0;
  bool deserialize(qvReference<qvByteBuffer> buffer) override { return buffer->readUInt32(value); }
  uint32_t sizeOf() override { return sizeof(Number); }
};

// An answer after its message header: transaction id, code, then the code-0 body.
qvReference<qvByteBuffer> Answer(uint32_t code, int count, int total, bool withTransaction = true) {
  qvReference<qvByteBuffer> b = new qvByteBuffer(256u, true);
  if (withTransaction) b->writeUInt64(77);
  if (withTransaction) b->writeUInt32(code);
  if (code == 0 && count >= 0) {
    b->writeUChar8(0);
    b->writeUInt32(static_cast<uint32_t>(count));
    if (count > 0) b->writeUInt32(static_cast<uint32_t>(total));
    for (int i = 0; i < count; i++) b->writeUInt32(100 + i);
  }
  return b;
}

TEST_F(QvRemoteTaskTest, AnswersFillAtMostTheBoundResults) {
  struct Case {
    const char* name;
    uint32_t code;
    int count, total;
    bool transaction;
    uint32_t status, error, results, reportedTotal;
  };
  const Case cases[] = {
      {"count 0 leaves the total unread", 0, 0, 9, true, QV_TASK_DONE, 0, 0, 0},
      {"count 5 for maximum 3", 0, 5, 5, true, QV_TASK_DONE, 0, 3, 5},
      {"server error passed on", 17, -1, 0, true, QV_TASK_FAILED, 17, 0, 0},
      {"200: the result follows later", 200, -1, 0, true, QV_TASK_PENDING, 0, 0, 0},
      {"no transaction id", 0, -1, 0, false, QV_TASK_FAILED, QV_HANDLE_TASK_FAILED, 0, 0},
      {"code 0 without the count", 0, -1, 0, true, QV_TASK_FAILED, QV_HANDLE_TASK_FAILED, 0, 0},
  };
  for (const Case& c : cases) {
    Number numbers[3];
    qvReference<qvRemoteTask> task = new qvRemoteTask();
    task->setResults(numbers, 3);
    task->start(0);
    task->handleAnswer(Answer(c.code, c.count, c.total, c.transaction));
    EXPECT_EQ(task->getStatus(), c.status) << c.name;
    EXPECT_EQ(task->getErrorCode(), c.error) << c.name;
    EXPECT_EQ(task->getNumResults(), c.results) << c.name;
    EXPECT_EQ(task->getTotalNumResults(), c.reportedTotal) << c.name;
    for (uint32_t i = 0; i < c.results; i++) EXPECT_EQ(numbers[i].value, 100 + i) << c.name;
  }
}

TEST_F(QvRemoteTaskTest, ResultPointersAndLateResults) {
  Number a, b;
  qvTaskResult* pointers[2] = {&a, &b};
  struct Case {
    const char* name;
    bool hasCode;
    uint32_t code;
    uint32_t status, error;
  };
  const Case cases[] = {
      {"late 0 reads the results", true, 0, QV_TASK_DONE, 0},
      {"late 200 fails with error 4", true, 200, QV_TASK_FAILED, QV_HANDLE_TASK_FAILED},
      {"late server error", true, 30, QV_TASK_FAILED, 30},
      {"no code", false, 0, QV_TASK_FAILED, QV_HANDLE_TASK_FAILED},
  };
  for (const Case& c : cases) {
    qvReference<qvRemoteTask> task = new qvRemoteTask();
    task->setResultPointers(pointers, 2);
    task->start(0);
    qvReference<qvByteBuffer> reply = new qvByteBuffer(64u, true);
    if (c.hasCode) {
      reply->writeUInt32(c.code);
      reply->writeUInt32(2);
      reply->writeUInt32(2);
      reply->writeUInt32(5);
      reply->writeUInt32(6);
    }
    task->handleReply(reply);
    EXPECT_EQ(task->getStatus(), c.status) << c.name;
    EXPECT_EQ(task->getErrorCode(), c.error) << c.name;
  }
  EXPECT_EQ(a.value, 5u);
  EXPECT_EQ(b.value, 6u);
}

TEST_F(QvRemoteTaskTest, ATimeoutActsWhenPolledAndStays) {
  qvReference<qvRemoteTask> task = new qvRemoteTask();
  task->start(0);
  task->setTimeout(2.5f);
  s_ticks += 2400000;
  EXPECT_EQ(task->getStatus(), QV_TASK_PENDING);
  s_ticks += 100000;
  EXPECT_EQ(task->getStatus(), QV_TASK_TIMEDOUT);
  s_ticks += 10000000;
  EXPECT_EQ(task->getStatus(), QV_TASK_TIMEDOUT);

  // No timeout: never.
  qvReference<qvRemoteTask> patient = new qvRemoteTask();
  patient->start(0);
  s_ticks += 100000000;
  EXPECT_EQ(patient->getStatus(), QV_TASK_PENDING);
}

TEST_F(QvRemoteTaskTest, TheLastReferenceDestroysTheTask) {
  qvRemoteTask* task = new qvRemoteTask();
  qvRemoteTask_AddReference(task);
  qvRemoteTask_AddReference(task);
  qvReference<qvByteBuffer> reply = new qvByteBuffer(8u, true);
  task->complete(reply, 3);
  reply.reset();
  qvRemoteTask_ReleaseReference(task);
  EXPECT_EQ(task->getReferenceCount(), 1u);
  qvRemoteTask_ReleaseReference(task);
  // The fixture's hook count shows the reply buffer went with the task.
}

}  // namespace
