#pragma once
// Live storage's asynchronous online work: one task set whose busy slots the online frame runs
// by their type, the playlist fetch with its aggregate file, the periodic playlist check and the
// clock of the online services.

#include <cstdint>

struct OnlineTask;
struct OnlineTaskSet;

// The slots' task types.
// The message and the fast file of the day (their module starts them, the pump completes them).
constexpr uint32_t LIVESTORAGE_TASK_MOTD = 1;
constexpr uint32_t LIVESTORAGE_TASK_PLAYLISTS = 2;
constexpr uint32_t LIVESTORAGE_TASK_STATS_READ = 3;
constexpr uint32_t LIVESTORAGE_TASK_STATS_WRITE = 4;
constexpr uint32_t LIVESTORAGE_TASK_STATS_BLOB = 5;
constexpr uint32_t LIVESTORAGE_TASK_SERVER_TIME = 12;
constexpr uint32_t LIVESTORAGE_TASK_USER_FILE_READ = 13;
constexpr uint32_t LIVESTORAGE_TASK_USER_FILE_WRITE = 14;
constexpr uint32_t LIVESTORAGE_TASK_FFOTD = 15;
// The content server's publisher-file listing and download.
constexpr uint32_t LIVESTORAGE_TASK_LIST_PUBLISHER_FILES = 27;
constexpr uint32_t LIVESTORAGE_TASK_DOWNLOAD_PUBLISHER_FILE = 28;
constexpr uint32_t LIVESTORAGE_TASK_PLAYLIST_INFO = 29;
constexpr uint32_t LIVESTORAGE_TASK_TYPES = 32;

// The aggregate playlist file and its playlist text.
constexpr uint32_t LIVESTORAGE_AGGREGATE_SIZE = 61440;
constexpr uint32_t LIVESTORAGE_PLAYLIST_TEXT_SIZE = 0x3C000;
// Setting (int minutes, default 5, at least 5): the period of the playlist check.
constexpr uint32_t LIVESTORAGE_DVAR_PLAYLIST_CHECK = 0xD8C2373F;
// Back-offs: fetch retries double up to this many seconds; the clock's grows fivefold while
// below its limit.
constexpr uint32_t LIVESTORAGE_BACKOFF_CAP_SECONDS = 60;
constexpr uint32_t LIVESTORAGE_CLOCK_BACKOFF_FIRST_MS = 500;
constexpr uint32_t LIVESTORAGE_CLOCK_BACKOFF_LIMIT_MS = 20000;

OnlineTaskSet* LiveStorage_GetTaskSet();
// The head of the request a publisher-file task's user data points to: the caller's failure
// callback and its value.
struct LiveStorageFailureCallback {
  void (*onFailure)(int controller, uint64_t userValue, uint32_t error);
  uint64_t userValue;
};
// The task manager's flush handler: a flushed publisher-file task fails with error 0, the
// listing (27) with its user value, the download (28) with 0. Other types have no caller to tell.
void LiveStorage_TaskFailed(OnlineTask* task, uint32_t taskType);
// Runs the handler of every active slot by its type.
void LiveStorage_PumpTasks();
// A lobby service that exists but is not connected: reads of the user storage wait for it.
bool LiveStorage_IsLobbyReconnecting();
void LiveStorage_ReleaseControllerTasks(int controller);
// The online frame's signed-in steps: the playlist fetch and check, the stats read while the
// ranked image is not valid, the write retry, and the clock while it is not known.
void LiveStorage_OnlineFrame(int controller);

// One file of the user's storage for the community services (the record of met players): read
// into the caller's buffer, or written; false when one is already running or none started.
// The caller's buffer and data must live until the answer.
bool LiveStorage_ReadUserFile(int controller, const char* name, uint8_t* buffer, uint32_t size);
bool LiveStorage_WriteUserFile(int controller, const char* name, const uint8_t* data, uint32_t size);

void LiveStorage_FetchPlaylists(int controller);
int LiveStorage_OnPlaylistsFetched(int slot);
bool LiveStorage_HavePlaylists();
// Fetched and not marked out of date.
bool LiveStorage_ArePlaylistsCurrent();
bool LiveStorage_CheckPlaylistsOutOfDate();
void LiveStorage_MarkPlaylistsOutOfDate();
bool LiveStorage_IsPlaylistFetchBusy();
// Extra entry index of the aggregate file inflated into out; 0 bytes when there is no such
// entry or the file is not of format 1.
uint32_t LiveStorage_GetAggregateEntry(int index, uint8_t* out, uint32_t size);
// An aggregate file's parts (outside data: every offset and length is checked against size):
// its playlist text inflated into text (kept terminated; 0 when it does not fit or does not
// inflate), and extra entry index into out.
uint32_t LiveStorage_InflateAggregateText(const uint8_t* file, uint32_t size, char* text, uint32_t room);
uint32_t LiveStorage_InflateAggregateEntry(const uint8_t* file, uint32_t size, int index, uint8_t* out, uint32_t room);
// The fetched playlist text (empty before a fetch).
const char* LiveStorage_GetPlaylistText();
void LiveStorage_UpdatePlaylistInfo(int controller);
int LiveStorage_OnPlaylistInfoRead(int slot);

void LiveStorage_FetchServerTime(int controller);
int LiveStorage_OnServerTimeFetched(int slot);

// The online stats records: read, waited for, written, and the receipts handed on.
bool LiveStorage_StartStatsRead(int controller);
int LiveStorage_OnStatsRead(int slot);
void LiveStorage_WaitForStatsRead(int controller);
// Opens the getting-data popup for an online player whose ranked data is still coming.
bool LiveStorage_OfferGettingDataPopup(int controller);
void LiveStorage_ReadStatsBlocking(int controller);
void LiveStorage_WriteStats(int controller);
void LiveStorage_StartStatsWrite(int controller);
int LiveStorage_OnStatsWritten(int slot);
bool LiveStorage_ShouldRetryStatsWrite(int controller);

// The millisecond clock of the back-offs.
uint32_t LiveStorage_NowMs();
// With n attempts made (n > 0), false until min(2^n, 60) whole seconds have passed since the
// last one; an allowed attempt is counted and timed.
bool LiveStorage_TakeBackoff(uint32_t* attempts, uint32_t* lastMs);

// Tests: the millisecond clock of the back-offs (null: the machine's), and the fetch, clock
// (unpinned) and back-off states as at start-up.
void LiveStorage_SetClockForTest(uint32_t (*clock)());
void LiveStorage_ResetTasksForTest();
// Tests: the playlists taken as fetched (and current) or not.
void LiveStorage_SetPlaylistsCurrentForTest(bool current);
// The fetched playlist file (cut to the file area).
void LiveStorage_SetAggregateForTest(const uint8_t* file, uint32_t size);
// Tests: the online stats request and its back-offs as at start-up.
void LiveStorage_ResetOnlineStatsForTest();
