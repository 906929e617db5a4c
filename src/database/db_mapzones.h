#pragma once
// Map zone lists: starting a map unloads the previous one and loads its zones in three groups
// (the launch mode's common zone; the optional voice-over and fast-file-of-the-day zones; the
// bots, the map's path zone and the map), then rebuilds the map and game-type lists. Also the
// unloads of the map zones and of everything.

#include <cstdint>

#include "database/db_assettypes.h"
#include "database/db_zonelist.h"

constexpr int DB_MAP_ZONE_LIST_SIZE = 24;
constexpr int DB_MAP_ZONE_GROUPS = 3;
// The map load also asks for transient zones.
constexpr uint32_t DB_MAP_LOAD_TRANSIENT = 0x2;
constexpr uint64_t DB_MAP_TRANSIENT_BYTES = 26214400;

struct MapZoneList {
  ZoneLoadRequest requests[DB_MAP_ZONE_LIST_SIZE];
  uint64_t sizes[DB_MAP_ZONE_LIST_SIZE];
  char names[DB_MAP_ZONE_LIST_SIZE][DB_ZONE_NAME_SIZE];
  uint32_t count;
  uint32_t groupCount[DB_MAP_ZONE_GROUPS];
  uint32_t currentGroup;
};

void DB_AddZoneToList(MapZoneList* list, const char* name, uint32_t loadFlags, uint64_t expectedSize);
void DB_BuildMapZoneList(MapZoneList* list, const char* mapName);
void DB_LoadMapZones(const char* mapName, uint32_t flags);
void DB_UnloadMapZonesUnlessLoaded(const char* mapName);
void DB_UnloadAllZones();
XAssetHeader DB_FindComWorld(const char* name);
// "<map>_path" of the client's map-name setting.
void DB_SetMapPathZoneName();
const char* DB_GetMapPathZoneName();
// The map whose zones were last set up ("" before any).
const char* DB_GetMapZoneName();
