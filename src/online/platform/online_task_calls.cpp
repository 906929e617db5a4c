/*
 * Ties single marketing and user-group calls to task slots. A starter looks up the service of the
 * slot's controller, makes the call and has Keep store the remote task it returned; a poller later
 * reads the outcome through the same slot. Slots are neither allocated nor released here, so the
 * caller brings an allocated one and frees it afterwards, also when the start failed.
 */
#include "online/platform/online_task.h"

#include "online/platform/zq_lobby_error_code.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_marketing_comms.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_user_groups.h"
#include "platform/terminal.h"

// The thin starters and pollers that bind one service call to one task slot.
namespace {
// The remote task is the slot's through one counted reference; none is kept for a call that
// did not start.
bool Keep(OnlineTask* task, const qvReference<qvRemoteTask>& remote) {
  qvRemoteTask* started = remote.get();
  if (!started) return false;
  // The caller's reference stays its own; this adds one for the slot and drops whatever the slot
  // held before, so remoteTask must be null or valid on entry.
  OnlineRef_Assign(&task->remoteTask, &started);
  return true;
}

// Accepts a null slot, which lets the starters cover a missing slot and a missing service with one
// test.
qvUserGroupService* GroupsFor(const OnlineTask* task) {
  return task ? zqLobbyService_GetLeaderboardService(task->controller) : nullptr;
}

// The id stays 0 when the lookup does not fill it in. The slot is used unchecked: the starters
// come here only after GroupsFor found a service, which rules out a null slot.
uint64_t UserOf(const OnlineTask* task) {
  uint64_t id = 0;
  zqUser_GetId(task->controller, &id);
  return id;
}

// Groups calls pass their member type as a count of one.
constexpr int16_t ONLINE_TASK_GROUP_COUNT = 1;
}  // namespace

int OnlineTask_StartMarketingRead(OnlineTask* task, const char* contextName, qvMarketingMessage* results,
                                  uint32_t count) {
  qvMarketingCommsService* marketing = task ? zqLobbyService_GetMarketingService(task->controller) : nullptr;
  if (!marketing) return 0;
  // Keep's result is ignored: a call that gave no remote task still answers 1, and
  // OnlineTask_PollMarketing then reports the empty slot as failed.
  Keep(task, marketing->getMessages(contextName, results, count));
  return 1;
}

int OnlineTask_StartMarketingReport(OnlineTask* task, const qvMarketingMessage* message) {
  qvMarketingCommsService* marketing = task ? zqLobbyService_GetMarketingService(task->controller) : nullptr;
  if (!marketing) return 0;
  Keep(task, marketing->reportMessages(message, 1));
  return 1;
}

bool OnlineTask_StartLeaderboardCall1(OnlineTask* task, const char* name, qvUserIdName* result) {
  qvUserGroupService* groups = GroupsFor(task);
  return groups && Keep(task, groups->createGroup(name, UserOf(task), ONLINE_TASK_GROUP_COUNT, result));
}

bool OnlineTask_StartLeaderboardCall3(OnlineTask* task, uint64_t groupId) {
  qvUserGroupService* groups = GroupsFor(task);
  return groups && Keep(task, groups->joinGroup(groupId, UserOf(task), ONLINE_TASK_GROUP_COUNT));
}

bool OnlineTask_StartLeaderboardCall4(OnlineTask* task, uint64_t groupId) {
  qvUserGroupService* groups = GroupsFor(task);
  return groups && Keep(task, groups->leaveGroup(groupId, UserOf(task)));
}

bool OnlineTask_StartLeaderboardCall8(OnlineTask* task, uint64_t groupId, int32_t value, uint16_t maximum,
                                      qvUserIdNameLink* result) {
  qvUserGroupService* groups = GroupsFor(task);
  // The signed value widens with its sign, as the caller's 32-bit word went out.
  const uint64_t wide = static_cast<uint64_t>(static_cast<int64_t>(value));
  return groups && Keep(task, groups->getMembers(groupId, 0, wide, maximum, result));
}

bool OnlineTask_StartLeaderboardCall9(OnlineTask* task, uint64_t userId, qvUserIdNameLink* result, uint32_t maximum) {
  qvUserGroupService* groups = GroupsFor(task);
  const uint64_t users[1] = {userId};
  return groups && Keep(task, groups->getGroupsOfUsers(users, 1, result, maximum));
}

bool OnlineTask_StartLeaderboardCall10(OnlineTask* task, uint64_t groupId, uint32_t leaderboardId, int32_t firstRank,
                                       qvStatsInfo* rows, uint32_t maximumRows) {
  qvUserGroupService* groups = GroupsFor(task);
  // Widened through int64 so that a negative rank keeps its sign: -1 goes out as
  // 0xFFFFFFFFFFFFFFFF, not as 0x00000000FFFFFFFF.
  const uint64_t first = static_cast<uint64_t>(static_cast<int64_t>(firstRank));
  return groups && Keep(task, groups->readLeaderboard(groupId, leaderboardId, first, maximumRows, rows));
}

int OnlineTask_PollMarketing(const OnlineTask* task) {
  if (!task || !zqLobbyService_Peek() || !task->remoteTask) return ONLINE_TASK_FAILED;
  return zqTask_GetResult(task);
}

int OnlineTask_PollLeaderboardCall(const OnlineTask* task) {
  // The service is looked up again at each poll, so a controller that has lost it gets a failure
  // whatever the remote task says.
  if (!task || !task->remoteTask || !GroupsFor(task)) return ONLINE_TASK_FAILED;
  const int result = zqTask_GetResult(task);
  const uint32_t code = task->remoteTask->getErrorCode();
  // A failure with code 0 is returned without a log line, as there is no error to name.
  if (result == ONLINE_TASK_FAILED && code) {
    char name[64];
    zqLobbyErrorCode_GetName(code, name, sizeof(name));
    Plat_ErrorPrintf("online: user-group call failed: %s (%u)\n", name, code);
  }
  return result;
}
