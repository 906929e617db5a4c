#include "online/platform/zq_storage.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "online/platform/live_main.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_leaderboard.h"
#include "online/services/qv_small_services.h"

namespace {

// The player data's own storage context; reads and writes carry the request's context.
qvUserStorageService* StorageOf(const OnlineTask* task, const zqStorageRequest* request) {
  return zqLobbyService_GetUserStorageService(task->controller, request->context);
}

// The slot keeps a counted reference on the started task; none started releases the slot.
bool Keep(OnlineTask* task, qvReference<qvRemoteTask>& remote, uint32_t timeoutHash) {
  if (!remote) {
    TaskManager_ReleaseTask(task);
    return false;
  }
  if (timeoutHash) remote->setTimeout(Dvar_GetFloatByHash(timeoutHash));
  return zqTask_Hold(task, remote.get());
}

bool HaveUser(OnlineTask* task) {
  uint64_t id = 0;
  if (zqUser_GetId(task->controller, &id)) return true;
  TaskManager_ReleaseTask(task);
  return false;
}

// What every storage poll shares: 2 (slot released) without a remote task or service; otherwise
// the code is stored; code 1 releases the slot and raises the too-many-tasks error (2 again).
// *status gets the task's status.
bool PollPrologue(OnlineTask* task, zqStorageRequest* request, uint32_t* status, uint32_t* code) {
  if (!task) return false;
  if (!task->remoteTask || !request || !StorageOf(task, request)) {
    TaskManager_ReleaseTask(task);
    return false;
  }
  *status = task->remoteTask->getStatus();
  *code = task->remoteTask->getErrorCode();
  request->errorCode = *code;
  if (*code != QV_TOO_MANY_TASKS) return true;
  // Released before the error is raised: the drop leaves through it.
  zqTask_Fail(task, *code);
  return false;
}

// The time and blob polls: an error releases the slot (1 raising the too-many-tasks error).
int PollPlain(OnlineTask* task) {
  if (!task || !task->remoteTask) {
    if (task) TaskManager_ReleaseTask(task);
    return ONLINE_TASK_FAILED;
  }
  const uint32_t status = task->remoteTask->getStatus();
  const uint32_t code = task->remoteTask->getErrorCode();
  if (code != 0) return zqTask_Fail(task, code);
  return zqTask_StatusToResult(static_cast<int>(status), code);
}

void StartOrReport(OnlineTask* task, qvReference<qvRemoteTask>& remote) {
  if (Keep(task, remote, 0)) return;
  Live_ReportLobbyConnectionError(6);
}

}  // namespace

void zqStorageRequest_Reset(zqStorageRequest* request) {
  if (!request) return;
  request->count = 0;
  request->errorCode = 0;
  request->resultCount = 0;
  for (uint32_t i = 0; i < ZQ_STORAGE_MAX_FILES; i++) {
    request->names[i] = nullptr;
    request->values[i] = 0;
    request->receipts[i] = qvUserFileReceipt();
    request->receiptData[i] = qvUserFileReceiptData();
    request->listings[i] = qvUserFileListing();
    request->blobs[i] = qvBlobResult();
    request->contents[i] = qvUserFileContents();
    request->readSizes[i] = 0;
    request->readBuffers[i] = nullptr;
    request->writeSizes[i] = 0;
    request->writeData[i] = nullptr;
  }
  zqStorage_SetContext(request, "unknown");
  request->owner = qvAccountId();
}

void zqFileInfo_Assign(qvUserFileUpload* destination, const qvUserFileUpload& source) {
  if (!destination || destination == &source) return;
  memcpy(destination->name, source.name, sizeof(destination->name));
  destination->name[sizeof(destination->name) - 1] = '\0';
  destination->data = source.data;
  destination->value = source.value;
  destination->flag = source.flag;
}

void zqStorage_SetContext(zqStorageRequest* request, const char* context) {
  snprintf(request->context, sizeof(request->context), "%s", context ? context : "");
}

