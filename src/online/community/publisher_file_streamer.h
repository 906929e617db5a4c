#pragma once
// The publisher-file streamer: fetches publisher files by name, one at a time from a ring of
// requests, listing each first and streaming its bytes straight into a disk-cache entry. A copy
// in the cache with the listing's two stamps answers without a transfer.

#include <atomic>
#include <cstdint>

#include "online/services/qv_content_results.h"
#include "playerdata/live_storage_cs.h"

constexpr int PUBLISHERFILES_QUEUE_SIZE = 128;
constexpr int PUBLISHERFILES_NAME_SIZE = 128;
constexpr uint32_t PUBLISHERFILES_DVAR_TIMEOUT = 0x0A824B2C;

enum PublisherFileState : uint32_t {
  PUBLISHERFILE_FREE = 0,
  PUBLISHERFILE_QUEUED = 1,
  PUBLISHERFILE_LISTING = 2,
  PUBLISHERFILE_LISTED = 3,
  PUBLISHERFILE_DOWNLOADING = 4,
  PUBLISHERFILE_FAILED = 5,
};

// Codes given to onFail.
constexpr uint32_t PUBLISHERFILES_FAIL_DOWNLOAD = 1;
constexpr uint32_t PUBLISHERFILES_FAIL_CACHE = 2;
constexpr uint32_t PUBLISHERFILES_FAIL_NO_FILE = 3;
constexpr uint32_t PUBLISHERFILES_FAIL_LISTING = 4;
constexpr uint32_t PUBLISHERFILES_FAIL_TIMEOUT = 54;

using PublisherFileDoneFn = void (*)(int cache, uint64_t fileId, uint32_t kind, uint32_t size, uint8_t fromCache);
using PublisherFileFailFn = void (*)(uint32_t code);
using PublisherFileProgressFn = void (*)(int cache, uint64_t fileId, uint32_t kind, uint32_t bytes, uint32_t offset,
                                         uint32_t total);

struct PublisherFileRequest {
  int32_t controller;  // -1: slot free
  uint32_t state;      // PublisherFileState
  uint32_t cache;
  uint32_t kind;
  char name[PUBLISHERFILES_NAME_SIZE];
  uint64_t fileId;
  uint32_t fileSize;
  uint32_t category;
  uint32_t lastActivityMs;
  PublisherFileDoneFn onDone;
  PublisherFileFailFn onFail;
  PublisherFileProgressFn onProgress;
};

class Online_CachedContentStreamer {
 public:
  virtual ~Online_CachedContentStreamer() = default;

  qvContentFileInfo fileInfo;
  LiveStorageCSListRequest listRequest;
  LiveStorageCSDownloadRequest downloadRequest;
  uint32_t resultCount;
  PublisherFileRequest requests[PUBLISHERFILES_QUEUE_SIZE];
  uint16_t current;
  uint32_t received;  // bytes of the running download written so far
  std::atomic<int> lock;  // spin lock shared with the transfer thread's callbacks
};

// False when a finished copy is cached and allowCached is clear, when the name does not fit, or
// when every slot is taken.
bool PublisherFiles_Enqueue(int controller, int cache, uint32_t kind, const char* name, uint32_t category,
                            bool allowCached, PublisherFileDoneFn onDone, PublisherFileFailFn onFail,
                            PublisherFileProgressFn onProgress);
void PublisherFiles_Frame();
void PublisherFiles_Reset();
Online_CachedContentStreamer* PublisherFiles_Get();

// Tests: the content-server client and the clock the streamer uses (null: the real ones).
struct PublisherFilesContentServer {
  bool (*isReady)(int controller);
  bool (*isOperationActive)(int controller, const char* operation);
  bool (*list)(int controller, const LiveStorageCSListRequest* request);
  bool (*download)(int controller, const LiveStorageCSDownloadRequest* request);
  void (*resetController)(int controller);
};
// The content-server client in use (the live one unless a test set another).
const PublisherFilesContentServer& PublisherFiles_ContentServer();
void PublisherFiles_SetContentServerForTest(const PublisherFilesContentServer* server, uint32_t (*clock)());
