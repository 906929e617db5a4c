// The wrappers' shared helpers over task slots holding remote tasks of every outcome, and the
// storage's transfer buffer pool.

#include "online/platform/zq_task.h"

#include <gtest/gtest.h>

#include <set>

#include "core/platform/com_error.h"
#include "online/platform/online_task.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_test_lobby.h"
#include "support/expect_error.h"

namespace {

// Checks how the wrappers turn a remote task's state and error code into a slot result, and which
// calls let go of the slot. The first fixture needs no lobby, since Hold puts a task with a chosen
// outcome straight on the slot. The second runs skill reads and writes against the test lobby,
// where a start call attaches a task and a poll copies the answered pairs out. The last test
// empties and refills the transfer buffer pool.
class ZqTaskTest : public q7test::QvMemoryTest {
 protected:
  void TearDown() override {
    TaskManager_ReleaseTask(&slot);
    QvMemoryTest::TearDown();
  }
  // The slot takes the only reference of a task with this outcome.
  void Hold(uint32_t status, uint32_t errorCode) {
    // Hold may run several times in one test, so the task from the previous call is released
    // first. Overwriting the pointer would lose its reference.
    TaskManager_ReleaseTask(&slot);
    auto* task = new qvRemoteTask();
    task->setOutcomeForTest(status, errorCode, 0, 0);
    // The slot owns the reference added here. As it is the only one, dropping it destroys the
    // task, which the live block count further down relies on.
    qvRemoteTask_AddReference(task);
    slot.remoteTask = task;
    slot.active = 1;
  }
  OnlineTask slot{};
};

TEST_F(ZqTaskTest, StatusCountsAFinishedTaskWhateverItsCodeWhileResultReadsTheCode) {
  // status goes onto the task, while status_ is what zqTask_GetStatus should return. The row with
  // code 102 separates the two helpers: the task is done, so its status is succeeded, but the code
  // is not 0, so its result is failed.
  struct Case {
    uint32_t status, code;
    int status_, result;
  } const cases[] = {
      {QV_TASK_PENDING, 0, ONLINE_TASK_IN_PROGRESS, ONLINE_TASK_IN_PROGRESS},
      {QV_TASK_DONE, 0, ONLINE_TASK_SUCCEEDED, ONLINE_TASK_SUCCEEDED},
      {QV_TASK_DONE, 102, ONLINE_TASK_SUCCEEDED, ONLINE_TASK_FAILED},
      {QV_TASK_TIMEDOUT, 0, ONLINE_TASK_FAILED, ONLINE_TASK_FAILED},
  };
  for (const Case& c : cases) {
    Hold(c.status, c.code);
    EXPECT_EQ(zqTask_GetStatus(&slot), c.status_) << c.status << " " << c.code;
    EXPECT_EQ(zqTask_GetResult(&slot), c.result) << c.status << " " << c.code;
  }
  // With no task on the slot both helpers answer failed and not in progress, so a loop that waits
  // for the end of progress stops.
  TaskManager_ReleaseTask(&slot);
  EXPECT_EQ(zqTask_GetStatus(&slot), ONLINE_TASK_FAILED) << "no remote task";
  EXPECT_EQ(zqTask_GetResult(&slot), ONLINE_TASK_FAILED);
}

TEST_F(ZqTaskTest, FailuresReleaseAsTheirKindSays) {
  Hold(QV_TASK_DONE, 5);
  EXPECT_EQ(zqTask_FailKeep(&slot, 5), ONLINE_TASK_FAILED);
  EXPECT_TRUE(slot.active && slot.remoteTask) << "kept for the caller";
  // The polls raise the too-many-tasks error for code 1. Through FailQuiet the same code comes
  // back as a plain failure, and the slot is released.
  EXPECT_EQ(zqTask_FailQuiet(&slot, 1), ONLINE_TASK_FAILED);
  EXPECT_FALSE(slot.active || slot.remoteTask);

  Hold(QV_TASK_DONE, 5);
  // Only the task goes here. The slot stays active, unlike after zqTask_Fail, so whoever holds it
  // still has to release it.
  zqTask_DropRemote(&slot);
  EXPECT_TRUE(slot.active) << "the slot stays";
  EXPECT_EQ(slot.remoteTask, nullptr);
  EXPECT_EQ(q7test::QvCounts().liveBlocks, 0) << "the dropped reference was the last";

  Hold(QV_TASK_DONE, 5);
  EXPECT_EQ(zqTask_Fail(&slot, 5), ONLINE_TASK_FAILED);
  EXPECT_FALSE(slot.active || slot.remoteTask);
  Hold(QV_TASK_DONE, QV_TOO_MANY_TASKS);
  Q7_EXPECT_COM_ERROR(zqTask_Fail(&slot, QV_TOO_MANY_TASKS), ERR_DROP, "XBOXLIVE_TOOMANYTASKS");
  // The slot is empty once the error has come out, so the release must happen before the raise;
  // statements after the raise would not run.
  EXPECT_FALSE(slot.active || slot.remoteTask);
}

class ZqSkillTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    zqLobbyService_SetForTest(&service);
    slot.active = 1;
  }
  void TearDown() override {
    TaskManager_ReleaseTask(&slot);
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  int PollUntilDone(zqSkillPair* pairs, uint32_t* count) {
    int result = ONLINE_TASK_IN_PROGRESS;
    // count is the room on the way in and the number of pairs on the way out. It is set back
    // before each poll, so a poll that changed it cannot alter the room offered to the next one.
    const uint32_t capacity = *count;
    PumpUntil([&] {
      *count = capacity;
      result = zqSkill_PollRead(&slot, pairs, count);
      return result != ONLINE_TASK_IN_PROGRESS;
    });
    return result;
  }
  OnlineTask slot{};
};