bool zqStorageRequest_AddFile(zqStorageRequest* request, const char* name, uint32_t value, uint8_t* buffer, uint32_t size,
                       bool write) {
  if (!request || request->count >= ZQ_STORAGE_MAX_FILES) return false;
  const uint32_t i = request->count++;
  request->names[i] = name;
  request->values[i] = value;
  if (write) {
    request->writeData[i] = buffer;
    request->writeSizes[i] = size;
  } else {
    request->readBuffers[i] = buffer;
    request->readSizes[i] = size;
  }
  return true;
}

void zqStorageRequest_FreeBuffers(zqStorageRequest* request) {
  if (!request) return;
  for (uint32_t i = 0; i < ZQ_STORAGE_MAX_FILES; i++) {
    if (!request->readBuffers[i]) continue;
    zqStorageBuffer_Free(request->readBuffers[i]);
    request->readBuffers[i] = nullptr;
  }
}

bool zqUserStorage_StartReadFiles(OnlineTask* task, zqStorageRequest* request) {
  if (!task || !request || !HaveUser(task)) return false;
  qvUserStorageService* service = StorageOf(task, request);
  qvReference<qvRemoteTask> remote;
  if (service && request->count) {
    qvAccountId owners[ZQ_STORAGE_MAX_FILES];
    for (uint32_t i = 0; i < request->count; i++) {
      owners[i] = request->owner;
      request->contents[i] = qvUserFileContents();
      request->contents[i].data = request->readBuffers[i];
      request->contents[i].size = request->readSizes[i];
    }
    service->task16(remote, owners, request->names, request->count, request->contents);
  }
  return Keep(task, remote, ZQ_STORAGE_DVAR_READ_TIMEOUT);
}

bool zqUserStorage_StartReadNamedFile(OnlineTask* task, zqStorageRequest* request) {
  if (!task || !request) return false;
  qvUserStorageService* service = StorageOf(task, request);
  qvReference<qvRemoteTask> remote;
  if (service && request->count) {
    request->contents[0] = qvUserFileContents();
    request->blobs[0] = qvBlobResult(request->readBuffers[0], request->readSizes[0]);
    service->task21(remote, request->names[0], &request->blobs[0]);
  }
  return Keep(task, remote, ZQ_STORAGE_DVAR_NAMED_READ_TIMEOUT);
}

bool zqUserStorage_StartReadUserFile(OnlineTask* task, zqStorageRequest* request) {
  if (!task || !request || !HaveUser(task)) return false;
  qvUserStorageService* service = StorageOf(task, request);
  qvReference<qvRemoteTask> remote;
  if (service && request->count) {
    request->contents[0] = qvUserFileContents();
    request->blobs[0] = qvBlobResult(request->readBuffers[0], request->readSizes[0]);
    service->task12(remote, request->names[0], request->owner, &request->blobs[0]);
  }
  return Keep(task, remote, ZQ_STORAGE_DVAR_READ_TIMEOUT);
}

int zqUserStorage_PollFiles(OnlineTask* task, zqStorageRequest* request) {
  uint32_t status = 0, code = 0;
  if (!PollPrologue(task, request, &status, &code)) return ONLINE_TASK_FAILED;
  if (status == QV_TASK_PENDING) return ONLINE_TASK_IN_PROGRESS;
  if (code == ZQ_STORAGE_NO_RECORDS) return ONLINE_TASK_FAILED;
  if (status != QV_TASK_DONE || code != 0) return zqTask_FailQuiet(task, code);
  const uint32_t results = task->remoteTask->getNumResults();
  if (results != 1 && results != request->count) return ONLINE_TASK_FAILED;
  // A batch read answers one record per file; the single reads one blob.
  request->resultCount = results < request->count ? results : request->count;
  const bool batch = request->contents[0].data != nullptr;
  for (uint32_t i = 0; i < request->resultCount; i++) {
    request->values[i] = batch ? request->contents[i].size : request->blobs[i].size;
  }
  return ONLINE_TASK_SUCCEEDED;
}

