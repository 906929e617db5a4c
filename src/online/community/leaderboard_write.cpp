// Leaderboard writes: the end-of-match rows from the player's stats over the precached
// leaderboards, the ranked-play prediction row, and the rows other modules hand in; each write
// is one service call, its slot released once the call has ended. The exclusion list keeps
// leaderboards out of the writes once a match forbade writing.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "net/omnvar.h"
#include "online/community/leaderboard.h"
#include "online/community/leaderboard_ranked_play.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_session.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_leaderboard.h"
#include "online/services/qv_lobby_service.h"
#include "playerdata/division.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"

namespace {

constexpr const char* LB_RANKED_PLAY_NAME = "LB_GB_RANKEDPLAY";
// An integer column that really holds 2147483647 cannot be told from an unset one, so
// LB_CombineWithCachedRow skips such a value too.
constexpr int32_t LB_UNSET_VALUE = 0x7fffffff;
// The rating is 64 bits wide and needs its own marker; the 32-bit one would be an ordinary rating.
constexpr int64_t LB_UNSET_RATING = 0x7fffffffffffffffLL;
constexpr int LB_STAT_PATH_PARTS = 8;
constexpr int LB_STAT_PATH_SIZE = 256;
constexpr uint32_t LB_WAIT_FOR_WRITES_MS = 1000;
constexpr uint32_t LB_PREDICTION_VALUE_A = 5, LB_PREDICTION_VALUE_B = 6;

// LB_WriteAll refills buffer from index 0 on each call. The prediction row has storage of its own,
// so preparing it leaves the rows of an end-of-match write as they are.
struct LbWriteGlobals {
  LbRow buffer[LB_WRITE_BUFFER_ROWS];
  LbRow rankedPlayRow;
  int32_t exclusions[LB_EXCLUDE_MAX];
  int exclusionCount;
  bool exclusionsActive;
  CmdFunction excludeCommand;
  int lastRankedPlayController;
};

LbWriteGlobals s_lbWrite = {{}, {}, {}, 0, false, {}, -1};

// Zero stands for "no id", and callers give up on it rather than write a row that belongs to
// nobody.
uint64_t PlayerId(int controller) {
  uint64_t id = 0;
  return zqUser_GetId(controller, &id) ? id : 0;
}

// A fresh row of ten unset values (the service leaves an unset value as it stands).
void ClearValues(LbRow& row) {
  row = LbRow{};
  for (int32_t& v : row.columns) v = LB_UNSET_VALUE;
  // All values are counted, unset ones too, so a slot's position stays the same whichever columns
  // were filled.
  row.columnCount = LB_VALUE_COUNT;
}

// One write of rows as a task of the type: true while the call is under way.
bool SendRows(int controller, uint32_t taskType, LbRow* const* rows, uint32_t count) {
  // This limit also guards the infos array below, which has room for exactly LB_WRITE_BUFFER_ROWS
  // pointers.
  if (!rows || count == 0 || count > LB_WRITE_BUFFER_ROWS) return false;
  qvService4* service = zqLobbyService_GetLeaderboardQueryService(controller);
  if (!service) return false;
  // The slot is taken only once the service is known to exist, so the early returns above have
  // nothing to release.
  OnlineTask* task = TaskManager_AllocTask(LB_GetTaskSet(), static_cast<uint8_t>(controller), taskType);
  if (!task) return false;
  qvStatsInfo* infos[LB_WRITE_BUFFER_ROWS];
  for (uint32_t i = 0; i < count; i++) infos[i] = rows[i];
  qvReference<qvRemoteTask> remote;
  service->task1(remote, infos, count);
  // A call that cannot be tied to the task would never finish it, so the slot is handed back here
  // and the caller sees a failed write.
  if (!zqTask_Hold(task, remote.get())) {
    TaskManager_ReleaseTask(task);
    return false;
  }
  return true;
}

// The ids compared are base ids without the track offset, so one entry covers every track of a
// leaderboard.
bool IsExcluded(int32_t id) {
  for (int i = 0; i < s_lbWrite.exclusionCount; i++)
    if (s_lbWrite.exclusions[i] == id) return true;
  return false;
}

// Adds one id, or empties the list when the argument is missing, 0 or not a number, since strtoll
// gives 0 for these. A full list ignores further ids, and a repeated id takes another place. The
// list has no effect until exclusionsActive is set.
void AddLbExclude_f() {
  // An id past the 32-bit range is none the service could have: ignored.
  const long long value = Cmd_Argc() > 1 ? strtoll(Cmd_GetArg(1), nullptr, 10) : 0;
  if (value < INT32_MIN || value > INT32_MAX) return;
  const int id = static_cast<int>(value);
  if (id == 0) {
    s_lbWrite.exclusionCount = 0;
    return;
  }
  if (s_lbWrite.exclusionCount < LB_EXCLUDE_MAX) s_lbWrite.exclusions[s_lbWrite.exclusionCount++] = id;
}

// A path part: a number for a leading digit, else the 31-multiplier hash of its characters.
uint32_t PathPart(const char* part) {
  // strtoul stops at the first character that is no digit, so "12abc" becomes 12 and is not
  // hashed.
  if (part[0] >= '0' && part[0] <= '9') return static_cast<uint32_t>(strtoul(part, nullptr, 10));
  return LiveStorage_HashSectionNameX31(part);
}

// The stat path in parts split at the separators; false for an empty path or one of more parts
// than the lookup takes (such a column is not written rather than read from a shorter path).
bool SplitStatPath(const char* path, const char* separators, uint32_t* parts, int* count) {
  char text[LB_STAT_PATH_SIZE];
  // A path of 255 characters still fits with its terminator; a longer one is refused, because a
  // cut path could name another stat.
  if (strlen(path) >= sizeof(text)) return false;
  I_strncpy(text, path, sizeof(text));
  *count = 0;
  // With the separators ". []", "a.b[3]" gives three parts: the hash of "a", the hash of "b" and
  // the number 3. Runs of separators count as one, and trailing ones add no part.
  for (char* c = text; *c;) {
    while (*c && strchr(separators, *c)) c++;
    if (!*c) break;
    char* start = c;
    while (*c && !strchr(separators, *c)) c++;
    // Ends the part in place so that PathPart sees only this one; at the end of the text the
    // pointer must stay on the terminator for the loop to stop.
    if (*c) *c++ = 0;
    if (*count == LB_STAT_PATH_PARTS) return false;
    parts[(*count)++] = PathPart(start);
  }
  return *count > 0;
}

// The comparison is unsigned, so a -1 stored as a source turns into a huge number and is refused
// as well.
bool IsSectionIndex(uint32_t source) { return source < static_cast<uint32_t>(PLAYERDATA_SECTION_COUNT); }

// The value a filled column writes: experience, division points, or its integer stat.
bool ColumnStatValue(int controller, const LbColumnDef& column, int32_t* value) {
  // Experience and division points ignore the column's path and source. LB_FillRowFromStats still
  // skips a column with an empty path, so these columns need some text there to get this far.
  if (column.type == LBCOL_TYPE_LEVELXP) {
    *value = LiveStorage_GetExperience(controller);
    return true;
  }
  if (column.type == LBCOL_TYPE_DIVISION) {
    *value = LiveStorage_GetIntByHash(controller, LiveStorage_HashSectionNameX31("division"), PLAYERDATA_SECTION_RANKED);
    return true;
  }
  uint32_t parts[LB_STAT_PATH_PARTS];
  int count = 0;
  if (!IsSectionIndex(column.statsSource) || !SplitStatPath(column.statPath, ". []", parts, &count)) return false;
  *value = LiveStorage_GetInt(controller, parts, count, static_cast<int>(column.statsSource));
  return true;
}

// The linked player's id from its text stat, "%llx", into values 7 (high) and 8 (low).
bool FillLinkedPlayer(int controller, const LbColumnDef& column, LbRow* row) {
  uint32_t parts[LB_STAT_PATH_PARTS];
  int count = 0;
  // Only a space separates parts here, so dots and brackets stay inside a part, unlike in
  // ColumnStatValue.
  if (!IsSectionIndex(column.statsSource) || !SplitStatPath(column.statPath, " ", parts, &count)) return false;
  const char* text = LiveStorage_GetString(controller, parts, count, static_cast<int>(column.statsSource));
  if (!text || !text[0]) return false;
  unsigned long long id = 0;
  if (sscanf(text, "%llx", &id) != 1) return false;
  // The text "500000002" is the id 0x500000002 and gives 5 in value 7 and 2 in value 8. Going
  // through uint32_t keeps the bits of each half, so a half may show up as a negative number.
  row->columns[7] = static_cast<int32_t>(static_cast<uint32_t>(id >> 32));
  row->columns[8] = static_cast<int32_t>(static_cast<uint32_t>(id));
  return true;
}

// The slot a column writes to, -1 for the columns that write none.
int ValueSlot(int32_t id) {
  switch (id) {
    case LB_COLUMN_LINKED_PLAYER:
    case LB_COLUMN_RATIO:
    case LB_COLUMN_RATIO_MILLI:
    case LB_COLUMN_NAME:
    case LB_COLUMN_RANK: return -1;
    case LB_COLUMN_COUNT_UP: return 9;
    // The rating shares slot 0 with a column whose id is 0; LB_CombineWithCachedRow relies on
    // finding it there.
    case LB_COLUMN_RATING: return 0;
    default: return id >= 0 && id < LB_VALUE_COUNT ? id : -1;
  }
}

// Variant 0 keeps the smaller value, 1 the larger, 2 the sum, and others take the fresh one:
// cached 40 and fresh 55 give 40, 55, 95 and 55. The sum is done unsigned because signed overflow
// is undefined in C++.
int32_t CombineValue(int variant, int32_t cached, int32_t fresh) {
  switch (variant) {
    case 0: return cached < fresh ? cached : fresh;
    case 1: return cached > fresh ? cached : fresh;
    case 2: return static_cast<int32_t>(static_cast<uint32_t>(cached) + static_cast<uint32_t>(fresh));
    default: return fresh;
  }
}

bool SkipForWrite(const LeaderboardDef* def) {
  if (I_stricmp(def->name, LB_RANKED_PLAY_NAME) == 0 && Dvar_GetIntByHash(DIVISION_DVAR_RANKED_PLAY) != 1) return true;
  return s_lbWrite.exclusionsActive && IsExcluded(def->id);
}

// Any result other than "in progress" frees the slot, so a failed write is dropped like a
// successful one and is not retried.
void ReleaseFinished(uint32_t taskType) {
  for (OnlineTask& task : LB_GetTaskSet()->tasks)
    if (task.active && task.taskType == taskType && zqTask_GetResult(&task) != ONLINE_TASK_IN_PROGRESS)
      TaskManager_ReleaseTask(&task);
}

}  // namespace

