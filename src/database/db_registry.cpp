/*
 * Keeps the table of loaded assets: a fixed pool of entries chained by index into hash buckets,
 * with overridden entries hanging off nextOverride. One reader/writer lock guards the table; the
 * plain find, link and allocate functions take no lock and rely on their caller holding it.
 * DB_FindXAssetHeader is the main way in: it looks a name up, marks the entry as used, waits while
 * the database thread is busy, and at last creates a default entry in zone 0.
 */
#include "database/db_registry.h"

#include <cstring>

#include "core/platform/com_error.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "database/db_local.h"
#include "database/db_mark.h"
#include "database/db_pools.h"
#include "render/backend/r_thread.h"
#include "render/backend/r_init.h"
#include "script/scr_stringlist.h"

// Script-string user bit of names that must outlive the zone that asked for them.
constexpr uint32_t DB_NAME_STRING_USER = 4;

// Links are pool indices, and 0 means none, so entries[0] is never handed out and a freeHead of 0
// means the pool is used up.
struct DBRegistryGlobals {
  XAssetEntry entries[XASSET_ENTRY_POOL_SIZE];
  uint32_t buckets[XASSET_BUCKET_COUNT];
  uint32_t freeHead;
  DBTransientRecord transient[MAX_TRANSIENT_XASSETS];
  int transientCount;
  DBRWLock lock;
  // Counts the takings of the writer side and the resets.
  std::atomic<uint32_t> generation;
};

static DBRegistryGlobals s_registry;
// Per thread, so a mark running on one thread does not show on another.
static thread_local bool t_inMark;

void DB_SetInMark(bool inMark) { t_inMark = inMark; }
bool DB_IsInMark() { return t_inMark; }

// Lock

// Read sides the calling thread holds: a nested read never steps aside for a waiting writer,
// which would wait for it in turn.
struct DBHeldRead {
  const DBRWLock* lock;
  int depth;
};
// Room for two different locks per thread; a read of a third gets no slot and counts as not
// nested.
static thread_local DBHeldRead t_heldReads[2];

// Finds the thread's slot for this lock or claims one with depth 0. A slot with reads still open
// is not reassigned, and null comes back if both are taken by other locks.
static DBHeldRead* DB_HeldRead(const DBRWLock* lock) {
  DBHeldRead* spare = nullptr;
  for (DBHeldRead& held : t_heldReads) {
    if (held.lock == lock) return &held;
    if (!held.depth && !spare) spare = &held;
  }
  if (spare) spare->lock = lock;
  return spare;
}

// The reader counts itself in first and looks for writers afterwards, so a writer arriving in
// between sees the count. A nested read keeps its count even with a writer waiting, because that
// writer cannot go on before this thread's outer read ends. A thread holding the write side must
// not come here: it would wait for itself.
void DB_LockRead(DBRWLock* lock) {
  DBHeldRead* held = DB_HeldRead(lock);
  bool nested = held && held->depth > 0;
  for (;;) {
    lock->readers.fetch_add(1);
    if (nested || lock->writersWaiting.load() == 0) break;
    // A writer is waiting: step aside until it has been and gone.
    lock->readers.fetch_sub(1);
    while (lock->writersWaiting.load() != 0) Sys_Sleep(0);
  }
  while (lock->writers.load() != 0) Sys_Sleep(0);
  if (held) held->depth++;
}

void DB_UnlockRead(DBRWLock* lock) {
  if (DBHeldRead* held = DB_HeldRead(lock)) {
    if (held->depth > 0) held->depth--;
  }
  lock->readers.fetch_sub(1);
}

// Needs readers at 0 and to be the only one in writers. The holder must not already have either
// side, since its own count would keep it waiting forever.
void DB_LockWrite(DBRWLock* lock) {
  SysLockPriority priority;
  Sys_RaisePriorityForLock(&priority);
  lock->writersWaiting.fetch_add(1);
  for (;;) {
    if (lock->readers.load() == 0) {
      // readers is loaded again after the claim: a reader may have come in since the first look.
      // Either it sees the claim and waits, or its count is seen here and the claim is withdrawn.
      if (lock->writers.fetch_add(1) + 1 == 1 && lock->readers.load() == 0) break;
      lock->writers.fetch_sub(1);
    }
    Sys_Sleep(0);
  }
  // Dropped only once writers is held, so there is no gap in which new readers could slip in.
  lock->writersWaiting.fetch_sub(1);
  // Stored after the lock is won; earlier it would overwrite the priority of the current holder.
  lock->owner = priority;
}

