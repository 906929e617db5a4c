// The ranked image's two online records: the read into the block with its checks, the bounded
// waits for it, and the upload of the changed sections with its retries and receipts.

#include <cstring>
#include <initializer_list>

#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "online/community/online_account.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_getting_data.h"
#include "online/platform/live_main.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_user.h"
#include "online/platform/online_stats.h"
#include "online/platform/live_service.h"
#include "online/platform/online_task.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_leaderboard_query.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_storage.h"
#include "online/platform/zq_task.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"

namespace {

// Set on the shared request by the read and the upload alike, so both go to storage under the same
// context.
constexpr const char* LIVESTORAGE_CONTEXT = "r1";
// The blocking waits sleep this long between polls; with the default bound of 20 seconds that is
// at most about 4000 rounds.
constexpr uint32_t LIVESTORAGE_WAIT_STEP_MS = 5;
// Room for the packed records of one upload together, not for each: every packed record lowers
// what is left for the next.
constexpr uint32_t LIVESTORAGE_STAGING_ROOM = LIVE_STORAGE_STATS_SIZE;

// The two counters LiveStorage_TakeBackoff works on. Reads and write retries hold one each, so
// failing uploads do not slow down reads.
struct Backoff {
  uint32_t attempts;
  uint32_t lastMs;
};

// One request serves both the read and the upload, and either start frees and resets it. A read
// marks the ranked source invalid until it ends, and a write returns on an invalid source, so a
// write does not reset the request under a pending read. Tasks keep its address as user data, so
// it has to stay in static storage.
struct OnlineStatsGlobals {
  zqStorageRequest request;
  Backoff read;
  Backoff retry;
};
OnlineStatsGlobals s_los;

bool TakeBackoff(Backoff& b) { return LiveStorage_TakeBackoff(&b.attempts, &b.lastMs); }

OnlineTask* Slot(int slot) {
  if (slot < 0 || slot >= ONLINE_TASKS_PER_SET) return nullptr;
  return &LiveStorage_GetTaskSet()->tasks[slot];
}

// Names other than the two ranked records give the invalid section, which TakeRecords treats as a
// corrupt record.
int SectionOfRecord(const char* name) {
  if (!name) return PLAYERDATA_SECTION_INVALID;
  if (strcmp(name, "commondata") == 0) return PLAYERDATA_SECTION_COMMON;
  if (strcmp(name, "mpdata") == 0) return PLAYERDATA_SECTION_RANKED;
  return PLAYERDATA_SECTION_INVALID;
}

// These are the numbers of the section-written flags, not section ids. The flags 0 and 1 must
// agree with kRecords in LiveStorage_StartStatsWrite, or a failed upload would mark other sections
// than the ones it took.
int FlagOfRecord(const char* name) {
  if (!name) return -1;
  if (strcmp(name, "commondata") == 0) return 0;
  if (strcmp(name, "mpdata") == 0) return 1;
  if (strcmp(name, "spdata") == 0) return 4;
  return -1;
}

// Works from the names still held in the request, so it has to run before the request is reset or
// filled again.
void RemarkSections(int controller, const zqStorageRequest& request) {
  for (uint32_t i = 0; i < request.count; i++) {
    const int flag = FlagOfRecord(request.names[i]);
    if (flag >= 0) LiveStorage_SetSectionWritten(controller, LIVESTORAGE_SOURCE_RANKED, flag, true);
  }
}

// A write that does not go out: failed, the staging record free again, and the sections taken
// for it marked again so that the next retry sends them.
void AbandonWrite(int controller) {
  LiveStorage_SetWriteFailed(controller, LIVESTORAGE_SOURCE_RANKED, true);
  RemarkSections(controller, s_los.request);
  LiveStorage_EndStaging();
}

// The records into the image, in order: -1 when all were taken and the image is to be checked;
// else the read's end (a missing record gives defaults, a bad one its warning).
constexpr int LIVESTORAGE_RECORDS_TAKEN = -1;
int TakeRecords(int controller) {
  zqStorageRequest& r = s_los.request;
  uint8_t* image = LiveStorage_GetSourceImage(controller, LIVESTORAGE_SOURCE_RANKED);
  for (uint32_t i = 0; i < r.resultCount; i++) {
    // One missing record is enough to put the whole source on defaults: with "commondata" good and
    // "mpdata" missing, the common data already taken is given up too. This counts as a successful
    // read, since a new player has no records.
    if (r.contents[i].status == ZQ_STORAGE_NO_RECORDS) {
      zqStorageRequest_FreeBuffers(&r);
      LiveStorage_SetSourceValid(controller, LIVESTORAGE_SOURCE_RANKED, true);
      LiveStorage_ResetStatsToDefaults(controller, LIVESTORAGE_SOURCE_RANKED);
      return ONLINE_TASK_SUCCEEDED;
    }
    // The name that came back with the content decides the section; the requested name stands in
    // when that one is empty.
    const int section = SectionOfRecord(r.contents[i].name[0] ? r.contents[i].name : r.names[i]);
    uint32_t number = 0;
    const int kind = section == PLAYERDATA_SECTION_INVALID || !image
                         ? LIVESTORAGE_RECORD_CORRUPT
                         : LiveStorage_ReadStatsRecord(section, r.readBuffers[i], r.values[i], image, &number);
    if (kind != LIVESTORAGE_RECORD_GOOD) {
      zqStorageRequest_FreeBuffers(&r);
      LiveStorage_SetSourceValid(controller, LIVESTORAGE_SOURCE_RANKED, true);
      // Code 4 goes with a record that reads as a reset, 1 with every other bad kind. The number
      // is what the record reader reported, or 0 when the section or the image was missing and
      // nothing was read.
      LiveStorage_CheckStatsIntegrity(controller, LIVESTORAGE_SOURCE_RANKED, kind == LIVESTORAGE_RECORD_RESET ? 4 : 1,
                                      number);
      return ONLINE_TASK_FAILED;
    }
    // Freed as soon as its record is in the image; the pointer is cleared so that the later call
    // that frees all buffers does not free this one twice.
    zqStorageBuffer_Free(r.readBuffers[i]);
    r.readBuffers[i] = nullptr;
  }
  zqStorageRequest_FreeBuffers(&r);
  return LIVESTORAGE_RECORDS_TAKEN;
}

float ReadTimeoutSeconds() {
  return Dvar_FindByHash(LIVESTORAGE_DVAR_READ_TIMEOUT) ? Dvar_GetFloatByHash(LIVESTORAGE_DVAR_READ_TIMEOUT) : 20.0f;
}

// The waits run on the machine's clock: the back-offs' may be a test's.
uint32_t WaitDeadline() { return Sys_GetTimeMs() + static_cast<uint32_t>(ReadTimeoutSeconds() * 1000.0f); }

// The signed difference keeps this right when the millisecond clock wraps: with a deadline of 0x10
// and a clock at 0xFFFFFFF0 the difference is 32, so time is left. It holds for waits below 2^31
// ms.
bool Before(uint32_t deadline) { return static_cast<int32_t>(deadline - Sys_GetTimeMs()) > 0; }

// The telemetry cohort's share of users: the smallest, the users whose digest falls on 0.
constexpr float LIVESTORAGE_USER_SAMPLING = 0.0f;

// The read's ids in common data: the lobby connection's and the machine's keep their upper half
// in the "Low" member (the stored layout every platform shares), the user's in "High".
void StoreReadIds(int controller) {
  uint64_t connection = 0;
  zqLobbyService_GetUserId(controller, &connection);
  // The first name takes the upper half and the second the lower: for an id of 0x0000000100000002
  // "connectionIDChunkLow" gets 1 and "connectionIDChunkHigh" gets 2. The order of the names is
  // part of the stored layout and must not be swapped to match their wording.
  LiveStorage_StoreIdHalves(controller, "connectionIDChunkLow", "connectionIDChunkHigh", connection);
  LiveStorage_StoreIdHalves(controller, "consoleIDChunkLow", "consoleIDChunkHigh", Live_GetMachineId(1));
  if (QZSteam_IsLoggedOn()) LiveStorage_StoreIdHalves(controller, "playerXuidHigh", "playerXuidLow", Live_GetXuid(controller));
}

}  // namespace

