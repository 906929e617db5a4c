#include "online/platform/zq_task.h"

#include "online/platform/online_task.h"
#include "online/services/qv_text_check.h"

int zqTask_StatusToResult(int status, uint32_t errorCode) {
  if (status == QV_TASK_PENDING) return ONLINE_TASK_IN_PROGRESS;
  if (status == QV_TASK_DONE && errorCode == 0) return ONLINE_TASK_SUCCEEDED;
  return ONLINE_TASK_FAILED;
}
