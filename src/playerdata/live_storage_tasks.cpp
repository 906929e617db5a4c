/*
 * Starts and finishes the asynchronous storage work: the playlist file, its version check, the
 * server clock and the community's user files. A start function takes a slot of the shared task
 * set and attaches a request; the pump later hands each active slot to the handler for its type,
 * which polls, takes the result and frees the slot. The online frame starts whatever is still due.
 * Requests, buffers and flags live in one static block shared by the start functions and handlers.
 * The version check runs only once playlists are held.
 */
#include "playerdata/live_storage_tasks.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/sys_console.h"
#include "core/platform/sys_time.h"
#include "online/community/ffotd.h"
#include "online/community/met_players.h"
#include "online/community/online_account.h"
#include "online/community/wayfarer.h"
#include "online/party/playlist.h"
#include "online/platform/live_getting_data.h"
#include "online/platform/live_main.h"
#include "online/platform/live_flow.h"
#include "online/platform/online_task.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_leaderboard_query.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_storage.h"
#include "online/platform/zq_task.h"
#include "online/services/qv_lobby_service.h"
#include "online/platform/live_service.h"
#include "online/platform/live_tracker.h"
#include "playerdata/live_storage.h"
#include "playerdata/division.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/live_storage_content_server.h"
#include "playerdata/match_data.h"
#include "ui/menus/ui_find_game.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr int LIVESTORAGE_FILE_NAME = 64;
constexpr uint32_t LIVESTORAGE_AGGREGATE_FORMAT = 1;
constexpr uint32_t LIVESTORAGE_AGGREGATE_HEADER = 8;

// The held playlist file and the fetch that replaces it. The aggregate is both the download's
// target and the source of later entry lookups; fileName is the name reported with the last file
// that inflated, and is compared with the setting to notice a change.
struct PlaylistFetch {
  bool present;
  bool outOfDate;
  uint32_t attempts;
  uint32_t lastAttemptMs;
  uint8_t aggregate[LIVESTORAGE_AGGREGATE_SIZE];
  uint32_t aggregateSize;
  char text[LIVESTORAGE_PLAYLIST_TEXT_SIZE];
  char fileName[LIVESTORAGE_FILE_NAME];
  zqStorageRequest request;
};

// Watches the published file for another version. The stamp is a 64-bit listing value kept as low
// and high words and means something only once stampKnown is set; nextCheckMs counts only while
// nextCheckSet is.
struct PlaylistCheck {
  bool inFlight;
  bool resultPresent;
  bool stampKnown;
  uint32_t stamp[2];
  bool nextCheckSet;
  uint32_t nextCheckMs;
  zqStorageRequest request;
};

// The offset is server time minus local time in seconds. A backoffMs of 0 means no request has got
// under way yet, so the first one does not wait.
struct ServerClock {
  bool known;
  int32_t offset;
  uint32_t lastAttemptMs;
  uint32_t backoffMs;
  qvUInt32Result result;
};

// One file of the user's storage for the community services, read or written.
struct UserFileTransfer {
  zqStorageRequest read;
  zqStorageRequest write;
  char readName[LIVESTORAGE_FILE_NAME];
  char writeName[LIVESTORAGE_FILE_NAME];
};

// Static storage, because tasks keep the addresses of the requests in here after the starting call
// has returned.
struct LiveStorageTaskGlobals {
  UserFileTransfer userFile;
  PlaylistFetch playlists;
  PlaylistCheck check;
  ServerClock clock;
  uint32_t (*clockForTest)();
  bool serverTimePinned;
  uint32_t serverTimeForTest;
};
LiveStorageTaskGlobals s_lst;

uint32_t NowMs() { return LiveStorage_NowMs(); }

// Null outside the set. The pump passes only indexes inside it, which is what the handlers without
// a null test depend on.
OnlineTask* Slot(int slot) {
  if (slot < 0 || slot >= ONLINE_TASKS_PER_SET) return nullptr;
  return &LiveStorage_GetTaskSet()->tasks[slot];
}

// Assembled byte by byte, so alignment and the host's byte order do not matter: the bytes 34 12
// give 0x1234.
uint32_t LoadLE16(const uint8_t* in) { return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8; }
uint32_t LoadLE32(const uint8_t* in) { return LoadLE16(in) | LoadLE16(in + 2) << 16; }

