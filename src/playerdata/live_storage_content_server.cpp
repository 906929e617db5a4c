/*
 * Runs listings and publisher-file downloads as online tasks over the lobby's content streaming,
 * with the module's state in one static record. The memory flags must be complete and the lobby
 * and online service connected before initialisation sets the ready state that requests depend on.
 * A start function copies the request into the record for its kind of task and starts it; the
 * matching done handler polls the task by slot, releases it and then calls the request's
 * callbacks. Own and other users' listings are cached apart, and unstreamed publisher files can
 * also come from the disk cache. Shutdown cancels and releases the tasks and drops the ready
 * state, so initialisation has to run again.
 */
#include "playerdata/live_storage_content_server.h"

#include <cstring>

#include "core/platform/sys_console.h"
#include "online/community/disk_cache.h"
#include "online/community/online_account.h"
#include "online/platform/live_service.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_content.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_content_streaming.h"
#include "online/services/qv_http_client.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_storage_operation.h"
#include "playerdata/live_storage_tasks.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"

namespace {

// The blocks the memory flags stand for. This program keeps them in the module record, so that
// an allocation cannot fail; the flags still say which blocks are in use.
constexpr uint32_t CS_PRIMARY = 0x2, CS_SECONDARY = 0x4, CS_LISTING_REQUEST = 0x8, CS_READ_TASK = 0x40;
constexpr uint32_t CS_REQUEST_BLOCKS = 0x10 | 0x20 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000;
// Together with the two lines above, these bits add up to LIVESTORAGE_CS_MEMORY_MASK: 0x1FFE from
// the low blocks plus 0x320000 from these three gives 0x321FFE. A bit dropped here would keep the
// memory from becoming complete.
constexpr uint32_t CS_PLATFORM = 0x20000, CS_PUBLISHER_REQUEST = 0x100000, CS_DOWNLOAD = 0x200000;

// The running listing's request copy and the cache it fills. There is one such record for both
// caches, so an own listing and another user's listing cannot run at the same time.
struct ListingTask {
  LiveStorageListingRequest request;
  // Points at the primary or the secondary listing in the same static record, chosen when the task
  // starts.
  LiveStorageListing* cache;
  zqContentRequest content;
};

// Forwards each received block to the current download's data callback.
class csReadPublisherFileInterceptor : public qvDownloadInterceptor {
 public:
  bool wantsData(uint32_t, bool) override { return true; }
  uint32_t onData(const uint8_t* bytes, uint32_t count) override;
};

struct DownloadTask {
  LiveStorageDownloadRequest request;
  // Bytes passed on so far in a streamed download; it stays 0 for a download into a buffer, whose
  // size comes from info instead.
  uint32_t received;
  bool cancelled;
  zqContentRequest content;
  qvContentFileInfo info;
};

struct PublisherListingTask {
  LiveStoragePublisherListingRequest request;
  zqContentRequest content;
};

// The task records are single and reused, so a start function must see that no task of its type is
// active before it overwrites one.
struct ContentServerGlobals {
  uint32_t state;
  uint32_t memory;
  LiveStorageListing primary, secondary;
  ListingTask listing;
  PublisherListingTask publisher;
  DownloadTask download;
  qvContentFileInfo pool[LIVESTORAGE_CS_FILE_POOL];
  bool poolReady;
};
ContentServerGlobals s_cs = {0, LIVESTORAGE_CS_MEMORY_RESET, {}, {}, {}, {}, {}, {}, false};

// Called on the HTTP client's worker thread while the download runs; the main thread leaves the
// record alone until the task has ended.
uint32_t csReadPublisherFileInterceptor::onData(const uint8_t* bytes, uint32_t count) {
  DownloadTask& d = s_cs.download;
  // The callback gets the count before this block is added, which is the block's offset. Blocks of
  // 4096, 4096 and 1000 bytes arrive with offsets 0, 4096 and 8192, and received ends at 9192.
  if (d.request.onData) d.request.onData(bytes, count, d.received, d.request.owner);
  d.received += count;
  return count;
}

// One object serves every streamed download, since it has no fields and works on the static
// download record. It is never deleted, so the pointer given to a task stays valid.
csReadPublisherFileInterceptor* Interceptor() {
  static csReadPublisherFileInterceptor* interceptor = new csReadPublisherFileInterceptor();
  return interceptor;
}

// The disk cache's general cache holds publisher files as storage files under their key.
bool ReadFromDiskCache(uint64_t key, void* buffer, uint32_t size) {
  DiskCacheEntry entry;
  // A zero key means no caching. An entry larger than the buffer counts as a miss, so a 5000-byte
  // entry asked for with a 4096-byte buffer is downloaded instead of being cut short.
  if (!key || !buffer || !DiskCache_HasEntry(DISKCACHE_GENERAL, key, DCKIND_STORAGE_FILE) ||
      !DiskCache_GetEntry(DISKCACHE_GENERAL, key, DCKIND_STORAGE_FILE, &entry) || entry.size > size)
    return false;
  return DiskCache_ReadEntry(DISKCACHE_GENERAL, key, DCKIND_STORAGE_FILE, entry.size, buffer);
}

bool Complete() { return (s_cs.memory & LIVESTORAGE_CS_MEMORY_COMPLETE) != 0; }

bool LobbyConnected() {
  const qvLobbyService* service = zqLobbyService_Peek();
  return service && service->getStatus() == QV_LOBBY_CONNECTED;
}

// The common gate of the three request starters: controller 0, an initialised content server with
// complete memory, and both connections up at this moment. Ready alone is not enough, because a
// connection can drop after initialisation.
bool Usable(int controller) {
  return controller == 0 && LiveStorage_IsContentServerReady(controller) && Live_IsLobbyConnected(controller) &&
         Live_IsOnlineServiceConnected(controller);
}

OnlineTaskSet* Tasks() { return LiveStorage_GetTaskSet(); }

// The listing itself is not passed on; the event just tells the menus that it changed. Without a
// Lua state, or when the event cannot begin, nothing is sent and LUI_EndEvent must not run.
void NotifyOwnListing(int controller, const LiveStorageListing*) {
  lua_State* L = LUI_GetLuaState();
  if (!L || !LUI_BeginEvent(controller, "live_storage_private_data_update", L)) return;
  LUI_SetFieldBool("dispatchChildren", true, L);
  LUI_EndEvent(L);
}

struct OperationType {
  const char* name;
  uint32_t type;
};
// Maps operation names to the task types that LiveStorage_IsContentTaskActive looks up. Types 19
// and 26 have no name here, though shutdown cancels them too.
constexpr OperationType kOperations[] = {
    {"getlisting", 17},   {"getdescriptors", 18}, {"readfile", 20},           {"removefile", 21},
    {"writefile", 22},    {"settags", 23},        {"copyotherfile", 24},      {"uploadsummary", 25},
    {"listpublisherfiles", 27}, {"downloadpublisherfile", 28},
};

}  // namespace