void DB_UnlockWrite(DBRWLock* lock) {
  // Copied out before the release, because the next writer may store its own priority straight
  // away.
  SysLockPriority owner = lock->owner;
  lock->writers.fetch_sub(1);
  Sys_RestorePriority(&owner);
}

void DB_LockRegistryRead() { DB_LockRead(&s_registry.lock); }
void DB_UnlockRegistryRead() { DB_UnlockRead(&s_registry.lock); }
// Counted once held: a reader whose count is older may hold answers the writer changes.
void DB_LockRegistryWrite() {
  DB_LockWrite(&s_registry.lock);
  s_registry.generation.fetch_add(1);
}
// An answer kept from an earlier lookup should be looked up again once this count differs from the
// one stored with it.
uint32_t DB_GetRegistryGeneration() { return s_registry.generation.load(std::memory_order_acquire); }
void DB_UnlockRegistryWrite() { DB_UnlockWrite(&s_registry.lock); }

// Tables

void DB_InitXAssetEntries() {
  // Chains 1, 2, 3 and so on to the last entry, which ends in 0. No lock is taken here, yet
  // generation still moves on so that kept answers go stale.
  for (uint32_t i = 0; i < XASSET_ENTRY_POOL_SIZE; ++i) {
    s_registry.entries[i] = XAssetEntry{};
    s_registry.entries[i].nextFree = i + 1 < XASSET_ENTRY_POOL_SIZE ? i + 1 : 0;
  }
  // The loop linked entry 0 to 1; it is taken out because its index stands for none.
  s_registry.entries[0].nextFree = 0;
  s_registry.freeHead = 1;
  std::memset(s_registry.buckets, 0, sizeof(s_registry.buckets));
  s_registry.transientCount = 0;
  s_registry.generation.fetch_add(1);
}

uint32_t DB_CountFreeXAssetEntries() {
  uint32_t count = 0;
  for (uint32_t i = s_registry.freeHead; i != 0; i = s_registry.entries[i].nextFree) ++count;
  return count;
}

XAssetEntry* DB_GetXAssetEntry(uint32_t index) { return index ? &s_registry.entries[index] : nullptr; }

uint32_t DB_GetXAssetEntryIndex(const XAssetEntry* entry) {
  return entry ? static_cast<uint32_t>(entry - s_registry.entries) : 0;
}

uint32_t DB_GetBucketHead(uint32_t bucket) { return s_registry.buckets[bucket]; }
void DB_SetBucketHead(uint32_t bucket, uint32_t index) { s_registry.buckets[bucket] = index; }
uint32_t* DB_GetBucketLink(uint32_t bucket) { return &s_registry.buckets[bucket]; }

// The new entry goes to the front, so a walk of the bucket meets it before older ones.
void DB_LinkEntryToBucket(XAssetEntry* entry, uint32_t bucket) {
  entry->nextHash = s_registry.buckets[bucket];
  s_registry.buckets[bucket] = DB_GetXAssetEntryIndex(entry);
}

int DB_GetTransientRecordCount() { return s_registry.transientCount; }
const DBTransientRecord* DB_GetTransientRecord(int index) { return &s_registry.transient[index]; }

void DB_ClearTransientRecords() { s_registry.transientCount = 0; }

// Fills the hole with the last record, so order is not kept. The index stays put because the moved
// record needs testing too: removing zone 5 from zones 5, 7, 5 moves the last 5 to the front, then
// the 7, and leaves just 7.
void DB_RemoveTransientRecordsOfZone(uint16_t zoneIndex) {
  for (int i = 0; i < s_registry.transientCount;) {
    if (s_registry.transient[i].zoneIndex == zoneIndex) {
      s_registry.transient[i] = s_registry.transient[--s_registry.transientCount];
    } else {
      ++i;
    }
  }
}

// Hash and find

// Each byte as the hash takes it: sign-extended, ASCII upper case lowered, '\\' as '/'.
struct DBNameFoldTable {
  // 'A' gives 97, a backslash 47, and byte 233 becomes -23, stored as 0xFFFFFFE9.
  uint32_t value[256];
  constexpr DBNameFoldTable() : value() {
    for (int b = 0; b < 256; b++) {
      int c = b < 128 ? b : b - 256;
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
      if (c == '\\') c = '/';
      value[b] = static_cast<uint32_t>(c);
    }
  }
};
static constexpr DBNameFoldTable s_nameFold;