bool LobbyServiceConnected() {
  const qvLobbyService* service = zqLobbyService_Peek();
  return service && service->getStatus() == QV_LOBBY_CONNECTED;
}

// Types whose slots only wait for their remote task, then free it.
int PollAndRelease(int slot) {
  OnlineTask* task = Slot(slot);
  const int result = zqTask_GetResult(task);
  // The active test keeps a slot that is already free from being released again.
  if (result != ONLINE_TASK_IN_PROGRESS && task->active) TaskManager_ReleaseTask(task);
  return result;
}

int OnBlobSent(int slot) {
  OnlineTask* task = Slot(slot);
  const int result = zqLeaderboardQuery_PollReport(task);
  if (result != ONLINE_TASK_IN_PROGRESS && task->active) TaskManager_ReleaseTask(task);
  return result;
}

int OnMotdRead(int slot) { return MOTD_OnReadDone(Slot(slot)); }
int OnFfotdRead(int slot) { return FFOTD_OnReadDone(Slot(slot)); }

int OnUserFileRead(int slot) {
  OnlineTask* task = Slot(slot);
  const int result = zqUserStorage_PollFiles(task, &s_lst.userFile.read);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  if (task->active) TaskManager_ReleaseTask(task);
  if (result == ONLINE_TASK_FAILED) MetPlayers_OnReadFailed(task->controller);
  // Runs after a failure too, so the met-players code hears of the end either way, and of the
  // failure first.
  MetPlayers_OnReadDone(task->controller);
  return result;
}

int OnUserFileWritten(int slot) {
  OnlineTask* task = Slot(slot);
  const int result = zqUserStorage_PollUpload(task, &s_lst.userFile.write);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  if (task->active) TaskManager_ReleaseTask(task);
  MetPlayers_OnWriteDone(task->controller, result == ONLINE_TASK_SUCCEEDED);
  return result;
}

// A user-file request of the controller's account; the name is kept with it.
zqStorageRequest* UserFileRequest(zqStorageRequest* request, char* kept, const char* name, int controller) {
  zqStorageRequest_Reset(request);
  zqStorage_SetContext(request, "");
  request->owner = Online_GetControllerAccountId(controller);
  // A null name becomes an empty one, and a name longer than 63 characters is cut to fit.
  snprintf(kept, LIVESTORAGE_FILE_NAME, "%s", name ? name : "");
  return request;
}

using TaskHandler = int (*)(int slot);

// By task type; the types whose owners are not built have no handler and are never started.
TaskHandler HandlerOf(uint32_t type) {
  switch (type) {
    case LIVESTORAGE_TASK_MOTD: return OnMotdRead;
    case LIVESTORAGE_TASK_FFOTD: return OnFfotdRead;
    case LIVESTORAGE_TASK_PLAYLISTS: return LiveStorage_OnPlaylistsFetched;
    case LIVESTORAGE_TASK_STATS_READ: return LiveStorage_OnStatsRead;
    case LIVESTORAGE_TASK_STATS_WRITE: return LiveStorage_OnStatsWritten;
    case LIVESTORAGE_TASK_STATS_BLOB: return OnBlobSent;
    case LIVESTORAGE_TASK_MATCHDATA_UPLOAD:
    case LIVESTORAGE_TASK_MATCHDATA_TAGS:
    case LIVESTORAGE_TASK_MATCHDATA_REPORT:
    case LIVESTORAGE_TASK_MATCHRULES_UPLOAD:
    case LIVESTORAGE_TASK_MATCHRULES_TAGS: return LiveStorage_OnMatchDataTask;
    case 11:
    case 30: return PollAndRelease;
    case LIVESTORAGE_TASK_GET_LISTING: return LiveStorage_OnListingDone;
    case LIVESTORAGE_TASK_LIST_PUBLISHER_FILES: return LiveStorage_OnPublisherListingDone;
    case LIVESTORAGE_TASK_DOWNLOAD_PUBLISHER_FILE: return LiveStorage_OnPublisherDownloadDone;
    case LIVESTORAGE_TASK_SERVER_TIME: return LiveStorage_OnServerTimeFetched;
    case LIVESTORAGE_TASK_USER_FILE_READ: return OnUserFileRead;
    case LIVESTORAGE_TASK_USER_FILE_WRITE: return OnUserFileWritten;
    case LIVESTORAGE_TASK_PLAYLIST_INFO: return LiveStorage_OnPlaylistInfoRead;
    // A null handler makes the pump pass over the slot, so a task started with such a type would
    // stay active until something else released it.
    default: return nullptr;
  }
}

