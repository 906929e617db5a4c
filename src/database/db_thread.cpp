/*
 * Runs the database thread, which reads queued zone files in batches, and the main-thread work
 * that finishes each batch. A round does a stream step, takes the queue, loads its zones into free
 * slots, rebuilds the streaming sets and raises a post-load flag. The main thread then applies
 * overrides under the registry lock and marks the zones loaded, which sets batchFinished again.
 * Both sides meet in g_dbLoad: paused and pauseRequest halt the reading, streamStopCount holds off
 * stream steps, and pendingLock guards the list of transient names.
 */
#include "database/db_thread.h"
#include "render/backend/r_shader_preupload.h"

#include <cstring>

#include "bgame/weapons/bg_weapons.h"
#include "core/config/dvar.h"
#include "core/files/db_filesys.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_mark.h"
#include "database/db_pools.h"
#include "database/db_progress.h"
#include "database/db_stream.h"
#include "database/db_stream_marks.h"
#include "database/db_transient.h"
#include "database/db_zonelist.h"
#include "database/zone/db_zone_reader.h"
#include "fx/fx_zone.h"
#include "game/script/gsc_gametype.h"
#include "render/backend/r_error.h"
#include "render/backend/r_init.h"
#include "render/backend/r_thread.h"
#include "render/resources/r_image_stream.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_resource_dvars.h"
#include "render/resources/r_stream.h"
#include "sound/snd_voice_control.h"

// Virtual-memory stack by the highest set bit of a zone's flags.
static const uint8_t s_allocStackByFlagBit[12] = {0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0};
constexpr int DB_PAUSE_SLEEP_MSEC = 25;
constexpr int DB_ZONE_PATH_SIZE = 256;

DBLoadState g_dbLoad;

static void DB_ResetLoadState() {
  // With nothing loading, both flags stand at "done", so DB_WaitForZoneLoads and
  // DB_PauseZoneLoading return at once.
  g_dbLoad.batchFinished = 1;
  g_dbLoad.paused = 1;
}

void DB_InitThread() {
  g_dbLoad.initialised = true;
  DB_ResetLoadState();
  DB_Init();
  // The renderer's streaming settings: the stream step reads them from its first step on.
  R_RegisterImageStreamingDvars();
  DB_StreamInit();
  R_StreamInit();
  DB_InitTransient();
  // The thread starts last, because its first round may already use what the calls above set up.
  if (!Sys_StartDatabaseThreadSlot(DB_Thread)) Sys_Error("Failed to create database thread");
}

bool DB_IsThreadIdle() { return !g_dbLoad.initialised || Sys_IsDatabaseIdle(); }

void DB_WaitThreadIdle() {
  if (g_dbLoad.initialised) Sys_WaitDatabaseIdle();
}

bool DB_IsDatabaseThreadReady() { return g_dbLoad.initialised && Sys_IsDatabaseThread(); }

// Pause protocol

void DB_HonourPauseRequest() {
  if (!g_dbLoad.pauseRequest.load()) return;
  // This is the answer DB_PauseZoneLoading waits for. It is not cleared after the wait;
  // DB_ResumeZoneLoading does that.
  g_dbLoad.paused = 1;
  while (g_dbLoad.pauseRequest.load()) Sys_Sleep(DB_PAUSE_SLEEP_MSEC);
}

void DB_PauseZoneLoading() {
  // Between zones paused is already 1 and the wait below ends at once. A zone that starts while
  // the request stands is held in DB_LoadZoneFile.
  g_dbLoad.pauseRequest = 1;
  while (!g_dbLoad.paused.load()) Sys_Sleep(0);
}

void DB_ResumeZoneLoading() {
  g_dbLoad.pauseRequest = 0;
  // The flag means "not reading", so it falls to 0 only when a zone is in progress. With none it
  // must stay 1, or the next pause would wait for a reader that is not running.
  g_dbLoad.paused = g_dbLoad.zoneBeingRead.load() ? 0 : 1;
}

