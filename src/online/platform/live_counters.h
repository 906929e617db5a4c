#pragma once
// The online service's global counters: title-wide tallies named in "mp/globalcounters.csv"
// (id, name). Additions gather locally and go out in one batch at most every send interval;
// the values are read back, at most every read interval, once a script asked for one.

#include <cstdint>

constexpr int LIVE_COUNTER_MAX_ROWS = 63;
constexpr uint64_t LIVE_COUNTER_MAX_SEND = 50000;  // the most one batch entry adds
constexpr uint32_t LIVE_COUNTER_NO_ID = 0xFFFFFFFFu;
constexpr uint64_t LIVE_COUNTER_UNREAD = ~0ull;     // a value not read from the service yet
constexpr uint32_t LIVE_COUNTER_DVAR_SEND_MINUTES = 0x69ED31EB;
constexpr uint32_t LIVE_COUNTER_DVAR_READ_MINUTES = 0xB969CEEC;
// Task types of the set "LiveCounter_Init".
constexpr uint32_t LIVE_COUNTER_TASK_SEND = 0;
constexpr uint32_t LIVE_COUNTER_TASK_READ = 1;

// The task set, the console command "incrementcounter" and the two interval settings.
void LiveCounter_Init();
// Loads the table at the first connected frame, then polls, reads and sends (menus only).
void LiveCounter_Frame(int controller);
// The id of the last row named so; LIVE_COUNTER_NO_ID without a table, a row or an id.
uint32_t LiveCounter_LookupId(const char* name);
// Adds to the pending value of the counter with that id and schedules a send.
void LiveCounter_Increment(uint32_t id, uint64_t amount);
// The last value read for the row at that position (asking for a read); 0 while no table is
// loaded, LIVE_COUNTER_UNREAD before the first read and for a position outside the table.
uint64_t LiveCounter_GetValue(int32_t position);
// The same for the row holding that counter id; LIVE_COUNTER_UNREAD when no row holds it.
uint64_t LiveCounter_GetValueForId(uint32_t id);
// Releases the counters' tasks of the controller (its online reset).
void LiveCounter_CancelTasks(int controller);

// Tests: what the module holds, and a fresh start (tasks released, table unloaded).
struct LiveCounterStateForTest {
  bool tableLoaded, loadAttempted, flushScheduled, readRequested;
  uint32_t counterCount;
  uint32_t flushTime, nextReadTime;
};
LiveCounterStateForTest LiveCounter_GetStateForTest();
uint64_t LiveCounter_GetPendingForTest(int position);
bool LiveCounter_HasTaskForTest();
void LiveCounter_ResetForTest();
