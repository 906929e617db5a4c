#pragma once
// State that the registry, linking, zone-list and database-thread files of the asset
// database share; nothing outside src/database includes this.

#include <atomic>
#include <cstdint>

#include "database/db_registry.h"

constexpr int DB_MAX_COPY_INFO = 4096;
constexpr int DB_ZONE_QUEUE_SIZE = 40;
constexpr int DB_MAX_PENDING_ZONE_NAMES = 24;
constexpr int DB_RESERVED_MATERIALS = 872;

struct DBCopyInfo {
  uint32_t existing;
  uint32_t added;
};

struct DBZoneQueueRecord {
  char name[DB_ZONE_NAME_SIZE];
  uint32_t flags;
};

struct DBPendingZoneName {
  char name[DB_ZONE_NAME_SIZE];
  uint64_t flags;
};

// Words that the calling threads and the database thread hand over. The zone list and the
// queue are written only while the database thread is idle (or by the thread during a batch).
struct DBLoadState {
  bool initialised;

  ZoneRecord zones[DB_ZONE_SLOT_COUNT];
  uint16_t loadedList[DB_MAX_ZONES];
  int loadedCount;
  uint32_t loadedZoneFlags;
  DBZoneQueueRecord queue[DB_ZONE_QUEUE_SIZE];
  std::atomic<int> queueCount;
  std::atomic<uint16_t> currentZone;
  int zoneLoadMode;
  std::atomic<int> transientOnly;
  bool uiBuffersAllocated;

  DBCopyInfo copyInfo[DB_MAX_COPY_INFO];
  int copyInfoCount;
  // Effects were killed under the writer side; their queues are flushed once it is left (a
  // flush may look assets up).
  bool effectsKilled;

  std::atomic<int> batchFinished{1};  // no batch yet
  std::atomic<int> postLoadPending;
  std::atomic<int> transientPostLoadPending;
  std::atomic<int> firstZoneStarted;
  std::atomic<int> streamStopCount;
  std::atomic<int> streamResetRequest;
  std::atomic<int> streamBusy;
  std::atomic<int> deferredPass;
  bool suspended;
  bool stoppedForQuit;  // the quit stopped the thread's work for good
  std::atomic<int> waitingForShaderPreload;
  std::atomic<int> surfacesChanged;

  std::atomic<int> pauseRequest;
  std::atomic<int> paused{1};
  std::atomic<int> zoneBeingRead;
  std::atomic<int> transientZoneBeingRead;

  DBRWLock pendingLock;
  DBPendingZoneName pending[DB_MAX_PENDING_ZONE_NAMES];
  int pendingCount;
  std::atomic<int> namesPending;
};

extern DBLoadState g_dbLoad;

// Deferred overrides (kept by the linking code), applied when the batch is finished.
void DB_ApplyDeferredOverrides(bool fromTransient);
// After the writer side is left: the effects' queues once effects were killed under it.
void DB_FlushKilledEffects();
// The deferred new entries of a type, reported to enumerations on the database thread during
// its post-batch pass.
bool DB_DeferredEntriesVisible();

// The pending-names list without its lock.
void DB_RemovePendingZoneNameNoLock(const char* name);

// The calling thread's in-mark value, set around a mark walk and an unload.
void DB_SetInMark(bool inMark);
bool DB_IsInMark();

// Copy modes of the per-type copy hooks.
constexpr int DB_COPY_DEFAULT_REPLACES_UNLOADED = 0;
constexpr int DB_COPY_RESTORE_CHAINED = 1;
constexpr int DB_COPY_SWAP = 2;
constexpr int DB_COPY_LOADED_REPLACES_DEFAULT = 3;
constexpr int DB_COPY_DEFAULT_TO_NEW_DEFAULT = 4;

// The copy hook, then the header bytes unless the hook declines.
void DB_CopyXAssetHeader(uint32_t type, const void* source, void* destination, int mode);
// When the entry is its type's default: every default made from it (zone 0) takes the default's
// present contents, so that none keeps pointers into a zone of an older copy that goes.
void DB_RefreshDefaultCopies(const XAssetEntry* entry);
// A default header used for a new default entry (the default model surfaces are noted).
void DB_NoteDefaultHeader(uint32_t type, XAssetHeader defaultHeader);

// The zone files one request expands into, in the order the thread tries them.
struct DBQueueBuilder {
  DBZoneQueueRecord records[DB_ZONE_QUEUE_SIZE];
  int count;
  bool overflow;
  bool tooLong;
};
void DB_ExpandZoneName(DBQueueBuilder* queue, const char* name, uint32_t loadFlags, int loadMode);

// The thread's idle event; before the thread exists nothing is loading.
bool DB_IsThreadIdle();
void DB_WaitThreadIdle();