// Case is ignored: a setting that differs only in letter case does not make the playlists out of
// date.
bool NameDiffersFromSetting() { return strcasecmp(s_lst.playlists.fileName, Playlist_GetAggregateFileName()) != 0; }

void ClearSeasonMark() { Division_ClearSeasonMark(); }

// A file the fetch cannot use is refused, not fatal: the playlists held stay and the fetch is
// retried after its back-off.
void RefuseAggregate(const char* text) { Sys_Print(text); }

// Turns a finished download into the held playlists. The flags change only after the parse
// succeeds, so each early return leaves the fetch as due as it was, and the attempts already
// counted keep lengthening the wait.
void TakeAggregate(int controller) {
  PlaylistFetch& p = s_lst.playlists;
  const uint32_t size = p.request.values[0];
  // Tested before the size is stored, because it becomes the bound for the inflate here and for
  // every later entry lookup.
  if (size > LIVESTORAGE_AGGREGATE_SIZE) {
    RefuseAggregate("Insufficient space for playlists\n");
    return;
  }
  p.aggregateSize = size;
  memset(p.text, 0, sizeof(p.text));
  if (!LiveStorage_InflateAggregateText(p.aggregate, size, p.text, sizeof(p.text))) {
    RefuseAggregate("Couldn't decompress aggregate playlist file into buffer.\n");
    return;
  }
  snprintf(p.fileName, sizeof(p.fileName), "%s", p.request.names[0] ? p.request.names[0] : "");
  // A text with errors is refused whole (the parser says how many): the playlists held stay.
  if (Playlist_ParseFile(p.text) != 0) return;
  p.present = true;
  p.outOfDate = false;
  UI_ValidatePlaylistSelection();
  FindGame_ResetPath();
  Playlist_OnFetched(controller);
  // Only an accepted file clears the count, so the next fetch, whenever it falls due, starts
  // without a wait.
  p.attempts = 0;
  // With playlists now present, this call can arm the first version check.
  LiveStorage_UpdatePlaylistInfo(controller);
}

// Compares the last listing with the remembered stamp. The first listing sets that stamp in its
// handler, so it never counts as a change. While an update is pending nothing is compared or
// stored, so a difference is still found by a later call.
void ConsiderPlaylistStamp() {
  PlaylistCheck& c = s_lst.check;
  if (!c.resultPresent || Live_IsPlaylistUpdatePending()) return;
  const qvUserFileListing& l = c.request.listings[0];
  // Low word first: 0x0000000500000007 becomes {7, 5}.
  const uint32_t stamp[2] = {static_cast<uint32_t>(l.wideValue), static_cast<uint32_t>(l.wideValue >> 32)};
  if (stamp[0] == c.stamp[0] && stamp[1] == c.stamp[1]) return;
  Live_SetPlaylistsUpdated();
  FFOTD_Reset();
  // Storing the new stamp makes one change act once; later calls with the same listing return at
  // the comparison above.
  c.stamp[0] = stamp[0];
  c.stamp[1] = stamp[1];
}

}  // namespace

// Walks the slots by index, so a handler may free its own slot during the loop. Free slots and
// types outside 1 to LIVESTORAGE_TASK_TYPES are skipped.
void LiveStorage_PumpTasks() {
  OnlineTaskSet* set = LiveStorage_GetTaskSet();
  for (int slot = 0; slot < ONLINE_TASKS_PER_SET; slot++) {
    const OnlineTask& task = set->tasks[slot];
    if (!task.active || task.taskType < 1 || task.taskType > LIVESTORAGE_TASK_TYPES) continue;
    if (TaskHandler handler = HandlerOf(task.taskType)) handler(slot);
  }
}

// False when there is no lobby service at all; only a service that exists without being connected
// counts as reconnecting.
bool LiveStorage_IsLobbyReconnecting() { return zqLobbyService_Peek() && !LobbyServiceConnected(); }

