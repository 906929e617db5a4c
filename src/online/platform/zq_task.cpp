/*
 * Follows remote service calls through online task slots. A start function gets a call from the
 * controller's matchmaking service and the slot takes a reference to it; later polls turn its
 * status and error code into a task result and copy out what arrived. Skill reads share one static
 * result block and skill writes another, so two calls of one kind under way together have the same
 * destination. A pool of storage buffers sits in the same static state.
 */
#include "online/platform/zq_task.h"

#include <cstring>

#include "online/platform/live_main.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_matchmaking.h"
#include "online/services/qv_text_check.h"

namespace {

// The service is handed skillRead or skillWrite when a call starts and the polls read them later,
// so they must outlive the starting function. Static storage also begins as zeros, which marks all
// buffers free.
struct zqTaskGlobals {
  uint8_t buffers[ZQ_STORAGE_BUFFER_COUNT][ZQ_STORAGE_BUFFER_SIZE];
  uint8_t inUse[ZQ_STORAGE_BUFFER_COUNT];
  qvUserFloatValue skillRead[ZQ_SKILL_MAX_RESULTS];
  qvUserFloatValue skillWrite[ZQ_SKILL_MAX_WRITES];
};
zqTaskGlobals s_zqTask;

}  // namespace

int zqTask_StatusToResult(int status, uint32_t errorCode) {
  // Pending is tested first, so an error code seen before the task ends does not fail it: pending
  // with code 5 is still in progress, done with code 5 has failed.
  if (status == QV_TASK_PENDING) return ONLINE_TASK_IN_PROGRESS;
  if (status == QV_TASK_DONE && errorCode == 0) return ONLINE_TASK_SUCCEEDED;
  return ONLINE_TASK_FAILED;
}

int zqTask_GetStatus(const OnlineTask* task) {
  if (!task || !task->remoteTask) return ONLINE_TASK_FAILED;
  return zqTask_StatusToResult(static_cast<int>(task->remoteTask->getStatus()), 0);
}

int zqTask_GetResult(const OnlineTask* task) {
  if (!task || !task->remoteTask) return ONLINE_TASK_FAILED;
  return zqTask_StatusToResult(static_cast<int>(task->remoteTask->getStatus()), task->remoteTask->getErrorCode());
}

int zqTask_Fail(OnlineTask* task, uint32_t code) {
  if (task) TaskManager_ReleaseTask(task);
  if (code == QV_TOO_MANY_TASKS) Live_RaiseError(1, "XBOXLIVE_TOOMANYTASKS");
  return ONLINE_TASK_FAILED;
}

int zqTask_FailQuiet(OnlineTask* task, uint32_t) {
  if (task) TaskManager_ReleaseTask(task);
  return ONLINE_TASK_FAILED;
}

int zqTask_FailKeep(OnlineTask*, uint32_t) { return ONLINE_TASK_FAILED; }

void zqTask_DropRemote(OnlineTask* task) {
  if (!task) return;
  qvRemoteTask_ReleaseReference(task->remoteTask);
  task->remoteTask = nullptr;
}

bool zqTask_Hold(OnlineTask* task, qvRemoteTask* remote) {
  if (!task || !remote) return false;
  // The new reference is taken before the old one goes: if remote is already this slot's task,
  // dropping first could destroy it just before it is stored again.
  qvRemoteTask_AddReference(remote);
  zqTask_DropRemote(task);
  task->remoteTask = remote;
  return true;
}

void zqTask_HoldOrReport(OnlineTask* task, qvRemoteTask* remote, int errorCode) {
  if (zqTask_Hold(task, remote)) return;
  if (task) TaskManager_ReleaseTask(task);
  Live_ReportLobbyConnectionError(errorCode);
}