bool DB_IsLoadingZone() { return Sys_IsDatabaseThread() && g_dbLoad.zoneBeingRead.load() != 0; }
bool DB_IsLoadingTransientZone() { return g_dbLoad.transientZoneBeingRead.load() != 0; }

int DB_GetLoadingZoneStack() {
  const ZoneRecord* zone = DB_GetZoneRecord(g_dbLoad.currentZone.load());
  return zone ? static_cast<int>(zone->allocStack) : 0;
}

// Loading one zone

static int DB_AllocStackForFlags(uint32_t flags) {
  int bit = -1;
  // The last hit wins, which is the highest bit: flags 0x50 have bits 4 and 6 set, so entry 6 is
  // used. No flags, or a highest bit of 12 or more, give stack 0.
  for (int i = 0; i < 32; ++i) {
    if (flags & (1u << i)) bit = i;
  }
  return bit >= 0 && bit < 12 ? s_allocStackByFlagBit[bit] : 0;
}

// Optional zone files may be missing without an error.
static bool DB_IsOptionalZoneFile(const char* path) {
  if (DB_ZoneNameHasPrefix(path, "patch_") || DB_ZoneNameHasPrefix(path, "cache_")) return true;
  // These two may stand anywhere in the file name, while the other patterns must start it.
  if (std::strstr(path, "_load") || std::strstr(path, "_path")) return true;
  return std::strncmp(path, "techsets_", 9) == 0 && !Dvar_GetBoolByHash(DB_DVAR_TECHSETS_REQUIRED);
}

static ZoneRecord* DB_TakeFreeZoneSlot(uint16_t* index) {
  // Slot 0 is not handed out, so that a currentZone of 0 can mean that no zone is being read. An
  // empty name marks a free slot.
  for (uint16_t i = 1; i < DB_ZONE_SLOT_COUNT; ++i) {
    if (!g_dbLoad.zones[i].name[0]) {
      *index = i;
      return &g_dbLoad.zones[i];
    }
  }
  return nullptr;
}