void LiveStorage_CS_AllocMemory() {
  if (Complete()) return;
  // The reset value is bit 0, which is no block flag, so it is cleared before the block flags are
  // gathered.
  if (s_cs.memory == LIVESTORAGE_CS_MEMORY_RESET) s_cs.memory = 0;
  // A listing is emptied when its flag is not yet set, so a reset followed by an allocation
  // discards both cached listings.
  if (!(s_cs.memory & CS_PRIMARY)) s_cs.primary = {};
  if (!(s_cs.memory & CS_SECONDARY)) s_cs.secondary = {};
  s_cs.memory |= CS_PRIMARY | CS_SECONDARY | CS_LISTING_REQUEST | CS_READ_TASK | CS_REQUEST_BLOCKS | CS_PLATFORM |
                 CS_PUBLISHER_REQUEST | CS_DOWNLOAD;
  if (!s_cs.poolReady) {
    for (qvContentFileInfo& info : s_cs.pool) info.reset();
    s_cs.poolReady = true;
  }
  if ((s_cs.memory & LIVESTORAGE_CS_MEMORY_MASK) == LIVESTORAGE_CS_MEMORY_MASK)
    s_cs.memory |= LIVESTORAGE_CS_MEMORY_COMPLETE;
}

// Clears the complete flag, which makes the server not ready although its state bits stay as they
// were. Stored file informations also become unreachable until the next allocation resets the
// pool.
void LiveStorage_CS_ResetMemory() {
  s_cs.memory = LIVESTORAGE_CS_MEMORY_RESET;
  s_cs.poolReady = false;
}