// True means a read is under way, be it a new one or one already active for the controller. On
// false the ranked source stays invalid, because it is marked so before the checks that can refuse
// the start.
bool LiveStorage_StartStatsRead(int controller) {
  OnlineTaskSet* set = LiveStorage_GetTaskSet();
  const uint8_t c = static_cast<uint8_t>(controller);
  if (TaskManager_IsTaskActiveForController(set, LIVESTORAGE_TASK_STATS_READ, c)) return true;
  LiveStorage_SetSourceValid(controller, LIVESTORAGE_SOURCE_RANKED, false);
  if (!LiveStorage_IsNotOnRemoteServer() || !QZSteam_IsLoggedOn() || !Live_IsLobbyConnected(controller)) return false;
  // Asked only after the connection checks, so a start that could not go out anyway does not use
  // up an attempt.
  if (!TakeBackoff(s_los.read)) return false;
  OnlineTask* task = TaskManager_AllocTask(set, c, LIVESTORAGE_TASK_STATS_READ);
  if (!task) return false;
  zqStorageRequest& r = s_los.request;
  zqStorageRequest_FreeBuffers(&r);
  zqStorageRequest_Reset(&r);
  for (const char* name : {"commondata", "mpdata"}) {
    uint8_t* buffer = zqStorageBuffer_Alloc();
    if (!buffer) {
      // The pool is in use elsewhere: tried again on a later frame.
      zqStorageRequest_FreeBuffers(&r);
      TaskManager_ReleaseTask(task);
      return false;
    }
    zqStorageRequest_AddFile(&r, name, 0, buffer, ZQ_STORAGE_BUFFER_SIZE, false);
  }
  zqStorage_SetContext(&r, LIVESTORAGE_CONTEXT);
  r.owner = Online_GetControllerAccountId(controller);
  TaskManager_SetUserData(task, reinterpret_cast<uint64_t>(&r));
  if (zqUserStorage_StartReadFiles(task, &r)) return true;
  zqStorageRequest_FreeBuffers(&r);
  return false;
}

