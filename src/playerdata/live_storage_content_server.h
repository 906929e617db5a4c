#pragma once
// The content-server client of the player's files: its memory, its initialisation over the
// lobby's content streaming, the listing of a user's files with a one-minute cache, the pool of
// file informations the menus read, and its shutdown.

#include <cstdint>

#include "online/services/qv_content_results.h"
#include "playerdata/live_storage_tasks.h"

constexpr uint32_t LIVESTORAGE_TASK_GET_LISTING = 17;
constexpr int LIVESTORAGE_CS_LISTING_FILES = 32;
constexpr int LIVESTORAGE_CS_FILE_POOL = 100;
// A cached listing younger than this answers a request without a task.
constexpr uint32_t LIVESTORAGE_CS_LISTING_MAX_AGE_MS = 60000;
// The memory flags: every one of the mask marks the content server usable.
constexpr uint32_t LIVESTORAGE_CS_MEMORY_MASK = 0x321FFE;
constexpr uint32_t LIVESTORAGE_CS_MEMORY_COMPLETE = 0x400000;
constexpr uint32_t LIVESTORAGE_CS_MEMORY_RESET = 1;
// Content-server states: bit 1 initialised, bit 2 ready; 1 after a shutdown.
constexpr uint32_t LIVESTORAGE_CS_INITIALISED = 2;
constexpr uint32_t LIVESTORAGE_CS_READY = 4;
constexpr uint32_t LIVESTORAGE_CS_SHUT_DOWN = 1;
constexpr const char* LIVESTORAGE_CS_CA_FILE = "zq-dev-ca.crt";

struct LiveStorageListing {
  bool valid;
  uint32_t fetchTime;
  uint64_t owner;
  qvContentFileInfo files[LIVESTORAGE_CS_LISTING_FILES];
  uint32_t count;
};

struct LiveStorageListingRequest {
  uint64_t owner;
  uint32_t category;
  uint16_t typeFilter;
  uint16_t maxAge;
  const char* nameFilter;
  void (*onComplete)(int controller, const LiveStorageListing* listing);
  void (*onFailure)(int controller, uint64_t userValue, uint32_t error);
  uint64_t userValue;
};

// The publisher-file listing (task 27). The failure callback comes first: the task manager's
// flush handler finds it there.
struct LiveStoragePublisherListingRequest {
  LiveStorageFailureCallback failure;
  uint32_t category;
  uint16_t firstFilter;
  uint16_t secondFilter;
  const char* nameFilter;
  qvContentFileInfo* results;
  uint16_t maximum;
  uint32_t* resultCount;
  void (*onSuccess)(int controller, uint64_t userValue);
};

// The download of one publisher file (task 28), into the buffer or, with stream, block by block
// to the data callback; a cache key other than 0 serves it from the disk cache when held there
// and stores it there once downloaded.
struct LiveStorageDownloadRequest {
  LiveStorageFailureCallback failure;
  uint64_t fileId;
  uint64_t owner;
  void* buffer;
  uint32_t bufferSize;
  uint64_t cacheKey;
  bool stream;
  void (*onData)(const void* data, uint32_t size, uint32_t soFar, uint64_t owner);
  void (*onComplete)(int controller, uint64_t userValue);
  bool* servedFromCache;
};

void LiveStorage_CS_AllocMemory();
void LiveStorage_CS_ResetMemory();
uint32_t LiveStorage_CS_GetMemoryFlags();
// Only when not ready, with the lobby and the online service connected and the memory complete.
void LiveStorage_InitContentServer(int controller);
// 2, or -3 without a content-streaming object.
int LiveStorage_SetContentServerCertificate(int controller);
// Whether the controller's content-server client is initialised and its memory complete.
bool LiveStorage_IsContentServerReady(int controller);
// Whether a task of the named operation runs ("getlisting" ...); false for other names.
bool LiveStorage_IsContentTaskActive(int controller, const char* operation);
// Started: a task 17. A cached answer runs the completion at once and starts nothing (false).
bool LiveStorage_GetListing(int controller, const LiveStorageListingRequest* request);
// The own listing again, its completion telling the menus.
void LiveStorage_RefreshOwnListing(int controller);
// Started: a task 27 with the request copied whole.
bool LiveStorage_ListPublisherFiles(int controller, const LiveStoragePublisherListingRequest* request);
// Started, or served from the disk cache (true, the request's flag set, no task).
bool LiveStorage_DownloadPublisherFile(int controller, const LiveStorageDownloadRequest* request);
// Marks the running download cancelled: it completes when it ends.
void LiveStorage_CancelPublisherDownload();
int LiveStorage_OnPublisherListingDone(int slot);
int LiveStorage_OnPublisherDownloadDone(int slot);
// The read and write tasks never run here: zeros.
void LiveStorage_GetReadProgress(int controller, uint32_t* done, uint32_t* total);
void LiveStorage_GetWriteProgress(int controller, uint32_t* done, uint32_t* total);
uint32_t LiveStorage_GetReadFileSize(int controller);
uint32_t LiveStorage_GetWriteFileSize(int controller);
// Into the pool slot of the id: (high 32 bits XOR low 32 bits) mod 100.
void LiveStorage_StoreFileInfo(uint64_t fileId, const qvContentFileInfo* info);
const qvContentFileInfo* LiveStorage_GetStoredFileInfo(uint64_t fileId);
void LiveStorage_ShutdownContentServer(int controller);
// The online frame's step while not online: a content server that was initialised is shut down
// (it is initialised again once online).
void LiveStorage_ContentServerOfflineFrame(int controller);
// The live-storage handler of task 17.
int LiveStorage_OnListingDone(int slot);
uint32_t LiveStorage_GetContentServerState(int controller);
// Tests: every state as at start-up.
void LiveStorage_ResetContentServerForTest();
