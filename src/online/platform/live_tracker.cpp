/*
 * Gathers player values in a fixed table of 96 entries and, once a frame, turns the waiting ones
 * into leaderboard rows and text records. The recording functions end in Tracker_SetEntry, which
 * merges the value by its column's mode and marks the table pending; Tracker_Frame sends and frees
 * entries in batches. Player id 0 marks a free entry throughout. Tracker_Init must run before use,
 * as it registers the console command.
 */
#include "online/platform/live_tracker.h"

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/platform/sys_time.h"
#include "database/db_stringtable.h"
#include "core/config/dvar.h"
#include "online/community/leaderboard.h"
#include "online/party/party_data.h"
#include "online/platform/live_service.h"
#include "online/platform/live_user.h"
#include "online/platform/online_endpoints.h"
#include "online/platform/zq_data_records.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "playerdata/live_storage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr const char* TRACKER_COLUMNS_TABLE = "mp/trackercolumns.csv";
constexpr uint32_t TRACKER_EVENT_INTERVAL_MS = 120000;
constexpr int TRACKER_EVENT_FIRST_COLUMN = 2;
constexpr int TRACKER_MODE_MAXIMUM = 3;

struct TrackerState {
  TrackerEntry entries[TRACKER_MAX_ENTRIES];
  bool pending;
  int32_t lastUpload;
  bool eventRecorded;
  uint32_t lastEventTime;
  TrackerEventForTest lastEvent;
  CmdFunction updateCommand;
  // Kept in static storage because LB_WriteRows gets pointers to these rows; Tracker_Frame refills
  // them only when no write is pending.
  LbRow rows[TRACKER_UPLOAD_ROWS];
};
TrackerState s_tracker;

void FreeEntry(TrackerEntry& e) { e = {-1, 0, 0, -1}; }

// Decimal text to an integer; false for an empty, partial or out-of-range text.
bool ParseInteger(const char* text, long long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but doesn't clear it on success, so an older error would reject
  // a good number.
  errno = 0;
  *out = strtoll(text, &end, 10);
  return errno == 0 && *end == '\0';
}

// Takes "name value" for the calling controller's player, or "id name value" for a given one.
// Counting the last two arguments back from argc lets both forms share the code below.
void Tracker_Update_f() {
  const int argc = Cmd_Argc();
  if (argc != 3 && argc != 4) return;
  uint64_t playerId = Live_GetXuid(Cmd_ControllerIndex());
  if (argc == 4) {
    char* end = nullptr;
    errno = 0;
    playerId = strtoull(Cmd_GetArg(1), &end, 10);
    // strtoull accepts a minus sign and wraps, so "-1" would otherwise become the largest 64-bit
    // id.
    if (errno != 0 || *end != '\0' || Cmd_GetArg(1)[0] == '-') return;
  }
  long long value = 0;
  if (!ParseInteger(Cmd_GetArg(argc - 1), &value) || value < INT32_MIN || value > INT32_MAX) return;
  Tracker_RecordByName(Cmd_GetArg(argc - 2), playerId, static_cast<int32_t>(value));
}
constexpr uint32_t TRACKER_LEADERBOARD_BASE = 6000;
constexpr int32_t TRACKER_UNUSED_COLUMN = 0x7fffffff;
constexpr int TRACKER_TEXT_SIZE = 128;

// Value goes into both the first column and the rating, with columnCount 1. Entry mode 2 (add)
// becomes write type 1, mode 3 (maximum) becomes 2, and the rest become 0.
void FillRow(LbRow& row, const TrackerEntry& e) {
  row = LbRow{};
  for (int32_t& v : row.columns) v = TRACKER_UNUSED_COLUMN;
  row.columns[0] = e.value;
  row.leaderboardId = TRACKER_LEADERBOARD_BASE + static_cast<uint32_t>(e.column);
  row.entityId = e.playerId;
  row.rating = e.value;
  row.writeType = static_cast<uint8_t>(e.mode == 2 ? 1 : e.mode == TRACKER_MODE_MAXIMUM ? 2 : 0);
  row.columnCount = 1;
}

