#include "playerdata/live_storage_content_server.h"

#include <cstring>

#include "core/platform/sys_console.h"
#include "online/community/online_account.h"
#include "online/platform/live_service.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_content.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_content_streaming.h"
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
constexpr uint32_t CS_PLATFORM = 0x20000, CS_PUBLISHER_REQUEST = 0x100000, CS_DOWNLOAD = 0x200000;

struct ListingTask {
  LiveStorageListingRequest request;
  LiveStorageListing* cache;
  zqContentRequest content;
};

struct ContentServerGlobals {
  uint32_t state;
  uint32_t memory;
  LiveStorageListing primary, secondary;
  ListingTask listing;
  qvContentFileInfo pool[LIVESTORAGE_CS_FILE_POOL];
  bool poolReady;
};
ContentServerGlobals s_cs = {0, LIVESTORAGE_CS_MEMORY_RESET, {}, {}, {}, {}, false};

bool Complete() { return (s_cs.memory & LIVESTORAGE_CS_MEMORY_COMPLETE) != 0; }

bool LobbyConnected() {
  const qvLobbyService* service = zqLobbyService_Peek();
  return service && service->getStatus() == QV_LOBBY_CONNECTED;
}

bool Usable(int controller) {
  return controller == 0 && LiveStorage_IsContentServerReady(controller) && Live_IsLobbyConnected(controller) &&
         Live_IsOnlineServiceConnected(controller);
}

OnlineTaskSet* Tasks() { return LiveStorage_GetTaskSet(); }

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
constexpr OperationType kOperations[] = {
    {"getlisting", 17},   {"getdescriptors", 18}, {"readfile", 20},           {"removefile", 21},
    {"writefile", 22},    {"settags", 23},        {"copyotherfile", 24},      {"uploadsummary", 25},
    {"listpublisherfiles", 27}, {"downloadpublisherfile", 28},
};

}  // namespace

void LiveStorage_CS_AllocMemory() {
  if (Complete()) return;
  if (s_cs.memory == LIVESTORAGE_CS_MEMORY_RESET) s_cs.memory = 0;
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
  streaming->pump();
  return 2;
}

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

bool LiveStorage_GetListing(int controller, const LiveStorageListingRequest* request) {
  if (!request || request->owner == 0 || !Usable(controller)) return false;
  if (TaskManager_IsTaskActive(Tasks(), LIVESTORAGE_TASK_GET_LISTING)) return false;
  const bool own = request->owner == Online_GetControllerAccountId(controller).id;
  LiveStorageListing* cache = own ? &s_cs.primary : &s_cs.secondary;
  const uint32_t now = LiveStorage_NowMs();
  if (cache->valid && cache->owner == request->owner && now - cache->fetchTime < LIVESTORAGE_CS_LISTING_MAX_AGE_MS) {
    if (request->onComplete) request->onComplete(controller, cache);
    return false;
  }
  cache->valid = false;
  OnlineTask* task = TaskManager_AllocTask(Tasks(), static_cast<uint8_t>(controller), LIVESTORAGE_TASK_GET_LISTING);
  if (!task) return false;
  ListingTask& t = s_cs.listing;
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
  const uint32_t count = result == ONLINE_TASK_SUCCEEDED && task->remoteTask ? task->remoteTask->getNumResults() : 0;
  if (task->active) TaskManager_ReleaseTask(task);
  if (result == ONLINE_TASK_SUCCEEDED && t.cache) {
    t.cache->owner = t.request.owner;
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
  s_cs.primary.valid = false;
  LiveStorageListingRequest request = {};
  request.owner = Online_GetControllerAccountId(controller).id;
  request.onComplete = NotifyOwnListing;
  LiveStorage_GetListing(controller, &request);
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
  const uint32_t slot = (static_cast<uint32_t>(fileId >> 32) ^ static_cast<uint32_t>(fileId)) % LIVESTORAGE_CS_FILE_POOL;
  s_cs.pool[slot] = *info;
}

const qvContentFileInfo* LiveStorage_GetStoredFileInfo(uint64_t fileId) {
  if (!s_cs.poolReady) return nullptr;
  const uint32_t slot = (static_cast<uint32_t>(fileId >> 32) ^ static_cast<uint32_t>(fileId)) % LIVESTORAGE_CS_FILE_POOL;
  return s_cs.pool[slot].fileId == fileId ? &s_cs.pool[slot] : nullptr;
}

void LiveStorage_ShutdownContentServer(int controller) {
  if (controller == 0) {
    LiveStorage_PumpTasks();
    if (s_cs.state == LIVESTORAGE_CS_SHUT_DOWN) return;
  }
  const uint8_t c = static_cast<uint8_t>(controller);
  for (uint32_t type = 17; type <= 26; type++) TaskManager_CancelTasksOfTypeForController(Tasks(), type, c);
  for (uint32_t type : {27u, 28u}) TaskManager_CancelTasksOfTypeForController(Tasks(), type, c);
  if (qvLobbyService* service = zqLobbyService_Peek()) service->pump();
  for (OnlineTask& task : Tasks()->tasks) {
    if (task.active && task.controller == c && task.taskType >= 17 && task.taskType <= 28) TaskManager_ReleaseTask(&task);
  }
  s_cs.state = LIVESTORAGE_CS_SHUT_DOWN;
}

void LiveStorage_ResetContentServerForTest() {
  s_cs.state = 0;
  s_cs.memory = LIVESTORAGE_CS_MEMORY_RESET;
  s_cs.primary = {};
  s_cs.secondary = {};
  s_cs.listing = {};
  s_cs.poolReady = false;
}