uint32_t LiveStorage_CS_GetMemoryFlags() { return s_cs.memory; }

int LiveStorage_SetContentServerCertificate(int controller) {
  qvContentStreaming* streaming = zqLobbyService_GetContentStreamingService(controller);
  if (!streaming) return -3;
  if (qvHTTPStorageOperation* storage = streaming->getStorageOperation())
    storage->setCACertificateFile(LIVESTORAGE_CS_CA_FILE);
  streaming->disableFinishHook(true);
  // The certificate file and the finish hook are set before this pump, so the streaming object
  // already has both when it runs.
  streaming->pump();
  return 2;
}

// Can be called repeatedly: it returns at once when ready or when a condition is not met, and a
// failed certificate step leaves the state unchanged for another try. After a shutdown the state
// goes from 1 to 2 and then to 6.
void LiveStorage_InitContentServer(int controller) {
  if ((s_cs.state & LIVESTORAGE_CS_READY) || !LobbyConnected() || !Live_IsOnlineServiceConnected(controller) ||
      !Complete())
    return;
  if (!(s_cs.state & LIVESTORAGE_CS_INITIALISED)) {
    // Online state never ends the process: a missing streaming object waits for a later frame.
    if (LiveStorage_SetContentServerCertificate(controller) != 2) {
      Sys_Print("Failed initialization of ZQ content server.\n");
      return;
    }
    s_cs.state = (s_cs.state & ~LIVESTORAGE_CS_SHUT_DOWN) | LIVESTORAGE_CS_INITIALISED;
  }
  s_cs.state |= LIVESTORAGE_CS_READY;
  // Must come after the ready bit is set, because LiveStorage_GetListing refuses requests until
  // then.
  LiveStorage_RefreshOwnListing(controller);
}

bool LiveStorage_IsContentServerReady(int controller) {
  return controller == 0 && (s_cs.state & LIVESTORAGE_CS_READY) && Complete();
}

uint32_t LiveStorage_GetContentServerState(int) { return s_cs.state; }

bool LiveStorage_IsContentTaskActive(int controller, const char* operation) {
  if (!operation || !LiveStorage_IsContentServerReady(controller) || !LobbyConnected()) return false;
  for (const OperationType& op : kOperations) {
    if (strcmp(op.name, operation) == 0)
      return TaskManager_IsTaskActiveForController(Tasks(), op.type, static_cast<uint8_t>(controller));
  }
  return false;
}

// False covers refusals, failed starts and cached answers alike, so a caller learns of a cached
// answer through onComplete, which runs before this returns. A refusal or failed start calls
// neither callback from here.
bool LiveStorage_GetListing(int controller, const LiveStorageListingRequest* request) {
  if (!request || request->owner == 0 || !Usable(controller)) return false;
  if (TaskManager_IsTaskActive(Tasks(), LIVESTORAGE_TASK_GET_LISTING)) return false;
  const bool own = request->owner == Online_GetControllerAccountId(controller).id;
  LiveStorageListing* cache = own ? &s_cs.primary : &s_cs.secondary;
  const uint32_t now = LiveStorage_NowMs();
  // The unsigned subtraction stays right when the millisecond clock wraps: fetched at 0xFFFFFF00
  // and asked at 0x100, the age is 512. An age of 59999 is served from the cache, 60000 is fetched
  // again.
  if (cache->valid && cache->owner == request->owner && now - cache->fetchTime < LIVESTORAGE_CS_LISTING_MAX_AGE_MS) {
    if (request->onComplete) request->onComplete(controller, cache);
    return false;
  }
  // The task writes its results straight into this cache's files, so the old listing is given up
  // first. It stays invalid if the start or the task fails.
  cache->valid = false;
  OnlineTask* task = TaskManager_AllocTask(Tasks(), static_cast<uint8_t>(controller), LIVESTORAGE_TASK_GET_LISTING);
  if (!task) return false;
  ListingTask& t = s_cs.listing;
  // The copy is shallow: the name filter remains the caller's string.
  t.request = *request;
  t.cache = cache;
  t.content = {};
  t.content.userId = request->owner;
  t.content.value = request->category;
  t.content.firstValue = request->typeFilter;
  t.content.secondValue = request->maxAge;
  t.content.nameFilter = request->nameFilter;
  t.content.results = cache->files;
  t.content.maximum = LIVESTORAGE_CS_LISTING_FILES;
  zqContent_StartTask2(task, &t.content);
  // No remote task means the start failed. The slot is released only while still active, so one
  // that has already ended is not released twice.
  if (!task->remoteTask) {
    if (task->active) TaskManager_ReleaseTask(task);
    return false;
  }
  return true;
}