// The text record announcing an entry: only printable characters reach the service.
void SendTextRecord(int controller, const TrackerEntry& e) {
  uint64_t userId = 0;
  zqLobbyService_GetUserId(controller, &userId);
  char text[TRACKER_TEXT_SIZE];
  // The longest result is 98 characters: three ints of up to 11, three ids of up to 20 and five
  // commas, so 128 bytes never cut it.
  snprintf(text, sizeof(text), "%d,%d,%d,%llu,%llu,%llu", static_cast<int>(LiveStorage_GetServerTime()),
           static_cast<int>(OnlineEndpoints_GetTitleId()), e.column, static_cast<unsigned long long>(e.playerId),
           static_cast<unsigned long long>(Live_GetXuid(controller)), static_cast<unsigned long long>(userId));
  for (char* c = text; *c; c++)
    if (*c < 32 || *c > 126) *c = 'X';
  zqDataRecords_SendTextIfConnected(text, TRACKER_TEXT_RECORD);
}
}  // namespace

void Tracker_Frame(int controller) {
  if (!Live_IsLobbyConnected(controller) || !s_tracker.pending) return;
  const uint32_t now = Sys_GetTimeMs();
  // Unsigned subtraction survives the clock's wrap: from 0xFFFFF000 to 0x00001000 gives 8192 ms. A
  // pending leaderboard write also holds the upload back, and the entries simply wait.
  if (now - static_cast<uint32_t>(s_tracker.lastUpload) < TRACKER_UPLOAD_INTERVAL_MS || LB_IsWritePending()) return;
  int filled = 0;
  for (TrackerEntry& e : s_tracker.entries) {
    if (filled == TRACKER_UPLOAD_ROWS) break;
    if (e.playerId == 0) continue;
    FillRow(s_tracker.rows[filled++], e);
    SendTextRecord(controller, e);
    // Freed only after both the row and the text have been built from it. A later value for the
    // same player and column then starts a new entry.
    FreeEntry(e);
  }
  if (filled > 0) {
    LbRow* rows[TRACKER_UPLOAD_ROWS];
    for (int i = 0; i < filled; i++) rows[i] = &s_tracker.rows[i];
    LB_WriteRows(controller, rows, static_cast<uint32_t>(filled));
  }
  // A batch below 24 means the loop saw the whole table, so nothing is left. With 30 entries, 24
  // go now, pending stays set, and the other 6 follow in a later upload.
  if (filled < TRACKER_UPLOAD_ROWS) s_tracker.pending = false;
  s_tracker.lastUpload = static_cast<int32_t>(now);
}

bool Tracker_RecordLocal(int column, int32_t value) {
  if (!Live_IsOnlineServiceConnected(0)) return true;
  const uint64_t id = Live_GetXuid(0);
  return id != 0 && Tracker_Record(column, id, value);
}

bool Tracker_RecordLocalAndHost(int controller, int columnA, int columnB, int32_t value) {
  bool ok = Tracker_Record(columnA, Live_GetXuid(controller), value);
  uint64_t host = 0;
  // The host's record comes first in the && so that it is made even when the player's own failed.
  if (Party_GetLobbyHostXuid(&host) && host != 0) ok = Tracker_Record(columnB, host, value) && ok;
  return ok;
}

void Tracker_RecordPair(int controller, int kindA, int kindB) {
  // Kinds come from callers' tables: one outside 0..13 names no column.
  if (kindA < 0 || kindA >= TRACKER_EVENT_KINDS || kindB < 0 || kindB >= TRACKER_EVENT_KINDS) return;
  Tracker_RecordLocalAndHost(controller, TRACKER_EVENT_FIRST_COLUMN + kindA, TRACKER_EVENT_FIRST_COLUMN + kindB, 1);
}

void Tracker_RecordGameEvent() { Tracker_RecordLocal(TRACKER_COLUMN_GAME_EVENT, 1); }

void Tracker_RecordLoginTime(int controller) {
  // Only a dvar that exists and is 0 turns this off; a missing dvar leaves it on.
  if (Dvar_FindByHash(LIVE_DVAR_TRACKER_LOGIN_TIME) && Dvar_GetIntByHash(LIVE_DVAR_TRACKER_LOGIN_TIME) == 0) return;
  Tracker_Record(TRACKER_COLUMN_LOGIN_TIME, Live_GetXuid(controller), static_cast<int32_t>(LiveStorage_GetServerTime()));
}

void Tracker_Init() {
  for (TrackerEntry& e : s_tracker.entries) FreeEntry(e);
  s_tracker.pending = false;
  s_tracker.lastUpload = 0;
  Cmd_AddCommand("trackerUpdate", Tracker_Update_f, &s_tracker.updateCommand);
}

int Tracker_GetColumnMode(int column) {
  char key[16];
  snprintf(key, sizeof(key), "%d", column);
  // Finds the row by its number in table column 0 and returns the text of table column 2, the
  // mode.
  const char* text = StringTable_LookupIfLoaded(TRACKER_COLUMNS_TABLE, 0, key, 2);
  long long mode = 0;
  if (!ParseInteger(text, &mode) || mode < 0 || mode > TRACKER_MODE_MAXIMUM) return -1;
  return static_cast<int>(mode);
}

