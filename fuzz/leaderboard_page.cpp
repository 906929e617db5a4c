// A read answer from the service taken into the leaderboard page: the answer's counts, rows
// and values as the service sends them, under any filter and task type, a custom definition's
// values repacked, friends' rows sorted, then every cell of the page formatted. Any bytes: the
// page stays within its rows, no read outside a row or the columns, every text terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "online/community/leaderboard.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_memory.h"
#include "online/platform/zq_task.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_memory.h"
#include "online/services/qv_remote_task.h"

namespace {

LbColumnDef s_columns[] = {
    {"name", LB_COLUMN_NAME, 0, 0, 0, "", 0, 0, 0, 0, 0},
    {"rank", LB_COLUMN_RANK, 0, 0, 0, "", 0, 0, 0, 0, 0},
    {"a", 3, 0, 0, 0, "", LBCOL_TYPE_NUMBER, 2, 0, 0, 0},
    {"b", 150, 0, 0, 0, "", LBCOL_TYPE_TIME, 0, 0, 0, 0},
    {"c", 1, 0, 0, 0, "", LBCOL_TYPE_PERCENT, 1, 0, 0, 0},
    {"ratio", LB_COLUMN_RATIO, 0, 0, 0, "", LBCOL_TYPE_NUMBER, 0, 0, 3, 1},
    {"partner", LB_COLUMN_LINKED_PLAYER, 0, 0, 0, "", 0, 0, 0, 0, 0},
};
constexpr int kColumnCount = sizeof(s_columns) / sizeof(s_columns[0]);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  LeaderboardDef def = {"fuzz", 1, 13100, kColumnCount, -1, -1, s_columns, data[0] % 4, 0xff};
  LbReadResult* r = LB_GetReadResult();
  r->def = &def;
  r->filter = data[1] % 7;
  r->centerOnPlayer = data[2] & 1;
  r->updating = 1;
  r->nextReadTime = 0;
  for (LbRow& row : r->rows) {
    row = LbRow{};
    row.columnCount = LB_VALUE_COUNT;
  }
  qvRemoteTask* remote = new qvRemoteTask();
  remote->setResults(r->rows, 1 + data[3] % LB_PAGE_ROWS_MAX);
  remote->handleReply(qvReference<qvByteBuffer>(new qvByteBuffer(data + 4, static_cast<uint32_t>(size - 4), true)));
  OnlineTask task = {};
  task.active = 1;
  task.taskType = (data[2] >> 1) % 3;
  zqTask_Hold(&task, remote);
  LB_OnReadComplete(&task);
  if (task.active) TaskManager_ReleaseTask(&task);
  if (r->rowCount > LB_PAGE_ROWS_MAX) __builtin_trap();
  r->updating = 0;
  for (uint32_t k = 0; k <= r->rowCount + 1; k++) {
    for (int c = -1; c <= kColumnCount; c++) {
      const Material* icon = nullptr;
      const char* text = LB_GetValue(0, static_cast<int>(r->offset + k), c, &icon);
      if (strlen(text) >= LB_CELL_TEXT_SIZE) __builtin_trap();
    }
  }
  LB_ResetForTest();
  return 0;
}
