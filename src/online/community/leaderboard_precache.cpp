// The leaderboards a match writes, named by the server, and the player's own rows on them read
// ahead of the write (update types 1 and 2 decide locally what to write).

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "online/community/leaderboard.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_leaderboard.h"

namespace {

constexpr const char* LB_PRECACHE_TABLE = "mp/leaderboardprecache.csv";
constexpr int LB_NAME_TEXT_SIZE = 64;

struct LbOwnRowBatch {
  uint32_t count;
  uint32_t leaderboardIds[LB_BATCH_ROWS];
  qvStatsLookupResult entries[LB_BATCH_ROWS];
  qvTaskResult* entryPointers[LB_BATCH_ROWS];
};

struct LbPrecacheGlobals {
  const LeaderboardDef* defs[LB_PRECACHE_MAX];
  int defCount;
  LbRow ownRows[LB_OWN_ROWS_MAX];
  int ownRowCount;
  bool ownRowsPending;
  LbOwnRowBatch batches[LB_OWN_ROW_BATCHES];
};

LbPrecacheGlobals s_lbPrecache;

// A cell or key read as a whole number; past the 32-bit range (or no number) 0, never an id.
int32_t ParseId(const char* text) {
  if (!text) return 0;
  char* end = nullptr;
  errno = 0;
  const long long value = strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

// The names of step 1: the key itself as a blank-separated list, or the table row of that key.
int CollectNames(const char* key, char (*names)[LB_NAME_TEXT_SIZE]) {
  int count = 0;
  const auto add = [&](const char* text, size_t length) {
    if (length == 0 || count >= LB_PRECACHE_MAX) return;
    // A name longer than any definition's names none: it is left out, not cut into another.
    if (length >= LB_NAME_TEXT_SIZE) return;
    memcpy(names[count], text, length);
    names[count++][length] = 0;
  };
  if (ParseId(key) < 1) {
    for (const char* c = key; *c;) {
      while (*c == ' ') c++;
      const char* start = c;
      while (*c && *c != ' ') c++;
      add(start, static_cast<size_t>(c - start));
    }
    return count;
  }
  const StringTable* table = nullptr;
  StringTable_GetAsset(LB_PRECACHE_TABLE, &table);
  if (!table) return 0;
  const int row = StringTable_LookupRowNum(table, 0, key);
  if (row < 0) return 0;
  const int columns = StringTable_GetColumnCount(table);
  for (int c = 2; c < columns; c++) {
    const char* name = StringTable_GetColumnValueForRow(table, row, c);
    if (!name || !name[0]) break;
    add(name, strlen(name));
  }
  return count;
}

// No leaderboard's row: a write finds none under any id.
void ResetRow(LbRow& row) {
  row = LbRow{};
  row.leaderboardId = static_cast<uint32_t>(-1);
  row.columnCount = LB_VALUE_COUNT;
}

void ResetOwnRows() {
  for (LbRow& row : s_lbPrecache.ownRows) ResetRow(row);
  s_lbPrecache.ownRowCount = 0;
}

// One batch read of the player's rows (service 4, task 11) as task type 3.
void QueueBatch(int controller, int batchIndex, uint64_t playerId) {
  LbOwnRowBatch& batch = s_lbPrecache.batches[batchIndex];
  if (batch.count == 0) return;
  qvService4* service = zqLobbyService_GetLeaderboardQueryService(controller);
  if (!service) return;
  OnlineTask* task = TaskManager_AllocTask(LB_GetTaskSet(), static_cast<uint8_t>(controller), LB_TASK_OWN_ROWS);
  if (!task) return;  // all slots busy: those rows stay reset and nothing is written for them
  TaskManager_SetUserData(task, static_cast<uint64_t>(batchIndex));
  qvReference<qvRemoteTask> remote;
  service->task11(remote, playerId, batch.leaderboardIds, batch.count, batch.entryPointers);
  if (!zqTask_Hold(task, remote.get())) TaskManager_ReleaseTask(task);
}

}  // namespace

void LB_LoadPrecacheTable(int controller, const char* key, const char* extraName1, const char* extraName2) {
  if (controller != 0) return;
  char names[LB_PRECACHE_MAX][LB_NAME_TEXT_SIZE];
  int count = CollectNames(key ? key : "", names);
  for (const char* extra : {extraName1, extraName2}) {
    if (!extra || !extra[0] || count >= LB_PRECACHE_MAX || strlen(extra) >= LB_NAME_TEXT_SIZE) continue;
    I_strncpy(names[count++], extra, LB_NAME_TEXT_SIZE);
  }
  s_lbPrecache.defCount = 0;
  for (int i = count - 1; i >= 0; i--)
    if (const LeaderboardDef* def = LB_FindDef(names[i])) s_lbPrecache.defs[s_lbPrecache.defCount++] = def;
  if (s_lbPrecache.defCount > 0) s_lbPrecache.ownRowsPending = true;
}

int32_t LB_GetIdByName(const char* name) {
  const StringTable* table = nullptr;
  StringTable_GetAsset(LB_PRECACHE_TABLE, &table);
  if (!table || !name) return 0;
  int32_t id = 0;
  const int rows = StringTable_GetRowCount(table);
  for (int r = 0; r < rows; r++) {
    const char* cell = StringTable_GetColumnValueForRow(table, r, 1);
    if (cell && strcmp(cell, name) == 0) id = ParseId(StringTable_GetColumnValueForRow(table, r, 0));
  }
  return id;
}

int LB_GetPrecacheCount() { return s_lbPrecache.defCount; }
const LeaderboardDef* LB_GetPrecachedDef(int index) {
  return index >= 0 && index < s_lbPrecache.defCount ? s_lbPrecache.defs[index] : nullptr;
}

void LB_ClearPrecache() { s_lbPrecache.defCount = 0; }

const LbRow* LB_FindCachedRow(uint32_t leaderboardId) {
  for (int i = 0; i < s_lbPrecache.ownRowCount; i++)
    if (s_lbPrecache.ownRows[i].leaderboardId == leaderboardId) return &s_lbPrecache.ownRows[i];
  return nullptr;
}

bool LB_IsOwnRowPrecachePending() { return s_lbPrecache.ownRowsPending; }

void LB_PrecachePlayerRows(int controller) {
  // A read still under way is bound to the rows and batches about to be rebound.
  TaskManager_CancelTasksOfType(LB_GetTaskSet(), LB_TASK_OWN_ROWS);
  ResetOwnRows();
  if (controller != 0 || !Live_IsLobbyConnected(controller)) return;
  s_lbPrecache.ownRowsPending = false;
  uint64_t playerId = 0;
  if (!zqUser_GetId(controller, &playerId) || playerId == 0) return;
  for (LbOwnRowBatch& batch : s_lbPrecache.batches) batch.count = 0;
  int k = 0;
  for (int d = 0; d < s_lbPrecache.defCount; d++) {
    const LeaderboardDef* def = s_lbPrecache.defs[d];
    if (def->updateType < LB_UPDATE_HIGHER_RATING) continue;
    for (int t = 0; t < LB_TRACK_COUNT; t++) {
      if (!(def->trackMask & (1u << t)) || LB_IsPrestigeTrack(t)) continue;
      // Rows past the cache are not read: their leaderboards get no locally decided write.
      if (k >= LB_OWN_ROWS_MAX) break;
      LbRow& row = s_lbPrecache.ownRows[k];
      row.entityId = playerId;
      LbOwnRowBatch& batch = s_lbPrecache.batches[k / LB_BATCH_ROWS];
      const uint32_t e = batch.count++;
      batch.leaderboardIds[e] = static_cast<uint32_t>(def->id + 100 * t);
      batch.entries[e] = qvStatsLookupResult(&row);
      batch.entryPointers[e] = &batch.entries[e];
      k++;
      if (batch.count == LB_BATCH_ROWS) QueueBatch(controller, k / LB_BATCH_ROWS - 1, playerId);
    }
  }
  s_lbPrecache.ownRowCount = k;
  if (k % LB_BATCH_ROWS) QueueBatch(controller, k / LB_BATCH_ROWS, playerId);
}

int LB_OnPlayerRowsRead(OnlineTask* task) {
  const int result = zqTask_GetResult(task);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  const uint64_t batchIndex = TaskManager_GetUserData(task);
  if (batchIndex < static_cast<uint64_t>(LB_OWN_ROW_BATCHES)) {
    const LbOwnRowBatch& batch = s_lbPrecache.batches[batchIndex];
    for (uint32_t e = 0; e < batch.count; e++) {
      LbRow* row = static_cast<LbRow*>(batch.entries[e].row);
      if (!row) continue;
      if (result != ONLINE_TASK_SUCCEEDED) {
        // A failed answer may have filled some rows before it broke off: none of them counts.
        ResetRow(*row);
      } else if (batch.entries[e].missing) {
        // A player without a row keeps rating 0 and values 0 under the leaderboard's id.
        row->leaderboardId = batch.leaderboardIds[e];
      }
    }
  }
  TaskManager_ReleaseTask(task);
  return result;
}

void LB_ResetPrecacheForTest() {
  s_lbPrecache.defCount = 0;
  s_lbPrecache.ownRowsPending = false;
  ResetOwnRows();
}
