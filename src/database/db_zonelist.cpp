/*
 * Turns requests to load and unload zones into work for the database thread, and answers questions
 * about which zones are present. A request passes through DB_LoadZones: it settles earlier work,
 * picks the loaded zones that must go, takes out their assets, releases their records, then
 * expands the wanted names into a queue and wakes the thread. The shared state is g_dbLoad, where
 * records sit in numbered slots and loadedList holds slot numbers with older copies before newer
 * ones. Assets have to leave the registry before the record that owns their memory is released.
 */
#include "database/db_zonelist.h"

#include <zlib.h>

#include <cstring>

#include "core/config/localize.h"
#include "core/files/db_filesys.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_asslist.h"
#include "database/db_mark.h"
#include "database/db_stream_marks.h"
#include "database/db_transient.h"
#include "render/backend/r_zone.h"
#include "database/zone/db_zone_reader.h"
#include "fx/fx_zone.h"
#include "render/backend/r_thread.h"

// Language folder of localized zone files among the base folders.
constexpr int DB_BASE_FOLDER_ZONE = 0;
constexpr int DB_BASE_FOLDER_LOCALIZED_ZONE = 1;

// Indexed by the number Loc_GetCurrentLanguage returns, so the order of the codes matters.
static const char* const s_languageCodes[] = {
    "eng", "fra", "deu", "ita", "spa", "rus", "pol", "por", "jpf",
    "jpp", "tch", "sch", "ara", "cze", "sna", "kor", "ens",
};
// DB_GetLanguagePrefix has the last index, 16, written out as a number; a change in the count of
// codes needs a change there too.
static_assert(sizeof(s_languageCodes) / sizeof(s_languageCodes[0]) == 17);

struct DBZoneListGlobals {
  // One shared buffer: a string returned by DB_GetLoadedZoneChecksums holds until the next call
  // rewrites it.
  char checksums[DB_ZONE_CHECKSUMS_SIZE];
};

static DBZoneListGlobals s_zoneList;

// Records and queries

ZoneRecord* DB_GetZoneRecord(uint32_t zoneIndex) {
  // Slot 0 stands for no zone, which lets loadedList use 0 as a hole; callers get null for it and
  // for numbers past the end.
  return zoneIndex >= 1 && zoneIndex < DB_ZONE_SLOT_COUNT ? &g_dbLoad.zones[zoneIndex] : nullptr;
}

uint16_t DB_GetCurrentZoneIndex() { return g_dbLoad.currentZone.load(); }
void DB_StoreZoneIndex(uint16_t* field) { *field = DB_GetCurrentZoneIndex(); }

// Transient zones do not count as copies even under equal names, and a record with an empty name
// is a free slot. Despite the parameter names nothing here compares age; callers decide that from
// the list order or from which zone is loading.
static bool DB_IsCopyOf(const ZoneRecord* older, const ZoneRecord* newer) {
  return older != newer && older->name[0] && !((older->flags | newer->flags) & DB_ZONE_FLAG_TRANSIENT) &&
         I_stricmp(older->name, newer->name) == 0;
}

bool DB_IsOlderCopyOfLoadingZone(uint16_t zoneIndex) {
  const ZoneRecord* existing = DB_GetZoneRecord(zoneIndex);
  const ZoneRecord* loading = DB_GetZoneRecord(DB_GetCurrentZoneIndex());
  return existing && loading && DB_IsCopyOf(existing, loading);
}
int DB_GetLoadedZoneCount() { return g_dbLoad.loadedCount; }
uint16_t DB_GetLoadedZoneIndex(int position) { return g_dbLoad.loadedList[position]; }

// A language number outside the table falls back to the first code, so the result is never null.
const char* DB_GetLanguagePrefix() {
  int language = Loc_GetCurrentLanguage();
  return language >= 0 && language <= 16 ? s_languageCodes[language] : s_languageCodes[0];
}

