#include "playerdata/live_storage_cs.h"

#include <atomic>

#include "online/platform/online_task.h"
#include "playerdata/live_storage_content_server.h"
#include "playerdata/live_storage_tasks.h"

namespace {

// One listing and one download at a time: the content server runs a single task of each type,
// so the caller's request is kept here until its task ends. A reset detaches them, so a
// cancelled task's late answer reaches nobody.
struct LiveStorageCSGlobals {
  LiveStorageCSListRequest list;
  bool listing;
  LiveStorageCSDownloadRequest download;
  std::atomic<bool> downloading;
  std::atomic<uint32_t> received;
};
LiveStorageCSGlobals s_lscs;

void OnListed(int controller, uint64_t) {
  if (!s_lscs.listing) return;
  s_lscs.listing = false;
  if (s_lscs.list.onSuccess) s_lscs.list.onSuccess(controller, s_lscs.list.category);
}

void OnListFailed(int controller, uint64_t, uint32_t error) {
  if (!s_lscs.listing) return;
  s_lscs.listing = false;
  if (s_lscs.list.onFailure) s_lscs.list.onFailure(controller, s_lscs.list.category, error);
}

// Runs on the HTTP client's worker thread; the request is not rewritten while a download runs.
void OnData(const void* data, uint32_t size, uint32_t soFar, uint64_t) {
  if (!s_lscs.downloading.load(std::memory_order_acquire)) return;
  const LiveStorageCSDownloadRequest& d = s_lscs.download;
  if (d.onData) d.onData(data, size, soFar, d.size, d.fileId);
  s_lscs.received.fetch_add(size, std::memory_order_relaxed);
}

void OnDownloaded(int controller, uint64_t) {
  if (!s_lscs.downloading.exchange(false)) return;
  const LiveStorageCSDownloadRequest& d = s_lscs.download;
  // A buffered transfer succeeds only with the listed size; a stream reports what it delivered.
  const uint32_t size = d.stream ? s_lscs.received.load(std::memory_order_relaxed) : d.size;
  if (d.onDone) d.onDone(controller, d.fileId, size);
}

void OnDownloadFailed(int controller, uint64_t, uint32_t error) {
  if (!s_lscs.downloading.exchange(false)) return;
  if (s_lscs.download.onFailure) s_lscs.download.onFailure(controller, error);
}

}  // namespace

bool LiveStorage_CS_IsReady(int controller) { return LiveStorage_IsContentServerReady(controller); }

bool LiveStorage_CS_IsOperationActive(int controller, const char* operation) {
  return LiveStorage_IsContentTaskActive(controller, operation);
}

bool LiveStorage_CS_ListPublisherFiles(int controller, const LiveStorageCSListRequest* request) {
  // The running listing keeps its request; a stale flag (its task dropped unanswered) does not.
  if (!request || TaskManager_IsTaskActive(LiveStorage_GetTaskSet(), LIVESTORAGE_TASK_LIST_PUBLISHER_FILES))
    return false;
  LiveStoragePublisherListingRequest r = {};
  r.failure = {OnListFailed, 0};
  r.category = request->category;
  r.firstFilter = request->offset;
  r.nameFilter = request->fileName;
  r.results = request->info;
  r.maximum = request->info ? request->maxResults : 0;
  r.resultCount = request->resultCount;
  r.onSuccess = OnListed;
  s_lscs.list = *request;
  s_lscs.listing = true;
  if (LiveStorage_ListPublisherFiles(controller, &r)) return true;
  s_lscs.listing = false;
  return false;
}

bool LiveStorage_CS_DownloadPublisherFile(int controller, const LiveStorageCSDownloadRequest* request) {
  if (!request || TaskManager_IsTaskActive(LiveStorage_GetTaskSet(), LIVESTORAGE_TASK_DOWNLOAD_PUBLISHER_FILE))
    return false;
  // A buffered download needs somewhere to put the listed bytes.
  if (!request->stream && (!request->buffer || request->bufferSize < request->size)) return false;
  LiveStorageDownloadRequest r = {};
  r.failure = {OnDownloadFailed, 0};
  r.fileId = request->fileId;
  r.buffer = request->stream ? nullptr : request->buffer;
  r.bufferSize = request->stream ? 0 : request->bufferSize;
  r.stream = request->stream;
  r.onData = OnData;
  r.onComplete = OnDownloaded;
  r.servedFromCache = request->fromCache;
  s_lscs.download = *request;
  s_lscs.received.store(0, std::memory_order_relaxed);
  s_lscs.downloading.store(true, std::memory_order_release);
  if (LiveStorage_DownloadPublisherFile(controller, &r)) {
    if (request->fromCache && *request->fromCache) OnDownloaded(controller, 0);
    return true;
  }
  s_lscs.downloading.store(false);
  return false;
}

void LiveStorage_CS_ResetController(int controller) {
  s_lscs.listing = false;
  s_lscs.downloading.store(false);
  OnlineTaskSet* tasks = LiveStorage_GetTaskSet();
  const uint8_t c = static_cast<uint8_t>(controller);
  TaskManager_CancelTasksOfTypeForController(tasks, LIVESTORAGE_TASK_LIST_PUBLISHER_FILES, c);
  TaskManager_CancelTasksOfTypeForController(tasks, LIVESTORAGE_TASK_DOWNLOAD_PUBLISHER_FILE, c);
}
