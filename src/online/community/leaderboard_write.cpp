// Leaderboard writes of caller rows: one service call per write, its slot released once the
// call has ended.

#include "online/community/leaderboard.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/services/qv_leaderboard.h"

bool LB_WriteRows(int controller, LbRow* const* rows, uint32_t count) {
  if (!rows || count == 0 || count > LB_WRITE_ROWS_MAX) return false;
  qvService4* service = zqLobbyService_GetLeaderboardQueryService(controller);
  if (!service) return false;
  OnlineTask* task = TaskManager_AllocTask(LB_GetTaskSet(), static_cast<uint8_t>(controller), LB_TASK_WRITE_ROWS);
  if (!task) return false;
  qvStatsInfo* infos[LB_WRITE_ROWS_MAX];
  for (uint32_t i = 0; i < count; i++) infos[i] = rows[i];
  qvReference<qvRemoteTask> remote;
  service->task1(remote, infos, count);
  if (!zqTask_Hold(task, remote.get())) {
    TaskManager_ReleaseTask(task);
    return false;
  }
  return true;
}

bool LB_IsWritePending() {
  bool pending = false;
  for (OnlineTask& task : LB_GetTaskSet()->tasks) {
    if (!task.active || task.taskType != LB_TASK_WRITE_ROWS) continue;
    if (zqTask_GetResult(&task) == ONLINE_TASK_IN_PROGRESS)
      pending = true;
    else
      TaskManager_ReleaseTask(&task);
  }
  return pending;
}
