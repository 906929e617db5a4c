/*
 * Turns a map name into a grouped list of zone requests and drives the loader through it, after
 * asking for the previous map's zones to be unloaded. Loads and unloads begin by finishing a
 * pending batch, because the loaded-zone list and the queue may be written only while the database
 * thread is idle. The groups are requested in order, and the first two are finished before the
 * next begins. The full unload instead empties the registry and the zone list directly under the
 * writer side.
 */
#include "database/db_mapzones.h"

#include <cstring>

#include "bgame/bg_match.h"
#include "client/cl_transient.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/text/q_string.h"
#include "database/db_asslist.h"
#include "database/db_local.h"
#include "database/db_mark.h"
#include "database/db_progress.h"
#include "database/db_registry.h"
#include "database/db_stream.h"
#include "database/db_thread.h"
#include "database/db_transient.h"
#include "game/script/gsc_gametype.h"
#include "online/community/ffotd.h"
#include "online/platform/live_party.h"
#include "playerdata/customization.h"
#include "playerdata/live_storage_prestige.h"
#include "render/backend/r_thread.h"
#include "render/backend/r_init.h"
#include "render/resources/r_image_stream.h"
#include "server/sv_maplist.h"

namespace {

constexpr uint64_t DB_CORE_ZONE_SIZE = 0x5000000;
constexpr uint64_t DB_SMALL_ZONE_SIZE = 0x40000;
constexpr uint64_t DB_BOTS_ZONE_SIZE = 0x200000;
constexpr uint64_t DB_MAP_ZONE_SIZE = 0x3C00000;
// Contains both bits of DB_UNLOAD_MAP_ZONES (0x146 & 0x44 is 0x44), so starting a map asks for at
// least what the plain map unload asks for.
constexpr uint32_t DB_UNLOAD_FOR_MAP = 0x146;
constexpr uint32_t DB_UNLOAD_MAP_ZONES = 0x44;
constexpr uint32_t DB_ZONES_WITH_LIST_CHECK = 0x105;

// The two names are set separately: mapName by DB_LoadMapZones from its argument, pathZoneName by
// DB_SetMapPathZoneName from the client's setting. They need not name the same map.
struct DBMapZoneGlobals {
  char mapName[DB_ZONE_NAME_SIZE];
  char pathZoneName[DB_ZONE_NAME_SIZE];
};

DBMapZoneGlobals s_mapZones;

// Waits for the database thread, then runs the calling thread's part of the batch. It returns at
// once when the batch is already finished, which is also the state before any batch, as the flag
// starts at 1.
void DB_FinishPendingBatch() {
  if (g_dbLoad.batchFinished.load()) return;
  R_BeginBackgroundScreenUpdate();
  DB_WaitThreadIdle();
  R_EndBackgroundScreenUpdate();
  DB_FinishLoadedZones(false);
}

// The level that looked the map's assets up (its collision map, entities and world) has ended:
// without their in-use marks the map zones' assets are freed as they unload, unless a zone that
// stays references them, instead of lingering as defaults that hold pool elements for good.
void DB_ForgetMapLookups() { DB_ClearZoneInUseMarks(DB_ZONE_FLAG_MAP); }

void DB_LoadMapGroup(const MapZoneList* list, uint32_t first, uint32_t count, int mode) {
  if (!count) return;
  DB_LoadZones(&list->requests[first], count, mode);
}

}  // namespace

// The request points at the list's own copy of the name, so callers may pass a local buffer. For
// the same reason a MapZoneList must not be copied by value: the copy's requests would still point
// into the first list.
void DB_AddZoneToList(MapZoneList* list, const char* name, uint32_t loadFlags, uint64_t expectedSize) {
  if (list->count >= DB_MAP_ZONE_LIST_SIZE) {
    Com_Error(ERR_FATAL, "Map zone list exceeded (%d zones)", DB_MAP_ZONE_LIST_SIZE);
  }
  char* slot = list->names[list->count];
  I_strncpy(slot, name, DB_ZONE_NAME_SIZE);
  list->requests[list->count] = {slot, loadFlags, 0};
  list->sizes[list->count] = expectedSize;
  list->count++;
  // currentGroup must be below DB_MAP_ZONE_GROUPS whenever a zone is added.
  list->groupCount[list->currentGroup]++;
}