// h = h * 31 + c, four bytes a step: h * 31^4 plus the four bytes' own terms, so that the chain
// of multiplies is a quarter as long.
uint32_t DB_HashXAssetName(uint32_t type, const char* name) {
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  const size_t length = strlen(name);
  const unsigned char* end = p + length;
  uint32_t h = type;
  for (; end - p >= 4; p += 4) {
    const uint32_t four = s_nameFold.value[p[0]] * 29791u + s_nameFold.value[p[1]] * 961u +
                          s_nameFold.value[p[2]] * 31u + s_nameFold.value[p[3]];
    h = h * 923521u + four;
  }
  for (; p < end; ++p) h = h * 31u + s_nameFold.value[*p];
  return h % XASSET_BUCKET_COUNT;
}

static const char* DB_EntryName(const XAssetEntry* entry) { return DB_GetXAssetName(&entry->asset); }

// I_stricmp(a, b) == 0, with equal bytes taken at once.
bool DB_XAssetNamesMatch(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca == cb) {
      if (!ca) return true;
      continue;
    }
    const unsigned char la = ca >= 'A' && ca <= 'Z' ? ca + ('a' - 'A') : ca;
    const unsigned char lb = cb >= 'A' && cb <= 'Z' ? cb + ('a' - 'A') : cb;
    if (la != lb) return false;
  }
}

XAssetEntry* DB_FindXAssetEntryInBucket(uint32_t type, const char* name, uint32_t bucket) {
  for (uint32_t i = s_registry.buckets[bucket]; i != 0; i = s_registry.entries[i].nextHash) {
    XAssetEntry* entry = &s_registry.entries[i];
    // Buckets are shared between types, so the type has to be compared as well as the name.
    if (entry->asset.type == type && DB_XAssetNamesMatch(DB_EntryName(entry), name)) return entry;
  }
  return nullptr;
}

// Takes no lock; the entry can change once the caller lets go of its side. Null also stands for a
// missing name or a type without records.
XAssetEntry* DB_FindXAssetEntry(uint32_t type, const char* name) {
  if (!name || !DB_IsRecordXAssetType(type)) return nullptr;
  return DB_FindXAssetEntryInBucket(type, name, DB_HashXAssetName(type, name));
}

// Finds the entry by the identity of its header, using the name only to pick the bucket.
// nextOverride is not followed, so an overridden header gives null.
XAssetEntry* DB_FindXAssetEntryOfHeader(uint32_t type, XAssetHeader header) {
  XAsset asset = {type, header};
  const char* name = DB_GetXAssetName(&asset);
  if (!name) return nullptr;
  for (uint32_t i = s_registry.buckets[DB_HashXAssetName(type, name)]; i != 0; i = s_registry.entries[i].nextHash) {
    XAssetEntry* entry = &s_registry.entries[i];
    if (entry->asset.type == type && entry->asset.header == header) return entry;
  }
  return nullptr;
}

// Follows nextOverride to its end, giving the asset beneath the overrides rather than the one a
// lookup finds.
XAssetHeader DB_FindBaseXAssetHeader(uint32_t type, const char* name) {
  XAssetEntry* entry = DB_FindXAssetEntry(type, name);
  if (!entry) return nullptr;
  while (entry->nextOverride) entry = &s_registry.entries[entry->nextOverride];
  return entry->asset.header;
}

// A default entry counts as existing; DB_IsXAssetDefault tells it from one that came out of a
// zone.
bool DB_XAssetExists(uint32_t type, const char* name) {
  if (!name || !DB_IsRecordXAssetType(type)) return false;
  DB_LockRegistryRead();
  bool found = DB_FindXAssetEntry(type, name) != nullptr;
  DB_UnlockRegistryRead();
  return found;
}

// Zone index 0 marks a default. A name with no entry, a null name and a type without records
// answer true as well.
bool DB_IsXAssetDefault(uint32_t type, const char* name) {
  if (!name || !DB_IsRecordXAssetType(type)) return true;
  DB_LockRegistryRead();
  XAssetEntry* entry = DB_FindXAssetEntry(type, name);
  bool isDefault = !entry || entry->zoneIndex == 0;
  DB_UnlockRegistryRead();
  return isDefault;
}

// A name with no entry counts as pending, while a default entry does so only if it carries the
// transient flag.
bool DB_IsXAssetPendingTransient(uint32_t type, const char* name) {
  if (!name || !DB_IsRecordXAssetType(type)) return true;
  DB_LockRegistryRead();
  XAssetEntry* entry = DB_FindXAssetEntry(type, name);
  bool pending = !entry || (entry->zoneIndex == 0 && (entry->flags & XASSET_FLAG_TRANSIENT));
  DB_UnlockRegistryRead();
  return pending;
}