bool DB_LoadZoneFile(const char* name, uint32_t flags) {
  // 1-2. The fast file of the day lives in memory once downloaded, and none is held yet. The
  // back-end's open looks in the patch cache before the disk (the cache's layer on top of it).
  if (DB_IsFfotdZoneName(name)) return false;
  char path[DB_ZONE_PATH_SIZE];
  I_snprintf(path, sizeof(path), "%s.ff", name);
  DBFile* file = nullptr;
  if (DB_ActiveFileSys) {
    file = DB_ActiveFileSys->OpenFile(DB_IsLocalizedZoneName(name) ? DB_PATH_ZONE_LOCALIZED : DB_PATH_ZONE, path);
  }
  // A null file covers a failed open as well as the lack of a back-end. An optional zone then
  // returns false and is not counted as loaded; another one ends in a fatal error.
  if (!file) {
    if (DB_IsOptionalZoneFile(path)) return false;
    Com_Error(ERR_FATAL, "MENU_CONTENT_NOT_AVAILABLE");
  }

  // 3.
  uint16_t index = 0;
  ZoneRecord* zone = DB_TakeFreeZoneSlot(&index);
  if (!zone || g_dbLoad.loadedCount >= DB_MAX_ZONES) {
    // No record owns the handle yet, so it has to be closed here before the error leaves the
    // function.
    DB_ActiveFileSys->CloseFile(file);
    Com_Error(ERR_FATAL, "Max zone count exceeded");
  }
  *zone = ZoneRecord{};
  zone->fileHandle = file;
  // Named before it is listed: the main thread reads the list without a lock.
  I_strncpy(zone->name, name, DB_ZONE_NAME_SIZE);
  zone->flags = flags;
  // The entry is written before the count covers it, for the same reason as the name above.
  g_dbLoad.loadedList[g_dbLoad.loadedCount] = index;
  g_dbLoad.loadedCount++;
  g_dbLoad.currentZone = index;

  // 4-5.
  g_dbLoad.zoneBeingRead = 1;
  while (g_dbLoad.pauseRequest.load()) Sys_Sleep(DB_PAUSE_SLEEP_MSEC);
  // Cleared only after the wait: while a pause request holds the load here, paused still reads 1
  // and the requester can go on.
  g_dbLoad.paused = 0;
  bool transient = (flags & DB_ZONE_FLAG_TRANSIENT) != 0;
  int stack = 0;
  if (transient) {
    DB_BeginTransientFileLoad(DB_HashTransientName(zone->name, DB_TRANSIENT_NAME_SEED_FILE));
    g_dbLoad.transientZoneBeingRead = 1;
  } else {
    stack = DB_AllocStackForFlags(flags);
    // The scope is closed after the read with the same name and stack. Transient zones open none
    // and record stack 0; their begin and end calls for the file load take its place.
    VMem_BeginScope(zone->name, stack);
  }
  // 6. Of the UI-side load hooks only the Lua UI's is built.
  if (flags & (DB_ZONE_FLAG_FRONT_END | DB_ZONE_FLAG_BACKGROUND_MAP)) DB_RunFrontEndZoneLoadedHook();

  // 7.
  g_dbLoad.firstZoneStarted = 1;
  // Set before the read, because DB_GetLoadingZoneStack answers from this field while the zone is
  // being read.
  zone->allocStack = static_cast<uint32_t>(stack);

  // 8-9.
  DB_NoteZoneLoadStart(zone->name, flags);
  DB_ReadZoneFile(&zone->memory, zone, zone->signature, (flags & DB_ZONE_FLAG_READER_QUIET) != 0);
  DB_NoteZoneLoadEnd();
  if (transient) {
    g_dbLoad.transientZoneBeingRead = 0;
    DB_EndTransientFileLoad();
    // The handle is cleared once closed, so that the record does not keep a dead one.
    if (zone->fileHandle) {
      DB_ActiveFileSys->CloseFile(zone->fileHandle);
      zone->fileHandle = nullptr;
    }
  } else {
    VMem_EndScope(zone->name, stack);
  }

  // 10-11.
  DB_CollectPackedLoadedSounds();
  DB_ReadPackedLoadedSounds(0);
  g_dbLoad.currentZone = 0;
  g_dbLoad.zoneBeingRead = 0;
  g_dbLoad.paused = 1;
  return true;
}

// The thread

static void DB_LoadQueuedRecord(const DBZoneQueueRecord& record, int* loaded) {
  // This record names no file. It still counts as loaded, so a batch made up of it alone does not
  // pass for one that loaded nothing.
  if (record.flags == DB_PENDING_ZONE_FLAGS && !record.name[0]) {
    ++*loaded;
    return;
  }
  char name[DB_ZONE_NAME_SIZE];
  I_strncpy(name, record.name, sizeof(name));
  if (DB_LoadZoneFile(name, record.flags)) ++*loaded;
  // The name goes whether or not the file was found, so a missing optional zone is not taken from
  // the list again.
  DB_RemovePendingZoneName(name);
}

static void DB_WalkQueue(int count, bool transient, int* loaded) {
  bool fetched = false;
  for (int i = 0; i < count; ++i) {
    // In a transient batch the first such record stands for the pending names, which now replace
    // the queue. The names taken carry the same flags, so without "fetched" each would trigger
    // another take.
    if (g_dbLoad.queue[i].flags == DB_PENDING_ZONE_FLAGS && transient && !fetched) {
      int taken = DB_TakePendingZoneNames();
      if (taken) {
        fetched = true;
        count = taken;
        // The loop's increment brings this to 0. If one record was queued and 3 names were taken,
        // the walk restarts and loads entries 0 to 2.
        i = -1;
        continue;
      }
    }
    DB_LoadQueuedRecord(g_dbLoad.queue[i], loaded);
  }
}

