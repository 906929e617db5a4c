#pragma once
// Task sets of the online modules: fixed slots, each holding one asynchronous service call.
// A slot holds a counted reference on its remote task, dropped when the slot is released; owners
// that run their work on this machine hold none and finish it from their own polls.

#include <cstdint>

constexpr int ONLINE_TASKS_PER_SET = 32;
constexpr int ONLINE_MAX_TASK_SETS = 32;

class qvRemoteTask;

struct OnlineTask {
  uint32_t kind;
  qvRemoteTask* remoteTask;
  uint64_t reserved;
  uint32_t taskType;
  uint8_t active;
  uint8_t controller;
  uint64_t userData;
};

struct OnlineTaskSet {
  uint32_t setNumber;
  OnlineTask tasks[ONLINE_TASKS_PER_SET];
};

// Poll results of a task.
constexpr int ONLINE_TASK_IN_PROGRESS = 0;
constexpr int ONLINE_TASK_SUCCEEDED = 1;
constexpr int ONLINE_TASK_FAILED = 2;

void TaskManager_ConstructTaskSet(OnlineTaskSet* set, const char* name);
OnlineTask* TaskManager_AllocTask(OnlineTaskSet* set, uint8_t controller, uint32_t taskType);
void TaskManager_ReleaseTask(OnlineTask* task);
bool TaskManager_CancelTask(OnlineTask* task);
int TaskManager_CancelTasksOfType(OnlineTaskSet* set, uint32_t taskType);
int TaskManager_CancelTasksOfTypeForController(OnlineTaskSet* set, uint32_t taskType, uint8_t controller);
void TaskManager_ReleaseTasksOfController(OnlineTask* first, uint8_t controller);
bool TaskManager_HasActiveTask(const OnlineTaskSet* set);
bool TaskManager_IsTaskActive(const OnlineTaskSet* set, uint32_t taskType);
bool TaskManager_IsTaskActiveForController(const OnlineTaskSet* set, uint32_t taskType, uint8_t controller);
// Hands each active slot of the type to the flush handler, then cancels it as
// TaskManager_CancelTask does. Returns 1.
int TaskManager_FlushTasksOfType(OnlineTaskSet* set, uint32_t taskType);
// The completion handler a flush runs first (live storage's, which sits above this layer and
// installs it); null: none.
void TaskManager_SetFlushHandler(void (*handler)(OnlineTask* task, uint32_t taskType));
uint64_t TaskManager_GetUserData(const OnlineTask* task);
void TaskManager_SetUserData(OnlineTask* task, uint64_t value);
uint32_t TaskManager_GetErrorCode(const OnlineTask* task);
// Makes *destination a counted reference on *source's task, dropping the one it held; nothing
// when both are the same reference.
void OnlineRef_Assign(qvRemoteTask** destination, qvRemoteTask* const* source);
// The number of registered sets (for the registry's tests).
int TaskManager_GetSetCount();

// Starters: one service call of the slot's controller into an allocated slot (the slot then
// holds its remote task); the owner releases the slot when nothing was started. Marketing
// (service 104, only while connected) answers 0 when the service is missing, else 1; the
// user-group calls (service 65) answer whether the slot now holds a remote task.
class qvMarketingMessage;
class qvUserIdName;
class qvUserIdNameLink;
class qvStatsInfo;
int OnlineTask_StartMarketingRead(OnlineTask* task, const char* contextName, qvMarketingMessage* results,
                                  uint32_t count);
int OnlineTask_StartMarketingReport(OnlineTask* task, const qvMarketingMessage* message);
bool OnlineTask_StartLeaderboardCall1(OnlineTask* task, const char* name, qvUserIdName* result);
bool OnlineTask_StartLeaderboardCall3(OnlineTask* task, uint64_t groupId);
bool OnlineTask_StartLeaderboardCall4(OnlineTask* task, uint64_t groupId);
bool OnlineTask_StartLeaderboardCall8(OnlineTask* task, uint64_t groupId, int32_t value, uint16_t maximum,
                                      qvUserIdNameLink* result);
bool OnlineTask_StartLeaderboardCall9(OnlineTask* task, uint64_t userId, qvUserIdNameLink* result, uint32_t maximum);
bool OnlineTask_StartLeaderboardCall10(OnlineTask* task, uint64_t groupId, uint32_t leaderboardId, int32_t firstRank,
                                       qvStatsInfo* rows, uint32_t maximumRows);
// Pollers: ONLINE_TASK_FAILED without a slot, its service or a remote task, else the poll result
// of the remote task; a failed user-group call logs its error's name.
int OnlineTask_PollMarketing(const OnlineTask* task);
int OnlineTask_PollLeaderboardCall(const OnlineTask* task);
