#include "online/platform/zq_task.h"

#include "online/platform/live_main.h"
#include "online/platform/online_task.h"
#include "online/services/qv_text_check.h"

namespace {

struct zqTaskGlobals {
  uint8_t buffers[ZQ_STORAGE_BUFFER_COUNT][ZQ_STORAGE_BUFFER_SIZE];
  uint8_t inUse[ZQ_STORAGE_BUFFER_COUNT];
};
zqTaskGlobals s_zqTask;

}  // namespace

int zqTask_StatusToResult(int status, uint32_t errorCode) {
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
  if (code == ZQ_TASK_TOO_MANY_TASKS) Live_RaiseError(1, "XBOXLIVE_TOOMANYTASKS");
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

uint8_t* zqStorageBuffer_Alloc() {
  for (uint32_t i = 0; i < ZQ_STORAGE_BUFFER_COUNT; i++) {
    if (s_zqTask.inUse[i]) continue;
    s_zqTask.inUse[i] = 1;
    return s_zqTask.buffers[i];
  }
  return nullptr;
}

void zqStorageBuffer_Free(uint8_t* buffer) {
  for (uint32_t i = 0; i < ZQ_STORAGE_BUFFER_COUNT; i++)
    if (buffer == s_zqTask.buffers[i]) s_zqTask.inUse[i] = 0;
}
