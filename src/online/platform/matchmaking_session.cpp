#include "online/platform/matchmaking_session.h"

#include <cstring>
#include <random>

#include "core/config/dvar.h"
#include "net/net_peer.h"
#include "online/platform/live_session.h"
#include "online/platform/matchmaking_info.h"
#include "online/platform/online_net.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/services/qv_matchmaking.h"

namespace {

// The call's blocks outlive any slot: the service writes the answer whenever it comes.
struct CreateRecord {
  const OnlineTask* owner;
  MatchMakingInfo info;
  qvSessionIdBlob id;
};
CreateRecord s_creates[ONLINE_TASKS_PER_SET];

CreateRecord* FindCreate(const OnlineTask* task) {
  for (CreateRecord& r : s_creates) {
    if (r.owner == task) return &r;
  }
  return nullptr;
}

CreateRecord* AllocCreate(const OnlineTask* task) {
  if (CreateRecord* same = FindCreate(task)) return same;
  for (CreateRecord& r : s_creates) {
    if (!r.owner || !r.owner->active) {
      r = CreateRecord{};
      r.owner = task;
      return &r;
    }
  }
  return nullptr;
}

}  // namespace

bool Matchmaking_CreateSession(OnlineTask* task, SessionData* session) {
  if (!task || !session || task->remoteTask) return false;
  const int stage = NET_GetPeerSetupState();
  if (stage != NET_PEER_SETUP_RUNNING_LOCAL && stage != NET_PEER_SETUP_RUNNING_ONLINE) return false;
  qvPeerAddress peer{};
  if (!Online_WaitForNetStack(&peer)) return false;
  uint8_t address[SESSION_HOST_ADDRESS_SIZE] = {};
  if (!peer.serialize(address, sizeof(address))) return false;
  qvMatchmakingService* service = zqLobbyService_GetMatchmakingService(task->controller);
  CreateRecord* record = service ? AllocCreate(task) : nullptr;
  // No service or no room: the poll says which.
  if (!record) return false;
  std::random_device random;
  for (uint8_t& b : session->key) b = static_cast<uint8_t>(random());
  memcpy(session->hostAddress, address, sizeof(address));
  // The game's description as it stands, with this session's host and key.
  record->info = *Session_GetMatchMakingInfo();
  memcpy(record->info.hostAddress, address, sizeof(address));
  record->info.hostAddressLength = sizeof(address);
  memcpy(record->info.key, session->key, sizeof(record->info.key));
  Session_GetMatchMakingInfo()->dirty = false;
  qvReference<qvRemoteTask> remote = service->task1(record->info, &record->id);
  zqTask_HoldOrReport(task, remote.get(), 2);
  return task->active && task->remoteTask;
}

int Matchmaking_PollCreateSession(OnlineTask* task, SessionData* session, uint32_t* error) {
  *error = 0;
  CreateRecord* record = FindCreate(task);
  if (!record || !session) {
    *error = MATCHMAKING_ERROR_NO_SLOT;
    return ONLINE_TASK_FAILED;
  }
  if (!task->remoteTask || !zqLobbyService_GetMatchmakingService(task->controller)) {
    record->owner = nullptr;
    *error = MATCHMAKING_ERROR_NO_SERVICE;
    return ONLINE_TASK_FAILED;
  }
  const int result = zqTask_GetResult(task);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  record->owner = nullptr;
  if (result != ONLINE_TASK_SUCCEEDED) {
    *error = task->remoteTask->getErrorCode();
    return ONLINE_TASK_FAILED;
  }
  uint64_t id = 0;
  memcpy(&id, record->id.sessionId.bytes, sizeof(id));
  // An answer without a session id registers nothing.
  if (task->remoteTask->getNumResults() < 1 || id == 0) {
    *error = MATCHMAKING_ERROR_NO_SERVICE;
    return ONLINE_TASK_FAILED;
  }
  memcpy(session->keyId, record->id.sessionId.bytes, SESSION_KEY_ID_SIZE);
  memcpy(session->hostAddress, record->info.hostAddress, SESSION_HOST_ADDRESS_SIZE);
  if (!NET_RegisterSessionKey(session->keyId, session->key)) {
    *error = MATCHMAKING_ERROR_NO_SERVICE;
    return ONLINE_TASK_FAILED;
  }
  return ONLINE_TASK_SUCCEEDED;
}

bool Matchmaking_DeleteSession(OnlineTask* task, const uint8_t* keyId) {
  if (!task || !keyId || task->remoteTask) return false;
  qvMatchmakingService* service = zqLobbyService_GetMatchmakingService(task->controller);
  if (!service) return false;
  // The request is written as the call starts: the id need not outlive it.
  qvSessionIdBlob id;
  static_assert(sizeof(id.sessionId.bytes) == SESSION_KEY_ID_SIZE);
  memcpy(id.sessionId.bytes, keyId, SESSION_KEY_ID_SIZE);
  qvReference<qvRemoteTask> remote = service->task3(id);
  return zqTask_Hold(task, remote.get());
}

bool Matchmaking_UpdateSession(OnlineTask* task, MatchMakingInfo* info) {
  if (!task || !info) return false;
  qvMatchmakingService* service = zqLobbyService_GetMatchmakingService(task->controller);
  // The request is written as the call starts: the description need not outlive it.
  qvSessionIdBlob id;
  memcpy(id.sessionId.bytes, info->keyId, SESSION_KEY_ID_SIZE);
  qvReference<qvRemoteTask> remote;
  if (service && !task->remoteTask) remote = service->task2(id, *info);
  info->dirty = false;
  zqTask_HoldOrReport(task, remote.get(), 3);
  return remote.get() != nullptr;
}

int Matchmaking_PollUpdateSession(OnlineTask* task, MatchMakingInfo* info) {
  const int status = zqTask_GetStatus(task);
  const uint32_t code = TaskManager_GetErrorCode(task);
  if (status == ONLINE_TASK_IN_PROGRESS || code == 0) return zqTask_GetResult(task);
  // The retry is marked before the report, which may raise.
  const bool retry = code != 2101 || !Dvar_FindByHash(MATCHMAKING_DVAR_RETRY_AFTER_LOST_LOBBY) ||
                     Dvar_GetBoolByHash(MATCHMAKING_DVAR_RETRY_AFTER_LOST_LOBBY);
  if (info && info->updatesEnabled && retry) info->dirty = true;
  Session_ReportTaskFailure(task);
  return ONLINE_TASK_FAILED;
}

int Matchmaking_PollTask(OnlineTask* task) {
  const int result = zqTask_GetResult(task);
  const uint32_t code = TaskManager_GetErrorCode(task);
  if (result != ONLINE_TASK_IN_PROGRESS && code != 0) Session_ReportTaskFailure(task);
  return result;
}

bool Matchmaking_UpdateTimerTick(MatchMakingInfo* info, uint32_t elapsedMs, uint32_t minimumMs, uint32_t maximumMs) {
  if (!info || !info->updatesEnabled) return false;
  info->updateTimer += elapsedMs;
  if (info->updateTimer < maximumMs && !(info->updateTimer >= minimumMs && info->dirty)) return false;
  info->updateTimer = 0;
  return true;
}
