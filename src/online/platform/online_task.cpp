/*
 * Registers the task sets and runs the life of their slots. A slot is claimed by
 * TaskManager_AllocTask, gets its remote task from a starter and goes back through
 * TaskManager_ReleaseTask, which cancelling ends in as well. The registry holds pointers to the
 * sets, their names and the flush handler, while the slots live in the caller's set. A set has to
 * be constructed first, because that gives it its number and empties its slots.
 */
#include "online/platform/online_task.h"

#include "core/platform/com_error.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_text_check.h"

namespace {

struct TaskRegistry {
  OnlineTaskSet* sets[ONLINE_MAX_TASK_SETS];
  const char* names[ONLINE_MAX_TASK_SETS];
  int count;
  void (*flushHandler)(OnlineTask* task, uint32_t taskType);
};

TaskRegistry s_tasks;

// The slot's counted reference on its remote task goes with the slot.
void TaskManager_DropRemoteTask(OnlineTask* task) {
  qvRemoteTask_ReleaseReference(task->remoteTask);
  task->remoteTask = nullptr;
}

}  // namespace

void TaskManager_ConstructTaskSet(OnlineTaskSet* set, const char* name) {
  int entry = 0;
  while (entry < ONLINE_MAX_TASK_SETS && s_tasks.sets[entry]) entry++;
  if (entry == ONLINE_MAX_TASK_SETS) Com_Error(ERR_FATAL, "TaskManager_ConstructTaskSet: MAX_TASK_SETS exceeded.");
  s_tasks.sets[entry] = set;
  // The pointer is kept, not the text, so the name must live as long as the registry.
  s_tasks.names[entry] = name;
  // Numbers run from 1: the set at entry 0 gets number 1, so 0 belongs to no registered set.
  set->setNumber = static_cast<uint32_t>(entry + 1);
  // Releasing reads each slot's remoteTask, so the set's memory must be zeroed before it comes
  // here.
  for (OnlineTask& task : set->tasks) TaskManager_ReleaseTask(&task);
  s_tasks.count++;
}

// Claims the first inactive slot; null when all 32 are in use. userData is not set here because
// the release has already zeroed it.
OnlineTask* TaskManager_AllocTask(OnlineTaskSet* set, uint8_t controller, uint32_t taskType) {
  for (OnlineTask& task : set->tasks) {
    if (task.active) continue;
    task.remoteTask = nullptr;
    task.reserved = 0;
    task.taskType = taskType;
    task.controller = controller;
    task.kind = 1;
    task.active = 1;
    return &task;
  }
  return nullptr;
}

void TaskManager_ReleaseTask(OnlineTask* task) {
  TaskManager_DropRemoteTask(task);
  task->active = 0;
  task->userData = 0;
}

bool TaskManager_CancelTask(OnlineTask* task) {
  // A slot of another kind is left as it is and still answers true, so the result does not tell
  // whether the slot was freed.
  if (task->kind != 1) return true;
  // A late answer then finds the task cancelled, whoever else still holds it.
  if (task->remoteTask) task->remoteTask->setCancelled();
  TaskManager_ReleaseTask(task);
  return true;
}

int TaskManager_CancelTasksOfType(OnlineTaskSet* set, uint32_t taskType) {
  for (OnlineTask& task : set->tasks) {
    if (task.active && task.taskType == taskType && task.kind == 1) TaskManager_CancelTask(&task);
  }
  return 1;
}

int TaskManager_CancelTasksOfTypeForController(OnlineTaskSet* set, uint32_t taskType, uint8_t controller) {
  for (OnlineTask& task : set->tasks) {
    if (task.active && task.taskType == taskType && task.controller == controller && task.kind == 1) {
      TaskManager_CancelTask(&task);
    }
  }
  return 1;
}

int TaskManager_FlushTasksOfType(OnlineTaskSet* set, uint32_t taskType) {
  for (OnlineTask& task : set->tasks) {
    if (!task.active || task.taskType != taskType) continue;
    // The owner hears of the failure while the slot still holds its user data.
    if (s_tasks.flushHandler) s_tasks.flushHandler(&task, taskType);
    // Kind outlives a release, so a slot the handler has released itself still passes here, with
    // no remote task left to cancel.
    if (task.kind == 1) TaskManager_CancelTask(&task);
  }
  return 1;
}

void TaskManager_SetFlushHandler(void (*handler)(OnlineTask* task, uint32_t taskType)) {
  s_tasks.flushHandler = handler;
}

void TaskManager_ReleaseTasksOfController(OnlineTask* first, uint8_t controller) {
  for (int i = 0; i < ONLINE_TASKS_PER_SET; i++) {
    // Active is not tested: a freed slot keeps its old controller number and is simply cleared
    // once more. first must point at a whole set's 32 slots.
    if (first[i].controller == controller) TaskManager_ReleaseTask(&first[i]);
  }
}

bool TaskManager_HasActiveTask(const OnlineTaskSet* set) {
  for (const OnlineTask& task : set->tasks) {
    if (task.active) return true;
  }
  return false;
}

bool TaskManager_IsTaskActive(const OnlineTaskSet* set, uint32_t taskType) {
  for (const OnlineTask& task : set->tasks) {
    if (task.active && task.taskType == taskType) return true;
  }
  return false;
}

bool TaskManager_IsTaskActiveForController(const OnlineTaskSet* set, uint32_t taskType, uint8_t controller) {
  for (const OnlineTask& task : set->tasks) {
    if (task.active && task.taskType == taskType && task.controller == controller) return true;
  }
  return false;
}

uint64_t TaskManager_GetUserData(const OnlineTask* task) { return task->userData; }
void TaskManager_SetUserData(OnlineTask* task, uint64_t value) { task->userData = value; }
uint32_t TaskManager_GetErrorCode(const OnlineTask* task) {
  // 0 also stands for a slot without a remote task, so it does not prove that a call succeeded.
  return task->remoteTask ? task->remoteTask->getErrorCode() : 0;
}

void OnlineRef_Assign(qvRemoteTask** destination, qvRemoteTask* const* source) {
  if (destination == source) return;
  qvRemoteTask* incoming = *source;
  // Taken before the old one goes, in case both name the same task.
  if (incoming) qvRemoteTask_AddReference(incoming);
  qvRemoteTask_ReleaseReference(*destination);
  *destination = incoming;
}
int TaskManager_GetSetCount() { return s_tasks.count; }
