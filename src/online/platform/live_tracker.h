#pragma once
// The tracker: small numeric facts about players gathered in numbered columns (described by
// "mp/trackercolumns.csv": number, name, mode) until the online frame sends them.

#include <cstdint>

constexpr int TRACKER_MAX_ENTRIES = 96;
constexpr int TRACKER_MAX_COLUMNS = 100;
// Event kinds 0-13 record columns 2-15.
constexpr int TRACKER_EVENT_KINDS = 14;

// One gathered value; a free entry has column -1, player id 0 and mode -1.
struct TrackerEntry {
  int16_t column;
  uint64_t playerId;
  int32_t value;
  int32_t mode;  // 1 replace, 2 add, 3 maximum
};

// Frees every entry and registers the console command "trackerUpdate".
void Tracker_Init();
// Rows sent in one upload, and the wait from the first entry (or an upload) to the next one.
constexpr int TRACKER_UPLOAD_ROWS = 24;
constexpr uint32_t TRACKER_UPLOAD_INTERVAL_MS = 20000;
// Each sent entry is also announced in a text record of this id.
constexpr uint32_t TRACKER_TEXT_RECORD = 18;
constexpr int TRACKER_COLUMN_LOGIN_TIME = 16;
constexpr int TRACKER_COLUMN_GAME_EVENT = 17;
constexpr uint32_t LIVE_DVAR_TRACKER_LOGIN_TIME = 0x42586CA6;

// Once a frame while online: sends up to 24 used entries as leaderboard rows (leaderboard
// 6000 + column) and frees them.
void Tracker_Frame(int controller);
// The column's mode from the table (0 and 1 replace, 2 add, 3 maximum); -1 when the table,
// the row or a usable mode is missing.
int Tracker_GetColumnMode(int column);
bool Tracker_SetEntry(int index, int column, uint64_t playerId, int32_t value);
// Records into the entry of that player and column, else the first free one; false for id 0,
// an unknown column or a full table.
bool Tracker_Record(int column, uint64_t playerId, int32_t value);
bool Tracker_RecordByName(const char* columnName, uint64_t playerId, int32_t value);
// At most one event every 120000 ms, whatever its kind: records 1 in the kind's column.
void Tracker_RecordEvent(int controller, int kind, uint64_t playerId);
// For controller 0's player; true without doing anything while it may not use online services.
bool Tracker_RecordLocal(int column, int32_t value);
// Column A for the controller's player and column B for the lobby host's; true when every
// record made succeeded.
bool Tracker_RecordLocalAndHost(int controller, int columnA, int columnB, int32_t value);
void Tracker_RecordPair(int controller, int kindA, int kindB);
// A death of this machine's player in the match.
void Tracker_RecordGameEvent();
// The service clock in seconds, once fetched, for the controller's player.
void Tracker_RecordLoginTime(int controller);
// Whether entries wait to be sent, and an entry (null outside 0..95).
bool Tracker_IsPending();
const TrackerEntry* Tracker_GetEntry(int index);

// Tests: the last event let through the two-minute limit (kind -1 none).
struct TrackerEventForTest {
  int controller = -1, kind = -1;
  uint64_t playerId = 0;
};
TrackerEventForTest* Tracker_GetLastEventForTest();
// Tests: forgets the last event and its time, and frees every entry.
void Tracker_ResetForTest();
