/*
 * Wraps text or raw bytes in data records and hands them to the lobby's record service, either
 * with the call kept in a task slot for polling or with no slot at all. The slot starters and
 * zqDataRecords_Upload go through ConnectedRecords, which answers null unless the lobby and the
 * user are ready. An empty remote reference then makes Keep release the slot, so an answer of 0
 * means the caller no longer has one to poll. The polls only read the call and leave releasing to
 * the caller.
 */
#include "online/platform/zq_data_records.h"

#include <cstdarg>
#include <cstring>

#include "core/text/q_string.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_data_records.h"
#include "online/services/qv_lobby_service.h"

namespace {

bool IsConnected(const qvLobbyService* service) { return service && service->getStatus() == QV_LOBBY_CONNECTED; }

// The lobby's record service when everything a record needs is there, else null.
qvDataRecordService* ConnectedRecords(int controller) {
  // The controller's lobby is checked before the service is fetched; the service's own status and
  // the user id must then hold as well.
  if (!Live_IsLobbyConnected(controller)) return nullptr;
  qvLobbyService* lobby = zqLobbyService_Get(controller);
  uint64_t userId = 0;
  if (!IsConnected(lobby) || !zqUser_GetId(controller, &userId)) return nullptr;
  return zqLobbyService_GetDataRecordService(lobby);
}

// The record points at the caller's text without copying it, and the text must not be null. The
// size counts the closing zero: "abc" gives 4, and an empty text gives 1.
qvDataRecord TextRecord(uint32_t recordId, const char* text) {
  qvDataRecord record;
  record.kind = false;
  record.recordId = recordId;
  record.size = static_cast<uint32_t>(strlen(text)) + 1;
  record.data = const_cast<char*>(text);
  return record;
}

// 1 with the call kept in the slot; 0 (slot released) without one.
int Keep(OnlineTask* task, qvReference<qvRemoteTask>& remote) {
  if (zqTask_Hold(task, remote.get())) return 1;
  TaskManager_ReleaseTask(task);
  return 0;
}

int Start(OnlineTask* task, qvDataRecord* records, uint32_t count, qvTaskResult* results) {
  if (!task) return 0;
  qvDataRecordService* service = ConnectedRecords(task->controller);
  qvReference<qvRemoteTask> remote;
  if (service) remote = service->writeRecords(records, count, results);
  return Keep(task, remote);
}

// Both polls check remoteTask before coming here. A non-zero error code decides the result
// whatever the status says, so the status is translated only with code 0.
int PollStatus(const OnlineTask* task) {
  const uint32_t code = task->remoteTask->getErrorCode();
  if (code != 0) return ONLINE_TASK_FAILED;
  return zqTask_StatusToResult(static_cast<int>(task->remoteTask->getStatus()), code);
}

}  // namespace

int zqDataRecords_StartUploadBlob(OnlineTask* task, uint32_t recordId, const void* data, uint32_t size,
                                  qvTaskResult* results) {
  qvDataRecord record;
  record.kind = true;
  record.recordId = recordId;
  record.size = size;
  record.data = const_cast<void*>(data);
  return Start(task, &record, 1, results);
}

int zqDataRecords_StartUploadText(OnlineTask* task, uint32_t recordId, const char* text) {
  if (!text) {
    // A null text still releases the slot, keeping the rule that 0 leaves nothing held.
    if (task) TaskManager_ReleaseTask(task);
    return 0;
  }
  qvDataRecord record = TextRecord(recordId, text);
  return Start(task, &record, 1, nullptr);
}

int zqDataRecords_StartUploadList(OnlineTask* task, qvDataRecord* records, uint32_t count) {
  return Start(task, records, count, nullptr);
}

int zqDataRecords_StartTask6(OnlineTask* task) {
  if (!task) return 0;
  qvDataRecordService* service = ConnectedRecords(task->controller);
  qvReference<qvRemoteTask> remote;
  if (service) remote = service->requestDisabledIds();
  return Keep(task, remote);
}

int zqDataRecords_Poll(OnlineTask* task) {
  if (!task || !task->remoteTask || !zqLobbyService_GetService12(task->controller)) return ONLINE_TASK_FAILED;
  return PollStatus(task);
}

int zqDataRecords_PollAnyState(OnlineTask* task) {
  if (!task || !task->remoteTask || !zqLobbyService_Peek()) return ONLINE_TASK_FAILED;
  return PollStatus(task);
}

qvRemoteTask* zqDataRecords_Upload(int controller, qvDataRecord* records, uint32_t count, qvTaskResult* results) {
  qvDataRecordService* service = ConnectedRecords(controller);
  if (!service) return nullptr;
  qvReference<qvRemoteTask> remote = service->writeRecords(records, count, results);
  qvRemoteTask* task = remote.get();
  // The local reference gives up its hold on return, so one more is added for the caller, who must
  // release it.
  if (task) qvRemoteTask_AddReference(task);
  return task;
}

void zqDataRecords_SendText(int controller, const char* text, uint32_t recordId) {
  if (!text) return;
  qvDataRecord record = TextRecord(recordId, text);
  // Gives back the reference that the upload added, so the outcome of the send is not looked at.
  qvRemoteTask_ReleaseReference(zqDataRecords_Upload(controller, &record, 1, nullptr));
}

void zqDataRecords_SendFormatted(int controller, const char* format, uint32_t recordId, ...) {
  char text[ZQ_DATA_RECORD_TEXT_SIZE];
  va_list args;
  // recordId is the last named parameter, so the values for the format follow it in the call, not
  // the format itself.
  va_start(args, recordId);
  I_vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  zqDataRecords_SendText(controller, text, recordId);
}

bool zqDataRecords_SendTextIfConnected(const char* text, uint32_t recordId) {
  qvLobbyService* lobby = zqLobbyService_Peek();
  if (!text || !IsConnected(lobby)) return false;
  qvDataRecordService* service = zqLobbyService_GetDataRecordService(lobby);
  if (!service) return false;
  qvDataRecord record = TextRecord(recordId, text);
  qvReference<qvRemoteTask> remote = service->writeRecords(&record, 1, nullptr);
  // True says only that a task was made, not that the write succeeded; the reference ends here.
  return static_cast<bool>(remote);
}