int LiveStorage_OnListingDone(int slot) {
  OnlineTask* task = &Tasks()->tasks[slot];
  ListingTask& t = s_cs.listing;
  const int controller = task->controller;
  const int result = zqContent_PollInto(task, &t.content, false);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  // The result count comes from the remote task, so it is read before the slot is released.
  const uint32_t count = result == ONLINE_TASK_SUCCEEDED && task->remoteTask ? task->remoteTask->getNumResults() : 0;
  if (task->active) TaskManager_ReleaseTask(task);
  if (result == ONLINE_TASK_SUCCEEDED && t.cache) {
    t.cache->owner = t.request.owner;
    // The files array holds 32 entries, so 40 results would be stored as a count of 32. No results
    // still make a valid listing, with count 0.
    t.cache->count = count < LIVESTORAGE_CS_LISTING_FILES ? count : LIVESTORAGE_CS_LISTING_FILES;
    t.cache->fetchTime = LiveStorage_NowMs();
    t.cache->valid = true;
    if (t.request.onComplete) t.request.onComplete(controller, t.cache);
  } else if (t.request.onFailure) {
    t.request.onFailure(controller, t.request.userValue, t.content.errorCode);
  }
  return result;
}

void LiveStorage_RefreshOwnListing(int controller) {
  // Without this, a listing less than a minute old would answer the request and nothing new would
  // be fetched. The request has no failure callback, so a failed refresh sends no event.
  s_cs.primary.valid = false;
  LiveStorageListingRequest request = {};
  request.owner = Online_GetControllerAccountId(controller).id;
  request.onComplete = NotifyOwnListing;
  LiveStorage_GetListing(controller, &request);
}

bool LiveStorage_ListPublisherFiles(int controller, const LiveStoragePublisherListingRequest* request) {
  if (!request || !Usable(controller)) return false;
  if (TaskManager_IsTaskActive(Tasks(), LIVESTORAGE_TASK_LIST_PUBLISHER_FILES)) return false;
  OnlineTask* task =
      TaskManager_AllocTask(Tasks(), static_cast<uint8_t>(controller), LIVESTORAGE_TASK_LIST_PUBLISHER_FILES);
  if (!task) return false;
  PublisherListingTask& t = s_cs.publisher;
  t.request = *request;
  t.content = {};
  t.content.value = request->category;
  t.content.firstValue = request->firstFilter;
  t.content.secondValue = request->secondFilter;
  t.content.nameFilter = request->nameFilter;
  t.content.results = request->results;
  // Without a results array the maximum is 0, and the done handler then reports a count of 0.
  t.content.maximum = request->results ? request->maximum : 0;
  // Points at the static copy, not the caller's request, so the caller's struct may go once this
  // returns. The arrays and pointers inside it must last until the task ends.
  TaskManager_SetUserData(task, reinterpret_cast<uint64_t>(&t.request));
  zqContent_StartTask3(task, &t.content);
  if (!task->remoteTask) {
    if (task->active) TaskManager_ReleaseTask(task);
    return false;
  }
  return true;
}