void LiveStorage_TaskFailed(OnlineTask* task, uint32_t taskType) {
  // The type test must come before the cast: other tasks carry different user data, such as the
  // storage requests attached in this code, and reading those as a callback would call through a
  // wrong pointer.
  if (taskType != LIVESTORAGE_TASK_LIST_PUBLISHER_FILES && taskType != LIVESTORAGE_TASK_DOWNLOAD_PUBLISHER_FILE) return;
  const auto* request = reinterpret_cast<const LiveStorageFailureCallback*>(TaskManager_GetUserData(task));
  if (!request || !request->onFailure) return;
  // Only a listing hands its userValue back; a failed download reports 0.
  const uint64_t value = taskType == LIVESTORAGE_TASK_LIST_PUBLISHER_FILES ? request->userValue : 0;
  request->onFailure(task->controller, value, 0);
}

void LiveStorage_ReleaseControllerTasks(int controller) {
  TaskManager_ReleaseTasksOfController(LiveStorage_GetTaskSet()->tasks, static_cast<uint8_t>(controller));
}

void LiveStorage_OnlineFrame(int controller) {
  LiveStorage_InitContentServer(controller);
  // The second test may itself mark the playlists out of date when the setting names another file.
  // It has to run before the fetch, which returns at once for playlists that are still current.
  if (!LiveStorage_HavePlaylists() || LiveStorage_CheckPlaylistsOutOfDate()) LiveStorage_FetchPlaylists(controller);
  LiveStorage_UpdatePlaylistInfo(controller);
  if (LiveStorage_UsesRankedSource(controller) && !LiveStorage_IsSourceValid(controller, LIVESTORAGE_SOURCE_RANKED) &&
      Wayfarer_IsReady(controller)) {
    LiveStorage_OfferGettingDataPopup(controller);
    LiveStorage_StartStatsRead(controller);
  }
  if (LiveStorage_ShouldRetryStatsWrite(controller)) LiveStorage_WriteStats(controller);
  if (LiveStorage_UsesSystemLinkSource(controller) && !LiveStorage_IsSourceValid(controller, LIVESTORAGE_SOURCE_PRIVATE)) {
    LiveStorage_ReadPlatformStats(controller);
  }
  // May be called again on each frame: the fetch itself turns away a running request or one that
  // is still backing off.
  if (!LiveStorage_IsServerTimeKnown()) LiveStorage_FetchServerTime(controller);
}

// False means that no read was started: one is already running for this controller, no slot was
// free, or the start failed.
bool LiveStorage_ReadUserFile(int controller, const char* name, uint8_t* buffer, uint32_t size) {
  OnlineTaskSet* set = LiveStorage_GetTaskSet();
  const uint8_t c = static_cast<uint8_t>(controller);
  // Has to precede the request's set-up, which resets the same static request that a running read
  // is polled through.
  if (TaskManager_IsTaskActiveForController(set, LIVESTORAGE_TASK_USER_FILE_READ, c)) return false;
  OnlineTask* task = TaskManager_AllocTask(set, c, LIVESTORAGE_TASK_USER_FILE_READ);
  if (!task) return false;
  UserFileTransfer& u = s_lst.userFile;
  zqStorageRequest* r = UserFileRequest(&u.read, u.readName, name, controller);
  zqStorageRequest_AddFile(r, u.readName, 0, buffer, size, false);
  TaskManager_SetUserData(task, reinterpret_cast<uint64_t>(r));
  return zqUserStorage_StartReadUserFile(task, r);
}

bool LiveStorage_WriteUserFile(int controller, const char* name, const uint8_t* data, uint32_t size) {
  OnlineTaskSet* set = LiveStorage_GetTaskSet();
  const uint8_t c = static_cast<uint8_t>(controller);
  // One write at a time: the request and its name are reused.
  if (TaskManager_IsTaskActiveForController(set, LIVESTORAGE_TASK_USER_FILE_WRITE, c)) return false;
  OnlineTask* task = TaskManager_AllocTask(set, c, LIVESTORAGE_TASK_USER_FILE_WRITE);
  if (!task) return false;
  UserFileTransfer& u = s_lst.userFile;
  zqStorageRequest* r = UserFileRequest(&u.write, u.writeName, name, controller);
  // The const is cast away because the same call adds files to read and files to write, through
  // one writable pointer type.
  zqStorageRequest_AddFile(r, u.writeName, 0, const_cast<uint8_t*>(data), size, true);
  TaskManager_SetUserData(task, reinterpret_cast<uint64_t>(r));
  return zqUserStorage_StartUploadFile(task, r, false);
}

