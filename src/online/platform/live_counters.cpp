#include "online/platform/live_counters.h"

#include <cerrno>
#include <cstdlib>

#include "client/cl_cgame.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "database/db_stringtable.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_small_services.h"

namespace {

constexpr const char* LIVE_COUNTER_TABLE = "mp/globalcounters.csv";
constexpr int LIVE_COUNTER_DEFAULT_MINUTES = 15;
constexpr uint32_t LIVE_COUNTER_MS_PER_MINUTE = 60000;

struct LiveCounterGlobals {
  OnlineTaskSet tasks;
  qvCounterValue counters[LIVE_COUNTER_MAX_ROWS];    // pending additions
  qvCounterValue readValues[LIVE_COUNTER_MAX_ROWS];  // last values read, -1 until read
  qvCounterValue batch[LIVE_COUNTER_MAX_ROWS];       // what the running send carries
  bool tableLoaded, loadAttempted;
  uint32_t counterCount;
  bool flushScheduled;
  uint32_t flushTime;
  bool readRequested;
  uint32_t nextReadTime;
  CmdFunction incrementCommand;
};
LiveCounterGlobals s_counters;

uint32_t Minutes(uint32_t hash) {
  const int minutes = Dvar_FindByHash(hash) ? Dvar_GetIntByHash(hash) : LIVE_COUNTER_DEFAULT_MINUTES;
  return static_cast<uint32_t>(minutes < 1 ? 1 : minutes) * LIVE_COUNTER_MS_PER_MINUTE;
}

bool IsPast(uint32_t now, uint32_t time) { return static_cast<int32_t>(now - time) > 0; }

// A decimal id of 1 to 0xFFFFFFFE; anything else leaves the row empty.
uint32_t ParseId(const char* text) {
  if (!text || text[0] < '0' || text[0] > '9') return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long id = strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || id >= LIVE_COUNTER_NO_ID) return 0;
  return static_cast<uint32_t>(id);
}

void LoadTable() {
  s_counters.loadAttempted = true;
  const StringTable* table = StringTable_GetIfLoaded(LIVE_COUNTER_TABLE);
  const int rows = StringTable_GetRowCount(table);
  if (rows < 1 || rows > LIVE_COUNTER_MAX_ROWS) return;
  s_counters.counterCount = static_cast<uint32_t>(rows);
  for (int i = 0; i < rows; i++) {
    const uint32_t id = ParseId(StringTable_GetColumnValueForRow(table, i, 0));
    s_counters.counters[i].counterId = id;
    s_counters.counters[i].value = 0;
    s_counters.readValues[i].counterId = id;
    s_counters.readValues[i].value = static_cast<int64_t>(LIVE_COUNTER_UNREAD);
    s_counters.batch[i].counterId = id;
    s_counters.batch[i].value = 0;
  }
  s_counters.tableLoaded = true;
}

int PositionOfId(uint32_t id) {
  if (id == 0) return -1;  // an empty row holds no counter
  for (uint32_t i = 0; i < s_counters.counterCount; i++)
    if (s_counters.counters[i].counterId == id) return static_cast<int>(i);
  return -1;
}

void ScheduleSend(uint32_t now) {
  s_counters.flushScheduled = true;
  s_counters.flushTime = now + Minutes(LIVE_COUNTER_DVAR_SEND_MINUTES);
}

bool TaskActive(uint32_t type, int controller) {
  return TaskManager_IsTaskActiveForController(&s_counters.tasks, type, static_cast<uint8_t>(controller));
}

void PollSend(OnlineTask* task) {
  const bool present = task->remoteTask && zqLobbyService_GetCountersService(task->controller);
  const int result = present ? zqTask_StatusToResult(static_cast<int>(task->remoteTask->getStatus()),
                                                     task->remoteTask->getErrorCode())
                             : ONLINE_TASK_FAILED;
  if (result == ONLINE_TASK_IN_PROGRESS) return;
  if (result == ONLINE_TASK_FAILED) {
    const uint64_t count = TaskManager_GetUserData(task);
    for (uint64_t k = 0; k < count && k < LIVE_COUNTER_MAX_ROWS; k++) {
      const int position = PositionOfId(s_counters.batch[k].counterId);
      if (position >= 0) s_counters.counters[position].value += s_counters.batch[k].value;
    }
    ScheduleSend(Sys_GetTimeMs());
  }
  TaskManager_ReleaseTask(task);
}