// Enumeration

static bool DB_ShouldReportDeferred() {
  return DB_DeferredEntriesVisible() && g_dbLoad.copyInfoCount > 0 && Sys_IsDatabaseThread();
}

void DB_EnumXAssetsNoLock(uint32_t type, DBEnumCallback callback, void* userData,
                          bool includeOverrides) {
  if (!DB_IsRecordXAssetType(type)) return;
  for (uint32_t bucket = 0; bucket < XASSET_BUCKET_COUNT; ++bucket) {
    for (uint32_t i = s_registry.buckets[bucket]; i != 0; i = s_registry.entries[i].nextHash) {
      const XAssetEntry* entry = &s_registry.entries[i];
      if (entry->asset.type != type) continue;
      callback(entry->asset.header, userData);
      if (!includeOverrides) continue;
      for (uint32_t o = entry->nextOverride; o != 0; o = s_registry.entries[o].nextOverride) {
        callback(s_registry.entries[o].asset.header, userData);
      }
    }
  }
  if (!DB_ShouldReportDeferred()) return;
  for (int i = 0; i < g_dbLoad.copyInfoCount; ++i) {
    const XAssetEntry* added = &s_registry.entries[g_dbLoad.copyInfo[i].added];
    if (added->asset.type == type) callback(added->asset.header, userData);
  }
}

// The callback runs with the read side held, so it must not take the write side: the writer would
// wait for this thread's own count.
void DB_EnumXAssets(uint32_t type, DBEnumCallback callback, void* userData, bool includeOverrides) {
  DB_LockRegistryRead();
  DB_EnumXAssetsNoLock(type, callback, userData, includeOverrides);
  DB_UnlockRegistryRead();
}

// Counts past the capacity too, so callers can learn the size they need: five matches with room
// for three store three and count five. With null headers it only counts.
static void DB_CollectHeader(XAssetHeader* headers, int capacity, int* count, XAssetHeader header) {
  if (headers && *count < capacity) headers[*count] = header;
  ++*count;
}

static void DB_CollectDeferred(uint32_t type, XAssetHeader* headers, int capacity, int* count) {
  if (!DB_ShouldReportDeferred()) return;
  for (int i = 0; i < g_dbLoad.copyInfoCount; ++i) {
    const XAssetEntry* added = &s_registry.entries[g_dbLoad.copyInfo[i].added];
    if (added->asset.type == type) DB_CollectHeader(headers, capacity, count, added->asset.header);
  }
}

// Reports the front entry of a name, not the ones it overrides. The result may exceed capacity.
int DB_CollectXAssetsOfType(uint32_t type, XAssetHeader* headers, int capacity) {
  if (!DB_IsRecordXAssetType(type)) return 0;
  int count = 0;
  DB_LockRegistryRead();
  for (uint32_t bucket = 0; bucket < XASSET_BUCKET_COUNT; ++bucket) {
    for (uint32_t i = s_registry.buckets[bucket]; i != 0; i = s_registry.entries[i].nextHash) {
      const XAssetEntry* entry = &s_registry.entries[i];
      if (entry->asset.type == type) DB_CollectHeader(headers, capacity, &count, entry->asset.header);
    }
  }
  DB_CollectDeferred(type, headers, capacity, &count);
  DB_UnlockRegistryRead();
  return count;
}

// Visits only buckets named by transient records instead of the whole table. Such a bucket can
// hold other assets as well, so each entry's type and zone are still checked.
int DB_CollectTransientXAssetsOfType(uint32_t type, XAssetHeader* headers, int capacity) {
  if (!DB_IsRecordXAssetType(type)) return 0;
  int count = 0;
  DB_LockRegistryRead();
  // A bucket that an earlier record named has been reported already.
  uint32_t seen[(XASSET_BUCKET_COUNT + 31) / 32] = {};
  for (int r = 0; r < s_registry.transientCount; ++r) {
    uint32_t bucket = s_registry.transient[r].bucket;
    // One bit per bucket: bucket 70 is bit 6 of word 2. Without it, two records in one bucket
    // would report its entries twice.
    uint32_t bit = 1u << (bucket & 31);
    if (seen[bucket >> 5] & bit) continue;
    seen[bucket >> 5] |= bit;
    for (uint32_t i = s_registry.buckets[bucket]; i != 0; i = s_registry.entries[i].nextHash) {
      const XAssetEntry* entry = &s_registry.entries[i];
      if (entry->asset.type != type || entry->zoneIndex == 0) continue;
      const ZoneRecord* zone = DB_GetZoneRecord(entry->zoneIndex);
      if (zone && (zone->flags & DB_ZONE_FLAG_TRANSIENT)) {
        DB_CollectHeader(headers, capacity, &count, entry->asset.header);
      }
    }
  }
  DB_CollectDeferred(type, headers, capacity, &count);
  DB_UnlockRegistryRead();
  return count;
}