static int zqSkill_Poll(OnlineTask* task, const qvUserFloatValue* block, uint32_t blockSize, zqSkillPair* pairs,
                        uint32_t* count) {
  if (!task || !task->remoteTask || !zqLobbyService_GetMatchmakingService(task->controller)) return ONLINE_TASK_FAILED;
  const uint32_t status = task->remoteTask->getStatus();
  const uint32_t code = task->remoteTask->getErrorCode();
  if (status == QV_TASK_DONE && pairs && count) {
    const uint32_t capacity = *count;
    // Clears the full capacity, so pairs needs room for *count entries even when fewer results
    // arrive. Until the task is done *count stays untouched, and a caller can poll again with the
    // same capacity.
    memset(pairs, 0, sizeof(zqSkillPair) * capacity);
    *count = 0;
    const uint32_t results = task->remoteTask->getNumResults();
    // The smallest of three limits wins: 64 results with a capacity of 10 give 10 pairs.
    for (uint32_t i = 0; i < results && i < capacity && i < blockSize; i++) {
      pairs[*count].id = block[i].userId;
      memcpy(&pairs[*count].value, &block[i].value, sizeof(uint32_t));
      (*count)++;
    }
  }
  // status and code were read before this releases the slot, so the answer below no longer needs
  // the remote task.
  if (code != 0) zqTask_Fail(task, code);
  return zqTask_StatusToResult(static_cast<int>(status), code);
}

void zqSkill_StartRead(OnlineTask* task, const uint64_t* ids, uint32_t count, uint32_t context) {
  if (!task) return;
  qvMatchmakingService* service = zqLobbyService_GetMatchmakingService(task->controller);
  if (!service) return;
  // More players than the result block holds would be written past it: not started.
  qvReference<qvRemoteTask> remote;
  if (count <= ZQ_SKILL_MAX_RESULTS) remote = service->task10(context, ids, count, s_zqTask.skillRead);
  zqTask_HoldOrReport(task, remote.get(), 11);
}

int zqSkill_PollRead(OnlineTask* task, zqSkillPair* pairs, uint32_t* count) {
  return zqSkill_Poll(task, s_zqTask.skillRead, ZQ_SKILL_MAX_RESULTS, pairs, count);
}

void zqSkill_StartWrite(OnlineTask* task, uint32_t context, const zqSkillWrite* values, uint32_t count) {
  if (!task || count < 1) return;
  qvMatchmakingService* service = zqLobbyService_GetMatchmakingService(task->controller);
  if (!service) return;
  qvReference<qvRemoteTask> remote;
  // Null values or 55 entries leave remote empty, which zqTask_HoldOrReport handles like a call
  // that did not start.
  if (values && count <= ZQ_SKILL_MAX_WRITES) {
    qvUserInt64Value elements[ZQ_SKILL_MAX_WRITES];
    for (uint32_t i = 0; i < count; i++) {
      elements[i].userId = values[i].id;
      elements[i].value = static_cast<int64_t>(values[i].value);
    }
    remote = service->task18(context, elements, nullptr, count, s_zqTask.skillWrite);
  }
  zqTask_HoldOrReport(task, remote.get(), 12);
}

int zqSkill_PollWrite(OnlineTask* task, zqSkillPair* pairs, uint32_t* count) {
  return zqSkill_Poll(task, s_zqTask.skillWrite, ZQ_SKILL_MAX_WRITES, pairs, count);
}

uint8_t* zqStorageBuffer_Alloc() {
  for (uint32_t i = 0; i < ZQ_STORAGE_BUFFER_COUNT; i++) {
    if (s_zqTask.inUse[i]) continue;
    s_zqTask.inUse[i] = 1;
    return s_zqTask.buffers[i];
  }
  return nullptr;
}

void zqStorageBuffer_Free(uint8_t* buffer) {
  // Only a buffer's start address matches; null or a pointer into its middle frees nothing.
  for (uint32_t i = 0; i < ZQ_STORAGE_BUFFER_COUNT; i++)
    if (buffer == s_zqTask.buffers[i]) s_zqTask.inUse[i] = 0;
}