void LB_InitWrites() {
  Cmd_AddCommand("addlbexclude", AddLbExclude_f, &s_lbWrite.excludeCommand);
}

// Fills the row with the columns of one variant only, because a row carries a single write type; a
// leaderboard that mixes variants needs one row for each. Returns how many columns were filled,
// and 0 tells LB_WriteAll to send nothing. The id set here is the base id, so callers that write a
// track replace it.
int LB_FillRowFromStats(int controller, const LeaderboardDef* def, LbRow* row, int variant, uint64_t playerId) {
  ClearValues(*row);
  int filled = 0;
  for (int i = 0; def->columns && i < def->columnCount; i++) {
    const LbColumnDef& column = def->columns[i];
    const bool mine = column.writeVariant == variant;
    if (column.id == LB_COLUMN_RATIO || column.id == LB_COLUMN_RATIO_MILLI) continue;
    // Handled before the path check because this column reads no stat and may have an empty path.
    if (column.id == LB_COLUMN_COUNT_UP) {
      if (!mine) continue;
      row->columns[9] = 1;
      filled++;
      continue;
    }
    if (!column.statPath || !column.statPath[0]) continue;
    if (column.id == LB_COLUMN_LINKED_PLAYER) {
      if (mine && FillLinkedPlayer(controller, column, row)) filled++;
      continue;
    }
    if (column.id == LB_COLUMN_NAME || column.id == LB_COLUMN_RANK) continue;
    if (column.id == LB_COLUMN_RATING) {
      int32_t value = 0;
      if (mine && ColumnStatValue(controller, column, &value)) {
        row->rating = value;
        row->columns[0] = value;
        filled++;
      } else {
        // When the rating belongs to another variant, or its stat can't be read, the marker keeps
        // this row from carrying a false rating of 0.
        row->rating = LB_UNSET_RATING;
      }
      continue;
    }
    const int slot = ValueSlot(column.id);
    int32_t value = 0;
    if (mine && slot >= 0 && ColumnStatValue(controller, column, &value)) {
      row->columns[slot] = value;
      filled++;
    }
  }
  row->entityId = playerId;
  row->leaderboardId = static_cast<uint32_t>(def->id);
  row->writeType = LB_WriteTypeOfVariant(variant);
  return filled;
}