void PollRead(OnlineTask* task) {
  const int result = task->remoteTask ? zqTask_StatusToResult(static_cast<int>(task->remoteTask->getStatus()),
                                                              task->remoteTask->getErrorCode())
                                      : ONLINE_TASK_FAILED;
  if (result != ONLINE_TASK_IN_PROGRESS) TaskManager_ReleaseTask(task);
}

void StartRead(int controller) {
  qvService23* service = zqLobbyService_GetCountersService(controller);
  if (!service || TaskActive(LIVE_COUNTER_TASK_READ, controller)) return;
  OnlineTask* task = TaskManager_AllocTask(&s_counters.tasks, static_cast<uint8_t>(controller), LIVE_COUNTER_TASK_READ);
  if (!task) return;
  qvReference<qvRemoteTask> remote = service->task2(s_counters.readValues, s_counters.counterCount);
  if (!zqTask_Hold(task, remote.get())) zqTask_FailQuiet(task, 0);
}

bool StartSend(int controller) {
  qvService23* service = zqLobbyService_GetCountersService(controller);
  if (!service) return false;
  qvCounterValue batch[LIVE_COUNTER_MAX_ROWS];
  uint32_t k = 0;
  for (uint32_t i = 0; i < s_counters.counterCount; i++) {
    const qvCounterValue& c = s_counters.counters[i];
    if (c.value == 0) continue;
    batch[k].counterId = c.counterId;
    const uint64_t pending = static_cast<uint64_t>(c.value);
    batch[k].value = static_cast<int64_t>(pending < LIVE_COUNTER_MAX_SEND ? pending : LIVE_COUNTER_MAX_SEND);
    k++;
  }
  if (k == 0) return true;
  // The pending values go with the batch even when it cannot be sent.
  for (uint32_t i = 0; i < s_counters.counterCount; i++) s_counters.counters[i].value = 0;
  // The running send keeps its own batch: a failure restores what that one carried.
  if (TaskActive(LIVE_COUNTER_TASK_SEND, controller)) return true;
  OnlineTask* task = TaskManager_AllocTask(&s_counters.tasks, static_cast<uint8_t>(controller), LIVE_COUNTER_TASK_SEND);
  if (!task) return false;
  for (uint32_t i = 0; i < k; i++) s_counters.batch[i] = batch[i];
  qvReference<qvRemoteTask> remote = service->task1(s_counters.batch, k);
  TaskManager_SetUserData(task, k);
  if (!zqTask_Hold(task, remote.get())) {
    zqTask_FailQuiet(task, 0);
    return false;
  }
  return true;
}

void IncrementCounter_f() {
  if (Cmd_Argc() != 3) return;
  const uint32_t id = LiveCounter_LookupId(Cmd_GetArg(1));
  if (id == LIVE_COUNTER_NO_ID) return;
  const char* text = Cmd_GetArg(2);
  char* end = nullptr;
  errno = 0;
  const unsigned long long amount = strtoull(text, &end, 10);
  if (text[0] < '0' || text[0] > '9' || errno != 0 || *end != '\0') return;
  LiveCounter_Increment(id, amount);
}

}  // namespace

void LiveCounter_Init() {
  if (!s_counters.tasks.setNumber) TaskManager_ConstructTaskSet(&s_counters.tasks, "LiveCounter_Init");
  Cmd_AddCommand("incrementcounter", IncrementCounter_f, &s_counters.incrementCommand);
  Dvar_RegisterInt(LIVE_COUNTER_DVAR_SEND_MINUTES, "", LIVE_COUNTER_DEFAULT_MINUTES, 1, 0x7FFFFFFF, 0);
  Dvar_RegisterInt(LIVE_COUNTER_DVAR_READ_MINUTES, "", LIVE_COUNTER_DEFAULT_MINUTES, 1, 0x7FFFFFFF, 0);
}