// Polled until it returns something other than in progress, by LiveStorage_WaitForStatsRead among
// others. Until the lobby and the inventory are both ready it does not even poll the storage, so a
// finished download can wait here.
int LiveStorage_OnStatsRead(int slot) {
  OnlineTask* task = Slot(slot);
  if (!task) return ONLINE_TASK_FAILED;
  const int controller = task->controller;
  // The double-XP mark the loaded data takes comes from the online inventory.
  if (!Live_IsLobbyConnected(controller) || !Inventory_IsReady(controller)) return ONLINE_TASK_IN_PROGRESS;
  zqStorageRequest& r = s_los.request;
  const int result = zqUserStorage_PollFiles(task, &r);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  if (result == ONLINE_TASK_SUCCEEDED) s_los.read.attempts = 0;
  Live_CloseGettingDataPopup();
  // The task must be released before the restart further down: LiveStorage_StartStatsRead returns
  // early while a read task is active for the controller, and no new read would begin.
  if (task->active) TaskManager_ReleaseTask(task);
  // The player may have moved to another stats source while the read ran; the records are then
  // dropped and the image stays as it is.
  if (!LiveStorage_IsNotOnRemoteServer() || LiveStorage_GetStatsSource(controller) != LIVESTORAGE_SOURCE_RANKED) {
    zqStorageRequest_FreeBuffers(&r);
    return ONLINE_TASK_FAILED;
  }
  if (result == ONLINE_TASK_FAILED) {
    zqStorageRequest_FreeBuffers(&r);
    // The error code is read after the buffers are freed but before the reset of the request, so
    // freeing must leave it alone. No records at all means a new player, who gets defaults and a
    // valid source.
    if (r.errorCode == ZQ_STORAGE_NO_RECORDS) {
      LiveStorage_SetSourceValid(controller, LIVESTORAGE_SOURCE_RANKED, true);
      LiveStorage_ResetStatsToDefaults(controller, LIVESTORAGE_SOURCE_RANKED);
      return ONLINE_TASK_SUCCEEDED;
    }
    zqStorageRequest_Reset(&r);
    // The restart passes through the back-off, so repeated failures do not turn into a tight loop.
    // This task still reports failure, even when a new read has begun.
    LiveStorage_StartStatsRead(controller);
    return ONLINE_TASK_FAILED;
  }
  LiveStorage_SetSourceValid(controller, LIVESTORAGE_SOURCE_RANKED, true);
  const int taken = TakeRecords(controller);
  if (taken != LIVESTORAGE_RECORDS_TAKEN) return taken;
  LiveStorage_VerifyStats(controller, LIVESTORAGE_SOURCE_RANKED);
  // Asked again because the check just before can take the validity away; ids, the script event
  // and the cohort are only for data that passed.
  if (LiveStorage_IsSourceValid(controller, LIVESTORAGE_SOURCE_RANKED)) {
    StoreReadIds(controller);
    LiveStorage_NotifyScript(controller, LIVESTORAGE_RESET_LOADOUTS_EVENT);
    Live_UpdateTelemetryCohort(controller, LIVESTORAGE_USER_SAMPLING);
  }
  return ONLINE_TASK_SUCCEEDED;
}