// A tie is not better. Without a cached row the answer is false, so a leaderboard that takes only
// higher ratings is not written until its row has been cached.
bool LB_IsBetterRating(const LbRow* row) {
  const LbRow* cached = LB_FindCachedRow(row->leaderboardId);
  return cached && cached->rating < row->rating;
}

// Merges the cached row with the player's stats, column by column, into one full row. It fails
// when no row is cached or no rating came out, and then leaves the caller's row untouched, because
// the merge happens in a local array.
bool LB_CombineWithCachedRow(int controller, uint64_t playerId, const LeaderboardDef* def, LbRow* row, int track) {
  // Tracks lie 100 ids apart: base id 1200 on track 3 is leaderboard 1500.
  const uint32_t id = static_cast<uint32_t>(def->id + 100 * track);
  const LbRow* cached = LB_FindCachedRow(id);
  if (!cached) return false;
  int32_t combined[LB_VALUE_COUNT];
  for (int32_t& v : combined) v = LB_UNSET_VALUE;
  LbRow fresh;
  for (int v = 0; v < LB_WRITE_VARIANTS; v++) {
    // The count returned is not needed, as a column that was not filled shows up as unset in the
    // check below.
    LB_FillRowFromStats(controller, def, &fresh, v, playerId);
    for (int i = 0; def->columns && i < def->columnCount; i++) {
      const LbColumnDef& column = def->columns[i];
      const int slot = ValueSlot(column.id);
      if (slot < 0 || column.writeVariant != v || fresh.columns[slot] == LB_UNSET_VALUE) continue;
      combined[slot] = CombineValue(v, cached->columns[slot], fresh.columns[slot]);
    }
  }
  if (combined[0] == LB_UNSET_VALUE) return false;
  ClearValues(*row);
  memcpy(row->columns, combined, sizeof(combined));
  row->rating = combined[0];
  row->entityId = playerId;
  row->leaderboardId = id;
  // The sums were already made here, so an adding write would count the cached part twice.
  row->writeType = LB_WRITE_REPLACE;
  return true;
}