bool zqUserStorage_StartUploadFiles(OnlineTask* task, zqStorageRequest* request, bool receiptData) {
  if (!task || !request) return false;
  qvUserStorageService* service = StorageOf(task, request);
  qvReference<qvRemoteTask> remote;
  if (service && request->count) {
    qvUserFileUpload uploads[ZQ_STORAGE_MAX_FILES];
    for (uint32_t i = 0; i < request->count; i++) {
      qvUserFileUpload file;
      snprintf(file.name, sizeof(file.name), "%s", request->names[i] ? request->names[i] : "");
      file.data = qvBlobResult(const_cast<uint8_t*>(request->writeData[i]), request->writeSizes[i]);
      file.value = request->values[i];
      file.flag = 0;
      zqFileInfo_Assign(&uploads[i], file);
    }
    if (receiptData) {
      service->task24(remote, request->owner, uploads, request->count, request->receiptData);
    } else {
      service->task18(remote, request->owner, uploads, request->count, request->receipts);
    }
  }
  return Keep(task, remote, 0);
}

bool zqUserStorage_StartUploadFile(OnlineTask* task, zqStorageRequest* request, bool receiptData) {
  if (!task || !request) return false;
  qvUserStorageService* service = StorageOf(task, request);
  qvReference<qvRemoteTask> remote;
  if (service && request->count) {
    if (receiptData) {
      service->task23(remote, request->names[0], 0, request->writeData[0], request->writeSizes[0], request->owner,
                      request->values[0], &request->receiptData[0]);
    } else {
      service->task10(remote, request->names[0], 0, request->writeData[0], request->writeSizes[0], request->owner,
                      &request->receipts[0]);
    }
  }
  return Keep(task, remote, 0);
}

int zqUserStorage_PollUpload(OnlineTask* task, zqStorageRequest* request) {
  uint32_t status = 0, code = 0;
  if (!PollPrologue(task, request, &status, &code)) return ONLINE_TASK_FAILED;
  if (code != 0) return zqTask_FailQuiet(task, code);
  return zqTask_StatusToResult(static_cast<int>(status), code);
}

bool zqUserStorage_StartTask20(OnlineTask* task, zqStorageRequest* request) {
  if (!task || !request) return false;
  qvUserStorageService* service = StorageOf(task, request);
  qvReference<qvRemoteTask> remote;
  if (service && request->count) service->task20(remote, 0, 1, 0, request->names[0], request->listings);
  return Keep(task, remote, 0);
}

int zqUserStorage_Poll(OnlineTask* task, zqStorageRequest* request) {
  uint32_t status = 0, code = 0;
  if (!PollPrologue(task, request, &status, &code)) return ONLINE_TASK_FAILED;
  if (code != 0) return zqTask_FailQuiet(task, code);
  if (status == QV_TASK_DONE) request->resultCount = task->remoteTask->getNumResults() ? 1 : 0;
  return zqTask_StatusToResult(static_cast<int>(status), code);
}

void zqService12_StartTask6(int controller, OnlineTask* task, qvUInt32Result* result) {
  if (!task) return;
  qvService12* service = zqLobbyService_GetService12(controller);
  qvReference<qvRemoteTask> remote;
  if (service) remote = service->task6(result);
  StartOrReport(task, remote);
}

int zqService12_Poll(int controller, OnlineTask* task) {
  if (!zqLobbyService_GetService12(controller)) return ONLINE_TASK_FAILED;
  return PollPlain(task);
}

int zqService12_PollTask(OnlineTask* task) { return task ? zqService12_Poll(task->controller, task) : ONLINE_TASK_FAILED; }

int zqService52_StartTask2(OnlineTask* task, uint64_t id, const qvKeyValuePair* pairs, uint32_t count) {
  if (!task) return 0;
  uint64_t userId = 0;
  qvService52* service = nullptr;
  if (Live_IsLobbyConnected(task->controller) && zqUser_GetId(task->controller, &userId))
    service = zqLobbyService_GetService52(task->controller);
  qvReference<qvRemoteTask> remote;
  if (service) remote = service->task2(ZQ_SERVICE52_KIND, id, pairs, count);
  if (zqTask_Hold(task, remote.get())) return 1;
  zqTask_FailKeep(task, 5);
  return 0;
}