static void DB_RunBatch(int count) {
  DB_StreamBeginExclusive();
  bool transient = g_dbLoad.transientOnly.load() != 0;
  // The stop is given back only after the exclusive section is entered, which leaves no gap
  // between the two guards.
  g_dbLoad.streamStopCount.fetch_sub(1);

  int loaded = 0;
  DB_WalkQueue(count, transient, &loaded);
  if (transient) {
    // Names can be added while zones load, so the queue is refilled until a take finds none.
    for (int taken = DB_TakePendingZoneNames(); taken; taken = DB_TakePendingZoneNames()) {
      for (int i = 0; i < taken; ++i) DB_LoadQueuedRecord(g_dbLoad.queue[i], &loaded);
    }
  }
  // DB_LoadZoneFile raises this flag only for a zone it opened; a batch without one raises it
  // here.
  if (loaded == 0) g_dbLoad.firstZoneStarted = 1;

  DB_PublishXModelResidency();
  DB_RebuildStreamingSets(transient);
  g_dbLoad.deferredPass = 1;
  DB_StreamUpdateWanted(transient);
  DB_StreamLoadWantedParts();
  g_dbLoad.deferredPass = 0;
  DB_StreamEndExclusive();

  // The separate flag keeps DB_FinishLoadedZonesIfIdle away from this batch;
  // DB_FinishTransientZones has to finish it.
  if (transient) {
    g_dbLoad.transientPostLoadPending = 1;
    Sys_DatabaseThreadIdle(false);
    return;
  }
  // Taken before the thread reports idle and held to the end of the batch. DB_StopStreamingAndWait
  // passes through this lock to wait for the part that runs after the idle signal.
  DB_StreamLock();
  g_dbLoad.postLoadPending = 1;
  // Keeps the server from starting a frame until the main thread has finished the batch.
  Sys_DatabaseThreadIdle(true);
  DB_StreamRequestFullUpdate();
  DB_StreamUpdatePrioritiesNow();
  DB_StreamUnlock();
}

static void DB_RunRound() {
  int expected = 0;
  // Whoever changes the flag from 0 to 1 runs the step. If it is already taken, the round sleeps
  // briefly instead of spinning.
  if (g_dbLoad.streamBusy.compare_exchange_strong(expected, 1)) {
    DB_StreamStep();
    g_dbLoad.streamBusy = 0;
  } else {
    Sys_Sleep(1);
  }
  // Reset before the queue is read: work queued after this point signals again and gets its own
  // round. In the other order the reset could wipe out that signal.
  Sys_ResetDatabaseWork();
  int count = g_dbLoad.queueCount.exchange(0);
  if (count) DB_RunBatch(count);
}

void DB_Thread(unsigned int) {
  try {
    ComErrorJumpPoint jumpPoint;
    while (Sys_WaitDatabaseWork()) {
      // Rounds follow each other without a wait while stream steps are pending, and each of them
      // also picks up newly queued zones.
      do {
        DB_RunRound();
      } while (DB_StreamHasPendingStep());
    }
  } catch (const ComErrorJump&) {
    // An error thrown during a load unwinds to here and becomes fatal; the loop is not entered
    // again.
    Com_FatalWithErrorText();
  }
}

// Finishing batches on the main thread

void DB_MarkZonesLoaded() {
  DB_RemovePendingNamesOfZones();
  g_dbLoad.zoneLoadMode = 0;
  for (int i = 0; i < g_dbLoad.loadedCount; ++i) {
    g_dbLoad.zones[g_dbLoad.loadedList[i]].loaded = 1;
    R_ShaderUpload_FinishMapLoad(g_dbLoad.zones[g_dbLoad.loadedList[i]].name);
  }
  g_dbLoad.postLoadPending = 0;
  R_MaterialDataDirty();
  Sys_ClearServerBlockedByDatabase();
  g_dbLoad.batchFinished = 1;
  g_dbLoad.transientOnly = 0;
  // The swap from 1 to 0 succeeds once for each time the flag was raised, so the stop raised with
  // it is given back exactly once.
  int expected = 1;
  if (g_dbLoad.namesPending.compare_exchange_strong(expected, 0)) g_dbLoad.streamStopCount.fetch_sub(1);
}