// Walks the precached leaderboards and their tracks, gathers rows in the shared buffer and sends
// them in one call. False means that there was no player id, nothing to write, or no call started.
bool LB_WriteAll(int controller) {
  const uint64_t playerId = PlayerId(controller);
  if (!playerId) return false;
  // The buffer holds the first rows; the ones past it go unwritten.
  uint32_t n = 0;
  for (int d = 0; d < LB_GetPrecacheCount(); d++) {
    const LeaderboardDef* def = LB_GetPrecachedDef(d);
    if (SkipForWrite(def) || def->updateType == LB_UPDATE_CUSTOM) continue;
    for (int t = 0; t < LB_TRACK_COUNT; t++) {
      if (!(def->trackMask & (1u << t)) || LB_IsPrestigeTrack(t)) continue;
      const uint32_t id = static_cast<uint32_t>(def->id + 100 * t);
      if (def->updateType == LB_UPDATE_COMBINE) {
        if (n < LB_WRITE_BUFFER_ROWS && LB_CombineWithCachedRow(controller, playerId, def, &s_lbWrite.buffer[n], t))
          n++;
        continue;
      }
      // n moves on only when a row is kept, so the next candidate overwrites a rejected one in the
      // same place.
      for (int v = 0; v < LB_WRITE_VARIANTS && n < LB_WRITE_BUFFER_ROWS; v++) {
        LbRow& row = s_lbWrite.buffer[n];
        if (LB_FillRowFromStats(controller, def, &row, v, playerId) == 0) continue;
        // The track's id must be in the row before LB_IsBetterRating runs, as that looks up the
        // cached row by it.
        row.leaderboardId = id;
        row.writeType = LB_WriteTypeOfVariant(v);
        if (def->updateType == LB_UPDATE_HIGHER_RATING && !LB_IsBetterRating(&row)) continue;
        n++;
      }
    }
  }
  if (n == 0) return false;
  LbRow* rows[LB_WRITE_BUFFER_ROWS];
  for (uint32_t i = 0; i < n; i++) rows[i] = &s_lbWrite.buffer[i];
  return SendRows(controller, LB_TASK_WRITE, rows, n);
}