// Looks only at listed zones. DB_IsZoneRecordInUse scans the slots instead and so also finds a
// named record that is not in the list.
static ZoneRecord* DB_FindListedZone(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < g_dbLoad.loadedCount; ++i) {
    ZoneRecord* zone = &g_dbLoad.zones[g_dbLoad.loadedList[i]];
    if (I_stricmp(zone->name, name) == 0) return zone;
  }
  return nullptr;
}

// With wait set, an unfinished batch is waited for and finished on the calling thread, after which
// being listed is enough. Without it the call does not block, and the zone's loaded mark decides.
bool DB_IsZoneLoaded(const char* name, int wait) {
  if (wait && !g_dbLoad.batchFinished.load()) {
    R_BeginBackgroundScreenUpdate();
    DB_WaitThreadIdle();
    R_EndBackgroundScreenUpdate();
    DB_FinishLoadedZones(false);
  }
  const ZoneRecord* zone = DB_FindListedZone(name);
  if (!zone) return false;
  return wait || zone->loaded != 0;
}

// True for a null or unknown name as well. A listed zone can already be marked unloaded, because
// DB_ReleaseUnloadedRecords sets the mark before it removes the list entry.
bool DB_IsZoneUnloadedOrAbsent(const char* name) {
  const ZoneRecord* zone = DB_FindListedZone(name);
  return !zone || zone->unloaded != 0;
}

bool DB_IsZoneInLoadedList(const char* name) { return DB_FindListedZone(name) != nullptr; }

bool DB_IsZoneRecordInUse(const char* name) {
  if (!name) return false;
  for (int i = 0; i < DB_ZONE_SLOT_COUNT; ++i) {
    if (g_dbLoad.zones[i].name[0] && I_stricmp(g_dbLoad.zones[i].name, name) == 0) return true;
  }
  return false;
}

bool DB_AnyZoneLoadedWithFlags(uint32_t flags) {
  for (int i = 0; i < g_dbLoad.loadedCount; ++i) {
    if (g_dbLoad.zones[g_dbLoad.loadedList[i]].flags & flags) return true;
  }
  return false;
}

// Unlike DB_AnyZoneLoadedWithFlags, which reads the listed records, this word also covers zones
// still waiting in the queue: DB_QueueZoneLoads adds their flags before it wakes the thread.
uint32_t DB_GetLoadedZoneFlags() { return g_dbLoad.loadedZoneFlags; }

bool DB_IsCurrentZoneTransient() {
  const ZoneRecord* zone = DB_GetZoneRecord(g_dbLoad.currentZone.load());
  return zone && (zone->flags & DB_ZONE_FLAG_TRANSIENT);
}

bool DB_IsTransientLoadInProgress() { return g_dbLoad.transientOnly.load() != 0; }

// Only the current language's prefix counts. With the code "eng", "eng_common_mp" matches, while
// "english" fails because name[3] is 'l'. Reading name[length] stays inside the string, since the
// comparison before it proved that many characters exist.
bool DB_IsLocalizedZoneName(const char* name) {
  const char* code = DB_GetLanguagePrefix();
  size_t length = std::strlen(code);
  return I_strnicmp(name, code, static_cast<int>(length)) == 0 && name[length] == '_';
}

