/*
 * Checks the slots that hold running online calls: how they are allocated, cancelled, released and
 * flushed, how their references are counted, and how the sets are registered. Most tests build a
 * remote task with a chosen status, keep one reference themselves and let a slot hold a second, so
 * the task can still be read once the slot has dropped it. The fixture shares one static set among
 * its tests, empties it around each of them and registers it only once, because registry entries
 * are not given back. Filling the registry is fatal and permanent, so that test does it in a child
 * process.
 */
#include "online/platform/online_task.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "core/platform/com_error.h"

#include "online/platform/zq_task.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_remote_task.h"

namespace {

// Builds on a fixture that counts memory blocks, which lets a test prove that the last release
// really deletes a remote task.
class TaskManagerTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    // Overwriting a slot does not release what it holds. That is right only because TearDown has
    // already released every slot of the previous test.
    for (OnlineTask& task : set_.tasks) task = OnlineTask{};
    // A set number of 0 means not yet registered, as numbers start at 1. Registering again for
    // every test would use up an entry each time.
    if (!set_.setNumber) TaskManager_ConstructTaskSet(&set_, "task manager test");
  }
  void TearDown() override {
    for (OnlineTask& task : set_.tasks) TaskManager_ReleaseTask(&task);
    QvMemoryTest::TearDown();
  }
  // A remote task the test also holds, so that it can be read after the slot let go.
  static qvRemoteTask* HeldTask(uint32_t status, uint32_t errorCode) {
    // A new task gets its first reference here, and it belongs to the test. Whoever calls this
    // must release it once, or the task outlives the test.
    auto* task = new qvRemoteTask();
    task->setOutcomeForTest(status, errorCode, 0, 0);
    qvRemoteTask_AddReference(task);
    return task;
  }
  // Gives the slot a reference of its own and leaves the caller's untouched, so a task from
  // HeldTask goes from 1 to 2.
  static void Hold(OnlineTask* slot, qvRemoteTask* task) {
    qvRemoteTask* source = task;
    OnlineRef_Assign(&slot->remoteTask, &source);
  }
  static OnlineTaskSet set_;

 public:
  // Public because the flush handler is a free function and needs the start of the set to work out
  // a slot's index.
  static OnlineTaskSet* Set() { return &set_; }
};
OnlineTaskSet TaskManagerTest::set_;

// The test's own reference is what makes the checks after the cancel possible: the count falls
// from 2 to 1, and without it the task would be gone before its status is read.
TEST_F(TaskManagerTest, CancelMarksTheRemoteTaskAndDropsTheSlotsReference) {
  qvRemoteTask* remote = HeldTask(QV_TASK_PENDING, 0);
  OnlineTask* slot = TaskManager_AllocTask(&set_, 2, 5);
  ASSERT_NE(slot, nullptr);
  Hold(slot, remote);
  EXPECT_EQ(remote->getReferenceCount(), 2u);
  TaskManager_SetUserData(slot, 99);
  EXPECT_TRUE(TaskManager_CancelTask(slot));
  EXPECT_EQ(remote->getStatus(), static_cast<uint32_t>(QV_TASK_CANCELLED));
  EXPECT_EQ(remote->getReferenceCount(), 1u);
  EXPECT_EQ(slot->remoteTask, nullptr);
  EXPECT_EQ(slot->active, 0);
  EXPECT_EQ(TaskManager_GetUserData(slot), 0u);
  qvRemoteTask_ReleaseReference(remote);
}