void DB_FinishLoadedZones(bool fromTransient) {
  if (g_dbLoad.batchFinished.load()) return;
  // An ordinary call leaves a transient batch alone until the call meant for it arrives.
  if (!fromTransient && g_dbLoad.transientPostLoadPending.load()) return;
  if (fromTransient) g_dbLoad.transientPostLoadPending = 0;
  bool transientOnly = g_dbLoad.transientOnly.load() != 0;
  // Overrides to apply need the full sequence: suspend, change the registry under its write lock,
  // flush the killed effects after unlocking, then resume.
  if (g_dbLoad.copyInfoCount) {
    int levels = R_SuspendBackgroundScreenUpdate();
    if (!transientOnly) DB_SuspendForZoneChange(1);
    // The kills under the writer side must not wait behind update passes that look assets up.
    if (transientOnly) FX_FlushForZoneChange();
    DB_LockRegistryWrite();
    DB_ApplyDeferredOverrides(fromTransient);
    if (fromTransient) DB_RefreshTransientXModelLods();
    DB_UnlockRegistryWrite();
    DB_FlushKilledEffects();
    if (!transientOnly) DB_ResumeAfterZoneChange(1);
    R_ResumeBackgroundScreenUpdate(levels);
  } else if (!fromTransient) {
    BG_LinkAllWeapons();
  }
  if (!fromTransient) DB_ReleaseReplacedZoneCopies();
  DB_MarkZonesLoaded();
}

void DB_WaitForZoneLoads() {
  if (!g_dbLoad.initialised || g_dbLoad.batchFinished.load()) return;
  R_BeginBackgroundScreenUpdate();
  DB_WaitThreadIdle();
  R_EndBackgroundScreenUpdate();
  // The thread being idle does not finish the batch: batchFinished is set only by this call, which
  // runs on the waiting thread.
  DB_FinishLoadedZones(false);
}

void DB_FinishLoadedZonesIfIdle() {
  if (!g_dbLoad.initialised) return;
  if (!g_dbLoad.transientPostLoadPending.load() && !g_dbLoad.batchFinished.load() && DB_IsThreadIdle()) {
    DB_FinishLoadedZones(false);
  }
}

void DB_FrameUpdate() { DB_FinishLoadedZonesIfIdle(); }

bool DB_HasZonesToFinish() { return g_dbLoad.initialised && !g_dbLoad.batchFinished.load(); }

void DB_FinishTransientZones() { DB_FinishLoadedZones(true); }

void DB_SyncZonesAndShaderPreload() {
  DB_WaitForZoneLoads();
  DB_WaitForShaderPreload();
}

void DB_WaitForShaderPreload() {
  if (!R_IsShaderPreloadPending()) return;
  g_dbLoad.waitingForShaderPreload = 1;
  R_BeginBackgroundScreenUpdate();
  while (R_IsShaderPreloadPending()) {
    bool held = Sys_IsBackendLockOwner();
    // A caller holding the backend lock lets go of it for the sleep, so that threads needing it
    // can move on, and takes it back before the next test.
    if (held) Sys_ReleaseBackendLock();
    Sys_Sleep(1);
    if (held) R_AcquireRendererLock();
  }
  R_EndBackgroundScreenUpdate();
  g_dbLoad.waitingForShaderPreload = 0;
}

bool DB_IsShaderPreloadActive() { return g_dbLoad.waitingForShaderPreload.load() != 0; }

void DB_RaiseStreamResetAndWait() {
  g_dbLoad.streamResetRequest = 1;
  if (g_dbLoad.initialised) Sys_WaitDatabaseIdle();
}

void DB_AbortZoneLoadsAndWait() { DB_RaiseStreamResetAndWait(); }