// Entries

XAssetEntry* DB_AllocXAssetEntry(uint32_t type, uint16_t zoneIndex) {
  uint32_t index = s_registry.freeHead;
  if (index == 0) {
    // Released first because the error does not come back here, and the lock would stay held.
    DB_UnlockRegistryWrite();
    Com_Error(ERR_FATAL, "\x1f" "Could not allocate asset - increase XASSET_ENTRY_POOL_SIZE");
  }
  XAssetEntry* entry = &s_registry.entries[index];
  XAssetHeader header = DB_AllocXAssetHeader(type, zoneIndex);
  s_registry.freeHead = entry->nextFree;
  entry->asset.type = type;
  entry->asset.header = header;
  entry->zoneIndex = zoneIndex;
  entry->flags = 0;
  const ZoneRecord* zone = DB_GetZoneRecord(zoneIndex);
  if (zone && (zone->flags & DB_ZONE_FLAG_TRANSIENT)) entry->flags |= XASSET_FLAG_TRANSIENT;
  entry->nextHash = 0;
  entry->nextOverride = 0;
  return entry;
}

// The entry must already be out of its bucket and override chain, as neither link is touched here.
// It goes to the front of the free list and is the next one handed out.
void DB_FreeXAssetEntry(XAssetEntry* entry) {
  DB_FreeXAssetHeader(entry->asset.type, entry->asset.header, entry->zoneIndex);
  entry->nextFree = s_registry.freeHead;
  s_registry.freeHead = DB_GetXAssetEntryIndex(entry);
}

// The record holds the bucket and zone, not the entry, so DB_CollectTransientXAssetsOfType walks
// the bucket to reach the asset. A full list is fatal, with the write side released before the
// error.
void DB_AddTransientXAsset(XAssetEntry* entry, const char* name, uint32_t type, uint8_t overrideMark) {
  if (s_registry.transientCount >= MAX_TRANSIENT_XASSETS) {
    DB_UnlockRegistryWrite();
    Com_Error(ERR_FATAL,
              "\x1f" "Too many transient assets, consider increasing the buffer (MAX_TRANSIENT_XASSETS = %d)",
              MAX_TRANSIENT_XASSETS);
  }
  s_registry.transient[s_registry.transientCount++] = {DB_HashXAssetName(type, name), entry->zoneIndex,
                                                        overrideMark};
}

// Needs the write side held. Copies the type's default asset into a new entry of zone 0 and gives
// it the requested name, so later lookups of that name find it. If the default asset itself is
// missing, the lock is released and the error is fatal.
XAssetEntry* DB_CreateDefaultXAssetEntry(uint32_t type, const char* name) {
  const char* defaultName = g_defaultAssetNames[type];
  XAssetHeader defaultHeader = DB_FindBaseXAssetHeader(type, defaultName);
  if (!defaultHeader) {
    DB_UnlockRegistryWrite();
    if (type == ASSET_TYPE_COL_MAP_MP) {
      Com_Error(ERR_FATAL,
                "Couldn't find the bsp for this map.  Please build the fast file associated with %s and try again.",
                name);
    }
    Com_Error(ERR_FATAL, "Could not load default asset '%s' for asset type '%s'.\nTried to load asset '%s'.",
              defaultName, g_assetTypeNames[type], name);
  }
  XAssetEntry* entry = DB_AllocXAssetEntry(type, 0);
  DB_NoteDefaultHeader(type, defaultHeader);
  DB_CopyXAssetHeader(type, defaultHeader, entry->asset.header, DB_COPY_DEFAULT_TO_NEW_DEFAULT);
  DB_LinkEntryToBucket(entry, DB_HashXAssetName(type, name));
  // The caller's string may be gone later, so the entry takes its name from the script-string
  // table. It is set after the copy, which fills the same asset.
  uint32_t id = SL_GetString(name, DB_NAME_STRING_USER);
  const char* kept = SL_ConvertToString(id);
  DB_SetXAssetName(&entry->asset, kept ? kept : name);
  if (entry->flags & XASSET_FLAG_TRANSIENT) DB_AddTransientXAsset(entry, name, type, 0);
  return entry;
}

