/*
 * Runs leaderboard reads and writes through the controller's leaderboard service and keeps each
 * call in a task slot. For the reads, the caller first attaches a request to the slot with
 * zqLeaderboardQuery_SetRequest; the starters take columns, ids and result storage from it. A
 * missing service or request leaves the remote reference empty, and Keep then reports the
 * starter's error code or leaves the slot as it is. The polls need both a held call and a live
 * service before they ask for the result.
 */
#include "online/platform/zq_leaderboard_query.h"

#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/services/qv_leaderboard.h"

namespace {

// No code: the slot is left to the caller.
constexpr int ZQ_LEADERBOARD_KEEP_SLOT = 0;

qvService4* ServiceOf(const OnlineTask* task) { return zqLobbyService_GetLeaderboardQueryService(task->controller); }

void Keep(OnlineTask* task, qvReference<qvRemoteTask>& remote, int errorCode) {
  if (errorCode == ZQ_LEADERBOARD_KEEP_SLOT) {
    // The answer of the hold is ignored on purpose of this code: no error is reported, and a slot
    // left without a call shows up as failed at the next poll.
    zqTask_Hold(task, remote.get());
  } else {
    zqTask_HoldOrReport(task, remote.get(), errorCode);
  }
}

bool Ready(const OnlineTask* task) { return task && task->remoteTask && ServiceOf(task); }

}  // namespace

// The request travels as a plain integer in userData. The slot does not own it, so it must outlive
// the call that uses it; a zero userData reads as no request.
zqLeaderboardRequest* zqLeaderboardQuery_Request(const OnlineTask* task) {
  return task ? reinterpret_cast<zqLeaderboardRequest*>(static_cast<uintptr_t>(task->userData)) : nullptr;
}

void zqLeaderboardQuery_SetRequest(OnlineTask* task, zqLeaderboardRequest* request) {
  if (task) task->userData = reinterpret_cast<uintptr_t>(request);
}

void zqLeaderboardQuery_StartTask11(OnlineTask* task, uint64_t entityId) {
  if (!task) return;
  qvService4* service = ServiceOf(task);
  zqLeaderboardRequest* r = zqLeaderboardQuery_Request(task);
  qvReference<qvRemoteTask> remote;
  if (service && r) service->task11(remote, entityId, r->leaderboardIds, r->leaderboardCount, r->lookups);
  Keep(task, remote, 7);
}

void zqLeaderboardQuery_StartTask4(OnlineTask* task, uint32_t leaderboardId, uint32_t maximum, uint64_t first) {
  if (!task) return;
  qvService4* service = ServiceOf(task);
  zqLeaderboardRequest* r = zqLeaderboardQuery_Request(task);
  qvReference<qvRemoteTask> remote;
  // The service takes first before maximum, the reverse of this function's own parameters.
  if (service && r) service->task4(remote, leaderboardId, first, maximum, r->columns, r->columnCount, r->rows);
  Keep(task, remote, ZQ_LEADERBOARD_KEEP_SLOT);
}

// Shared by the one-entity and many-entity starters, which differ only in the id list and the code
// reported when no call is made: 7 for one, 8 for a list.
static void zqLeaderboardQuery_Entities(OnlineTask* task, uint32_t leaderboardId, const uint64_t* ids, uint32_t count,
                                        int errorCode) {
  if (!task) return;
  qvService4* service = ServiceOf(task);
  zqLeaderboardRequest* r = zqLeaderboardQuery_Request(task);
  qvReference<qvRemoteTask> remote;
  if (service && r) service->task13(remote, leaderboardId, ids, count, r->columns, r->columnCount, r->rows);
  Keep(task, remote, errorCode);
}

void zqLeaderboardQuery_StartTask13One(OnlineTask* task, uint32_t leaderboardId, uint64_t entityId) {
  // The single id is passed as a list of one, using the address of this function's own parameter.
  zqLeaderboardQuery_Entities(task, leaderboardId, &entityId, 1, 7);
}

void zqLeaderboardQuery_StartTask13(OnlineTask* task, uint32_t leaderboardId, const uint64_t* entityIds,
                                    uint32_t count) {
  zqLeaderboardQuery_Entities(task, leaderboardId, entityIds, count, 8);
}

void zqLeaderboardQuery_StartTask14(OnlineTask* task, const void* data, uint32_t size) {
  if (!task) return;
  // This starter reads no request, so none has to be attached to the slot.
  qvService4* service = ServiceOf(task);
  qvReference<qvRemoteTask> remote;
  if (service) service->task14(remote, data, size);
  Keep(task, remote, 6);
}

void zqLeaderboardQuery_StartTask1(OnlineTask* task, qvStatsInfo* const* rows, uint32_t count) {
  if (!task) return;
  qvService4* service = ServiceOf(task);
  qvReference<qvRemoteTask> remote;
  if (service) service->task1(remote, rows, count);
  Keep(task, remote, 6);
}

int zqLeaderboardQuery_Poll(OnlineTask* task) {
  if (!Ready(task)) return ONLINE_TASK_FAILED;
  return zqTask_GetResult(task);
}

int zqLeaderboardQuery_PollCounts(OnlineTask* task) {
  if (!Ready(task)) return ONLINE_TASK_FAILED;
  zqLeaderboardRequest* r = zqLeaderboardQuery_Request(task);
  // The counts are written only once the task is done; until then the request keeps its earlier
  // values, so callers should read them after completion.
  if (r && task->remoteTask->getStatus() == QV_TASK_DONE) {
    r->resultCount = task->remoteTask->getNumResults();
    r->totalCount = task->remoteTask->getTotalNumResults();
  }
  return zqTask_GetResult(task);
}

int zqLeaderboardQuery_PollReport(OnlineTask* task) {
  if (!Ready(task)) return ONLINE_TASK_FAILED;
  const int result = zqTask_GetResult(task);
  const uint32_t code = task->remoteTask->getErrorCode();
  // The result was taken beforehand, so reporting the code to the slot does not change what this
  // poll returns.
  if (code != 0) zqTask_Fail(task, code);
  return result;
}

int zqLeaderboardQuery_PollReport2(OnlineTask* task) { return zqLeaderboardQuery_PollReport(task); }