// A language prefix is skipped first, so "eng_patch_common_mp" in English moves on by 3 + 1
// characters and matches "patch_".
bool DB_ZoneNameHasPrefix(const char* name, const char* prefix) {
  if (DB_IsLocalizedZoneName(name)) name += std::strlen(DB_GetLanguagePrefix()) + 1;
  return I_strnicmp(name, prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

bool DB_IsCacheZoneName(const char* name) { return DB_ZoneNameHasPrefix(name, "cache_"); }
bool DB_IsPatchZoneName(const char* name) { return DB_ZoneNameHasPrefix(name, "patch_"); }
// An exact, case-sensitive match, so a language variant of the name does not count.
bool DB_IsFfotdZoneName(const char* name) { return std::strcmp(name, "ffotd_mp") == 0; }

// Tests by opening and closing the file, so one that exists but cannot be opened is reported as
// absent.
bool DB_ZoneFileExists(const char* name) {
  char path[SYS_PATH_SIZE];
  int folder = DB_IsLocalizedZoneName(name) ? DB_BASE_FOLDER_LOCALIZED_ZONE : DB_BASE_FOLDER_ZONE;
  Sys_BuildBasePath(path, sizeof(path), folder, name, ".ff");
  SysFileHandle file = Sys_OpenFileForAsyncRead(path);
  if (file == SYS_INVALID_FILE) return false;
  Sys_CloseFile(file);
  return true;
}

static bool DB_EndsWithNoCase(const char* text, const char* suffix) { return I_striEndsWith(text, suffix); }

// Builds "name crc name crc" pairs separated by spaces, in slot order. The number is the CRC-32 of
// the zone's stored signature, not of its file. Zones of the current language and names ending in
// "_tr" are left out, so the text does not vary with them.
const char* DB_GetLoadedZoneChecksums() {
  char* out = s_zoneList.checksums;
  int position = 0;
  out[0] = 0;
  for (int i = 0; i < DB_ZONE_SLOT_COUNT - 1; ++i) {
    const ZoneRecord* zone = &g_dbLoad.zones[i];
    if (!zone->name[0] || DB_IsLocalizedZoneName(zone->name) || DB_EndsWithNoCase(zone->name, "_tr")) continue;
    uLong crc = crc32(0L, zone->signature, DB_ZONE_SIGNATURE_SIZE);
    I_snprintfAppend(out, DB_ZONE_CHECKSUMS_SIZE, &position, "%s%s %u", position ? " " : "", zone->name,
                     static_cast<unsigned>(crc));
  }
  return out;
}

// Unloading records

void DB_UnloadZoneRecord(ZoneRecord* zone) {
  // Read once up front, because it decides both how the file is let go and which memory scope is
  // ended.
  bool transient = (zone->flags & DB_ZONE_FLAG_TRANSIENT) != 0;
  // Only a non-transient zone closes its own handle; a transient one gives back its file slot
  // below, found by the hash of its name.
  if (!transient && zone->fileHandle) {
    DB_ActiveFileSys->CloseFile(zone->fileHandle);
    zone->fileHandle = nullptr;
  }
  DB_ReleaseZoneMemory(zone);
  if (transient) {
    DB_ReleaseTransientFileSlot(DB_HashTransientName(zone->name, DB_TRANSIENT_NAME_SEED_FILE));
  } else {
    VMem_EndScopeByName(zone->name, static_cast<int>(zone->allocStack));
    DB_EndPendingTransientScopes();
  }
  // Cleared last, since the file slot and the memory scope are both looked up by name. The empty
  // name marks the slot as free.
  zone->name[0] = 0;
}

// Closes the holes left as zeros and keeps the order, on which DB_ReleaseReplacedZoneCopies
// relies: {3, 0, 5, 0} becomes {3, 5} with a count of 2.
static void DB_CompactZoneList() {
  int kept = 0;
  for (int i = 0; i < g_dbLoad.loadedCount; ++i) {
    if (g_dbLoad.loadedList[i]) g_dbLoad.loadedList[kept++] = g_dbLoad.loadedList[i];
  }
  g_dbLoad.loadedCount = kept;
}

// Releases records only, so their assets must already be out of the registry. A zone with several
// flags goes in the first pass that names one of them.
void DB_UnloadZonesWithFlag(uint32_t unloadMask, uint32_t flag) {
  if (!(unloadMask & flag)) return;
  for (int i = g_dbLoad.loadedCount - 1; i >= 0; --i) {
    uint16_t index = g_dbLoad.loadedList[i];
    if (!index) continue;
    ZoneRecord* zone = &g_dbLoad.zones[index];
    if (!(zone->flags & flag)) continue;
    // Must come before the release, which empties the name passed here.
    if (zone->flags & (DB_ZONE_FLAG_PERMANENT | DB_ZONE_FLAG_MAP | DB_ZONE_FLAG_BACKGROUND_MAP)) {
      DB_CheckTransientListZone(zone->name);
    }
    DB_UnloadZoneRecord(zone);
    // Only a hole is left here, so positions stay valid until the list is compacted after the
    // loop.
    g_dbLoad.loadedList[i] = 0;
  }
  DB_CompactZoneList();
}

// An entry is older when a later entry has the same name, so the last copy stays. With common_mp
// at positions 0, 2 and 5, the first two are released and position 5 is kept.
void DB_ReleaseReplacedZoneCopies() {
  uint16_t older[DB_MAX_ZONES];
  int count = 0;
  for (int i = 0; i < g_dbLoad.loadedCount; ++i) {
    const ZoneRecord* zone = &g_dbLoad.zones[g_dbLoad.loadedList[i]];
    for (int j = i + 1; j < g_dbLoad.loadedCount; ++j) {
      if (!DB_IsCopyOf(zone, &g_dbLoad.zones[g_dbLoad.loadedList[j]])) continue;
      older[count++] = g_dbLoad.loadedList[i];
      // One later copy is enough; stopping here enters each zone once and keeps the count within
      // the loaded count.
      break;
    }
  }
  if (!count) return;
  DB_SuspendForZoneChange(0);
  DB_LockRegistryWrite();
  // Nothing should be left under them; whatever is becomes a default, as at any unload.
  DB_UnloadZoneAssets(older, count, true);
  DB_FreeUnusedDefaults();
  DB_UnlockRegistryWrite();
  DB_FlushKilledEffects();
  DB_ResumeAfterZoneChange(0);
  // The records follow only now, because releasing one gives back the zone's memory, which its
  // assets must no longer need.
  for (int c = 0; c < count; ++c) {
    DB_UnloadZoneRecord(&g_dbLoad.zones[older[c]]);
    for (int p = 0; p < g_dbLoad.loadedCount; ++p) {
      if (g_dbLoad.loadedList[p] == older[c]) g_dbLoad.loadedList[p] = 0;
    }
  }
  DB_CompactZoneList();
  DB_RebuildStreamingSets(false);
}

// Queueing

static bool DB_StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

static bool DB_EndsWith(const char* text, const char* suffix) { return I_strEndsWith(text, suffix); }

// Joins three parts into one queued name. Failures are only noted in the builder, and
// DB_QueueZoneLoads raises the error once all requests are expanded.
static void DB_QueueRecord(DBQueueBuilder* queue, uint32_t flags, const char* a, const char* b, const char* c) {
  if (queue->count >= DB_ZONE_QUEUE_SIZE) {
    queue->overflow = true;
    return;
  }
  DBZoneQueueRecord* record = &queue->records[queue->count];
  int written = I_snprintf(record->name, DB_ZONE_NAME_SIZE, "%s%s%s", a, b, c);
  // A cut name would load the wrong file.
  if (written < 0 || written >= DB_ZONE_NAME_SIZE) {
    // The count is not advanced, so the cut name never becomes part of the queue.
    queue->tooLong = true;
    return;
  }
  record->flags = flags;
  queue->count++;
}

// Queues the zone and its companion files under the same flags, so an unload by flag takes them
// along. In English, a map "mp_x" loaded asynchronously gives cache_mp_x, patch_mp_x,
// techsets_mp_x, eng_patch_mp_x, eng_cache_mp_x, eng_mp_x, mp_x. Synchronously it gives eng_mp_x,
// mp_x, techsets_mp_x, eng_patch_mp_x, eng_cache_mp_x, patch_mp_x, cache_mp_x.
void DB_ExpandZoneName(DBQueueBuilder* queue, const char* name, uint32_t loadFlags, int loadMode) {
  uint32_t flags = loadFlags & ~DB_ZONE_FLAG_MAP_OWN;
  // A name that fails this test is queued alone, as the language and techsets variants depend on
  // it too.
  bool variants = std::strcmp(name, "ffotd_mp") != 0 && !DB_StartsWith(name, "techsets_") &&
                  !DB_StartsWith(name, "patch_") && !DB_StartsWith(name, "common_vo_mtx");
  bool language = variants && !(flags & (DB_ZONE_FLAG_LOAD_SCREEN | DB_ZONE_FLAG_TRANSIENT));
  // Techsets go with front-end, map and background map zones, and with common_mp whatever its
  // flags.
  bool techsets = variants && !DB_StartsWith(name, "patch_") && !DB_StartsWith(name, "common_vo_mtx") &&
                  std::strcmp(name, "common_bots_mp") != 0 && !DB_EndsWith(name, "_path") &&
                  ((flags & (DB_ZONE_FLAG_FRONT_END | DB_ZONE_FLAG_MAP | DB_ZONE_FLAG_BACKGROUND_MAP)) ||
                   std::strcmp(name, "common_mp") == 0);
  bool transient = (flags & DB_ZONE_FLAG_TRANSIENT) != 0;
  bool sync = loadMode == 1;
  const char* lang = DB_GetLanguagePrefix();

  if (!sync && variants) {
    if (!transient) {
      DB_QueueRecord(queue, flags, "cache_", name, "");
      if (name[0]) DB_QueueRecord(queue, flags, "patch_", name, "");
    }
    if (techsets) DB_QueueRecord(queue, flags, "techsets_", name, "");
  }
  if (language) {
    if (!sync) {
      DB_QueueRecord(queue, flags, lang, "_patch_", name);
      DB_QueueRecord(queue, flags, lang, "_cache_", name);
    }
    DB_QueueRecord(queue, flags, lang, "_", name);
  }
  DB_QueueRecord(queue, flags, name, "", "");
  if (sync && variants) {
    if (techsets) DB_QueueRecord(queue, flags, "techsets_", name, "");
    // Unlike the asynchronous order, these two go with the variants, not with the language
    // variant: a load screen or a transient zone gets them too.
    DB_QueueRecord(queue, flags, lang, "_patch_", name);
    DB_QueueRecord(queue, flags, lang, "_cache_", name);
    if (!transient) {
      if (name[0]) DB_QueueRecord(queue, flags, "patch_", name, "");
      DB_QueueRecord(queue, flags, "cache_", name, "");
    }
  }
}

// Replaces the queue rather than adding to it, so the thread must have finished with the previous
// batch; DB_LoadZones sees to that.
void DB_QueueZoneLoads(const ZoneLoadRequest* requests, uint32_t count, bool waitFirst, bool streamReset,
                       int loadMode) {
  if (g_dbLoad.loadedCount >= DB_MAX_ZONES) Com_Error(ERR_FATAL, "Max zone count exceeded");
  DBQueueBuilder queue;
  queue.count = 0;
  queue.overflow = false;
  queue.tooLong = false;
  uint32_t flagMask = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // A named request without load flags only names a zone to unload.
    if (!requests[i].name || !requests[i].loadFlags) continue;
    DB_ExpandZoneName(&queue, requests[i].name, requests[i].loadFlags, loadMode);
    flagMask |= requests[i].loadFlags & ~DB_ZONE_FLAG_MAP_OWN;
  }
  // Both errors are raised before any shared state changes, so a rejected batch leaves the old
  // queue and flags as they were.
  if (queue.overflow) Com_Error(ERR_FATAL, "Zone queue exceeded (%d files)", DB_ZONE_QUEUE_SIZE);
  if (queue.tooLong) Com_Error(ERR_DROP, "Zone name too long (at most %d characters)", DB_ZONE_NAME_SIZE - 1);
  g_dbLoad.loadedZoneFlags |= flagMask;
  // Returning here also keeps waitFirst from waiting for a zone that will never start.
  if (queue.count == 0) return;

  std::memcpy(g_dbLoad.queue, queue.records, sizeof(DBZoneQueueRecord) * static_cast<size_t>(queue.count));
  Sys_CheckQuitRequest();
  g_dbLoad.streamResetRequest = streamReset ? 1 : 0;
  // The marks of the previous batch are cleared before the count is set and the thread woken.
  // Cleared later, they could wipe out a start or finish the thread had already signalled, and the
  // wait below would not end.
  g_dbLoad.batchFinished = 0;
  Sys_ClearZonesFinished();
  Sys_ResetDatabaseIdle();
  g_dbLoad.streamStopCount.fetch_add(1);
  g_dbLoad.firstZoneStarted = 0;
  g_dbLoad.queueCount = queue.count;
  Sys_WakeDatabaseThread();

  if (!waitFirst) return;
  R_BeginBackgroundScreenUpdate();
  // Waits only until the first zone has started, not until it is loaded.
  while (!g_dbLoad.firstZoneStarted.load()) {
    Sys_CheckQuitRequest();
    Sys_Sleep(1);
  }
  R_EndBackgroundScreenUpdate();
}

// Loading and unloading

struct DBUnloadSelection {
  // Slot numbers in reverse list order.
  uint16_t zones[DB_MAX_ZONES];
  int count;
  // All flags of the zones matched by the requests, which can be more than the requests named.
  uint32_t mask;
};

// A request without a name fits every zone.
static bool DB_RequestNamesZone(const ZoneLoadRequest& request, const ZoneRecord* zone) {
  return !request.name || I_stricmp(request.name, zone->name) == 0;
}

// The first pass gathers all flags of the matching zones, the second takes the zones sharing any
// of them. If a request for flag A matches a zone with A and B, a non-transient zone with only B
// goes too. For non-transient zones the request's name does not narrow the choice; transient ones
// are taken only if a request with unload flags names them or has no name.
static void DB_SelectUnloads(const ZoneLoadRequest* requests, uint32_t count, DBUnloadSelection* out) {
  out->count = 0;
  out->mask = 0;
  for (uint32_t r = 0; r < count; ++r) {
    if (!requests[r].unloadFlags) continue;
    for (int i = g_dbLoad.loadedCount - 1; i >= 0; --i) {
      const ZoneRecord* zone = &g_dbLoad.zones[g_dbLoad.loadedList[i]];
      if (!(zone->flags & requests[r].unloadFlags)) continue;
      if (!(zone->flags & DB_ZONE_FLAG_TRANSIENT) || DB_RequestNamesZone(requests[r], zone)) {
        out->mask |= zone->flags;
      }
    }
  }
  for (int i = g_dbLoad.loadedCount - 1; i >= 0; --i) {
    uint16_t index = g_dbLoad.loadedList[i];
    const ZoneRecord* zone = &g_dbLoad.zones[index];
    if (!(zone->flags & out->mask)) continue;
    bool take = !(zone->flags & DB_ZONE_FLAG_TRANSIENT);
    for (uint32_t r = 0; r < count && !take; ++r) {
      take = requests[r].unloadFlags && DB_RequestNamesZone(requests[r], zone);
    }
    if (take) out->zones[out->count++] = index;
  }
}

static void DB_WaitAndFinishBatch() {
  R_BeginBackgroundScreenUpdate();
  DB_WaitThreadIdle();
  R_EndBackgroundScreenUpdate();
  DB_FinishLoadedZones(false);
}

// Runs after the assets are gone. Transient records are released one by one, since only the
// selected ones may go; the others are marked unloaded and then released by flag in a fixed order.
static void DB_ReleaseUnloadedRecords(const DBUnloadSelection& selection) {
  for (int i = 0; i < selection.count; ++i) {
    uint16_t index = selection.zones[i];
    ZoneRecord* zone = &g_dbLoad.zones[index];
    // The name is still needed here; releasing the record empties it.
    DB_RemovePendingZoneName(zone->name);
    bool transient = (zone->flags & DB_ZONE_FLAG_TRANSIENT) != 0;
    if (transient) DB_RemoveTransientRecordsOfZone(index);
    zone->unloaded = 1;
    if (!transient) continue;
    DB_UnloadZoneRecord(zone);
    for (int p = 0; p < g_dbLoad.loadedCount; ++p) {
      if (g_dbLoad.loadedList[p] == index) g_dbLoad.loadedList[p] = 0;
    }
  }
  DB_CompactZoneList();
  // The order decides when a zone with several flags goes: one that is both map and front end is
  // released in the map pass.
  static const uint32_t order[] = {DB_ZONE_FLAG_BACKGROUND_MAP, DB_ZONE_FLAG_WITH_LOAD_SCREEN, DB_ZONE_FLAG_MAP,
                                   DB_ZONE_FLAG_LOAD_SCREEN, DB_ZONE_FLAG_READER_QUIET, DB_ZONE_FLAG_FRONT_END};
  for (uint32_t flag : order) DB_UnloadZonesWithFlag(selection.mask, flag);
}

namespace {
struct DBFrontEndHooks {
  DBZoneHookFn loaded, unloaded;
};
DBFrontEndHooks s_dbFrontEndHooks;
}  // namespace

// Replaces both hooks at once; null leaves that event without a hook.
void DB_SetFrontEndZoneHooks(DBZoneHookFn loaded, DBZoneHookFn unloaded) { s_dbFrontEndHooks = {loaded, unloaded}; }

void DB_RunFrontEndZoneLoadedHook() {
  if (s_dbFrontEndHooks.loaded) s_dbFrontEndHooks.loaded();
}

static void DB_UnloadSelectedZones(const DBUnloadSelection& selection, bool* inBackground) {
  // Of the UI zone's shutdown hooks only the Lua UI's is built.
  if ((selection.mask & DB_ZONE_FLAG_FRONT_END) && s_dbFrontEndHooks.unloaded) s_dbFrontEndHooks.unloaded();
  // An unload that touches a load screen or transient zone goes without the background screen
  // update.
  bool quiet = (selection.mask & (DB_ZONE_FLAG_LOAD_SCREEN | DB_ZONE_FLAG_TRANSIENT)) != 0;
  bool transientOnly = g_dbLoad.transientOnly.load() != 0;
  // Cleared first, so that the test after the unload reflects this unload alone.
  g_dbLoad.surfacesChanged = 0;
  if (!transientOnly) DB_SuspendForZoneChange(0);
  // The kills under the writer side must not wait behind update passes that look assets up.
  if (transientOnly) FX_FlushForZoneChange();
  DB_LockRegistryWrite();
  DB_UnloadZoneAssets(selection.zones, selection.count, true);
  if (g_dbLoad.surfacesChanged.load()) {
    // The mask holds every flag of the zones, so equality means nothing but transient zones is
    // leaving and refreshing the models of those zones is enough.
    if (selection.mask == DB_ZONE_FLAG_TRANSIENT) {
      DB_RefreshXModelLodsOfZones(selection.zones, selection.count);
    } else {
      DB_RefreshXModelLods();
    }
  }
  DB_UnlockRegistryWrite();
  DB_FlushKilledEffects();
  if (!transientOnly) DB_ResumeAfterZoneChange(0);
  // The update is left open on purpose: DB_LoadZones ends it after the records have been released.
  if (!quiet) {
    R_BeginBackgroundScreenUpdate();
    *inBackground = true;
  }
}

// The unload part is complete when this returns. In the synchronous modes the load is complete
// too; otherwise the thread goes on by itself, and a later call here or a waiting DB_IsZoneLoaded
// finishes the batch.
void DB_LoadZones(const ZoneLoadRequest* requests, uint32_t count, int mode) {
  // 1: the thread idle and the previous batch finished.
  if (!DB_IsThreadIdle()) Sys_WaitDatabaseIdle();
  // A transient load can leave the mark set after its call has returned, so it is settled before
  // new work begins.
  if (g_dbLoad.transientOnly.load()) DB_FinishTransientSync();
  if (!g_dbLoad.batchFinished.load() && !g_dbLoad.transientPostLoadPending.load() && DB_IsThreadIdle()) {
    DB_FinishLoadedZones(false);
  }

  // 2-5.
  bool waitFirst = mode == DB_LOAD_ASYNC_WAIT_FIRST;
  int loadMode = (mode == DB_LOAD_SYNC || mode == DB_LOAD_SYNC_STREAM_RESET) ? 1 : 0;
  bool streamReset = mode == DB_LOAD_SYNC_STREAM_RESET;
  uint32_t loadMask = 0;
  bool anyLoad = false;
  for (uint32_t i = 0; i < count; ++i) {
    loadMask |= requests[i].loadFlags;
    anyLoad |= requests[i].name != nullptr && requests[i].loadFlags != 0;
  }
  DBUnloadSelection selection;
  DB_SelectUnloads(requests, count, &selection);
  // The cleanup mode goes on with nothing to load or unload, because it still has to free unused
  // defaults.
  if (!anyLoad && selection.mask == 0 && mode != DB_LOAD_ASYNC_CLEANUP) return;
  // Compared for equality, so one further flag on a side means that side does not count as
  // transient only.
  if (loadMask == DB_ZONE_FLAG_TRANSIENT || selection.mask == DB_ZONE_FLAG_TRANSIENT) g_dbLoad.transientOnly = 1;

  // 6.
  if (mode != DB_LOAD_ASYNC_NO_SYNC) Com_SyncThreads();
  // Holds for the unloading; if zones are queued afterwards, DB_QueueZoneLoads sets it again from
  // the mode.
  g_dbLoad.streamResetRequest = 1;
  if (!g_dbLoad.batchFinished.load()) DB_WaitAndFinishBatch();

  // 7-9.
  bool inBackground = false;
  if (selection.mask) DB_UnloadSelectedZones(selection, &inBackground);
  if (selection.mask || mode == DB_LOAD_ASYNC_CLEANUP) {
    DB_LockRegistryWrite();
    DB_FreeUnusedDefaults();
    DB_UnlockRegistryWrite();
  }
  // Comes after the assets and unused defaults have been removed, as this step gives back the
  // zones' memory.
  if (selection.mask) DB_ReleaseUnloadedRecords(selection);
  if (inBackground) R_EndBackgroundScreenUpdate();
  if (selection.mask == DB_ZONE_FLAG_TRANSIENT) R_NotifyMaterialsChanged();
  if (selection.mask) DB_RebuildStreamingSets(selection.mask == DB_ZONE_FLAG_TRANSIENT);

  // 10-11.
  g_dbLoad.loadedZoneFlags &= ~selection.mask;
  // Like the clearing of the flag word above, this must precede DB_QueueZoneLoads: the thread may
  // start as soon as it is woken, and clearing the flags later would drop those the queue had just
  // added.
  g_dbLoad.zoneLoadMode = loadMode;
  if (!anyLoad) {
    if (!g_dbLoad.transientOnly.load() && !g_dbLoad.batchFinished.load()) DB_WaitAndFinishBatch();
    // Nothing was queued, so the transient mark ends with this call.
    g_dbLoad.transientOnly = 0;
    return;
  }

  // 12.
  if (loadMode == 1) DB_SuspendForZoneChange(1);
  DB_QueueZoneLoads(requests, count, waitFirst, streamReset, loadMode);
  if (loadMode != 1) return;
  while (!DB_IsThreadIdle()) {
    // A caller may hold the backend lock. It is given up for each sleep, so that other threads can
    // take it meanwhile, and taken back before the next test of the thread.
    bool held = Sys_IsBackendLockOwner();
    if (held) Sys_ReleaseBackendLock();
    Sys_CheckQuitRequest();
    Sys_Sleep(1);
    if (held) R_AcquireRendererLock();
  }
  // Pairs with the suspension made before queueing, which only the synchronous modes make.
  DB_ResumeAfterZoneChange(1);
  if (!g_dbLoad.batchFinished.load()) DB_FinishLoadedZones(false);
}