int LiveStorage_OnPublisherListingDone(int slot) {
  OnlineTask* task = &Tasks()->tasks[slot];
  PublisherListingTask& t = s_cs.publisher;
  const int controller = task->controller;
  const int result = zqContent_PollInto(task, &t.content, false);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  const uint32_t count = result == ONLINE_TASK_SUCCEEDED && task->remoteTask ? task->remoteTask->getNumResults() : 0;
  if (task->active) TaskManager_ReleaseTask(task);
  if (result == ONLINE_TASK_SUCCEEDED) {
    // Limits the count to what the caller's array can hold: 12 results with a maximum of 8 give 8.
    // It is written before onSuccess, which can therefore read it.
    if (t.request.resultCount) *t.request.resultCount = count < t.content.maximum ? count : t.content.maximum;
    if (t.request.onSuccess) t.request.onSuccess(controller, t.request.failure.userValue);
  } else if (t.request.failure.onFailure) {
    t.request.failure.onFailure(controller, t.request.failure.userValue, t.content.errorCode);
  }
  return result;
}

bool LiveStorage_DownloadPublisherFile(int controller, const LiveStorageDownloadRequest* request) {
  if (!request || !Usable(controller)) return false;
  if (TaskManager_IsTaskActive(Tasks(), LIVESTORAGE_TASK_DOWNLOAD_PUBLISHER_FILE)) return false;
  // A streamed request skips the disk cache, as it delivers through the data callback and not the
  // buffer. A hit calls no completion, so the caller must clear its servedFromCache flag
  // beforehand and test it after a true return.
  if (!request->stream && ReadFromDiskCache(request->cacheKey, request->buffer, request->bufferSize)) {
    if (request->servedFromCache) *request->servedFromCache = true;
    return true;
  }
  OnlineTask* task =
      TaskManager_AllocTask(Tasks(), static_cast<uint8_t>(controller), LIVESTORAGE_TASK_DOWNLOAD_PUBLISHER_FILE);
  if (!task) return false;
  DownloadTask& d = s_cs.download;
  d.request = *request;
  d.received = 0;
  d.cancelled = false;
  d.info.reset();
  d.content = {};
  d.content.fileId = request->fileId;
  d.content.results = &d.info;
  // The file goes either to the interceptor or to the buffer. A streamed request's buffer is not
  // handed on, even if one was given.
  if (request->stream) {
    d.content.interceptor = Interceptor();
  } else {
    d.content.buffer = request->buffer;
    d.content.bufferSize = request->bufferSize;
  }
  TaskManager_SetUserData(task, reinterpret_cast<uint64_t>(&d.request));
  zqContent_StartTask10(task, &d.content);
  if (!task->remoteTask) {
    if (task->active) TaskManager_ReleaseTask(task);
    return false;
  }
  return true;
}

// The transfer is not stopped and streamed blocks still reach the data callback. The flag is read
// when the task ends and is cleared by the next download that starts.
void LiveStorage_CancelPublisherDownload() { s_cs.download.cancelled = true; }

int LiveStorage_OnPublisherDownloadDone(int slot) {
  OnlineTask* task = &Tasks()->tasks[slot];
  DownloadTask& d = s_cs.download;
  const int controller = task->controller;
  const int result = zqContent_PollInto(task, &d.content, false);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  qvContentStreaming* streaming = zqLobbyService_GetContentStreamingService(controller);
  // Read before the task is released. Without a streaming object it is 0, which the check below
  // accepts, leaving the decision to the task's own result.
  const uint32_t status = streaming ? streaming->getLastHTTPStatus() : 0;
  if (task->active) TaskManager_ReleaseTask(task);
  const uint64_t value = d.request.failure.userValue;
  // Tested first, so a cancelled download reports completion even when the transfer failed, and
  // its data is not written to the disk cache.
  if (d.cancelled) {
    if (d.request.onComplete) d.request.onComplete(controller, value);
  } else if (result == ONLINE_TASK_SUCCEEDED && (status == 0 || (status >= 200 && status <= 299))) {
    const uint32_t size = d.request.stream ? d.received : d.info.fileSize;
    // The size is the one reported in the file information, so it must fit the buffer before that
    // many bytes are read from it.
    if (d.request.cacheKey && !d.request.stream && d.request.buffer && size <= d.request.bufferSize) {
      DiskCache_WriteEntry(DISKCACHE_GENERAL, d.request.cacheKey, DCKIND_STORAGE_FILE, "", 0, 0, 0, 0, false, size,
                           d.request.buffer);
    }
    if (d.request.onComplete) d.request.onComplete(controller, value);
  } else if (d.request.failure.onFailure) {
    d.request.failure.onFailure(controller, value, d.content.errorCode);
  }
  return result;
}