void LiveStorage_FetchPlaylists(int controller) {
  PlaylistFetch& p = s_lst.playlists;
  if (p.present && !p.outOfDate) return;
  OnlineTaskSet* set = LiveStorage_GetTaskSet();
  if (TaskManager_IsTaskActive(set, LIVESTORAGE_TASK_PLAYLISTS) || !QZSteam_IsLoggedOn() ||
      !Live_IsLobbyConnected(controller)) {
    return;
  }
  // Comes after the other tests because taking the back-off counts an attempt; a call turned away
  // by a running task or a lost connection must not lengthen the wait.
  if (!LiveStorage_TakeBackoff(&p.attempts, &p.lastAttemptMs)) return;
  OnlineTask* task = TaskManager_AllocTask(set, static_cast<uint8_t>(controller), LIVESTORAGE_TASK_PLAYLISTS);
  if (!task) return;
  zqStorageRequest_Reset(&p.request);
  zqStorage_SetContext(&p.request, "");
  // The name is kept with the request: the setting may change while the read runs.
  static char requested[LIVESTORAGE_FILE_NAME];
  snprintf(requested, sizeof(requested), "%s", Playlist_GetAggregateFileName());
  zqStorageRequest_AddFile(&p.request, requested, 0, p.aggregate, LIVESTORAGE_AGGREGATE_SIZE, false);
  TaskManager_SetUserData(task, reinterpret_cast<uint64_t>(&p.request));
  zqUserStorage_StartReadNamedFile(task, &p.request);
}

int LiveStorage_OnPlaylistsFetched(int slot) {
  OnlineTask* task = Slot(slot);
  if (!task) return ONLINE_TASK_FAILED;
  // The task is left unpolled and active while the lobby reconnects, which also keeps a second
  // fetch from starting.
  if (LiveStorage_IsLobbyReconnecting()) return ONLINE_TASK_IN_PROGRESS;
  const int result = zqUserStorage_PollFiles(task, &s_lst.playlists.request);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  // Runs before the release because it needs the task's controller. The popup below closes after a
  // failure as well.
  if (result == ONLINE_TASK_SUCCEEDED) TakeAggregate(task->controller);
  Live_CloseGettingDataPopup();
  if (task->active) TaskManager_ReleaseTask(task);
  return result;
}

bool LiveStorage_HavePlaylists() { return s_lst.playlists.present; }

bool LiveStorage_ArePlaylistsCurrent() { return s_lst.playlists.present && !s_lst.playlists.outOfDate; }

// More than a getter: it compares the held file's name with the setting and marks the playlists
// when they differ. Once marked, they stay so until a new file is accepted.
bool LiveStorage_CheckPlaylistsOutOfDate() {
  PlaylistFetch& p = s_lst.playlists;
  if (p.present && !p.outOfDate && NameDiffersFromSetting()) LiveStorage_MarkPlaylistsOutOfDate();
  return p.outOfDate;
}

// The held playlists stay present and readable; the flag only makes the next fetch due.
void LiveStorage_MarkPlaylistsOutOfDate() {
  s_lst.playlists.outOfDate = true;
  ClearSeasonMark();
}

// Also true with no fetch running, as long as one is needed: nothing is held yet, or what is held
// is out of date.
bool LiveStorage_IsPlaylistFetchBusy() {
  if (TaskManager_IsTaskActive(LiveStorage_GetTaskSet(), LIVESTORAGE_TASK_PLAYLISTS)) return true;
  return !s_lst.playlists.present || LiveStorage_CheckPlaylistsOutOfDate();
}

// Inflates the text block the header points at: byte 0 is the format, bytes 2 and 3 the block's
// offset, bytes 4 to 7 its compressed length, all little-endian. Returns the bytes produced, or 0
// for a file it refuses, with the text then empty if it has room.
uint32_t LiveStorage_InflateAggregateText(const uint8_t* file, uint32_t size, char* text, uint32_t room) {
  if (text && room) text[0] = 0;
  if (!file || !text || room < 2 || size < LIVESTORAGE_AGGREGATE_HEADER || file[0] != LIVESTORAGE_AGGREGATE_FORMAT) {
    return 0;
  }
  const uint32_t offset = LoadLE16(file + 2);
  const uint32_t length = LoadLE32(file + 4);
  // Subtracts instead of adding so that nothing can wrap. With size 1000 and offset 200, a length
  // of 900 exceeds the remaining 800 and is refused; a length of 0xFFFFFFFF added to the offset
  // would wrap to 199 and pass.
  if (offset > size || length > size - offset) return 0;
  // One byte short of the room: the text stays terminated. A text that does not end within it
  // is refused whole.
  const uint32_t produced = Com_InflateBufferChecked(file + offset, length, text, room - 1);
  text[produced] = 0;
  return produced;
}

