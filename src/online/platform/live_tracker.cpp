#include "online/platform/live_tracker.h"

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/platform/sys_time.h"
#include "database/db_stringtable.h"
#include "online/platform/live_user.h"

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
};
TrackerState s_tracker;

void FreeEntry(TrackerEntry& e) { e = {-1, 0, 0, -1}; }

// Decimal text to an integer; false for an empty, partial or out-of-range text.
bool ParseInteger(const char* text, long long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  *out = strtoll(text, &end, 10);
  return errno == 0 && *end == '\0';
}

void Tracker_Update_f() {
  const int argc = Cmd_Argc();
  if (argc != 3 && argc != 4) return;
  uint64_t playerId = Live_GetXuid(Cmd_ControllerIndex());
  if (argc == 4) {
    char* end = nullptr;
    errno = 0;
    playerId = strtoull(Cmd_GetArg(1), &end, 10);
    if (errno != 0 || *end != '\0' || Cmd_GetArg(1)[0] == '-') return;
  }
  long long value = 0;
  if (!ParseInteger(Cmd_GetArg(argc - 1), &value) || value < INT32_MIN || value > INT32_MAX) return;
  Tracker_RecordByName(Cmd_GetArg(argc - 2), playerId, static_cast<int32_t>(value));
}
}  // namespace

void Tracker_Init() {
  for (TrackerEntry& e : s_tracker.entries) FreeEntry(e);
  s_tracker.pending = false;
  s_tracker.lastUpload = 0;
  Cmd_AddCommand("trackerUpdate", Tracker_Update_f, &s_tracker.updateCommand);
}

int Tracker_GetColumnMode(int column) {
  char key[16];
  snprintf(key, sizeof(key), "%d", column);
  const char* text = StringTable_LookupIfLoaded(TRACKER_COLUMNS_TABLE, 0, key, 2);
  long long mode = 0;
  if (!ParseInteger(text, &mode) || mode < 0 || mode > TRACKER_MODE_MAXIMUM) return -1;
  return static_cast<int>(mode);
}

bool Tracker_SetEntry(int index, int column, uint64_t playerId, int32_t value) {
  if (column < 0 || column >= TRACKER_MAX_COLUMNS || index < 0 || index >= TRACKER_MAX_ENTRIES) return false;
  const int mode = Tracker_GetColumnMode(column);
  if (mode < 0) return false;
  TrackerEntry& e = s_tracker.entries[index];
  if (mode == 2) {
    // Adds wrap as the 32-bit sums of the services do, never undefined overflow.
    e.value = static_cast<int32_t>(static_cast<uint32_t>(e.value) + static_cast<uint32_t>(value));
    e.mode = 2;
  } else if (mode == TRACKER_MODE_MAXIMUM) {
    e.value = e.mode == TRACKER_MODE_MAXIMUM && e.value > value ? e.value : value;
    e.mode = TRACKER_MODE_MAXIMUM;
  } else {
    e.value = value;
    e.mode = 1;
  }
  e.column = static_cast<int16_t>(column);
  e.playerId = playerId;
  if (!s_tracker.pending) s_tracker.lastUpload = static_cast<int32_t>(Sys_GetTimeMs());
  s_tracker.pending = true;
  return true;
}

bool Tracker_Record(int column, uint64_t playerId, int32_t value) {
  if (playerId == 0) return false;
  int freeIndex = -1;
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
  if (s_tracker.eventRecorded && now - s_tracker.lastEventTime < TRACKER_EVENT_INTERVAL_MS) return;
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
void Tracker_ResetForTest() {
  s_tracker.lastEvent = {};
  s_tracker.eventRecorded = false;
  for (TrackerEntry& e : s_tracker.entries) FreeEntry(e);
  s_tracker.pending = false;
}