// A missing omnvar, or one without a value, counts as permission. The value of client 0 is read
// whichever controller asks.
bool LB_IsWriteAllowed(int controller) {
  (void)controller;
  const int index = Omnvar_FindIndexByName("allow_write_leaderboards");
  const OmnvarDef* def = Omnvar_GetDef(index);
  const OmnvarSlot* slot = def ? Omnvar_GetValueForClient(0, index) : nullptr;
  if (!slot) return true;
  if (def->type == OMNVAR_TYPE_BOOL) return (slot->value & 0xff) != 0;
  // The stored value is relative to encodeBase: a stored 0 with base 1 means 1 and allows writing,
  // while a stored 2 with base -2 wraps to 0 and forbids it.
  return slot->value + static_cast<uint32_t>(def->encodeBase) != 0;
}

bool LB_WriteStats(int controller) {
  if (!Live_IsUserOnline(controller) || Dvar_GetIntByHash(LB_DVAR_WRITES_ENABLED) == 0 || !Live_IsGameSessionActive() ||
      LB_GetPrecacheCount() == 0)
    return false;
  // A match that forbids writing does not stop the write; it only makes the exclusion list count.
  // The flag then stays on for later matches, since only the test reset clears it.
  if (!LB_IsWriteAllowed(controller)) s_lbWrite.exclusionsActive = true;
  return LB_WriteAll(controller);
}

// Asking also frees the slots of row writes that have ended, so the call changes the task set.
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

// The rows must already carry their leaderboard ids and write types, which
// LB_WriteRowsForController would fill in. Null or empty input is turned down by SendRows.
bool LB_WriteRows(int controller, LbRow* const* rows, uint32_t count) {
  if (count > LB_WRITE_ROWS_MAX) return false;
  return SendRows(controller, LB_TASK_WRITE_ROWS, rows, count);
}

bool LB_WriteRowsForController(int controller, uint32_t leaderboardId, uint32_t taskType, LbRow* const* rows,
                               uint32_t count, uint8_t writeType) {
  if (taskType < LB_TASK_OTHER_WRITE_FIRST || taskType > LB_TASK_OTHER_WRITE_LAST) return false;
  // True here means that an earlier write of this type is still active; the rows just passed are
  // not sent.
  if (TaskManager_IsTaskActiveForController(LB_GetTaskSet(), taskType, static_cast<uint8_t>(controller))) return true;
  if (controller != 0 || !Live_IsUserOnline(controller) || !rows || count == 0 || count > LB_WRITE_BUFFER_ROWS)
    return false;
  for (uint32_t i = 0; i < count; i++) {
    // A null entry stops the write, but the rows before it have already been given the new id and
    // write type.
    if (!rows[i]) return false;
    rows[i]->leaderboardId = leaderboardId;
    rows[i]->writeType = writeType;
  }
  return SendRows(controller, taskType, rows, count);
}

// Blocks the caller for about a second at most and returns even if a write is still running. It
// pumps the lobby and releases ended tasks itself, because nothing else in this loop would let a
// write finish.
void LB_WaitForWrites() {
  const uint32_t start = Sys_GetTimeMs();
  // The unsigned difference stays right when the millisecond clock wraps around during the wait.
  while (TaskManager_IsTaskActive(LB_GetTaskSet(), LB_TASK_WRITE) && Sys_GetTimeMs() - start < LB_WAIT_FOR_WRITES_MS) {
    if (qvLobbyService* lobby = zqLobbyService_Peek()) lobby->pump();
    ReleaseFinished(LB_TASK_WRITE);
    if (TaskManager_IsTaskActive(LB_GetTaskSet(), LB_TASK_WRITE)) Sys_Sleep(1);
  }
}

