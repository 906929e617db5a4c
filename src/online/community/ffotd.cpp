/*
 * Downloads two title files, the FFOTD data and the MOTD text, and keeps them with their progress
 * in one static record. ContentOfTheDay_Frame starts what is not settled yet once the lobby is
 * connected. StartRead puts a task into live storage's set and points it at a buffer in that
 * record; the matching OnReadDone later polls the task, publishes the outcome and releases it. A
 * missing file settles a download, while other failed reads are tried again after a growing delay.
 */
#include "online/community/ffotd.h"


#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/memory/com_crc32.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_time.h"
#include "online/community/iotd.h"
#include "online/community/patch_streamer.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_main.h"
#include "online/platform/live_party.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_service.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_user_storage.h"
#include "playerdata/live_storage_tasks.h"

namespace {

constexpr const char* CONTENT_VERSION_TEXT = "1.4";
constexpr int CONTENT_VERSION_NUMBER = 1;
constexpr uint32_t CONTENT_NAME_SIZE = 64;

// The reads run as tasks of live storage's set, whose pump calls their completions.
struct ContentRead {
  uint32_t taskType;
  // The remote task gets this object's address, so it must stay in place until the read ends or is
  // cancelled.
  qvBlobResult blob;
};

// For the FFOTD, expected without loaded means still wanted, loaded means the data is usable, and
// neither means given up. Starting with expected set makes the first frames try the download.
struct ContentOfTheDay {
  uint8_t ffotd[FFOTD_BUFFER_SIZE];
  // Bytes held at the front of the buffer; a read lands behind them and may use only the rest.
  uint32_t ffotdReceived;
  uint8_t ffotdExpected = 1;
  uint8_t ffotdLoaded;
  uint32_t ffotdAttempts;
  uint32_t ffotdLastAttemptMs;
  ContentRead ffotdRead{LIVESTORAGE_TASK_FFOTD, {}};
  char motd[MOTD_BUFFER_SIZE];
  uint8_t motdDone;
  uint32_t motdAttempts;
  uint32_t motdLastAttemptMs;
  ContentRead motdRead{LIVESTORAGE_TASK_MOTD, {}};
  uint32_t (*clock)();
};
ContentOfTheDay s_day;

uint32_t Now() { return s_day.clock ? s_day.clock() : Sys_GetTimeMs(); }

// The back-off: min(2^attempts, 60) whole seconds after a failed attempt.
bool BackoffOver(uint32_t attempts, uint32_t lastAttemptMs) {
  if (attempts == 0) return true;
  // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps. The
  // division drops fractions, so 1999 ms counts as 1 second.
  return Live_BackoffReached((Now() - lastAttemptMs) / 1000, attempts, CONTENT_OF_THE_DAY_BACKOFF_CAP_S);
}

// Finds the task by its type on every call instead of storing a pointer, which could outlive the
// task.
OnlineTask* RunningTask(const ContentRead& read) {
  for (OnlineTask& task : LiveStorage_GetTaskSet()->tasks) {
    if (task.active && task.taskType == read.taskType) return &task;
  }
  return nullptr;
}

void CancelRead(const ContentRead& read) { TaskManager_CancelTasksOfType(LiveStorage_GetTaskSet(), read.taskType); }

// Starts a title-file read of the name into capacity bytes; false when it did not start.
bool StartRead(ContentRead& read, uint32_t* attempts, uint32_t* lastAttemptMs, int controller, const char* name,
               void* into, uint32_t capacity) {
  qvUserStorageService* storage = zqLobbyService_GetUserStorageService(controller, "");
  if (!storage) return false;
  OnlineTask* task = TaskManager_AllocTask(LiveStorage_GetTaskSet(), static_cast<uint8_t>(controller), read.taskType);
  if (!task) return false;
  read.blob = qvBlobResult(into, capacity);
  qvReference<qvRemoteTask> remote;
  storage->task21(remote, name, &read.blob);
  // Counted once the read has been issued, so a failed hold below also backs off. Returning
  // earlier, for want of a storage service or a task, leaves the count alone.
  ++*attempts;
  *lastAttemptMs = Now();
  if (!zqTask_Hold(task, remote.get())) {
    // Left in the set, the task could still be found by RunningTask and hold off every later
    // start.
    TaskManager_ReleaseTask(task);
    return false;
  }
  return true;
}

// 0 pending, 1 done, 2 failed (the error code in *code).
int PollRead(OnlineTask* task, uint32_t* code) {
  *code = 0;
  // Fails with code 0, which callers do not take for a missing file, so the download stays wanted.
  if (!task || !task->active || !task->remoteTask) return ONLINE_TASK_FAILED;
  const uint32_t status = task->remoteTask->getStatus();
  if (status == QV_TASK_PENDING) return ONLINE_TASK_IN_PROGRESS;
  *code = task->remoteTask->getErrorCode();
  if (status != QV_TASK_DONE || *code != 0) return ONLINE_TASK_FAILED;
  // An answer without the file's record publishes nothing: as a missing file.
  if (task->remoteTask->getNumResults() < 1) {
    *code = TITLE_FILE_NOT_FOUND;
    return ONLINE_TASK_FAILED;
  }
  return ONLINE_TASK_SUCCEEDED;
}

// Not in system link, and in an online party or game.
bool ChecksumApplies() { return !Live_IsSystemLink() && (Live_IsInOnlineParty() || Live_IsOnlineGame()); }

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace

// True also when the download was given up, so it does not promise data; FFOTD_IsLoaded does.
bool FFOTD_IsReady() { return s_day.ffotdLoaded || !s_day.ffotdExpected; }
bool FFOTD_IsLoaded() { return s_day.ffotdLoaded; }
bool FFOTD_IsExpected() { return s_day.ffotdExpected; }
bool FFOTD_IsLoadedOnline() { return ChecksumApplies() && s_day.ffotdLoaded; }
OnlineTask* FFOTD_GetTask() { return RunningTask(s_day.ffotdRead); }

void FFOTD_StartDownload(int controller) {
  // Safe to call each frame: a settled download or a running task ends the call here, and the
  // back-off below spaces out the retries.
  if (s_day.ffotdLoaded || !s_day.ffotdExpected || FFOTD_GetTask()) return;
  if (!Live_IsUserOnline(controller) || !Live_IsLobbyConnected(controller) || !BackoffOver(s_day.ffotdAttempts, s_day.ffotdLastAttemptMs)) return;
  if (s_day.ffotdReceived >= FFOTD_BUFFER_SIZE) return;
  char name[CONTENT_NAME_SIZE];
  // With the constants above the name is "ffotd-1.4.1.ff".
  snprintf(name, sizeof(name), "ffotd-%s.%i.ff", CONTENT_VERSION_TEXT, CONTENT_VERSION_NUMBER);
  StartRead(s_day.ffotdRead, &s_day.ffotdAttempts, &s_day.ffotdLastAttemptMs, controller, name,
            s_day.ffotd + s_day.ffotdReceived, FFOTD_BUFFER_SIZE - s_day.ffotdReceived);
}

int FFOTD_OnReadDone(OnlineTask* task) {
  if (!task) return ONLINE_TASK_FAILED;
  // During a reconnect the task is neither polled nor released, so its outcome is judged on a
  // later call.
  if (LiveStorage_IsLobbyReconnecting()) return ONLINE_TASK_IN_PROGRESS;
  uint32_t code = 0;
  const int result = PollRead(task, &code);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  if (result == ONLINE_TASK_SUCCEEDED) {
    // The blob's size is the file's whole length, however much of it fitted.
    const uint32_t room = FFOTD_BUFFER_SIZE - s_day.ffotdReceived;
    const uint32_t length = s_day.ffotdRead.blob.size;
    // A file that exactly fills the room is refused too, so a loaded file always leaves at least
    // one byte of the buffer unused.
    if (length >= room) {
      s_day.ffotdExpected = 0;  // does not fit: given up for the run
    } else {
      s_day.ffotdReceived += length;
      s_day.ffotdLoaded = 1;
    }
  } else if (code == TITLE_FILE_NOT_FOUND) {
    // Other errors leave expected set, so the frame call starts a new read when the back-off is
    // over.
    s_day.ffotdExpected = 0;
  }
  TaskManager_ReleaseTask(task);
  return result;
}

const uint8_t* FFOTD_GetData(uint32_t* size) {
  if (!s_day.ffotdLoaded) {
    if (size) *size = 0;
    return nullptr;
  }
  // A file no longer than the header gives size 0 with a non-null pointer; only an unloaded file
  // gives null.
  if (size) *size = s_day.ffotdReceived > FFOTD_HEADER_SIZE ? s_day.ffotdReceived - FFOTD_HEADER_SIZE : 0;
  return s_day.ffotd + FFOTD_HEADER_SIZE;
}

// Covers the whole file, header included, unlike the range FFOTD_GetData hands out. The session
// test comes first, so outside online play the answer is the same whether or not a file is loaded.
uint32_t FFOTD_GetChecksum() {
  if (!ChecksumApplies()) return FFOTD_CHECKSUM_NOT_APPLICABLE;
  if (!s_day.ffotdLoaded) return FFOTD_CHECKSUM_NONE_LOADED;
  if (s_day.ffotdReceived == 0) return 0;
  return Com_Crc32(0, s_day.ffotd, s_day.ffotdReceived);
}

uint32_t FFOTD_GetVersion() {
  if (!ChecksumApplies() || !s_day.ffotdLoaded) return FFOTD_VERSION_NOT_APPLICABLE;
  return s_day.ffotd[0];
}

// Tells "no online session" from "nothing loaded", which FFOTD_GetVersion answers with one value.
// FFOTD_GetVersionAny ignores the session.
uint32_t FFOTD_GetVersionOnline() {
  if (!ChecksumApplies()) return FFOTD_VERSION_NOT_APPLICABLE;
  return s_day.ffotdLoaded ? s_day.ffotd[0] : FFOTD_VERSION_NONE_LOADED;
}

uint32_t FFOTD_GetVersionAny() { return s_day.ffotdLoaded ? s_day.ffotd[0] : FFOTD_VERSION_NONE_LOADED; }

bool FFOTD_Reset() {
  // Refuses while the file is still wanted, so a download under way is not restarted. Once loaded
  // or given up, the state returns to its start and the next frame may fetch again.
  if (s_day.ffotdExpected && !s_day.ffotdLoaded) return false;
  CancelRead(s_day.ffotdRead);
  s_day.ffotdExpected = 1;
  s_day.ffotdLoaded = 0;
  s_day.ffotdReceived = 0;
  s_day.ffotdAttempts = 0;
  s_day.ffotdLastAttemptMs = 0;
  return true;
}

OnlineTask* MOTD_GetTask() { return RunningTask(s_day.motdRead); }
bool MOTD_IsDone() { return s_day.motdDone; }

void MOTD_StartDownload(int controller) {
  if (s_day.motdDone || MOTD_GetTask() || !Live_IsUserOnline(controller)) return;
  if (!Live_IsOnlineServiceConnected(controller) || !Live_IsLobbyConnected(controller)) return;
  if (!BackoffOver(s_day.motdAttempts, s_day.motdLastAttemptMs)) return;
  char name[CONTENT_NAME_SIZE];
  snprintf(name, sizeof(name), "motd-%s.txt", Loc_GetCurrentLanguageName());
  // Clears what an earlier attempt may have left, before the new read writes here.
  memset(s_day.motd, 0, sizeof(s_day.motd));
  StartRead(s_day.motdRead, &s_day.motdAttempts, &s_day.motdLastAttemptMs, controller, name, s_day.motd,
            MOTD_BUFFER_SIZE);
}

int MOTD_OnReadDone(OnlineTask* task) {
  if (!task) return ONLINE_TASK_FAILED;
  uint32_t code = 0;
  const int result = PollRead(task, &code);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  if (result == ONLINE_TASK_SUCCEEDED) {
    uint32_t length = s_day.motdRead.blob.size;
    // The reported length can exceed the buffer, and trimming would then index past its end.
    // "Hi\r\n" goes from 4 to 2.
    if (length <= MOTD_BUFFER_SIZE) {
      while (length > 0 && IsLineEnd(s_day.motd[length - 1])) length--;
    }
    // Tested after trimming because the terminator needs one byte: a file of exactly
    // MOTD_BUFFER_SIZE bytes fits if it ends in a line break, otherwise the text becomes "blank".
    if (length >= MOTD_BUFFER_SIZE) {
      Dvar_RegisterString(COM_DVAR_MOTD, "motd", "", 0);
      Dvar_SetStringByHash(COM_DVAR_MOTD, "motd", "blank");
    } else {
      s_day.motd[length] = '\0';
      Dvar_RegisterString(COM_DVAR_MOTD, "motd", "", 0);
      const char* now = Dvar_GetStringByHash(COM_DVAR_MOTD);
      // Sets the dvar only when the text differs, so an unchanged message causes no write.
      if (!now || strcmp(now, s_day.motd) != 0) Dvar_SetStringByHash(COM_DVAR_MOTD, "motd", s_day.motd);
    }
    s_day.motdDone = 1;
  } else if (code == TITLE_FILE_NOT_FOUND) {
    // No message exists for this language, so the dvar is left alone and the download counts as
    // done.
    s_day.motdDone = 1;
  }
  TaskManager_ReleaseTask(task);
  return result;
}

void ContentOfTheDay_Frame(int controller) {
  // Only starts reads; results arrive through the completions. The four downloads are independent,
  // so one that is backing off does not delay the others.
  if (Live_IsLobbyConnected(controller)) {
    if (!s_day.motdDone) MOTD_StartDownload(controller);
    if (!IOTD_IsReady()) IOTD_StartDownload(controller);
    if (!FFOTD_IsReady()) FFOTD_StartDownload(controller);
    if (!PatchStreamer_IsSettled()) PatchStreamer_StartManifestCheck(controller);
  }
}

// Passing null goes back to the system clock.
void ContentOfTheDay_SetClockForTest(uint32_t (*now)()) { s_day.clock = now; }

void FFOTD_SetExpectedForTest(bool expected) { s_day.ffotdExpected = expected ? 1 : 0; }

void ContentOfTheDay_ResetForTest() {
  // Cancelled before the blobs are cleared below, since a running read still refers to them. The
  // test clock stays as it was set.
  CancelRead(s_day.ffotdRead);
  CancelRead(s_day.motdRead);
  s_day.ffotdReceived = 0;
  s_day.ffotdExpected = 1;
  s_day.ffotdLoaded = 0;
  s_day.ffotdAttempts = 0;
  s_day.ffotdLastAttemptMs = 0;
  s_day.ffotdRead.blob = {};
  s_day.motdDone = 0;
  s_day.motdAttempts = 0;
  s_day.motdLastAttemptMs = 0;
  s_day.motdRead.blob = {};
}