TEST_F(ZqSkillTest, AReadCopiesNoMorePairsThanTheCallerHasRoomFor) {
  uint64_t ids[20];
  for (uint32_t i = 0; i < 20; i++) ids[i] = 1000 + i;
  Answer({{20, [&](qvByteBuffer& b) {
             for (uint32_t i = 0; i < 20; i++) {
               b.writeUInt64(ids[i]);
               b.writeFloat32(static_cast<float>(i) + 0.5f);
             }
           }}});
  zqSkill_StartRead(&slot, ids, 20, 7);
  ASSERT_NE(slot.remoteTask, nullptr);
  // The array has 20 entries but the poll is told 18, so the last two would show a write past the
  // stated room.
  zqSkillPair pairs[20] = {};
  uint32_t count = 18;
  EXPECT_EQ(PollUntilDone(pairs, &count), ONLINE_TASK_SUCCEEDED);
  ASSERT_EQ(count, 18u);
  for (uint32_t i = 0; i < 18; i++) {
    EXPECT_EQ(pairs[i].id, ids[i]);
    float value = 0;
    // The four bytes of the value are copied into a float, not converted. Pair 3, for example, has
    // to read 3.5.
    memcpy(&value, &pairs[i].value, 4);
    EXPECT_EQ(value, static_cast<float>(i) + 0.5f);
  }
  EXPECT_EQ(pairs[18].id, 0u) << "past the capacity nothing is written";
  EXPECT_TRUE(slot.active) << "the caller releases after a success";
}

TEST_F(ZqSkillTest, TooManyTasksReleasesAndRaisesAndTooManyPlayersStartNothing) {
  const uint64_t id = 5;
  ASSERT_EQ(lobby.Control("{\"cmd\": \"answers\", \"list\": [{\"code\": 1}]}"), "{\"ok\": true}");
  zqSkill_StartRead(&slot, &id, 1, 7);
  ASSERT_NE(slot.remoteTask, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return slot.remoteTask->getStatus() != QV_TASK_PENDING; }));
  zqSkillPair pair{};
  uint32_t count = 1;
  Q7_EXPECT_COM_ERROR(zqSkill_PollRead(&slot, &pair, &count), ERR_DROP, "XBOXLIVE_TOOMANYTASKS");
  EXPECT_FALSE(slot.active || slot.remoteTask);

  slot.active = 1;
  uint64_t many[ZQ_SKILL_MAX_RESULTS + 1] = {};
  // One id past the limit raises from the start call itself, so there is nothing to poll, and the
  // slot must be inactive afterwards.
  Q7_EXPECT_COM_ERROR(zqSkill_StartRead(&slot, many, ZQ_SKILL_MAX_RESULTS + 1, 7), ERR_DROP, "LOBBY_CONNECTION_ERR");
  EXPECT_FALSE(slot.active || slot.remoteTask);
}