void LB_UpdateRankedPlay(int controller) {
  s_lbWrite.lastRankedPlayController = controller;
  const uint64_t playerId = PlayerId(controller);
  if (!Live_IsUserOnline(controller) || !playerId) return;
  bool first = false, second = false;
  Division_TakePredictionFlags(controller, &first, &second);
  if (!first && !second) return;
  // An end-of-match write gets up to a second to finish first, so the two writes normally do not
  // overlap.
  LB_WaitForWrites();
  const LeaderboardDef* def = nullptr;
  for (int d = 0; d < LB_GetPrecacheCount() && !def; d++)
    if (I_stricmp(LB_GetPrecachedDef(d)->name, LB_RANKED_PLAY_NAME) == 0) def = LB_GetPrecachedDef(d);
  if (!def) def = LB_FindDef(LB_RANKED_PLAY_NAME);
  if (!def) return;
  LbRow& row = s_lbWrite.rankedPlayRow;
  ClearValues(row);
  // Only the values whose flag is set become 1. The others stay unset, so the adding write leaves
  // them alone.
  if (first) row.columns[LB_PREDICTION_VALUE_A] = 1;
  if (second) row.columns[LB_PREDICTION_VALUE_B] = 1;
  row.leaderboardId = static_cast<uint32_t>(def->id);
  row.entityId = playerId;
  row.writeType = LB_WRITE_ADD;
  LbRow* rows[] = {&row};
  SendRows(controller, LB_TASK_WRITE, rows, 1);
}

int LB_GetLastRankedPlayControllerForTest() { return s_lbWrite.lastRankedPlayController; }

void LB_PumpTasks(uint32_t typeMask) {
  for (OnlineTask& task : LB_GetTaskSet()->tasks) {
    // Bit n of the mask selects task type n. The upper limit is tested before the shift, since
    // shifting a 32-bit value by 32 or more is undefined.
    if (!task.active || task.taskType > LB_TASK_OTHER_WRITE_LAST || !(typeMask & (1u << task.taskType))) continue;
    // Copied first because the handlers may release the task before the controller is needed for
    // the notification.
    const int controller = task.controller;
    // This relies on the order of the task types: all reads up to LB_TASK_READ_RANKS share one
    // handler, so a new type must be numbered with that in mind.
    if (task.taskType <= LB_TASK_READ_RANKS) {
      if (LB_OnReadComplete(&task) != ONLINE_TASK_IN_PROGRESS) LB_NotifyRefresh(controller);
    } else if (task.taskType == LB_TASK_OWN_ROWS) {
      if (LB_OnPlayerRowsRead(&task) != ONLINE_TASK_IN_PROGRESS) LB_NotifyRefresh(controller);
    } else if (task.taskType == LB_TASK_LINKED_NAMES) {
      LB_OnLinkedNames(&task);
    } else if (zqTask_GetResult(&task) != ONLINE_TASK_IN_PROGRESS) {
      // The type is read before the release for the same reason; only LB_TASK_WRITE_ROWS announces
      // its end, other writes finish silently.
      const uint32_t type = task.taskType;
      TaskManager_ReleaseTask(&task);
      if (type == LB_TASK_WRITE_ROWS) LB_NotifyRefresh(controller);
    }
  }
}

void LB_Frame() {
  LB_PumpTasks(0xffffffffu);
  // Tried again each frame while the precache is pending, and for controller 0 only.
  if (LB_IsOwnRowPrecachePending()) LB_PrecachePlayerRows(0);
}

int LB_GetExclusionCountForTest() { return s_lbWrite.exclusionCount; }

// Running tasks, the row buffers and the registered console command are left as they are.
void LB_ResetWritesForTest() {
  s_lbWrite.exclusionCount = 0;
  s_lbWrite.exclusionsActive = false;
  s_lbWrite.lastRankedPlayController = -1;
}