// Zones must be added group by group, because a group is known afterwards only by its count. With
// no voice-over zone, no online party and bots off, the counts are 1, 0 and 2.
void DB_BuildMapZoneList(MapZoneList* list, const char* mapName) {
  // Zeroing also selects group 0, which is where the core zone is counted.
  memset(list, 0, sizeof(*list));
  Customization_SetTablesReady(1);
  // The record the map's prefix picks, or the second one when it names no zone: the active
  // launch mode's either way.
  const LaunchModeInfo* mode = Com_GetGameModeInfo();
  DB_AddZoneToList(list, mode->coreZone, DB_ZONE_FLAG_MAP, DB_CORE_ZONE_SIZE);
  list->currentGroup = 1;
  char voiceOver[DB_ZONE_NAME_SIZE];
  if (LiveStorage_GetVoiceOverZoneName(voiceOver, sizeof(voiceOver))) {
    DB_AddZoneToList(list, voiceOver, DB_ZONE_FLAG_MAP, DB_SMALL_ZONE_SIZE);
  }
  if (Live_IsInOnlineParty() && FFOTD_IsLoaded()) {
    DB_AddZoneToList(list, "ffotd_mp", DB_ZONE_FLAG_MAP, DB_SMALL_ZONE_SIZE);
  }
  list->currentGroup = 2;
  if (BG_BotsEnabled()) DB_AddZoneToList(list, "common_bots_mp", DB_ZONE_FLAG_MAP, DB_BOTS_ZONE_SIZE);
  char path[DB_ZONE_NAME_SIZE];
  I_snprintf(path, sizeof(path), "%s_%s", mapName, "path");
  DB_AddZoneToList(list, path, DB_ZONE_FLAG_MAP, DB_SMALL_ZONE_SIZE);
  DB_AddZoneToList(list, mapName, DB_ZONE_FLAG_MAP | DB_ZONE_FLAG_MAP_OWN, DB_MAP_ZONE_SIZE);
  // The list is closed: this is one past the last group, so nothing more may be added.
  list->currentGroup = 3;
}

// If the map is in the loaded list already, only the kit tables are loaded again: nothing is
// unloaded and the remembered map name stays as it was.
void DB_LoadMapZones(const char* mapName, uint32_t flags) {
  // A cut name would load another map.
  if (!mapName || !mapName[0] || strlen(mapName) + strlen("_path") >= DB_ZONE_NAME_SIZE) {
    // The suffix has 5 characters, so the longest accepted name has DB_ZONE_NAME_SIZE - 6, which
    // leaves room for the terminating zero of the path zone's name.
    Com_Error(ERR_DROP, "Map name '%s' is empty or too long", mapName ? mapName : "");
  }
  DB_StreamBeginMapLoad();
  // Comes before the lookup below, since a pending batch can still change the loaded list.
  DB_FinishPendingBatch();
  if (DB_IsZoneInLoadedList(mapName)) {
    Kit_LoadMapTables();
    return;
  }
  CL_ClearFrontEndMapFlags();
  DB_ResetTransientLoads();
  DB_ForgetMapLookups();
  const ZoneLoadRequest unload = {nullptr, 0, DB_UNLOAD_FOR_MAP};
  DB_LoadZones(&unload, 1, DB_LOAD_ASYNC_CLEANUP);
  I_strncpy(s_mapZones.mapName, mapName, sizeof(s_mapZones.mapName));

  MapZoneList list;
  DB_BuildMapZoneList(&list, mapName);
  // Progress is set up from the whole list before the first group is requested, so that it spans
  // all three groups.
  DB_BeginLoadProgress(list.requests, list.sizes, list.count, (flags & DB_MAP_LOAD_TRANSIENT) ? DB_MAP_TRANSIENT_BYTES : 0);

  // Start indices are running sums of the counts. Counts of 1, 2 and 3 give group1 = 1 and group2
  // = 3, so the groups are requests 0, 1 to 2 and 3 to 5.
  const uint32_t group1 = list.groupCount[0];
  const uint32_t group2 = group1 + list.groupCount[1];
  if (list.groupCount[0]) {
    DB_LoadMapGroup(&list, 0, list.groupCount[0], DB_LOAD_ASYNC);
    g_dbLoad.streamResetRequest = 1;
    DB_FinishPendingBatch();
  }
  DB_LoadTransientAssetLists();
  if (list.groupCount[1]) {
    DB_LoadMapGroup(&list, group1, list.groupCount[1], DB_LOAD_SYNC);
    g_dbLoad.streamResetRequest = 1;
    DB_FinishPendingBatch();
  }
  // No finishing call follows this group, so its batch can still be pending when the function
  // returns.
  DB_LoadMapGroup(&list, group2, list.groupCount[2], DB_LOAD_ASYNC_WAIT_FIRST);

  R_PauseRenderThread();
  MapList_LoadGameTypes();
  Scr_GameTypeDataReload();
  MapList_LoadArenaList();
  Kit_LoadMapTables();
}