TEST_F(TaskManagerTest, BulkCancelsTouchOnlyTheirTypeAndController) {
  qvRemoteTask* remotes[3] = {HeldTask(QV_TASK_PENDING, 0), HeldTask(QV_TASK_PENDING, 0),
                              HeldTask(QV_TASK_PENDING, 0)};
  OnlineTask* a = TaskManager_AllocTask(&set_, 0, 4);  // type 4, controller 0
  OnlineTask* b = TaskManager_AllocTask(&set_, 1, 4);  // type 4, controller 1
  OnlineTask* c = TaskManager_AllocTask(&set_, 1, 6);  // type 6, controller 1
  Hold(a, remotes[0]);
  Hold(b, remotes[1]);
  Hold(c, remotes[2]);
  // Only b matches both conditions: a has the type but another controller, and c has the
  // controller but another type.
  TaskManager_CancelTasksOfTypeForController(&set_, 4, 1);
  EXPECT_TRUE(a->active);
  EXPECT_FALSE(b->active);
  EXPECT_TRUE(c->active);
  EXPECT_EQ(remotes[0]->getStatus(), static_cast<uint32_t>(QV_TASK_PENDING));
  EXPECT_EQ(remotes[1]->getStatus(), static_cast<uint32_t>(QV_TASK_CANCELLED));
  // Now the controller does not matter, so a goes as well. The slot of type 6 and its remote task
  // stay as they were.
  TaskManager_CancelTasksOfType(&set_, 4);
  EXPECT_FALSE(a->active);
  EXPECT_TRUE(c->active);
  EXPECT_EQ(remotes[2]->getStatus(), static_cast<uint32_t>(QV_TASK_PENDING));
  // Releasing a controller's slots drops without cancelling.
  TaskManager_ReleaseTasksOfController(set_.tasks, 1);
  EXPECT_FALSE(c->active);
  EXPECT_EQ(remotes[2]->getStatus(), static_cast<uint32_t>(QV_TASK_PENDING));
  // Whether a slot was cancelled or just released, its reference is gone, so each task is back to
  // the test's single one.
  for (qvRemoteTask* remote : remotes) {
    EXPECT_EQ(remote->getReferenceCount(), 1u);
    qvRemoteTask_ReleaseReference(remote);
  }
}

// A finished task succeeds only with error code 0: done with 714 is a failure, and so are timed
// out and cancelled even though their code is 0.
TEST_F(TaskManagerTest, PollResultAndErrorCodeOfTheHeldTask) {
  struct Case {
    uint32_t status;
    uint32_t errorCode;
    int result;
  } cases[] = {
      {QV_TASK_PENDING, 0, ONLINE_TASK_IN_PROGRESS},
      {QV_TASK_DONE, 0, ONLINE_TASK_SUCCEEDED},
      {QV_TASK_DONE, 714, ONLINE_TASK_FAILED},
      {QV_TASK_TIMEDOUT, 0, ONLINE_TASK_FAILED},
      {QV_TASK_CANCELLED, 0, ONLINE_TASK_FAILED},
  };
  for (const Case& c : cases) {
    qvRemoteTask* remote = HeldTask(c.status, c.errorCode);
    OnlineTask* slot = TaskManager_AllocTask(&set_, 0, 1);
    Hold(slot, remote);
    // From here the slot is the sole owner, so the task may be read only through the slot and only
    // until ReleaseTask at the end of the loop.
    qvRemoteTask_ReleaseReference(remote);  // the slot's reference is the last
    EXPECT_EQ(zqTask_StatusToResult(static_cast<int>(slot->remoteTask->getStatus()), TaskManager_GetErrorCode(slot)),
              c.result)
        << c.status << " " << c.errorCode;
    EXPECT_EQ(TaskManager_GetErrorCode(slot), c.errorCode);
    TaskManager_ReleaseTask(slot);
  }
  EXPECT_EQ(q7test::QvCounts().liveBlocks, 0) << "the last release deletes the task";
  // A slot without a remote task reports error code 0, the same as success, so the code alone does
  // not tell whether a call was made.
  OnlineTask* empty = TaskManager_AllocTask(&set_, 0, 1);
  EXPECT_EQ(TaskManager_GetErrorCode(empty), 0u);
}

// Which slot an allocation takes after a set of slots were made busy and some freed again.
TEST_F(TaskManagerTest, AllocationTakesTheLowestFreeSlot) {
  struct Case {
    const char* name;
    int busy;                 // slots 0..busy-1 allocated first
    std::vector<int> freed;   // then released
    int expected;             // the slot the next allocation gets; -1 null
  } cases[] = {
      {"empty set", 0, {}, 0},
      {"31 busy: the last", 31, {}, 31},
      {"32 busy: none", 32, {}, -1},
      {"slot 3 freed among higher free ones", 10, {3}, 3},
      {"full, 3 and 17 freed", 32, {17, 3}, 3},
  };
  for (const Case& c : cases) {
    // Relies on a cleared set handing out slots 0, 1, 2 and so on; the indexes in freed and
    // expected have a meaning only then.
    for (int i = 0; i < c.busy; i++) ASSERT_NE(TaskManager_AllocTask(&set_, 0, 1), nullptr) << c.name;
    // The last case frees 17 before 3, so a manager that reused the most recently or the first
    // freed slot would be told apart from one that takes the lowest only by the other row with a
    // freed slot and by this order.
    for (int i : c.freed) TaskManager_ReleaseTask(&set_.tasks[i]);
    OnlineTask before[ONLINE_TASKS_PER_SET];
    // A byte copy of the whole set, taken just before the allocation under test, so that a refused
    // allocation can be shown to have touched no field at all.
    std::memcpy(before, set_.tasks, sizeof(before));
    OnlineTask* got = TaskManager_AllocTask(&set_, 1, 7);
    if (c.expected < 0) {
      EXPECT_EQ(got, nullptr) << c.name;
      EXPECT_EQ(std::memcmp(before, set_.tasks, sizeof(before)), 0) << c.name << ": nothing changes";
    } else {
      ASSERT_EQ(got, &set_.tasks[c.expected]) << c.name;
      EXPECT_EQ(got->taskType, 7u);
      EXPECT_EQ(got->controller, 1);
      // Kind 1 marks a slot that the manager handed out. The flush test below depends on it, since
      // only such slots are cancelled by a flush.
      EXPECT_EQ(got->kind, 1u);
      EXPECT_TRUE(TaskManager_IsTaskActiveForController(&set_, 7, 1));
      EXPECT_FALSE(TaskManager_IsTaskActiveForController(&set_, 7, 0));
    }
    // Empties all slots, including the one just taken, because the next case counts on a free set.
    for (OnlineTask& task : set_.tasks) TaskManager_ReleaseTask(&task);
    EXPECT_FALSE(TaskManager_HasActiveTask(&set_)) << c.name;
  }
}