// Inflates one entry of the table that follows the 8-byte header, each entry being a 16-bit offset
// and a 16-bit length. Unlike the text, the output gets no terminator and may fill the whole room.
uint32_t LiveStorage_InflateAggregateEntry(const uint8_t* file, uint32_t size, int index, uint8_t* out, uint32_t room) {
  if (!file || !out || index < 0 || size < LIVESTORAGE_AGGREGATE_HEADER || file[0] != LIVESTORAGE_AGGREGATE_FORMAT) {
    return 0;
  }
  // Index 3 lies at 8 + 12 = 20 and needs a file of at least 24 bytes. The sum is 64-bit, so a
  // huge index cannot wrap back into the file.
  const uint64_t at = LIVESTORAGE_AGGREGATE_HEADER + 4ull * static_cast<uint64_t>(index);
  if (at + 4 > size) return 0;
  const uint32_t offset = LoadLE16(file + at);
  const uint32_t length = LoadLE16(file + at + 2);
  if (offset > size || length > size - offset) return 0;
  return Com_InflateBuffer(file + offset, length, out, room);
}

// Before the first file the stored size is 0, which the header test refuses, so the result is 0.
uint32_t LiveStorage_GetAggregateEntry(int index, uint8_t* out, uint32_t size) {
  const PlaylistFetch& p = s_lst.playlists;
  return LiveStorage_InflateAggregateEntry(p.aggregate, p.aggregateSize, index, out, size);
}

const char* LiveStorage_GetPlaylistText() { return s_lst.playlists.text; }

// Moves the version check through its states: armed for a time, then in flight, then armed again
// by the handler. Nothing happens until playlists are held, since the check asks about the held
// file's name.
void LiveStorage_UpdatePlaylistInfo(int controller) {
  PlaylistCheck& c = s_lst.check;
  if (!Live_IsLobbyConnected(controller) || !s_lst.playlists.present || c.inFlight) return;
  // The signed difference survives the counter's wrap: a check set for 0xFFFFFFF0 is due at 0x10,
  // where the difference is 32.
  if (c.nextCheckSet && static_cast<int32_t>(NowMs() - c.nextCheckMs) >= 0) {
    OnlineTask* task =
        TaskManager_AllocTask(LiveStorage_GetTaskSet(), static_cast<uint8_t>(controller), LIVESTORAGE_TASK_PLAYLIST_INFO);
    if (task) {
      zqStorageRequest_Reset(&c.request);
      zqStorage_SetContext(&c.request, "");
      zqStorageRequest_AddFile(&c.request, s_lst.playlists.fileName, 0, nullptr, 0, false);
      TaskManager_SetUserData(task, reinterpret_cast<uint64_t>(&c.request));
      if (zqUserStorage_StartTask20(task, &c.request)) {
        // The flags move only after a successful start; otherwise nextCheckSet remains and the
        // check is still due at the next call.
        c.inFlight = true;
        c.resultPresent = false;
        c.nextCheckSet = false;
      }
    }
  } else if (!c.nextCheckSet && !c.stampKnown) {
    // The first check follows the first fetch at once.
    c.nextCheckSet = true;
    c.nextCheckMs = NowMs();
  }
  ConsiderPlaylistStamp();
}

