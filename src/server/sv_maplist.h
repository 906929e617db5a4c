#pragma once
// The game-type and map lists the menus, the party code and the server read: built from
// "maps/mp/gametypes/_gametypes.txt" (and one text per game type), the arena file
// "mp/basemaps.arena" with the table "mp/mapLoad.csv", and a built-in table of map names.
// Main thread. Rebuilt lazily: loading the UI zone only marks them.

#include <cstdint>

constexpr int MAPLIST_MAX_GAME_TYPES = 32;
constexpr int MAPLIST_MAX_ARENAS = 128;
constexpr int MAPLIST_MAX_ARENA_BLOCKS = 64;
constexpr int MAPLIST_MAX_ARENA_PAIRS = 32;
constexpr int MAPLIST_ARENA_BUFFER_SIZE = 0x10000;
constexpr int MAPLIST_SCRATCH_SIZE = 0x18000;
constexpr int MAPLIST_LOAD_VALUES = 14;
constexpr int MAPLIST_BUILTIN_MAPS = 17;

constexpr uint32_t MAPLIST_DVAR_UI_GAMETYPE = 0x39DDE3CE;
constexpr uint32_t MAPLIST_DVAR_UI_MAPNAME = 0x64DE9623;
constexpr uint32_t MAPLIST_DVAR_PSEUDO_MAPS = 0xC29B6247;
constexpr uint32_t MAPLIST_DVAR_MAP_STORE = 0xDE722A2F;

struct GameTypeRecord {
  char name[12];
  char displayName[32];  // localization keys
  char description[32];
  char thirdText[32];
};

struct ArenaPair {
  char key[16];  // the key's name hash as "0x%08X"
  char value[64];
};

struct ArenaRecord {
  char longName[32];  // a localization key; first, so that the record reads as its name
  char mapName[16];
  char description[32];
  char mapImage[32];
  ArenaPair pairs[MAPLIST_MAX_ARENA_PAIRS];
  int32_t pairCount;
  char textA[16];  // keys 0xC299B47B and 0x393D7FA1, kept for their readers
  char textB[16];
  uint32_t aliens;
  int32_t mapPack;        // -1 when absent
  uint32_t gameTypeMask;  // bit i: game type i of the list; all bits when the key is absent
  float loadValues[MAPLIST_MAX_GAME_TYPES][MAPLIST_LOAD_VALUES];
};

struct MapTableRow {
  const char* name;
  int32_t id;
  int32_t mapPack;
};

void MapList_RegisterSettings();
void MapList_RequestGameTypeReload();
void MapList_RequestArenaReload();
void MapList_LoadGameTypes();
void MapList_LoadArenaList();

int MapList_GetGameTypeCount();
const GameTypeRecord* MapList_GetGameType(int index);
// The menus' list: "All" first, then every game type.
int MapList_GetMenuGameTypeCount();
const GameTypeRecord* MapList_GetMenuGameType(int index);
int MapList_GetGameTypeIndex(const char* name);
const char* MapList_GetGameTypeDisplayName(const char* name);
const char* MapList_GetGameTypeDescription(const char* name);

int MapList_GetArenaCount();
const ArenaRecord* MapList_GetArena(int index);
int MapList_GetArenaIndex(const char* mapName);
// The record (which begins with its long name), or the input text when the map is unknown.
const char* MapList_GetArenaForMap(const char* mapName);
const char* MapList_GetMapDisplayName(const char* mapName);
void MapList_SortArenas();
const ArenaRecord* MapList_GetArenaBySortedIndex(int index);
int MapList_GetSortedMapIndex(const char* mapName);
const char* MapList_GetMapInfoValue(const char* field, const char* mapName);
const char* MapList_GetActiveMapInfo(const char* field);
// Whether the arena list is read (asking for map info reads it, and the game types, first).
bool MapList_IsArenaListLoaded();
// The map the virtual lobby or the UI names.
const char* MapList_GetActiveMapName();

int MapList_GetMapIndex(const char* mapName);
int MapList_GetMapPack(int row);
const char* MapList_GetMapForPack(int pack);

// Forgets both lists and marks them for rebuilding (tests and a full restart).
void MapList_Reset();