void LiveCounter_Frame(int controller) {
  if (zqLobbyConnection_GetStatus(controller) != 2) return;  // connected
  if (!s_counters.loadAttempted) LoadTable();
  if (!s_counters.tableLoaded || CL_IsCGameRunning(0)) return;
  for (OnlineTask& task : s_counters.tasks.tasks) {
    if (!task.active) continue;
    if (task.taskType == LIVE_COUNTER_TASK_SEND)
      PollSend(&task);
    else if (task.taskType == LIVE_COUNTER_TASK_READ)
      PollRead(&task);
  }
  const uint32_t now = Sys_GetTimeMs();
  if (IsPast(now, s_counters.nextReadTime) && s_counters.readRequested) {
    s_counters.readRequested = false;
    StartRead(controller);
    s_counters.nextReadTime = now + Minutes(LIVE_COUNTER_DVAR_READ_MINUTES);
  }
  if (s_counters.flushScheduled && IsPast(now, s_counters.flushTime)) {
    if (StartSend(controller))
      s_counters.flushScheduled = false;
    else
      s_counters.flushTime = now + Minutes(LIVE_COUNTER_DVAR_SEND_MINUTES);
  }
}

uint32_t LiveCounter_LookupId(const char* name) {
  const StringTable* table = StringTable_GetIfLoaded(LIVE_COUNTER_TABLE);
  if (!table || !name) return LIVE_COUNTER_NO_ID;
  const int row = StringTable_LookupRowNum(table, 1, name);
  if (row < 0) return LIVE_COUNTER_NO_ID;
  const char* cell = StringTable_GetColumnValueForRow(table, row, 0);
  if (!cell[0]) return LIVE_COUNTER_NO_ID;
  return ParseId(cell);
}

void LiveCounter_Increment(uint32_t id, uint64_t amount) {
  if (!s_counters.tableLoaded || amount == 0) return;
  const int position = PositionOfId(id);
  if (position < 0) return;
  qvCounterValue& c = s_counters.counters[position];
  c.value = static_cast<int64_t>(static_cast<uint64_t>(c.value) + amount);
  if (!s_counters.flushScheduled) ScheduleSend(Sys_GetTimeMs());
}

uint64_t LiveCounter_GetValue(int32_t position) {
  if (!s_counters.tableLoaded) return 0;
  s_counters.readRequested = true;
  if (position < 0 || static_cast<uint32_t>(position) >= s_counters.counterCount) return LIVE_COUNTER_UNREAD;
  return static_cast<uint64_t>(s_counters.readValues[position].value);
}

uint64_t LiveCounter_GetValueForId(uint32_t id) {
  if (!s_counters.tableLoaded) return 0;
  const int position = PositionOfId(id);
  if (position < 0) return LIVE_COUNTER_UNREAD;
  return LiveCounter_GetValue(position);
}

void LiveCounter_CancelTasks(int controller) {
  TaskManager_ReleaseTasksOfController(s_counters.tasks.tasks, static_cast<uint8_t>(controller));
}

LiveCounterStateForTest LiveCounter_GetStateForTest() {
  return {s_counters.tableLoaded,  s_counters.loadAttempted, s_counters.flushScheduled, s_counters.readRequested,
          s_counters.counterCount, s_counters.flushTime,     s_counters.nextReadTime};
}

uint64_t LiveCounter_GetPendingForTest(int position) {
  return position >= 0 && position < LIVE_COUNTER_MAX_ROWS ? static_cast<uint64_t>(s_counters.counters[position].value)
                                                           : 0;
}

bool LiveCounter_HasTaskForTest() { return TaskManager_HasActiveTask(&s_counters.tasks); }

void LiveCounter_ResetForTest() {
  for (OnlineTask& task : s_counters.tasks.tasks)
    if (task.active) TaskManager_ReleaseTask(&task);
  for (int i = 0; i < LIVE_COUNTER_MAX_ROWS; i++) {
    s_counters.counters[i].counterId = 0;
    s_counters.counters[i].value = 0;
    s_counters.readValues[i].counterId = 0;
    s_counters.readValues[i].value = 0;
  }
  s_counters.tableLoaded = s_counters.loadAttempted = s_counters.flushScheduled = s_counters.readRequested = false;
  s_counters.counterCount = 0;
  s_counters.flushTime = s_counters.nextReadTime = 0;
}