// The lookup

static bool DB_IsReady(const XAssetEntry* entry) {
  return (entry->flags & (XASSET_FLAG_IN_USE | XASSET_FLAG_REMARKING)) != 0;
}

// Step 2 for an entry found off the database thread: true when its header may be returned.
static bool DB_MarkFoundEntry(XAssetEntry* entry) {
  if (DB_IsReady(entry)) return true;
  // Read before marking and used for the result: with the database thread idle, the header may be
  // returned even if marking did not make the entry ready.
  bool idle = DB_IsThreadIdle();
  // Takes the write side itself, so callers must have released the registry lock.
  DB_LockRegistryWrite();
  DB_SetInMark(true);
  DB_MarkXAssetTree(entry, XASSET_FLAG_IN_USE, idle);
  DB_SetInMark(false);
  bool ready = DB_IsReady(entry);
  DB_UnlockRegistryWrite();
  return idle || ready;
}

// Step 4: false to retry the lookup, true to go to the final attempt.
static bool DB_WaitForLookup(bool* waited) {
  // The first call asks for another lookup even with the thread idle, since the load may have
  // finished just after the last one. An unknown name with nothing loading is thus looked up
  // twice, then goes to the final attempt.
  if (!*waited) {
    *waited = true;
    if (DB_IsThreadIdle()) return false;
    if (Sys_IsMainThread()) R_ResumeRenderThread();
  }
  if (DB_IsThreadIdle()) return true;
  // A load of transient zones alone is not waited for; after a yield the caller goes on to the
  // final attempt.
  if (g_dbLoad.transientOnly.load()) {
    Sys_Sleep(0);
    return true;
  }
  R_BeginBackgroundScreenUpdate();
  bool held = Sys_IsBackendLockOwner();
  // Given up during the sleep so that other threads can take it, and taken back only if this
  // thread had it.
  if (held) Sys_ReleaseBackendLock();
  Sys_Sleep(1);
  if (held) R_AcquireRendererLock();
  R_EndBackgroundScreenUpdate();
  return false;
}

// Returns null for a null name, a type without records, or a name not found when createDefault is
// 0. Off the database thread that last answer can take as long as the running load, because the
// lookup repeats until DB_WaitForLookup lets it go on.
XAssetHeader DB_FindXAssetHeader(uint32_t type, const char* name, int createDefault) {
  if (!name || !DB_IsRecordXAssetType(type)) return nullptr;
  bool onDatabaseThread = Sys_IsDatabaseThread();
  bool waited = false;
  for (;;) {
    Sys_CheckQuitRequest();
    DB_LockRegistryRead();
    XAssetEntry* entry = DB_FindXAssetEntry(type, name);
    DB_UnlockRegistryRead();

    if (entry) {
      // The database thread takes the entry as it stands; other threads must first get it marked,
      // or wait and look again.
      if (onDatabaseThread || DB_MarkFoundEntry(entry)) return entry->asset.header;
    } else if (type == ASSET_TYPE_ADDON_MAP_ENTS) {
      return nullptr;
    }
    // The database thread never waits: it goes to the final attempt at once.
    if (!onDatabaseThread && !DB_WaitForLookup(&waited)) continue;
    // Final attempt; a placeholder in hand is tried again from the start.
    if (entry) continue;
    DB_LockRegistryWrite();
    // Searched again under the write side: another thread may have added the name since the last
    // lookup, and creating it now would make a second entry.
    entry = DB_FindXAssetEntry(type, name);
    if (entry) {
      // Has to come before DB_MarkFoundEntry, which takes the write side again.
      DB_UnlockRegistryWrite();
      if (onDatabaseThread || DB_MarkFoundEntry(entry)) return entry->asset.header;
      continue;
    }
    if (!createDefault) {
      DB_UnlockRegistryWrite();
      return nullptr;
    }
    entry = DB_CreateDefaultXAssetEntry(type, name);
    // Marked while the lock is still held, so the next lookup finds it ready and need not wait.
    if (!onDatabaseThread) entry->flags |= XASSET_FLAG_IN_USE;
    XAssetHeader header = entry->asset.header;
    DB_UnlockRegistryWrite();
    return header;
  }
}