// No stream step starts again until the count is taken back; the zone batch being read ends
// and is finished, and a stream step under way ends. The render thread must still run: the
// batch's end pauses it.
static void DB_StopStreamingAndWait() {
  DB_StreamRaiseStop();
  DB_WaitForZoneLoads();
  // A stream step holds the zone-read section from its start to its end; the end of a batch,
  // after the thread went idle, holds the stream lock.
  Sys_EnterCriticalSection(CRITSECT_DB_ZONE_READ);
  Sys_LeaveCriticalSection(CRITSECT_DB_ZONE_READ);
  // Each pair is entered and left at once: it protects nothing here and only waits for the current
  // holder to finish.
  DB_StreamLock();
  DB_StreamUnlock();
}

void DB_StopForQuit() {
  // The second test keeps a repeated call from raising the stop again.
  if (!g_dbLoad.initialised || g_dbLoad.stoppedForQuit) return;
  g_dbLoad.stoppedForQuit = true;
  // Never taken back: the stream steps read image packs and renderer state the quit frees.
  DB_StopStreamingAndWait();
}

bool DB_StopForRendererRestart() {
  if (!g_dbLoad.initialised) return false;
  DB_StopStreamingAndWait();
  return true;
}

void DB_ResumeAfterRendererRestart(bool stopped) {
  // The argument is the result of DB_StopForRendererRestart. False means that no stop was raised,
  // and lowering the count then would cancel somebody else's.
  if (stopped) g_dbLoad.streamStopCount.fetch_sub(1);
}

// Around zone changes

void DB_SuspendForZoneChange(int) {
  // Calls do not nest: a second suspend does nothing, and the first resume ends the suspension.
  if (g_dbLoad.suspended) return;
  g_dbLoad.suspended = true;
  // DB_ResumeAfterZoneChange leaves the exclusive section under the same condition, so
  // transientOnly and zoneLoadMode must not change in between. DB_MarkZonesLoaded resets both, and
  // so runs after the resume.
  if (!g_dbLoad.transientOnly.load() && g_dbLoad.zoneLoadMode != 1) DB_StreamBeginExclusive();
  R_PauseRenderThread();
  SND_SaveVoiceAliasRefs();
  FX_FlushForZoneChange();
  if (!g_dbLoad.transientOnly.load()) FX_KillAllForZoneChange();
}

void DB_ResumeAfterZoneChange(int) {
  g_dbLoad.suspended = false;
  SND_RestoreVoiceAliasRefs();
  FX_RestartAfterZoneChange();
  Scr_GameTypeDataRequestReload(DB_GetLoadedZoneFlags());
  if (!g_dbLoad.transientOnly.load() && g_dbLoad.zoneLoadMode != 1) {
    // The renderer is yielded during the streaming passes and taken back only if this thread had
    // it.
    bool relock = R_YieldRenderer();
    DB_PublishXModelResidency();
    DB_StreamUpdateWanted(false);
    DB_StreamLoadWantedParts();
    DB_StreamEndExclusive();
    if (relock) R_AcquireRendererLock();
  }
  if (Sys_IsMainThread()) R_ResumeRenderThread();
}

// Pending transient zone names

int DB_SetNamesPending() {
  int expected = 0;
  // Only the call that moves the flag from 0 to 1 raises a stop, which matches the single
  // decrement made when the flag is cleared. Later calls return 1 and change nothing.
  if (g_dbLoad.namesPending.compare_exchange_strong(expected, 1)) {
    DB_StreamRaiseStop();
    return 0;
  }
  return expected;
}

static int DB_FindPendingZoneName(const char* name) {
  for (int i = 0; i < g_dbLoad.pendingCount; ++i) {
    if (I_stricmp(g_dbLoad.pending[i].name, name) == 0) return i;
  }
  return -1;
}