bool LiveStorage_OfferGettingDataPopup(int controller) {
  if (!Live_IsOnlineGame() || !Live_CanShowGettingDataPopup(controller) || !Sys_IsMainThread() ||
      LiveStorage_GetStatsSource(controller) == LIVESTORAGE_SOURCE_PRIVATE) {
    return false;
  }
  return Live_OpenGettingDataPopup();
}

// Drives the read itself instead of waiting for the frame to do it. The deadline is taken once and
// shared by all slots. The task is held by reference, so its state is looked at afresh each round:
// a failed read that restarts in the same slot is waited for as well, until the deadline.
void LiveStorage_WaitForStatsRead(int controller) {
  OnlineTaskSet* set = LiveStorage_GetTaskSet();
  const uint32_t deadline = WaitDeadline();
  for (int slot = 0; slot < ONLINE_TASKS_PER_SET; slot++) {
    const OnlineTask& task = set->tasks[slot];
    while (task.active && task.taskType == LIVESTORAGE_TASK_STATS_READ && task.controller == controller) {
      // The inventory the read waits for moves on only in the frame: here the wait would just
      // run to its bound. The frame completes the read.
      if (!Inventory_IsReady(controller)) break;
      if (LiveStorage_OnStatsRead(slot) == ONLINE_TASK_SUCCEEDED || !Before(deadline)) break;
      zqLobbyService_Frame(controller);
      Sys_Sleep(static_cast<int>(LIVESTORAGE_WAIT_STEP_MS));
    }
  }
}

void LiveStorage_ReadStatsBlocking(int controller) {
  // Offline no lobby can come: nothing to wait for.
  if (!QZSteam_IsLoggedOn() || !zqLobbyService_Peek()) return;
  const uint32_t deadline = WaitDeadline();
  // The callbacks and the lobby frame are run here because the connection could not progress while
  // this loop blocks. This wait and the one for the read each take their own deadline, so together
  // they can last twice the timeout, 40 seconds by default.
  while (!Live_IsLobbyConnected(controller) && Before(deadline)) {
    QZSteam_RunCallbacks();
    zqLobbyService_Frame(controller);
    Sys_Sleep(static_cast<int>(LIVESTORAGE_WAIT_STEP_MS));
  }
  if (LiveStorage_StartStatsRead(controller)) LiveStorage_WaitForStatsRead(controller);
  Live_CloseGettingDataPopup();
}

void LiveStorage_WriteStats(int controller) { LiveStorage_StartStatsWrite(controller); }

// Takes the marked sections, packs them into the staging record and starts one upload for them. It
// returns without a word when there is nothing valid or changed to send, or while an earlier
// upload still holds the staging record.
void LiveStorage_StartStatsWrite(int controller) {
  const int source = LIVESTORAGE_SOURCE_RANKED;
  if (!LiveStorage_IsSourceValid(controller, source) || !LiveStorage_IsStatsChanged(controller, source) ||
      LiveStorage_IsStagingBusy()) {
    return;
  }
  if (!QZSteam_IsLoggedOn() || !Live_IsOnlineServiceConnected(controller) || Com_IsCompressionLockHeld()) {
    // Nothing has been taken yet, so the section marks are still in place; the failed mark is what
    // lets LiveStorage_ShouldRetryStatsWrite ask for another try.
    LiveStorage_SetWriteFailed(controller, source, true);
    return;
  }
  zqStorageRequest& r = s_los.request;
  zqStorageRequest_FreeBuffers(&r);
  zqStorageRequest_Reset(&r);
  zqStorage_SetContext(&r, LIVESTORAGE_CONTEXT);
  r.owner = Online_GetControllerAccountId(controller);
  static const struct {
    int flag;
    const char* name;
    int section;
  } kRecords[] = {{0, "commondata", PLAYERDATA_SECTION_COMMON}, {1, "mpdata", PLAYERDATA_SECTION_RANKED}};
  int sections[2];
  for (const auto& record : kRecords) {
    if (!LiveStorage_IsSectionWritten(controller, source, record.flag)) continue;
    // Stored before the file is added, while the count is still this entry's index, so sections[i]
    // and the request's entry i stay a pair.
    sections[r.count] = record.section;
    zqStorageRequest_AddFile(&r, record.name, 0, nullptr, 0, true);
    // Cleared when the section is taken, not when the upload ends, so a change made meanwhile
    // marks it again and goes out with the next write.
    LiveStorage_SetSectionWritten(controller, source, record.flag, false);
  }
  uint8_t* staging = LiveStorage_BeginStaging();
  if (!staging) {
    RemarkSections(controller, r);
    return;
  }
  if (r.count == 0) {
    LiveStorage_EndStaging();
    LiveStorage_SetStatsDirty(controller, source, false);
    return;
  }
  const uint8_t* image = LiveStorage_GetSourceImage(controller, source);
  uint32_t offset = 0;
  for (uint32_t i = 0; i < r.count; i++) {
    // Records lie back to back in the staging record: if the first packs to 1000 bytes, the second
    // starts at offset 1000 and has that much less room. A size of 0 means the record could not be
    // packed, and the whole write is given up.
    const uint32_t packed = LiveStorage_PackStatsRecord(image, sections[i], staging + offset, LIVESTORAGE_STAGING_ROOM - offset);
    if (!packed) {
      AbandonWrite(controller);
      return;
    }
    // The request points into the staging record and holds no copy, so staging has to stay taken
    // until LiveStorage_OnStatsWritten ends it.
    r.writeData[i] = staging + offset;
    r.writeSizes[i] = packed;
    offset += packed;
  }
  OnlineTask* task =
      TaskManager_AllocTask(LiveStorage_GetTaskSet(), static_cast<uint8_t>(controller), LIVESTORAGE_TASK_STATS_WRITE);
  if (!task) {
    AbandonWrite(controller);
    return;
  }
  TaskManager_SetUserData(task, reinterpret_cast<uint64_t>(&r));
  if (!zqUserStorage_StartUploadFiles(task, &r, true)) {
    if (task->active) TaskManager_ReleaseTask(task);
    AbandonWrite(controller);
    return;
  }
  // Reached only once the upload has started; a later failure sets the dirty mark again in
  // LiveStorage_OnStatsWritten.
  LiveStorage_SetStatsDirty(controller, source, false);
}

