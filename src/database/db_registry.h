#pragma once
// The asset registry: every registered asset by type and name in a fixed hash table over a
// fixed pool of entries, under a reader/writer spin lock. Lookups may wait for the database
// thread and may create default assets.

#include <atomic>
#include <cstdint>

#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"

constexpr uint32_t XASSET_ENTRY_POOL_SIZE = 130000;
constexpr uint32_t XASSET_BUCKET_COUNT = 130000;
constexpr int MAX_TRANSIENT_XASSETS = 4096;

// Entry flags.
constexpr uint8_t XASSET_FLAG_IN_USE = 0x1;
constexpr uint8_t XASSET_FLAG_REFERENCED = 0x2;
constexpr uint8_t XASSET_FLAG_REMARKING = 0x4;
constexpr uint8_t XASSET_FLAG_TRANSIENT = 0x8;

// The zone flag of transient zones; their entries carry XASSET_FLAG_TRANSIENT.
constexpr uint32_t DB_ZONE_FLAG_TRANSIENT = 0x40;

// Links are entry indices; 0 is never handed out and means none.
struct XAssetEntry {
  XAsset asset;
  uint16_t zoneIndex;  // 0: a default or run-time entry
  uint8_t flags;
  uint32_t nextHash;
  uint32_t nextOverride;
  uint32_t nextFree;
};

// Reader count and writer count: readers spin while a writer holds it; a writer waits for no
// readers and no other writer. A waiting writer also holds new readers back, so a stream of
// overlapping readers cannot keep it out forever. Not re-entrant.
struct DBRWLock {
  std::atomic<int32_t> readers;
  std::atomic<int32_t> writers;
  std::atomic<int32_t> writersWaiting;
  SysLockPriority owner;
};

struct DBTransientRecord {
  uint32_t bucket;
  uint16_t zoneIndex;
  uint8_t overrideMark;
};

void DB_LockRead(DBRWLock* lock);
void DB_UnlockRead(DBRWLock* lock);
void DB_LockWrite(DBRWLock* lock);
void DB_UnlockWrite(DBRWLock* lock);
// The registry's own lock.
void DB_LockRegistryRead();
void DB_UnlockRegistryRead();
void DB_LockRegistryWrite();
void DB_UnlockRegistryWrite();

// Bucket of (type, name): case folded, '\\' taken as '/'.
uint32_t DB_HashXAssetName(uint32_t type, const char* name);
// Names as lookups match them: case folded, slashes as they are.
bool DB_XAssetNamesMatch(const char* a, const char* b);
// Changes whenever the writer side is taken and when the entries are reset: an answer that a
// lookup gave while it stood is the answer the registry gives again.
uint32_t DB_GetRegistryGeneration();

// Lookups. Outside names are safe here: a null name or a type without records finds nothing.
XAssetHeader DB_FindXAssetHeader(uint32_t type, const char* name, int createDefault);
bool DB_XAssetExists(uint32_t type, const char* name);
bool DB_IsXAssetDefault(uint32_t type, const char* name);
bool DB_IsXAssetPendingTransient(uint32_t type, const char* name);
using DBEnumCallback = void (*)(XAssetHeader header, void* userData);
void DB_EnumXAssets(uint32_t type, DBEnumCallback callback, void* userData, bool includeOverrides);
void DB_EnumXAssetsNoLock(uint32_t type, DBEnumCallback callback, void* userData,
                          bool includeOverrides);
// Writes at most capacity headers (the count returned may be larger); a null array only counts.
int DB_CollectXAssetsOfType(uint32_t type, XAssetHeader* headers, int capacity);
int DB_CollectTransientXAssetsOfType(uint32_t type, XAssetHeader* headers, int capacity);
// No lock.
XAssetEntry* DB_FindXAssetEntry(uint32_t type, const char* name);
XAssetEntry* DB_FindXAssetEntryInBucket(uint32_t type, const char* name, uint32_t bucket);
XAssetHeader DB_FindBaseXAssetHeader(uint32_t type, const char* name);
// The entry that holds this very header: the bucket of its name, then type and address.
XAssetEntry* DB_FindXAssetEntryOfHeader(uint32_t type, XAssetHeader header);

// Entry management, writer side held.
XAssetEntry* DB_AllocXAssetEntry(uint32_t type, uint16_t zoneIndex);
void DB_FreeXAssetEntry(XAssetEntry* entry);
XAssetEntry* DB_CreateDefaultXAssetEntry(uint32_t type, const char* name);
void DB_AddTransientXAsset(XAssetEntry* entry, const char* name, uint32_t type, uint8_t overrideMark);
void DB_LinkEntryToBucket(XAssetEntry* entry, uint32_t bucket);

// Entry index arithmetic and the raw tables (for the database's own walks and tests).
XAssetEntry* DB_GetXAssetEntry(uint32_t index);
uint32_t DB_GetXAssetEntryIndex(const XAssetEntry* entry);
uint32_t DB_GetBucketHead(uint32_t bucket);
void DB_SetBucketHead(uint32_t bucket, uint32_t index);
// The bucket's head as a link (what an entry's nextHash is for the entry after it).
uint32_t* DB_GetBucketLink(uint32_t bucket);
int DB_GetTransientRecordCount();
const DBTransientRecord* DB_GetTransientRecord(int index);
void DB_RemoveTransientRecordsOfZone(uint16_t zoneIndex);
void DB_ClearTransientRecords();
// Free list 1 -> 2 -> ... -> 129999 -> 0 and every bucket empty (start-up and tests).
void DB_InitXAssetEntries();
uint32_t DB_CountFreeXAssetEntries();

// Zone bookkeeping that callers of this header (the frame, the start-up) use.
#include "database/db_thread.h"
#include "database/db_zonelist.h"