int LiveStorage_OnPlaylistInfoRead(int slot) {
  OnlineTask* task = Slot(slot);
  if (!task) return ONLINE_TASK_FAILED;
  PlaylistCheck& c = s_lst.check;
  const int result = zqUserStorage_Poll(task, &c.request);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  // Cleared after a failure too, or the update call would return at its in-flight test from then
  // on.
  c.inFlight = false;
  if (task->active) TaskManager_ReleaseTask(task);
  // The count is tested because the first listing is read both here and in the later comparison.
  if (result == ONLINE_TASK_SUCCEEDED && c.request.resultCount) {
    c.resultPresent = true;
    // Only the first stamp is stored here, as the baseline. Later ones are left for
    // ConsiderPlaylistStamp, which would see no change if they were stored already.
    if (!c.stampKnown) {
      const uint64_t wide = c.request.listings[0].wideValue;
      c.stamp[0] = static_cast<uint32_t>(wide);
      c.stamp[1] = static_cast<uint32_t>(wide >> 32);
      c.stampKnown = true;
    }
  }
  int minutes = Dvar_FindByHash(LIVESTORAGE_DVAR_PLAYLIST_CHECK) ? Dvar_GetIntByHash(LIVESTORAGE_DVAR_PLAYLIST_CHECK) : 5;
  // A setting of 0 or less stops the checks once a stamp is known; before that, the update call
  // arms another one at once.
  c.nextCheckSet = minutes > 0;
  // Five minutes is the shortest interval: a setting of 2 waits 300000 ms, one of 12 waits 720000
  // ms.
  if (minutes < 5) minutes = 5;
  c.nextCheckMs = NowMs() + static_cast<uint32_t>(minutes) * 60000u;
  return result;
}

void LiveStorage_FetchServerTime(int controller) {
  ServerClock& k = s_lst.clock;
  if (!Live_IsOnlineServiceConnected(controller) || !LobbyServiceConnected()) return;
  OnlineTaskSet* set = LiveStorage_GetTaskSet();
  if (TaskManager_IsTaskActiveForController(set, LIVESTORAGE_TASK_SERVER_TIME, static_cast<uint8_t>(controller))) return;
  const uint32_t now = NowMs();
  // The time left as a signed difference, so the counter may wrap: a last attempt at 1000 with a
  // back-off of 5000 leaves 2000 at time 4000, and the call returns.
  if (static_cast<int32_t>(k.lastAttemptMs + k.backoffMs - now) > 0) return;
  OnlineTask* task = TaskManager_AllocTask(set, static_cast<uint8_t>(controller), LIVESTORAGE_TASK_SERVER_TIME);
  if (!task) return;
  zqService12_StartTask6(controller, task, &k.result);
  // Without a remote task nothing was started, so the slot is freed here and the back-off stays
  // unchanged for the next try.
  if (!task->remoteTask) {
    if (task->active) TaskManager_ReleaseTask(task);
    return;
  }
  // The wait starts at the first value and grows fivefold per started request. The limit is tested
  // before multiplying, so the last step may end above it.
  if (k.backoffMs == 0) {
    k.backoffMs = LIVESTORAGE_CLOCK_BACKOFF_FIRST_MS;
  } else if (k.backoffMs < LIVESTORAGE_CLOCK_BACKOFF_LIMIT_MS) {
    k.backoffMs *= 5;
  }
  k.lastAttemptMs = now;
  task->remoteTask->setTimeout(Dvar_GetFloatByHash(LIVESTORAGE_DVAR_CLOCK_TIMEOUT));
}

int LiveStorage_OnServerTimeFetched(int slot) {
  OnlineTask* task = Slot(slot);
  if (!task) return ONLINE_TASK_FAILED;
  const int result = zqService12_Poll(task->controller, task);
  if (result == ONLINE_TASK_SUCCEEDED) {
    TaskManager_ReleaseTask(task);
    // Subtracted unsigned, then read as signed: server time 100 against local time 130 gives -30,
    // and adding that to the local clock gives the server's time again.
    s_lst.clock.offset = static_cast<int32_t>(s_lst.clock.result.value - static_cast<uint32_t>(time(nullptr)));
    s_lst.clock.known = true;
    // The platform's event log of the new clock is the tracker's login-time column.
    Tracker_RecordLoginTime(task->controller);
    // The rotation reads the time this answer carries.
    LiveStorage_RotateDailyChallenge(task->controller);
  } else if (result == ONLINE_TASK_FAILED && task->active) {
    TaskManager_ReleaseTask(task);
  }
  return result;
}