int LiveStorage_OnStatsWritten(int slot) {
  OnlineTask* task = Slot(slot);
  if (!task) return ONLINE_TASK_FAILED;
  const int controller = task->controller;
  zqStorageRequest& r = s_los.request;
  const int result = zqUserStorage_PollUpload(task, &r);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  // Done for success and failure alike: as long as staging is held, LiveStorage_StartStatsWrite
  // refuses every new upload.
  LiveStorage_EndStaging();
  LiveStorage_CloseMenu(controller, LIVESTORAGE_WRITING_DATA_POPUP);
  if (task->active) TaskManager_ReleaseTask(task);
  if (result == ONLINE_TASK_SUCCEEDED) {
    LiveStorage_SetWriteFailed(controller, LIVESTORAGE_SOURCE_RANKED, false);
    for (uint32_t i = 0; i < r.count; i++) {
      const qvUserFileReceiptData& receipt = r.receiptData[i];
      if (!receipt.dataLength) continue;
      OnlineTask* blob = TaskManager_AllocTask(LiveStorage_GetTaskSet(), static_cast<uint8_t>(controller),
                                               LIVESTORAGE_TASK_STATS_BLOB);
      const uint32_t length = receipt.dataLength < QV_USER_FILE_RECEIPT_DATA ? receipt.dataLength : QV_USER_FILE_RECEIPT_DATA;
      // Each receipt needs a task of its own. When none is free the receipt is skipped, and the
      // upload still counts as succeeded.
      if (blob) zqLeaderboardQuery_StartTask14(blob, receipt.data, length);
    }
    return result;
  }
  // All three marks are needed for another try: the failed mark asks for the retry, the dirty mark
  // lets the write start, and the section marks tell it what to pack.
  LiveStorage_SetWriteFailed(controller, LIVESTORAGE_SOURCE_RANKED, true);
  LiveStorage_SetStatsDirty(controller, LIVESTORAGE_SOURCE_RANKED, true);
  RemarkSections(controller, r);
  return result;
}

bool LiveStorage_ShouldRetryStatsWrite(int controller) {
  if (LiveStorage_GetStatsSource(controller) != LIVESTORAGE_SOURCE_RANKED ||
      !LiveStorage_IsWriteFailed(controller, LIVESTORAGE_SOURCE_RANKED)) {
    return false;
  }
  // The back-off is asked last, so it is used only when a failed ranked write is really waiting.
  return TakeBackoff(s_los.retry);
}

void LiveStorage_ResetOnlineStatsForTest() {
  zqStorageRequest_FreeBuffers(&s_los.request);
  zqStorageRequest_Reset(&s_los.request);
  s_los.read = {};
  s_los.retry = {};
}