TEST_F(ZqSkillTest, AWriteReportsItsValuesAndReadsTheAnswersFromItsOwnBlock) {
  const zqSkillWrite values[3] = {{1, 10}, {2, 20}, {3, 30}};
  // The answered ids 100 to 102 differ from the written 1 to 3, so the pairs can only come from
  // the answer. The last one, i = 2, gives id 102 and value 4.0.
  Answer({{3, [](qvByteBuffer& b) {
             for (uint32_t i = 0; i < 3; i++) {
               b.writeUInt64(100 + i);
               b.writeFloat32(static_cast<float>(i) * 2.0f);
             }
           }}});
  zqSkill_StartWrite(&slot, 9, values, 3);
  ASSERT_NE(slot.remoteTask, nullptr);
  zqSkillPair pairs[3] = {};
  uint32_t count = 3;
  int result = ONLINE_TASK_IN_PROGRESS;
  ASSERT_TRUE(PumpUntil([&] {
    count = 3;
    return (result = zqSkill_PollWrite(&slot, pairs, &count)) != ONLINE_TASK_IN_PROGRESS;
  }));
  EXPECT_EQ(result, ONLINE_TASK_SUCCEEDED);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(pairs[2].id, 102u);
  float value = 0;
  memcpy(&value, &pairs[2].value, 4);
  EXPECT_EQ(value, 4.0f);
  // The read's block is not the write's: a read poll of the same answer sees nothing written.
  uint32_t readCount = 3;
  zqSkillPair readPairs[3] = {};
  // The mismatched poll still reports success, because the task did finish. The return value
  // therefore does not reveal a wrong pairing, and the caller must match the poll to the start.
  EXPECT_EQ(zqSkill_PollRead(&slot, readPairs, &readCount), ONLINE_TASK_SUCCEEDED);
  EXPECT_NE(readPairs[2].id, 102u);
}

TEST_F(ZqSkillTest, AnEmptyWriteStartsNothingAndAnOversizedOneReportsTwelve) {
  zqSkillWrite values[ZQ_SKILL_MAX_WRITES + 1] = {};
  // A count of zero returns without a task and without a release, so the caller still has the slot
  // to give back.
  zqSkill_StartWrite(&slot, 9, values, 0);
  EXPECT_TRUE(slot.active) << "nothing started, the slot stays";
  EXPECT_EQ(slot.remoteTask, nullptr);
  Q7_EXPECT_COM_ERROR(zqSkill_StartWrite(&slot, 9, values, ZQ_SKILL_MAX_WRITES + 1), ERR_DROP, "LOBBY_CONNECTION_ERR");
  EXPECT_FALSE(slot.active);
}

TEST(ZqStorageBufferTest, EightBuffersAndANinthIsRefusedUntilOneIsFree) {
  // A set drops duplicates, so its size equals the number of buffers only if the pool never handed
  // out the same one twice.
  std::set<uint8_t*> taken;
  for (uint32_t i = 0; i < ZQ_STORAGE_BUFFER_COUNT; i++) {
    uint8_t* buffer = zqStorageBuffer_Alloc();
    ASSERT_NE(buffer, nullptr) << i;
    buffer[ZQ_STORAGE_BUFFER_SIZE - 1] = 1;  // the whole size is the caller's
    taken.insert(buffer);
  }
  EXPECT_EQ(taken.size(), ZQ_STORAGE_BUFFER_COUNT);
  EXPECT_EQ(zqStorageBuffer_Alloc(), nullptr);
  // The first element is the lowest address, not necessarily the first buffer taken. It is the
  // only free one after the next line, so the pool has no other choice.
  uint8_t* freed = *taken.begin();
  zqStorageBuffer_Free(freed);
  EXPECT_EQ(zqStorageBuffer_Alloc(), freed);
  // The freed buffer was taken again above, so the set again lists exactly what is in use and each
  // buffer goes back once.
  for (uint8_t* buffer : taken) zqStorageBuffer_Free(buffer);
}

}  // namespace