// One record for each slot, filled in by the handler. It keeps the values as they were during the
// call, because the flush clears the slot right after.
struct FlushSeen {
  int calls;
  uint32_t type;
  uint64_t userData;  // what the slot held when the handler saw it
  bool active;
};
FlushSeen s_flushSeen[ONLINE_TASKS_PER_SET];
void RecordFlush(OnlineTask* task, uint32_t taskType) {
  // The distance from the start of the set is the slot index. Counting up from the stored value
  // makes a second call for the same slot visible.
  FlushSeen& seen = s_flushSeen[task - TaskManagerTest::Set()->tasks];
  seen = {seen.calls + 1, taskType, task->userData, task->active != 0};
}

// A flush tells the handler of every active slot of the type, with its user data still there,
// and cancels the slot only when it was handed out by the manager.
TEST_F(TaskManagerTest, FlushHandsEachActiveSlotOfTheTypeToTheHandlerThenCancelsIt) {
  std::memset(s_flushSeen, 0, sizeof(s_flushSeen));
  TaskManager_SetFlushHandler(RecordFlush);
  qvRemoteTask* remote = HeldTask(QV_TASK_PENDING, 0);
  OnlineTask* held = TaskManager_AllocTask(&set_, 0, 27);  // slot 0, holds a remote task
  OnlineTask* other = TaskManager_AllocTask(&set_, 0, 28);  // slot 1, another type
  OnlineTask* plain = TaskManager_AllocTask(&set_, 1, 27);  // slot 2
  OnlineTask* foreign = TaskManager_AllocTask(&set_, 0, 27);  // slot 3, made active by its owner
  Hold(held, remote);
  TaskManager_SetUserData(held, 11);
  TaskManager_SetUserData(plain, 22);
  TaskManager_SetUserData(foreign, 33);
  // Kind 0 makes this slot look as if its owner had activated it without the manager. The handler
  // must still hear of it, but the flush must leave it active.
  foreign->kind = 0;
  // The answer is 1 although the handler is called for three slots and two are cancelled, so it is
  // not a count of either.
  EXPECT_EQ(TaskManager_FlushTasksOfType(&set_, 27), 1);
  // The handler is a global setting; taking it out keeps later flushes from writing into the
  // records.
  TaskManager_SetFlushHandler(nullptr);
  const struct {
    int slot;
    int calls;
    uint64_t seenUserData;
    // Slot 1 is active but of type 28, and slot 4 was never allocated; neither may reach the
    // handler. Slot 3 is the one that is reported and stays active.
    bool activeAfter;
  } expected[] = {{0, 1, 11, false}, {1, 0, 0, true}, {2, 1, 22, false}, {3, 1, 33, true}, {4, 0, 0, false}};
  for (const auto& e : expected) {
    const FlushSeen& seen = s_flushSeen[e.slot];
    EXPECT_EQ(seen.calls, e.calls) << "slot " << e.slot;
    if (e.calls) {
      EXPECT_EQ(seen.type, 27u);
      EXPECT_EQ(seen.userData, e.seenUserData) << "slot " << e.slot;
      EXPECT_TRUE(seen.active);
    }
    EXPECT_EQ(set_.tasks[e.slot].active != 0, e.activeAfter) << "slot " << e.slot;
  }
  EXPECT_EQ(remote->getStatus(), static_cast<uint32_t>(QV_TASK_CANCELLED));
  EXPECT_EQ(remote->getReferenceCount(), 1u) << "the slot let its reference go";
  EXPECT_EQ(TaskManager_GetUserData(foreign), 33u) << "a slot of another kind is left as it is";
  EXPECT_EQ(other->remoteTask, nullptr);
  qvRemoteTask_ReleaseReference(remote);
}