// A null name unloads without the loaded check. The remembered map name is not cleared.
void DB_UnloadMapZonesUnlessLoaded(const char* mapName) {
  DB_FinishPendingBatch();
  if (mapName && DB_IsZoneInLoadedList(mapName)) return;
  DB_ResetTransientLoads();
  DB_ForgetMapLookups();
  const ZoneLoadRequest unload = {nullptr, 0, DB_UNLOAD_MAP_ZONES};
  DB_LoadZones(&unload, 1, DB_LOAD_ASYNC);
  DB_ResetTransientAssetLists();
}

// Entries go before the zone records, as headers and names can lie in zone memory. No defaults are
// made, because the whole registry is emptied next.
void DB_UnloadAllZones() {
  g_dbLoad.streamResetRequest = 1;
  DB_FinishPendingBatch();
  DB_SuspendForZoneChange(0);
  // Nothing of the loader waits here: the batch is finished.
  DB_CancelTransientLoads();
  DB_LockRegistryWrite();
  uint16_t zones[DB_MAX_ZONES];
  const int count = g_dbLoad.loadedCount;
  // Reverses the loaded list: {3, 5, 9} is unloaded as 9, 5, 3.
  for (int i = 0; i < count; ++i) zones[i] = g_dbLoad.loadedList[count - 1 - i];
  DB_UnloadZoneAssets(zones, count, false);
  DB_FreeAllXAssetEntries();
  DB_FreeUnusedDefaults();
  DB_ClearTransientRecords();
  for (int i = 0; i < count; ++i) {
    ZoneRecord* zone = DB_GetZoneRecord(zones[i]);
    // Needs the zone's name and flags, so it runs before the record is unloaded.
    if (zone->flags & DB_ZONES_WITH_LIST_CHECK) DB_CheckTransientListZone(zone->name);
    DB_UnloadZoneRecord(zone);
  }
  g_dbLoad.loadedCount = 0;
  g_dbLoad.loadedZoneFlags = 0;
  DB_UnlockRegistryWrite();
  DB_ResumeAfterZoneChange(0);
  R_StreamFlushAll();
}

XAssetHeader DB_FindComWorld(const char* name) { return DB_FindXAssetHeader(ASSET_TYPE_COM_MAP, name, 1); }

void DB_SetMapPathZoneName() {
  I_snprintf(s_mapZones.pathZoneName, sizeof(s_mapZones.pathZoneName), "%s_%s", CL_GetMapNameSetting(), "path");
}

const char* DB_GetMapPathZoneName() { return s_mapZones.pathZoneName; }
const char* DB_GetMapZoneName() { return s_mapZones.mapName; }