// Merges the value into the entry at index, so that entry must be free or already belong to this
// player and column, as Tracker_Record ensures. Nothing changes when false is returned.
bool Tracker_SetEntry(int index, int column, uint64_t playerId, int32_t value) {
  if (column < 0 || column >= TRACKER_MAX_COLUMNS || index < 0 || index >= TRACKER_MAX_ENTRIES) return false;
  const int mode = Tracker_GetColumnMode(column);
  if (mode < 0) return false;
  TrackerEntry& e = s_tracker.entries[index];
  // A freed entry has value 0, so the first add stores the value itself: 5 and then 3 give 5 and
  // 8.
  if (mode == 2) {
    // Adds wrap as the 32-bit sums of the services do, never undefined overflow.
    e.value = static_cast<int32_t>(static_cast<uint32_t>(e.value) + static_cast<uint32_t>(value));
    e.mode = 2;
  } else if (mode == TRACKER_MODE_MAXIMUM) {
    // The old value counts only if the entry already held a maximum. A first value of -5 is
    // therefore kept rather than losing to the 0 of a free entry.
    e.value = e.mode == TRACKER_MODE_MAXIMUM && e.value > value ? e.value : value;
    e.mode = TRACKER_MODE_MAXIMUM;
  } else {
    e.value = value;
    e.mode = 1;
  }
  e.column = static_cast<int16_t>(column);
  e.playerId = playerId;
  // Only the first entry of a batch starts the wait; later ones don't postpone the upload.
  if (!s_tracker.pending) s_tracker.lastUpload = static_cast<int32_t>(Sys_GetTimeMs());
  s_tracker.pending = true;
  return true;
}

bool Tracker_Record(int column, uint64_t playerId, int32_t value) {
  if (playerId == 0) return false;
  int freeIndex = -1;
  // The search runs past free entries because a match may lie behind one: with entry 0 free and
  // the match at 5, entry 5 is used. Stopping early would split one player's column over two
  // entries.
  for (int i = 0; i < TRACKER_MAX_ENTRIES; i++) {
    const TrackerEntry& e = s_tracker.entries[i];
    if (e.playerId == playerId && e.column == column) {
      return Tracker_SetEntry(i, column, playerId, value);
    }
    if (e.playerId == 0 && freeIndex < 0) freeIndex = i;
  }
  return freeIndex >= 0 && Tracker_SetEntry(freeIndex, column, playerId, value);
}

bool Tracker_RecordByName(const char* columnName, uint64_t playerId, int32_t value) {
  const char* text = StringTable_LookupIfLoaded(TRACKER_COLUMNS_TABLE, 1, columnName ? columnName : "", 0);
  long long column = 0;
  if (!ParseInteger(text, &column) || column < 0 || column >= TRACKER_MAX_COLUMNS) return false;
  return Tracker_Record(static_cast<int>(column), playerId, value);
}

void Tracker_RecordEvent(int controller, int kind, uint64_t playerId) {
  const uint32_t now = Sys_GetTimeMs();
  // Without eventRecorded, the initial time of 0 would block events during the clock's first two
  // minutes.
  if (s_tracker.eventRecorded && now - s_tracker.lastEventTime < TRACKER_EVENT_INTERVAL_MS) return;
  // The time and event are stored before the kind is checked, so a kind outside the table also
  // uses up the interval.
  s_tracker.eventRecorded = true;
  s_tracker.lastEventTime = now;
  s_tracker.lastEvent = {controller, kind, playerId};
  // Reasons come from scripts: a kind outside the table names no column.
  if (kind < 0 || kind >= TRACKER_EVENT_KINDS) return;
  Tracker_Record(TRACKER_EVENT_FIRST_COLUMN + kind, playerId, 1);
}

bool Tracker_IsPending() { return s_tracker.pending; }
const TrackerEntry* Tracker_GetEntry(int index) {
  return index >= 0 && index < TRACKER_MAX_ENTRIES ? &s_tracker.entries[index] : nullptr;
}

TrackerEventForTest* Tracker_GetLastEventForTest() { return &s_tracker.lastEvent; }
// The upload time needs no reset: with pending false, the next entry sets it.
void Tracker_ResetForTest() {
  s_tracker.lastEvent = {};
  s_tracker.eventRecorded = false;
  for (TrackerEntry& e : s_tracker.entries) FreeEntry(e);
  s_tracker.pending = false;
}