void LiveStorage_GetReadProgress(int, uint32_t* done, uint32_t* total) {
  if (done) *done = 0;
  if (total) *total = 0;
}
void LiveStorage_GetWriteProgress(int, uint32_t* done, uint32_t* total) {
  if (done) *done = 0;
  if (total) *total = 0;
}
uint32_t LiveStorage_GetReadFileSize(int) { return 0; }
uint32_t LiveStorage_GetWriteFileSize(int) { return 0; }

void LiveStorage_StoreFileInfo(uint64_t fileId, const qvContentFileInfo* info) {
  if (!info || !s_cs.poolReady) return;
  // Id 0x0000000100000005 gives 1 XOR 5 = 4, slot 4. Id 0x0000000200000006 also gives 4 and
  // replaces it, as the newest entry wins. LiveStorage_GetStoredFileInfo must use the same
  // formula.
  const uint32_t slot = (static_cast<uint32_t>(fileId >> 32) ^ static_cast<uint32_t>(fileId)) % LIVESTORAGE_CS_FILE_POOL;
  s_cs.pool[slot] = *info;
}

const qvContentFileInfo* LiveStorage_GetStoredFileInfo(uint64_t fileId) {
  if (!s_cs.poolReady) return nullptr;
  const uint32_t slot = (static_cast<uint32_t>(fileId >> 32) ^ static_cast<uint32_t>(fileId)) % LIVESTORAGE_CS_FILE_POOL;
  // Compares the id inside the stored information, so a slot taken over by another id gives null.
  // The pointer leads into the pool, and a later store to that slot changes what it shows.
  return s_cs.pool[slot].fileId == fileId ? &s_cs.pool[slot] : nullptr;
}

void LiveStorage_ShutdownContentServer(int controller) {
  if (controller == 0) {
    LiveStorage_PumpTasks();
    // Already shut down, so there is nothing left to cancel. State 0, never initialised, still
    // goes through the steps below.
    if (s_cs.state == LIVESTORAGE_CS_SHUT_DOWN) return;
  }
  const uint8_t c = static_cast<uint8_t>(controller);
  for (uint32_t type = 17; type <= 26; type++) TaskManager_CancelTasksOfTypeForController(Tasks(), type, c);
  for (uint32_t type : {27u, 28u}) TaskManager_CancelTasksOfTypeForController(Tasks(), type, c);
  // The lobby service is pumped between cancelling the tasks and releasing their slots; the loop
  // below then frees those of types 17 to 28 that are still active.
  if (qvLobbyService* service = zqLobbyService_Peek()) service->pump();
  for (OnlineTask& task : Tasks()->tasks) {
    if (task.active && task.controller == c && task.taskType >= 17 && task.taskType <= 28) TaskManager_ReleaseTask(&task);
  }
  // Assigned whole, which drops the ready and initialised bits together, so the next
  // initialisation sets the certificate again.
  s_cs.state = LIVESTORAGE_CS_SHUT_DOWN;
}

void LiveStorage_ContentServerOfflineFrame(int controller) {
  // The shutdown clears the initialised bit, so further offline frames do nothing.
  if (controller == 0 && (s_cs.state & LIVESTORAGE_CS_INITIALISED)) LiveStorage_ShutdownContentServer(controller);
}

void LiveStorage_ResetContentServerForTest() {
  s_cs.state = 0;
  s_cs.memory = LIVESTORAGE_CS_MEMORY_RESET;
  s_cs.primary = {};
  s_cs.secondary = {};
  s_cs.listing = {};
  s_cs.publisher = {};
  s_cs.download = {};
  // The pool's old entries stay in place but cannot be reached, and the next allocation resets
  // them.
  s_cs.poolReady = false;
}
