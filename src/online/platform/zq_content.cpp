/*
 * Starts content-streaming calls for a slot's controller, keeps the returned remote task in that
 * slot and later turns its state into a slot result. Each starter leaves its remote reference
 * empty when the service or the request is absent, so the one check in Keep covers those cases as
 * well as a call that was not made. The request supplies the arguments and the result storage, and
 * zqContent_PollInto writes the error code back into it. The transfer state and progress bypass
 * the slots and are read from the service by controller.
 */
#include "online/platform/zq_content.h"

#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/services/qv_content_streaming.h"

namespace {

// The content streaming's call into the slot, or the slot failed with 5.
void Keep(OnlineTask* task, qvReference<qvRemoteTask>& remote) {
  if (!zqTask_Hold(task, remote.get())) zqTask_Fail(task, 5);
}

qvContentStreaming* StreamingOf(const OnlineTask* task) {
  return zqLobbyService_GetContentStreamingService(task->controller);
}

}  // namespace

void zqContent_StartTask2(OnlineTask* task, zqContentRequest* r) {
  if (!task) return;
  qvContentStreaming* streaming = StreamingOf(task);
  qvReference<qvRemoteTask> remote;
  if (streaming && r) {
    remote = streaming->listUserFiles(r->userId, r->value, r->firstValue, r->secondValue, r->nameFilter, r->results,
                                      r->maximum);
  }
  Keep(task, remote);
}

void zqContent_StartTask3(OnlineTask* task, zqContentRequest* r) {
  if (!task) return;
  qvContentStreaming* streaming = StreamingOf(task);
  qvReference<qvRemoteTask> remote;
  if (streaming && r) {
    remote = streaming->listPublisherFiles(r->value, r->firstValue, r->secondValue, r->nameFilter, r->results,
                                           r->maximum);
  }
  Keep(task, remote);
}

void zqContent_StartTask10(OnlineTask* task, zqContentRequest* r) {
  if (!task) return;
  qvContentStreaming* streaming = StreamingOf(task);
  qvReference<qvRemoteTask> remote;
  // An interceptor wins when both targets are set; buffer and bufferSize are then ignored. The
  // same range goes out either way.
  if (streaming && r && r->interceptor) {
    remote = streaming->downloadFileToInterceptor(r->fileId, r->interceptor, r->results, r->rangeStart, r->rangeEnd);
  } else if (streaming && r) {
    remote = streaming->downloadFile(r->fileId, r->buffer, r->bufferSize, r->results, r->rangeStart, r->rangeEnd);
  }
  Keep(task, remote);
}

int zqContent_PollInto(OnlineTask* task, zqContentRequest* request, bool pumpLobby) {
  if (!task) return ONLINE_TASK_FAILED;
  if (!task->remoteTask) {
    TaskManager_ReleaseTask(task);
    return ONLINE_TASK_FAILED;
  }
  if (!StreamingOf(task)) return zqTask_Fail(task, 2);
  if (pumpLobby) zqLobbyService_Frame(task->controller);
  // The lobby frame may have changed the slot, so the call is checked again before it is
  // dereferenced.
  if (!task->remoteTask) return ONLINE_TASK_FAILED;
  if (request) request->errorCode = task->remoteTask->getErrorCode();
  return zqTask_GetResult(task);
}

uint32_t zqContent_GetTransferState(int controller) {
  qvContentStreaming* streaming = zqLobbyService_GetContentStreamingService(controller);
  return streaming ? streaming->getState() : 0;
}

bool zqContent_GetProgress(int controller, uint32_t* count, float* progress) {
  qvContentStreaming* streaming = zqLobbyService_GetContentStreamingService(controller);
  if (!streaming) {
    if (count) *count = 0;
    if (progress) *progress = 0.0f;
    return false;
  }
  // Null outputs are skipped only on the path without a service; here both pointers go on as
  // given.
  streaming->getProgress(count, progress);
  return true;
}