bool DB_AddPendingZoneName(const char* name) {
  // A name that does not fit would stand for another zone.
  if (!name || std::strlen(name) >= DB_ZONE_NAME_SIZE) return false;
  DB_LockWrite(&g_dbLoad.pendingLock);
  bool added = true;
  // A known name is not stored twice, but the flag is raised again in case it was cleared while
  // the name stayed in the list.
  if (DB_FindPendingZoneName(name) >= 0) {
    DB_SetNamesPending();
  } else if (g_dbLoad.pendingCount >= DB_MAX_PENDING_ZONE_NAMES) {
    added = false;
  } else {
    DBPendingZoneName* record = &g_dbLoad.pending[g_dbLoad.pendingCount++];
    I_strncpy(record->name, name, DB_ZONE_NAME_SIZE);
    record->flags = DB_PENDING_ZONE_FLAGS;
    DB_SetNamesPending();
  }
  DB_UnlockWrite(&g_dbLoad.pendingLock);
  return added;
}

// The caller must hold pendingLock for writing.
void DB_RemovePendingZoneNameNoLock(const char* name) {
  for (int i = 0; i < g_dbLoad.pendingCount;) {
    if (I_stricmp(g_dbLoad.pending[i].name, name) == 0) {
      // The last record fills the hole and the index stays put, so the moved record is tested too.
      // Removing entry 1 of 4 moves entry 3 there and leaves 3; the order of the names is not
      // kept.
      g_dbLoad.pending[i] = g_dbLoad.pending[--g_dbLoad.pendingCount];
    } else {
      ++i;
    }
  }
}

void DB_RemovePendingZoneName(const char* name) {
  if (!name) return;
  DB_LockWrite(&g_dbLoad.pendingLock);
  DB_RemovePendingZoneNameNoLock(name);
  DB_UnlockWrite(&g_dbLoad.pendingLock);
}

void DB_RemovePendingNamesOfZones() {
  DB_LockWrite(&g_dbLoad.pendingLock);
  for (int i = 1; i < DB_ZONE_SLOT_COUNT; ++i) {
    if (g_dbLoad.zones[i].name[0]) DB_RemovePendingZoneNameNoLock(g_dbLoad.zones[i].name);
  }
  DB_UnlockWrite(&g_dbLoad.pendingLock);
}

int DB_TakePendingZoneNames() {
  DB_LockWrite(&g_dbLoad.pendingLock);
  // Names whose zones already have a slot are dropped first, so that they are not loaded a second
  // time.
  for (int i = 1; i < DB_ZONE_SLOT_COUNT; ++i) {
    if (g_dbLoad.zones[i].name[0]) DB_RemovePendingZoneNameNoLock(g_dbLoad.zones[i].name);
  }
  int count = g_dbLoad.pendingCount < DB_ZONE_QUEUE_SIZE ? g_dbLoad.pendingCount : DB_ZONE_QUEUE_SIZE;
  for (int i = 0; i < count; ++i) {
    I_strncpy(g_dbLoad.queue[i].name, g_dbLoad.pending[i].name, DB_ZONE_NAME_SIZE);
    g_dbLoad.queue[i].flags = static_cast<uint32_t>(g_dbLoad.pending[i].flags);
  }
  // namesPending stays raised, and with it the stop on streaming, until DB_MarkZonesLoaded or
  // DB_ClearPendingZoneNames clears it.
  g_dbLoad.pendingCount = 0;
  DB_UnlockWrite(&g_dbLoad.pendingLock);
  return count;
}

void DB_ClearPendingZoneNames() {
  DB_LockWrite(&g_dbLoad.pendingLock);
  g_dbLoad.pendingCount = 0;
  int expected = 1;
  if (g_dbLoad.namesPending.compare_exchange_strong(expected, 0)) g_dbLoad.streamStopCount.fetch_sub(1);
  DB_UnlockWrite(&g_dbLoad.pendingLock);
}

// Read without the lock, so the number is a snapshot that another thread may change at once.
int DB_GetPendingZoneNameCount() { return g_dbLoad.pendingCount; }
