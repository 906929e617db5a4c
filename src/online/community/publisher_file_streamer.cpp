/*
 * Works through a ring of file requests, one at a time. Enqueue fills a free slot, and Frame moves
 * the current one from QUEUED to LISTING, after which the content server's callbacks drive it: a
 * listing leads straight to the cache check and the download, chunks go into the disk cache, and
 * the last callback frees the slot and steps to the next. All state sits in one static object, and
 * its transfer fields serve the current request alone. The request's own callbacks run before its
 * slot is freed, so a request queued from inside one lands in another slot.
 */
#include "online/community/publisher_file_streamer.h"

#include <cstring>
#include <thread>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "online/community/disk_cache.h"

namespace {

struct PublisherFilesGlobals {
  Online_CachedContentStreamer streamer;
  // Null selects k_liveServer; likewise a null clock selects the system time.
  const PublisherFilesContentServer* server;
  uint32_t (*clock)();
  std::thread::id owner;  // holder of the lock, for a nested take on the same thread
  // Priority saved by the thread that holds the lock, handed back by its last Unlock.
  SysLockPriority priority;
};
PublisherFilesGlobals s_pf;

const PublisherFilesContentServer k_liveServer = {
    LiveStorage_CS_IsReady, LiveStorage_CS_IsOperationActive, LiveStorage_CS_ListPublisherFiles,
    LiveStorage_CS_DownloadPublisherFile, LiveStorage_CS_ResetController};

const PublisherFilesContentServer& Server() { return PublisherFiles_ContentServer(); }
uint32_t Now() { return s_pf.clock ? s_pf.clock() : Sys_GetTimeMs(); }
PublisherFileRequest& Current() { return s_pf.streamer.requests[s_pf.streamer.current]; }

// Counter 0 -> 1; a taker who finds it held gives its raise back and yields. The holder may take
// it again (a client that answers inside the call that started it).
void Lock() {
  Online_CachedContentStreamer& st = s_pf.streamer;
  const std::thread::id self = std::this_thread::get_id();
  // Only the holder can find its own id here, so a nested take just raises the count and leaves
  // the saved priority alone.
  if (st.lock.load(std::memory_order_acquire) != 0 && s_pf.owner == self) {
    st.lock.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Kept local until the lock is won; writing s_pf.priority earlier would overwrite the value the
  // present holder still has to restore.
  SysLockPriority priority;
  Sys_RaisePriorityForLock(&priority);
  int expected = 0;
  while (!st.lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
    // A failed exchange stores the value it saw in expected. Without this reset the next round
    // would compare 1 with 1 and take a lock that is held.
    expected = 0;
    Sys_Sleep(0);
  }
  s_pf.owner = self;
  s_pf.priority = priority;
}
void Unlock() {
  Online_CachedContentStreamer& st = s_pf.streamer;
  // A count of 2 or more means an outer take on this thread is still open, so only the count
  // drops.
  if (st.lock.load(std::memory_order_relaxed) > 1) {
    st.lock.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  // Copied, and the owner cleared, before the store of 0: from that store on, another thread may
  // write both fields.
  const SysLockPriority priority = s_pf.priority;
  s_pf.owner = std::thread::id();
  st.lock.store(0, std::memory_order_release);
  Sys_RestorePriority(&priority);
}

// Both tests count: a slot that is still all zero has controller 0, a valid index, and is known as
// free by its state alone.
bool IsFree(const PublisherFileRequest& r) { return r.controller < 0 || r.state == PUBLISHERFILE_FREE; }

void ClearTransfers() {
  Online_CachedContentStreamer& st = s_pf.streamer;
  st.listRequest = {};
  st.downloadRequest = {};
  st.received = 0;
}

void FreeRequest(PublisherFileRequest& r) {
  r = {};
  r.controller = -1;
}

// Ends the current request whatever its outcome. The index wraps, so slot 127 is followed by slot
// 0. Any reference to the old slot now sees a free request.
void Advance() {
  Online_CachedContentStreamer& st = s_pf.streamer;
  FreeRequest(Current());
  ClearTransfers();
  st.current = static_cast<uint16_t>((st.current + 1) % PUBLISHERFILES_QUEUE_SIZE);
}

void StartDownload();

void OnListed(int controller, uint16_t) {
  PublisherFileRequest& r = Current();
  // Drops an answer that no longer fits the current request, such as one for another controller or
  // one that comes when no listing is awaited.
  if (IsFree(r) || r.controller != controller || r.state != PUBLISHERFILE_LISTING) return;
  r.state = PUBLISHERFILE_LISTED;
  r.lastActivityMs = Now();
  StartDownload();
}

void OnListFailed(int controller, uint16_t, uint32_t) {
  PublisherFileRequest& r = Current();
  if (IsFree(r) || r.controller != controller) return;
  // With a listener the request stays current until its time-out reports 54 as well.
  if (r.onFail) {
    r.onFail(PUBLISHERFILES_FAIL_LISTING);
  } else {
    Advance();
  }
}

void OnData(const void* data, uint32_t length, uint32_t offset, uint32_t total, uint64_t) {
  Lock();
  Online_CachedContentStreamer& st = s_pf.streamer;
  PublisherFileRequest& r = Current();
  if (!IsFree(r) && r.state == PUBLISHERFILE_DOWNLOADING) {
    // A chunk outside the listed size is a lying transfer: it fails like an unwritable one.
    const bool inside = offset <= r.fileSize && length <= r.fileSize - offset;
    const uint32_t written =
        inside ? DiskCache_WriteRange(static_cast<int>(r.cache), r.fileId, r.kind, offset, length, data) : 0;
    if (inside && written == length) {
      st.received += length;
      if (r.onProgress) r.onProgress(static_cast<int>(r.cache), r.fileId, r.kind, length, offset, total);
    } else {
      // Only marks the request; Frame later resets the controller and moves the ring on. The state
      // change also makes later chunks and OnDownloaded pass it by.
      r.state = PUBLISHERFILE_FAILED;
    }
    // Each chunk restarts the time-out, so it measures silence and not the length of the whole
    // download.
    r.lastActivityMs = Now();
  }
  Unlock();
}

void OnDownloaded(int controller, uint64_t, uint32_t size) {
  Lock();
  PublisherFileRequest& r = Current();
  if (!IsFree(r) && r.controller == controller && r.state == PUBLISHERFILE_DOWNLOADING) {
    // The entry completes only with exactly the listed bytes written.
    const bool whole = size == r.fileSize && s_pf.streamer.received == size;
    if (whole && DiskCache_FinishEntry(static_cast<int>(r.cache), r.fileId, r.kind, size)) {
      if (r.onDone) r.onDone(static_cast<int>(r.cache), r.fileId, r.kind, size, 0);
    } else if (r.onFail) {
      r.onFail(PUBLISHERFILES_FAIL_CACHE);
    }
    Advance();
  }
  Unlock();
}

void OnDownloadFailed(int controller, uint32_t) {
  Lock();
  PublisherFileRequest& r = Current();
  if (!IsFree(r) && r.controller == controller && r.state == PUBLISHERFILE_DOWNLOADING) {
    if (r.onFail) r.onFail(PUBLISHERFILES_FAIL_DOWNLOAD);
    Advance();
  }
  Unlock();
}

void StartListing() {
  Online_CachedContentStreamer& st = s_pf.streamer;
  PublisherFileRequest& r = Current();
  // The result of the previous listing must go first: StartDownload takes a resultCount of 0 as no
  // such file, and old data would pass for an answer.
  st.fileInfo.reset();
  st.resultCount = 0;
  st.listRequest = {};
  st.listRequest.category = static_cast<uint16_t>(r.category);
  // The request points into the static streamer and the ring slot, which outlive this call, so the
  // answer can be written after it returns.
  st.listRequest.info = &st.fileInfo;
  st.listRequest.maxResults = 1;
  st.listRequest.resultCount = &st.resultCount;
  st.listRequest.offset = 0;
  st.listRequest.fileName = r.name;
  st.listRequest.onSuccess = OnListed;
  st.listRequest.onFailure = OnListFailed;
  // The state moves first: a client may answer before it returns.
  const uint32_t before = r.state;
  r.state = PUBLISHERFILE_LISTING;
  r.lastActivityMs = Now();
  Lock();
  const bool started = Server().list(r.controller, &st.listRequest);
  Unlock();
  // Rolls back only if no callback has moved the request on meanwhile. Back in QUEUED it has no
  // time-out, and Frame tries again on a later call.
  if (!started && r.state == PUBLISHERFILE_LISTING) r.state = before;
}

void StartDownload() {
  Online_CachedContentStreamer& st = s_pf.streamer;
  PublisherFileRequest& r = Current();
  qvContentFileInfo& info = st.fileInfo;
  // Ends the name within its buffer before it is used as a string.
  info.fileName[sizeof(info.fileName) - 1] = 0;
  if (st.resultCount == 0 || info.fileId == 0 || info.fileSize == 0) {
    if (r.onFail) r.onFail(PUBLISHERFILES_FAIL_NO_FILE);
    Advance();
    return;
  }
  const int cache = static_cast<int>(r.cache);
  const uint64_t cachedId = DiskCache_FindIdByName(info.fileName, cache, r.kind);
  DiskCacheEntry entry;
  // An id of 0 means that no entry has this name. Otherwise both stamps must match the listing for
  // the copy to count as current.
  if (cachedId != 0 && DiskCache_GetEntry(cache, cachedId, r.kind, &entry)) {
    if (entry.stamp1 == info.firstStamp && entry.stamp2 == info.secondStamp) {
      if (r.onDone) r.onDone(cache, cachedId, r.kind, entry.size, 1);
      Advance();
      return;
    }
    // The outdated copy goes before the new entry is made; its id may differ from the listed one,
    // so it is removed by cachedId.
    DiskCache_RemoveEntry(cache, cachedId, r.kind);
  }
  st.downloadRequest = {};
  st.downloadRequest.fileId = info.fileId;
  st.downloadRequest.size = info.fileSize;
  st.downloadRequest.info = &info;
  st.downloadRequest.stream = true;
  st.downloadRequest.onData = OnData;
  st.downloadRequest.onDone = OnDownloaded;
  st.downloadRequest.onFailure = OnDownloadFailed;
  st.received = 0;
  // Held until the request's fields are set and the start has been judged, so a chunk arriving on
  // the transfer thread waits and then finds the DOWNLOADING state.
  Lock();
  // Makes the entry at its full listed size with no data; OnData fills it range by range.
  bool started = DiskCache_WriteEntry(cache, info.fileId, r.kind, info.fileName, PUBLISHERFILES_NAME_SIZE, r.category,
                                      info.firstStamp, info.secondStamp, true, info.fileSize, nullptr);
  if (started) {
    r.fileId = info.fileId;
    r.fileSize = info.fileSize;
    r.state = PUBLISHERFILE_DOWNLOADING;
    started = Server().download(r.controller, &st.downloadRequest);
    // As in StartListing, an answer given inside the call wins. Otherwise LISTED lets Frame retry,
    // and since lastActivityMs is not renewed here, the retries end with the time-out.
    if (!started && r.state == PUBLISHERFILE_DOWNLOADING) r.state = PUBLISHERFILE_LISTED;
  }
  Unlock();
}

}  // namespace

bool PublisherFiles_Enqueue(int controller, int cache, uint32_t kind, const char* name, uint32_t category,
                            bool allowCached, PublisherFileDoneFn onDone, PublisherFileFailFn onFail,
                            PublisherFileProgressFn onProgress) {
  if (!name || cache < 0 || cache >= DISKCACHE_TABLE_COUNT) return false;
  // The name must leave room for its terminator: 127 characters fit, 128 do not.
  const size_t length = strnlen(name, PUBLISHERFILES_NAME_SIZE);
  if (length == 0 || length >= PUBLISHERFILES_NAME_SIZE) return false;
  if (!allowCached && DiskCache_FindIdByName(name, cache, kind) != 0) return false;
  Online_CachedContentStreamer& st = s_pf.streamer;
  PublisherFileRequest* slot = nullptr;
  for (int i = 0; i < PUBLISHERFILES_QUEUE_SIZE && !slot; ++i) {
    // The search starts at the current slot, so requests run in the order they were queued. With
    // current at 126 and slots 126 and 127 taken, the next one goes to slot 0.
    PublisherFileRequest& r = st.requests[(st.current + i) % PUBLISHERFILES_QUEUE_SIZE];
    if (IsFree(r)) slot = &r;
  }
  if (!slot) return false;
  slot->controller = controller;
  slot->state = PUBLISHERFILE_QUEUED;
  slot->cache = static_cast<uint32_t>(cache);
  slot->kind = kind;
  slot->category = category;
  slot->lastActivityMs = Now();
  memcpy(slot->name, name, length);
  slot->name[length] = 0;
  slot->onDone = onDone;
  slot->onFail = onFail;
  slot->onProgress = onProgress;
  return true;
}

void PublisherFiles_Frame() {
  PublisherFileRequest& r = Current();
  // Slots fill from the current one onward, so a free current slot means the ring is empty.
  if (IsFree(r)) return;
  const int controller = r.controller;
  // Under the lock: a transfer thread's chunk must not land in a request being dropped.
  const uint32_t timeout = static_cast<uint32_t>(Dvar_GetIntByHash(PUBLISHERFILES_DVAR_TIMEOUT));
  Lock();
  const bool failed = r.state == PUBLISHERFILE_FAILED;
  // Unsigned subtraction stays right when the clock wraps: 0x100 - 0xFFFFFF00 gives 512 ms. QUEUED
  // lies below LISTING and so never times out.
  const bool timedOut = !failed && r.state >= PUBLISHERFILE_LISTING && Now() - r.lastActivityMs > timeout;
  if (timedOut && r.onFail) r.onFail(PUBLISHERFILES_FAIL_TIMEOUT);
  if (failed || timedOut) {
    Server().resetController(controller);
    Advance();
  }
  Unlock();
  if (failed || timedOut) return;
  // Waits while the controller still has a listing or download running, so a second one is not
  // started over it.
  if (!Server().isReady(controller) || Server().isOperationActive(controller, "listpublisherfiles") ||
      Server().isOperationActive(controller, "downloadpublisherfile")) {
    return;
  }
  if (r.state == PUBLISHERFILE_QUEUED) {
    StartListing();
  } else if (r.state == PUBLISHERFILE_LISTED) {
    // Reached when an earlier download did not start, since OnListed normally goes on to
    // StartDownload by itself.
    StartDownload();
  }
}

// Drops all requests without calling their callbacks and makes slot 0 current again.
void PublisherFiles_Reset() {
  Online_CachedContentStreamer& st = s_pf.streamer;
  for (PublisherFileRequest& r : st.requests) FreeRequest(r);
  ClearTransfers();
  st.fileInfo.reset();
  st.resultCount = 0;
  st.current = 0;
}

Online_CachedContentStreamer* PublisherFiles_Get() { return &s_pf.streamer; }

const PublisherFilesContentServer& PublisherFiles_ContentServer() { return s_pf.server ? *s_pf.server : k_liveServer; }

// Times already stored in requests are not converted, so changing the clock during a request
// shifts its time-out.
void PublisherFiles_SetContentServerForTest(const PublisherFilesContentServer* server, uint32_t (*clock)()) {
  s_pf.server = server;
  s_pf.clock = clock;
}