TEST_F(TaskManagerTest, AssignMovesTheCountedReference) {
  qvRemoteTask* first = HeldTask(QV_TASK_PENDING, 0);
  qvRemoteTask* second = HeldTask(QV_TASK_PENDING, 0);
  qvRemoteTask* slot = nullptr;
  OnlineRef_Assign(&slot, &first);
  // Assigning a reference to itself, or the same task through another variable as below, must
  // leave the count at 2. An extra add would leak the task and an extra release would delete it
  // too early.
  OnlineRef_Assign(&slot, &slot);  // itself: nothing
  EXPECT_EQ(first->getReferenceCount(), 2u);
  qvRemoteTask* again = first;
  OnlineRef_Assign(&slot, &again);  // the same task through another reference
  EXPECT_EQ(first->getReferenceCount(), 2u);
  // Replacing the task releases the old one and adds to the new one: first goes from 2 to 1,
  // second from 1 to 2. Assigning null afterwards only releases.
  OnlineRef_Assign(&slot, &second);
  EXPECT_EQ(slot, second);
  EXPECT_EQ(first->getReferenceCount(), 1u);
  EXPECT_EQ(second->getReferenceCount(), 2u);
  qvRemoteTask* none = nullptr;
  OnlineRef_Assign(&slot, &none);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(second->getReferenceCount(), 1u);
  qvRemoteTask_ReleaseReference(first);
  qvRemoteTask_ReleaseReference(second);
}

TEST(TaskManagerRegistryTest, SameSetTwiceTakesTwoEntries) {
  static OnlineTaskSet set;
  int before = TaskManager_GetSetCount();
  TaskManager_ConstructTaskSet(&set, "twice");
  uint32_t firstNumber = set.setNumber;
  // Fills three fields so that the second construction shows which ones it resets: active and
  // userData are cleared, taskType keeps its 12.
  set.tasks[0].active = 1;
  set.tasks[0].userData = 5;
  set.tasks[0].taskType = 12;
  // The registry does not recognise a set it already has. It takes another entry, and the set ends
  // up with the newer number.
  TaskManager_ConstructTaskSet(&set, "twice");
  EXPECT_EQ(TaskManager_GetSetCount(), before + 2);
  EXPECT_EQ(set.setNumber, firstNumber + 1);
  EXPECT_EQ(set.tasks[0].active, 0);
  EXPECT_EQ(set.tasks[0].userData, 0u);
  EXPECT_EQ(set.tasks[0].taskType, 12u) << "the type is kept";
}

// The registry fills for good, so the fill runs in a child process.
TEST(TaskManagerRegistryDeathTest, ThirtyThirdSetIsFatal) {
  // In this style the child starts the test program anew and runs just this test. The registry
  // there need not match the parent's, which is why the number of free entries is worked out
  // inside the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One more than the limit, so that sets[free] exists even when no entry has been taken yet and
  // free equals the maximum.
  static OnlineTaskSet sets[ONLINE_MAX_TASK_SETS + 1];
  // The child reports through its exit code: 3 when the last free entry got the highest number,
  // the next construction raised the expected fatal error, and the refused set still has number 0;
  // otherwise 4.
  EXPECT_EXIT(
      {
        int free = ONLINE_MAX_TASK_SETS - TaskManager_GetSetCount();
        for (int i = 0; i < free; i++) TaskManager_ConstructTaskSet(&sets[i], "filler");
        bool lastTaken = free == 0 || sets[free - 1].setNumber == ONLINE_MAX_TASK_SETS;
        bool fatal = false;
        try {
          // Must be in scope before the construction, so that the fatal error arrives as a
          // ComErrorJump that can be caught here and its level and text compared.
          ComErrorJumpPoint jumpPoint;
          TaskManager_ConstructTaskSet(&sets[free], "one too many");
        } catch (const ComErrorJump&) {
          fatal = Com_GetErrorLevel() == ERR_FATAL &&
                  strcmp(Com_GetErrorText(), "TaskManager_ConstructTaskSet: MAX_TASK_SETS exceeded.") == 0;
        }
        _exit(lastTaken && fatal && sets[free].setNumber == 0 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
