#pragma once
// Zone records, the loaded-zone list and zone load requests: DB_LoadZones unloads what the
// requests select, expands each requested name into the zone files to try and hands them to
// the database thread.

#include <cstdint>

struct DBFile;

constexpr int DB_MAX_ZONES = 350;
constexpr int DB_ZONE_SLOT_COUNT = DB_MAX_ZONES + 1;  // slot 0 is never used
constexpr int DB_ZONE_NAME_SIZE = 64;
constexpr int DB_ZONE_MEMORY_BLOCKS = 7;
constexpr int DB_ZONE_SIGNATURE_SIZE = 256;
constexpr int DB_ZONE_CHECKSUMS_SIZE = 6080;

// Zone flags.
constexpr uint32_t DB_ZONE_FLAG_PERMANENT = 0x1;
constexpr uint32_t DB_ZONE_FLAG_FRONT_END = 0x2;  // "ui_mp"
constexpr uint32_t DB_ZONE_FLAG_MAP = 0x4;
constexpr uint32_t DB_ZONE_FLAG_LOAD_SCREEN = 0x8;
constexpr uint32_t DB_ZONE_FLAG_WITH_LOAD_SCREEN = 0x10;
constexpr uint32_t DB_ZONE_FLAG_MAP_OWN = 0x20;
constexpr uint32_t DB_ZONE_FLAG_BACKGROUND_MAP = 0x100;
constexpr uint32_t DB_ZONE_FLAG_DEPOT = 0x200;
constexpr uint32_t DB_ZONE_FLAG_READER_QUIET = 0x400;

// Synchronisation modes of DB_LoadZones.
constexpr int DB_LOAD_ASYNC = 0;
constexpr int DB_LOAD_SYNC = 1;
constexpr int DB_LOAD_ASYNC_WAIT_FIRST = 2;
constexpr int DB_LOAD_ASYNC_CLEANUP = 3;
constexpr int DB_LOAD_ASYNC_NO_SYNC = 4;
constexpr int DB_LOAD_SYNC_STREAM_RESET = 5;

struct ZoneMemoryBlock {
  uint8_t* data;
  uint64_t size;
};

struct ZoneMemory {
  ZoneMemoryBlock blocks[DB_ZONE_MEMORY_BLOCKS];
};

struct ZoneRecord {
  DBFile* fileHandle;  // null for a zone from memory or the disk cache
  uint64_t dataSize;
  const uint8_t* data;
  void* diskCacheHandle;
  char name[DB_ZONE_NAME_SIZE];  // empty: the slot is free
  uint32_t flags;
  uint32_t loaded;
  uint32_t unloaded;
  uint32_t allocStack;
  ZoneMemory memory;
  uint8_t signature[DB_ZONE_SIGNATURE_SIZE];
};

struct ZoneLoadRequest {
  const char* name;  // null: unload only
  uint32_t loadFlags;
  uint32_t unloadFlags;
};

void DB_LoadZones(const ZoneLoadRequest* requests, uint32_t count, int mode);
// The UI's zone hooks: loaded runs on the database thread before a zone with flag 0x2 or 0x100
// is read, unloaded on the caller's thread before zones with flag 0x2 go. Set by the engine's
// start; without them (a database alone) nothing runs.
using DBZoneHookFn = void (*)();
void DB_SetFrontEndZoneHooks(DBZoneHookFn loaded, DBZoneHookFn unloaded);
void DB_RunFrontEndZoneLoadedHook();
void DB_QueueZoneLoads(const ZoneLoadRequest* requests, uint32_t count, bool waitFirst,
                       bool streamReset, int loadMode);
void DB_UnloadZonesWithFlag(uint32_t unloadMask, uint32_t flag);
void DB_UnloadZoneRecord(ZoneRecord* zone);

bool DB_IsZoneLoaded(const char* name, int wait);
bool DB_IsZoneUnloadedOrAbsent(const char* name);
bool DB_IsZoneInLoadedList(const char* name);
bool DB_IsZoneRecordInUse(const char* name);
bool DB_AnyZoneLoadedWithFlags(uint32_t flags);
uint32_t DB_GetLoadedZoneFlags();
bool DB_IsCurrentZoneTransient();
bool DB_IsTransientLoadInProgress();
bool DB_IsLocalizedZoneName(const char* name);
bool DB_ZoneNameHasPrefix(const char* name, const char* prefix);
bool DB_IsCacheZoneName(const char* name);
bool DB_IsPatchZoneName(const char* name);
bool DB_IsFfotdZoneName(const char* name);
bool DB_ZoneFileExists(const char* name);
const char* DB_GetLoadedZoneChecksums();
// The three-letter code of the current language ("eng").
const char* DB_GetLanguagePrefix();

// Record access for the zone reader and the database's own code: slot 1 to 350, or null.
ZoneRecord* DB_GetZoneRecord(uint32_t zoneIndex);
uint16_t DB_GetCurrentZoneIndex();
// Whether zoneIndex is an older copy of the zone being read (the same file loaded again while it
// stays, as the renderer's code zones are at a restart that makes the device anew).
bool DB_IsOlderCopyOfLoadingZone(uint16_t zoneIndex);
// Once a batch is read, the older copies of the zones it loaded again go: their assets took the
// new copies' contents at the link, so nothing of them is in use.
void DB_ReleaseReplacedZoneCopies();
// Writes the index of the zone being loaded (the renderer keeps each zone's state objects
// under it).
void DB_StoreZoneIndex(uint16_t* field);
int DB_GetLoadedZoneCount();
// Zone list position to slot.
uint16_t DB_GetLoadedZoneIndex(int position);