// Until the first answer the offset is 0 and this is simply the local clock;
// LiveStorage_IsServerTimeKnown tells the two cases apart.
uint32_t LiveStorage_GetServerTime() {
  if (s_lst.serverTimePinned) return s_lst.serverTimeForTest;
  return static_cast<uint32_t>(time(nullptr)) + static_cast<uint32_t>(s_lst.clock.offset);
}
int32_t LiveStorage_GetServerTimeOffset() { return s_lst.clock.offset; }
bool LiveStorage_IsServerTimeKnown() { return s_lst.clock.known; }

// True lets the caller try now and records the attempt; false changes nothing. The first attempt
// never waits. After that the wait is 2 to the power of the attempts in seconds, 2 after one and 8
// after three, limited by the cap.
bool LiveStorage_TakeBackoff(uint32_t* attempts, uint32_t* lastMs) {
  if (*attempts > 0) {
    // From six attempts on the cap is used directly, which also keeps the shift small; shifting by
    // 32 or more would be undefined.
    const uint32_t wait = *attempts >= 6 ? LIVESTORAGE_BACKOFF_CAP_SECONDS : 1u << *attempts;
    // Elapsed time counts in whole seconds, so a wait of 2 still holds at 1999 ms and ends at
    // 2000. The unsigned difference is right across a counter wrap.
    if ((NowMs() - *lastMs) / 1000 < (wait < LIVESTORAGE_BACKOFF_CAP_SECONDS ? wait : LIVESTORAGE_BACKOFF_CAP_SECONDS)) {
      return false;
    }
  }
  *lastMs = NowMs();
  ++*attempts;
  return true;
}

// Back-offs, version checks and clock retries all take their time from here, so one test hook
// steers them. Server time uses the system's calendar clock and is pinned separately.
uint32_t LiveStorage_NowMs() { return s_lst.clockForTest ? s_lst.clockForTest() : Sys_GetTimeMs(); }

void LiveStorage_SetClockForTest(uint32_t (*clock)()) { s_lst.clockForTest = clock; }

// Input larger than the buffer is cut, and a null file changes only the size. The present flag is
// untouched, so entries can be looked up without the playlists counting as held.
void LiveStorage_SetAggregateForTest(const uint8_t* file, uint32_t size) {
  PlaylistFetch& p = s_lst.playlists;
  p.aggregateSize = size < sizeof(p.aggregate) ? size : static_cast<uint32_t>(sizeof(p.aggregate));
  if (file) memcpy(p.aggregate, file, p.aggregateSize);
}

void LiveStorage_SetPlaylistsCurrentForTest(bool current) {
  s_lst.playlists.present = current;
  s_lst.playlists.outOfDate = false;
}

// The time stays fixed until LiveStorage_ResetTasksForTest removes the pin; the offset and the
// known flag do not change.
void LiveStorage_SetServerTimeForTest(uint32_t seconds) {
  s_lst.serverTimePinned = true;
  s_lst.serverTimeForTest = seconds;
}

// The test clock survives this reset, while a pinned server time does not.
void LiveStorage_ResetTasksForTest() {
  uint32_t (*clock)() = s_lst.clockForTest;
  PlaylistFetch& p = s_lst.playlists;
  p.present = p.outOfDate = false;
  p.attempts = p.lastAttemptMs = p.aggregateSize = 0;
  memset(p.aggregate, 0, sizeof(p.aggregate));
  memset(p.text, 0, sizeof(p.text));
  p.fileName[0] = 0;
  zqStorageRequest_Reset(&p.request);
  // nextCheckMs may keep its old value, because it is not read while nextCheckSet is false.
  s_lst.check.inFlight = s_lst.check.resultPresent = s_lst.check.stampKnown = s_lst.check.nextCheckSet = false;
  s_lst.check.stamp[0] = s_lst.check.stamp[1] = 0;
  zqStorageRequest_Reset(&s_lst.check.request);
  zqStorageRequest_Reset(&s_lst.userFile.read);
  zqStorageRequest_Reset(&s_lst.userFile.write);
  s_lst.clock.known = false;
  s_lst.clock.offset = 0;
  s_lst.clock.lastAttemptMs = s_lst.clock.backoffMs = 0;
  s_lst.serverTimePinned = false;
  s_lst.clockForTest = clock;
  OnlineTaskSet* set = LiveStorage_GetTaskSet();
  // Goes over the whole set, so slots of every controller and task type are released.
  for (OnlineTask& task : set->tasks) TaskManager_ReleaseTask(&task);
}
