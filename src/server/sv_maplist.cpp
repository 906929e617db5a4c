/*
 * Builds the lists of game types and of maps ("arenas") from text files and answers lookups by
 * index, name or translated order. Loading is lazy: most readers first call MapList_LoadGameTypes
 * or MapList_LoadArenaList, which return at once unless a reload flag is set or no game types are
 * there yet. Arenas refer to game types by index, so the game types are always loaded first. State
 * sits in s_mapList without a lock, and returned record pointers show new contents after a
 * rebuild. A small built-in table serves map index and pack queries without loading anything.
 */
#include "server/sv_maplist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/text/info_string.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"
#include "database/db_rawfile.h"
#include "database/db_stringtable.h"
#include "database/db_zonelist.h"
#include "server/sv_init.h"

namespace {

// These keys are given as ready hashes, the form Info_ValueForKey takes; the other fields are
// hashed from their names when an arena is filled.
constexpr uint32_t MAPLIST_KEY_MAP_NAME = 0x56D279D7;
constexpr uint32_t MAPLIST_KEY_TEXT_A = 0xC299B47B;
constexpr uint32_t MAPLIST_KEY_TEXT_B = 0x393D7FA1;
constexpr uint32_t MAPLIST_KEY_MAP_PACK = 0x157A2B96;
constexpr int MAPLIST_BLOCK_OVERHEAD = 8;  // counted per block beyond the text
// In the load table, column 0 holds the map, column 1 the game type, and the values start here.
constexpr int MAPLIST_LOAD_FIRST_COLUMN = 2;
constexpr int MAPLIST_SORT_NAME_SIZE = 256;

// A row's position is the index that MapList_GetMapIndex returns, so reordering rows changes it.
// The row with the empty name ends the search loops and is not a map.
constexpr MapTableRow kMapTable[MAPLIST_BUILTIN_MAPS + 1] = {
    {"mp_vlobby_room", 1, 1}, {"mp_backlot", 2, 1},  {"mp_bloc", 3, 1},      {"mp_bog", 4, 1},
    {"mp_cargoship", 5, 1},   {"mp_citystreets", 6, 1}, {"mp_convoy", 7, 1}, {"mp_countdown", 8, 1},
    {"mp_crash", 9, 1},       {"mp_crossfire", 10, 1}, {"mp_farm", 11, 1},    {"mp_overgrown", 12, 1},
    {"mp_pipeline", 13, 1},   {"mp_shipment", 14, 1}, {"mp_showdown", 15, 1}, {"mp_strike", 16, 1},
    {"mp_vacant", 17, 1},     {"", -1, 0},
};

struct MapListGlobals {
  GameTypeRecord gameTypes[MAPLIST_MAX_GAME_TYPES];
  int32_t gameTypeCount;
  // The menu's copy starts with an extra "All" entry, so game type i sits at i + 1 here.
  GameTypeRecord menuGameTypes[MAPLIST_MAX_GAME_TYPES];
  int32_t menuGameTypeCount;
  // Starts false, yet the first reader still loads because an empty list counts as a reason too.
  bool gameTypeReload;
  char arenaBuffer[MAPLIST_ARENA_BUFFER_SIZE];
  int32_t arenaBufferUsed;
  // Point into arenaBuffer, so they hold only until the buffer is refilled.
  const char* arenaInfos[MAPLIST_MAX_ARENA_BLOCKS];
  int32_t arenaInfoCount;
  ArenaRecord arenas[MAPLIST_MAX_ARENAS];
  int32_t arenaCount;
  // Indexes into arenas in order of translated name; meaningful only while isSorted is true.
  int32_t sorted[MAPLIST_MAX_ARENAS];
  bool isSorted;
  bool arenaReload = true;  // the first reader builds the list
  char scratch[MAPLIST_SCRATCH_SIZE];
  // Separate from scratch because a game type's own file is read while the parse of the list in
  // scratch is still going on.
  char typeText[MAPLIST_SCRATCH_SIZE];
};

MapListGlobals s_mapList;

// An error unwinding out of a parse still closes its session.
struct MapListParseSession {
  explicit MapListParseSession(const char* name) { Com_BeginParseSession(name); }
  ~MapListParseSession() { Com_EndParseSession(); }
  // A copy would end the same session twice.
  MapListParseSession(const MapListParseSession&) = delete;
  MapListParseSession& operator=(const MapListParseSession&) = delete;
};

bool MapList_UiZoneLoaded() { return (DB_GetLoadedZoneFlags() & DB_ZONE_FLAG_FRONT_END) != 0; }

// Searches the list as it stands, so callers load the game types beforehand.
const GameTypeRecord* MapList_FindGameType(const char* name) {
  const int i = MapList_GetGameTypeIndex(name);
  return i < 0 ? nullptr : &s_mapList.gameTypes[i];
}

// The three texts of a game type from its own file, else its name.
void MapList_ReadGameTypeTexts(GameTypeRecord* rec) {
  char path[64];
  std::snprintf(path, sizeof(path), "maps/mp/gametypes/%s.txt", rec->name);
  char* text = s_mapList.typeText;
  // Without a file, all three texts fall back to the type's name, so menus still have something to
  // show.
  if (!DB_ReadRawFile(path, text, sizeof(s_mapList.typeText))) {
    I_strncpy(rec->displayName, rec->name, sizeof(rec->displayName));
    I_strncpy(rec->description, rec->name, sizeof(rec->description));
    I_strncpy(rec->thirdText, rec->name, sizeof(rec->thirdText));
    return;
  }
  MapListParseSession session(path);
  const char* cursor = text;
  // A file with fewer than three tokens leaves the remaining texts empty; the fallback to the name
  // applies only when the file cannot be read.
  I_strncpy(rec->displayName, Com_ParseToken(&cursor), sizeof(rec->displayName));
  I_strncpy(rec->description, Com_ParseToken(&cursor), sizeof(rec->description));
  I_strncpy(rec->thirdText, Com_ParseToken(&cursor), sizeof(rec->thirdText));
}

// Step 2: one block's keys into the next free place of the arena buffer.
void MapList_StoreArenaInfo(const char* info) {
  const int len = static_cast<int>(std::strlen(info));
  // Checked before the copy: the buffer never takes a block it has no room for.
  if (s_mapList.arenaBufferUsed + len + MAPLIST_BLOCK_OVERHEAD > MAPLIST_ARENA_BUFFER_SIZE) {
    Com_Error(ERR_DROP, "ARENA_BUFFER_SIZE exceeded");
  }
  char* out = s_mapList.arenaBuffer + s_mapList.arenaBufferUsed;
  // Copies the terminator too, which the 8 bytes of overhead cover. A text of 100 characters uses
  // 101 bytes and moves the next block 108 bytes on.
  std::memcpy(out, info, static_cast<size_t>(len) + 1);
  s_mapList.arenaInfos[s_mapList.arenaInfoCount++] = out;
  s_mapList.arenaBufferUsed += len + MAPLIST_BLOCK_OVERHEAD;
}

void MapList_ParseArenaBlocks(const char* text) {
  MapListParseSession session("mp/basemaps.arena");
  const char* cursor = text;
  // Keeps the block count within arenaInfos; blocks beyond the maximum are not read.
  while (s_mapList.arenaInfoCount < MAPLIST_MAX_ARENA_BLOCKS) {
    const char* token = Com_ParseToken(&cursor);
    if (!token[0]) return;
    // Text outside braces is skipped token by token until a block opens.
    if (std::strcmp(token, "{") != 0) continue;
    char info[MAX_INFO_STRING] = "";
    for (;;) {
      token = Com_ParseToken(&cursor);
      // The end of the file closes an open block like a brace does, so the keys read so far are
      // still stored below.
      if (!token[0] || std::strcmp(token, "}") == 0) break;
      char key[PARSE_TOKEN_SIZE];
      // Copied out because the next parse call may reuse the token's storage.
      I_strncpy(key, token, sizeof(key));
      const char* value = Com_ParseRestOfLine(&cursor);
      // The rest of the line is the value, so it may contain spaces; a key standing alone gets a
      // placeholder text instead of an empty value.
      Info_SetValueForKey(info, Info_HashKeyName(key), value[0] ? value : "<NULL>");
    }
    MapList_StoreArenaInfo(info);
    if (!token[0]) return;
  }
}

void MapList_ReadArenaGameTypes(ArenaRecord* rec, const char* text) {
  // No list means that the map suits every game type, hence all bits set.
  if (!text[0]) {
    rec->gameTypeMask = 0xFFFFFFFFu;
    return;
  }
  MapListParseSession session("gametype");
  const char* cursor = text;
  for (const char* token = Com_ParseToken(&cursor); token[0]; token = Com_ParseToken(&cursor)) {
    if (std::strcmp(token, "Aliens") == 0) rec->aliens = 1;
    const int i = MapList_GetGameTypeIndex(token);
    // One bit per game type index: types at 0 and 2 give 1 | 4 = 5. Names not in the list add no
    // bit. The mask has 32 bits, so indexes must stay below 32.
    if (i >= 0) rec->gameTypeMask |= 1u << i;
  }
}

void MapList_ReadArenaPairs(ArenaRecord* rec, const char* info) {
  // Static buffers, so two calls must not overlap.
  static char key[MAX_INFO_STRING], value[MAX_INFO_STRING];
  const char* cursor = info;
  // Pairs past the maximum are dropped here, but the named fields are still found because they are
  // read from the info text itself.
  while (*cursor && rec->pairCount < MAPLIST_MAX_ARENA_PAIRS) {
    Info_NextPair(&cursor, key, value);
    if (!key[0]) break;
    ArenaPair& pair = rec->pairs[rec->pairCount++];
    I_strncpy(pair.key, key, sizeof(pair.key));
    I_strncpy(pair.value, value, sizeof(pair.value));
  }
}

void MapList_FillArena(ArenaRecord* rec, const char* info) {
  // The mask, the pair count and the load values are only added to or partly filled later, so they
  // rely on starting at zero.
  std::memset(rec, 0, sizeof(*rec));
  I_strncpy(rec->longName, Info_ValueForKey(info, Dvar_HashName("longname")), sizeof(rec->longName));
  I_strncpy(rec->mapName, Info_ValueForKey(info, MAPLIST_KEY_MAP_NAME), sizeof(rec->mapName));
  I_strncpy(rec->description, Info_ValueForKey(info, Dvar_HashName("description")), sizeof(rec->description));
  I_strncpy(rec->mapImage, Info_ValueForKey(info, Dvar_HashName("mapimage")), sizeof(rec->mapImage));
  MapList_ReadArenaPairs(rec, info);
  I_strncpy(rec->textA, Info_ValueForKey(info, MAPLIST_KEY_TEXT_A), sizeof(rec->textA));
  I_strncpy(rec->textB, Info_ValueForKey(info, MAPLIST_KEY_TEXT_B), sizeof(rec->textB));
  const char* pack = Info_ValueForKey(info, MAPLIST_KEY_MAP_PACK);
  // -1 stands for a map without a pack entry; text that is not a number becomes 0.
  rec->mapPack = pack[0] ? std::atoi(pack) : -1;
  MapList_ReadArenaGameTypes(rec, Info_ValueForKey(info, Dvar_HashName("gametype")));
}

// Step 6: the rows from the map's first row up to the first row of another map.
void MapList_ReadLoadValues(ArenaRecord* rec, const StringTable* table) {
  const int rows = StringTable_GetRowCount(table);
  int row = 0;
  while (row < rows && I_stricmp(StringTable_GetColumnValueForRow(table, row, 0), rec->mapName) != 0) row++;
  // Stops at the first row of another map, so a map's rows must stand together: with rows 4 to 6
  // for this map and row 7 for another, a later row 9 for this map is ignored.
  for (; row < rows && I_stricmp(StringTable_GetColumnValueForRow(table, row, 0), rec->mapName) == 0; row++) {
    const int gt = MapList_GetGameTypeIndex(StringTable_GetColumnValueForRow(table, row, 1));
    // A row for an unknown game type is passed over, and types without a row keep zeros.
    if (gt < 0) continue;
    for (int v = 0; v < MAPLIST_LOAD_VALUES; v++) {
      rec->loadValues[gt][v] =
          static_cast<float>(std::atoi(StringTable_GetColumnValueForRow(table, row, MAPLIST_LOAD_FIRST_COLUMN + v)));
    }
  }
}

// Goes through MapList_GetArenaIndex, which loads the list if needed.
const ArenaRecord* MapList_FindArena(const char* mapName) {
  const int i = MapList_GetArenaIndex(mapName);
  return i < 0 ? nullptr : &s_mapList.arenas[i];
}

}  // namespace

void MapList_RegisterSettings() {
  Dvar_RegisterString(MAPLIST_DVAR_UI_GAMETYPE, "", "", 0);
  Dvar_RegisterString(MAPLIST_DVAR_UI_MAPNAME, "ui_mapname", "", 0);
}

void MapList_RequestGameTypeReload() {
  // Ignored unless the front-end zone is loaded; otherwise only a flag is set and the next reader
  // does the work. Arena masks and load values hold game type indexes, so after the order of types
  // changes they fit again only once the arenas are reloaded too.
  if (MapList_UiZoneLoaded()) s_mapList.gameTypeReload = true;
}

void MapList_RequestArenaReload() {
  if (MapList_UiZoneLoaded()) s_mapList.arenaReload = true;
}

void MapList_LoadGameTypes() {
  // An empty list is rebuilt even without a request.
  if (!s_mapList.gameTypeReload && s_mapList.gameTypeCount) return;
  s_mapList.gameTypeCount = 0;
  s_mapList.menuGameTypeCount = 0;
  s_mapList.gameTypeReload = false;
  // "All" exists only in the menu list and gets no display name here, so MapList_GetGameTypeIndex
  // does not find it.
  GameTypeRecord& all = s_mapList.menuGameTypes[s_mapList.menuGameTypeCount++];
  all = {};
  I_strncpy(all.name, "All", sizeof(all.name));
  if (DB_ReadRawFile("maps/mp/gametypes/_gametypes.txt", s_mapList.scratch, sizeof(s_mapList.scratch))) {
    MapListParseSession session("maps/mp/gametypes/_gametypes.txt");
    const char* cursor = s_mapList.scratch;
    // Both counts are tested because the menu list runs one ahead: it is full when the game types
    // have reached one less than the maximum.
    while (s_mapList.gameTypeCount < MAPLIST_MAX_GAME_TYPES && s_mapList.menuGameTypeCount < MAPLIST_MAX_GAME_TYPES) {
      const char* token = Com_ParseToken(&cursor);
      if (!token[0]) break;
      GameTypeRecord& rec = s_mapList.gameTypes[s_mapList.gameTypeCount++];
      rec = {};
      I_strncpy(rec.name, token, sizeof(rec.name));
      MapList_ReadGameTypeTexts(&rec);  // its own session, stacked on this one
      GameTypeRecord& menu = s_mapList.menuGameTypes[s_mapList.menuGameTypeCount++];
      menu = {};
      I_strncpy(menu.name, rec.name, sizeof(menu.name));
      I_strncpy(menu.displayName, rec.displayName, sizeof(menu.displayName));
    }
  }
  // The rest of the code needs at least one game type, so a missing or empty list file ends in a
  // fatal error.
  if (!s_mapList.gameTypeCount) Com_Error(ERR_FATAL, "\x1fNo game type scripts found in maps/mp/gametypes folder");
}

void MapList_LoadArenaList() {
  if (!s_mapList.arenaReload) return;
  // Must precede the arenas: their masks and load values are stored by game type index, and the
  // lookup used for that does not load the list itself.
  MapList_LoadGameTypes();
  s_mapList.arenaCount = 0;
  s_mapList.arenaInfoCount = 0;
  s_mapList.arenaBufferUsed = 0;
  // The old order refers to arenas about to be replaced, so the next sorted reader has to sort
  // again.
  s_mapList.isSorted = false;
  if (DB_ReadRawFile("mp/basemaps.arena", s_mapList.scratch, sizeof(s_mapList.scratch))) {
    MapList_ParseArenaBlocks(s_mapList.scratch);
  }
  const StringTable* table = nullptr;
  StringTable_GetAsset("mp/mapLoad.csv", &table);
  for (int b = 0; b < s_mapList.arenaInfoCount && s_mapList.arenaCount < MAPLIST_MAX_ARENAS; b++) {
    ArenaRecord* rec = &s_mapList.arenas[s_mapList.arenaCount++];
    MapList_FillArena(rec, s_mapList.arenaInfos[b]);
    MapList_ReadLoadValues(rec, table);
  }
  // Cleared last, so an error thrown during the build leaves the flag set and the next reader
  // starts over.
  s_mapList.arenaReload = false;
}

int MapList_GetGameTypeCount() {
  MapList_LoadGameTypes();
  return s_mapList.gameTypeCount;
}

const GameTypeRecord* MapList_GetGameType(int index) {
  MapList_LoadGameTypes();
  return index >= 0 && index < s_mapList.gameTypeCount ? &s_mapList.gameTypes[index] : nullptr;
}

int MapList_GetMenuGameTypeCount() {
  MapList_LoadGameTypes();
  return s_mapList.menuGameTypeCount;
}

// Index 0 is "All"; an index out of range gives null.
const GameTypeRecord* MapList_GetMenuGameType(int index) {
  MapList_LoadGameTypes();
  return index >= 0 && index < s_mapList.menuGameTypeCount ? &s_mapList.menuGameTypes[index] : nullptr;
}

// Does not trigger a load, which lets the arena build use it midway. Case is ignored, and -1 means
// not found or not loaded yet.
int MapList_GetGameTypeIndex(const char* name) {
  for (int i = 0; i < s_mapList.gameTypeCount; i++) {
    if (I_stricmp(s_mapList.gameTypes[i].name, name) == 0) return i;
  }
  return -1;
}

const char* MapList_GetGameTypeDisplayName(const char* name) {
  MapList_LoadGameTypes();
  const GameTypeRecord* rec = MapList_FindGameType(name);
  // An unknown name comes back unchanged. A translated result lives in a shared buffer, so copy it
  // before asking for another.
  return rec ? Loc_TranslateOrCopy(rec->displayName) : name;
}

const char* MapList_GetGameTypeDescription(const char* name) {
  MapList_LoadGameTypes();
  const GameTypeRecord* rec = MapList_FindGameType(name);
  return rec ? Loc_TranslateOrCopy(rec->description) : name;
}

int MapList_GetArenaCount() {
  MapList_LoadArenaList();
  return s_mapList.arenaCount;
}

const ArenaRecord* MapList_GetArena(int index) {
  MapList_LoadArenaList();
  return index >= 0 && index < s_mapList.arenaCount ? &s_mapList.arenas[index] : nullptr;
}

int MapList_GetArenaIndex(const char* mapName) {
  MapList_LoadArenaList();
  for (int i = 0; i < s_mapList.arenaCount; i++) {
    // With two arenas for one map, the first in the file wins.
    if (I_stricmp(s_mapList.arenas[i].mapName, mapName) == 0) return i;
  }
  return -1;
}

// Gives the long name as stored in the arena file, while MapList_GetMapDisplayName translates it.
const char* MapList_GetArenaForMap(const char* mapName) {
  const ArenaRecord* rec = MapList_FindArena(mapName);
  return rec ? rec->longName : mapName;
}

const char* MapList_GetMapDisplayName(const char* mapName) {
  const ArenaRecord* rec = MapList_FindArena(mapName);
  return rec ? Loc_TranslateOrCopy(rec->longName) : mapName;
}

void MapList_SortArenas() {
  MapList_LoadArenaList();
  // Tested after the load, because a reload clears the flag.
  if (s_mapList.isSorted) return;
  // The translations share one buffer: each name is copied out before the next is asked for.
  static char names[MAPLIST_MAX_ARENAS][MAPLIST_SORT_NAME_SIZE];
  for (int i = 0; i < s_mapList.arenaCount; i++) {
    I_strncpy(names[i], Loc_TranslateOrCopy(s_mapList.arenas[i].longName), MAPLIST_SORT_NAME_SIZE);
  }
  int placed = 0;
  for (int i = 0; i < s_mapList.arenaCount; i++) {
    int at = 0;
    while (at < placed && I_stricmp(names[s_mapList.sorted[at]], names[i]) <= 0) at++;
    // Opens a gap at the insertion point; the ranges overlap, hence memmove. Names Crash, Bog,
    // Farm give sorted = 0, then 1 0, then 1 0 2. Equal names keep their file order because the
    // search steps past them.
    std::memmove(&s_mapList.sorted[at + 1], &s_mapList.sorted[at], sizeof(int32_t) * static_cast<size_t>(placed - at));
    s_mapList.sorted[at] = i;
    placed++;
  }
  s_mapList.isSorted = true;
}

const ArenaRecord* MapList_GetArenaBySortedIndex(int index) {
  MapList_SortArenas();
  // The range check follows the sort, since that call may have loaded the list and changed the
  // count.
  if (index < 0 || index >= s_mapList.arenaCount) return nullptr;
  return &s_mapList.arenas[s_mapList.sorted[index]];
}

int MapList_GetSortedMapIndex(const char* mapName) {
  MapList_SortArenas();
  for (int i = 0; i < s_mapList.arenaCount; i++) {
    if (I_stricmp(s_mapList.arenas[s_mapList.sorted[i]].mapName, mapName) == 0) return i;
  }
  // An unknown map also yields 0, so the result cannot tell it from the first entry.
  return 0;
}

const char* MapList_GetMapInfoValue(const char* field, const char* mapName) {
  MapList_LoadArenaList();
  if (Dvar_GetBoolByHash(MAPLIST_DVAR_PSEUDO_MAPS)) {
    const bool store = Dvar_GetBoolByHash(MAPLIST_DVAR_MAP_STORE);
    // Only one pseudo map is recognised at a time, depending on the store setting; the other name
    // goes on to the normal search.
    if (std::strcmp(mapName, store ? "more_maps" : "bonus_map") == 0) {
      if (std::strcmp(field, "longname") == 0) return store ? "DLC_MAPSTORE" : "DLC_MAPS";
      if (std::strcmp(field, "description") == 0) return "DLC_MAPS_DESC";
      if (std::strcmp(field, "mapimage") == 0) return "loadscreen_mp_bonusmaps";
      return "";
    }
  }
  char key[16];
  // Pairs are matched by the key's hash written as text, "0x" and eight upper-case digits, 10
  // characters in a buffer of 16. Another format here would find nothing.
  std::snprintf(key, sizeof(key), "0x%08X", Dvar_HashName(field));
  for (int i = 0; i < s_mapList.arenaCount; i++) {
    const ArenaRecord& rec = s_mapList.arenas[i];
    if (!rec.pairCount || I_stricmp(rec.mapName, mapName) != 0) continue;
    for (int p = 0; p < rec.pairCount; p++) {
      if (std::strcmp(rec.pairs[p].key, key) == 0) return rec.pairs[p].value;
    }
    // The first matching arena with pairs decides; a field it lacks gives an empty text, and no
    // later arena is tried.
    return "";
  }
  return "";
}

bool MapList_IsArenaListLoaded() { return !s_mapList.arenaReload; }

const char* MapList_GetActiveMapName() {
  const char* map = SV_IsVirtualLobbyServer() ? "mp_vlobby_room" : Dvar_GetStringByHash(MAPLIST_DVAR_UI_MAPNAME);
  // Turns null into an empty text, because MapList_GetMapInfoValue compares the name with strcmp.
  return map ? map : "";
}

const char* MapList_GetActiveMapInfo(const char* field) { return MapList_GetMapInfoValue(field, MapList_GetActiveMapName()); }

int MapList_GetMapIndex(const char* mapName) {
  for (int i = 0; kMapTable[i].name[0]; i++) {
    if (I_stricmp(kMapTable[i].name, mapName) == 0) return i;
  }
  return -1;
}

int MapList_GetMapPack(int row) {
  // The -1 that MapList_GetMapIndex returns for an unknown map lands here and counts as pack 1,
  // and so does the end row.
  if (row < 0 || row >= MAPLIST_BUILTIN_MAPS) return 1;
  return kMapTable[row].mapPack;
}

const char* MapList_GetMapForPack(int pack) {
  for (int i = 0; kMapTable[i].name[0]; i++) {
    // Takes the first map of the pack in table order whose launch mode is 1, and an empty text
    // when there is none.
    if (kMapTable[i].mapPack == pack && Com_GetLaunchModeForCommand(kMapTable[i].name) == 1) return kMapTable[i].name;
  }
  return "";
}

// Sets the reload flags directly, without the front-end zone test of the request functions, so
// both lists are rebuilt at the next read whichever zones are loaded. Old records stay in memory,
// but the zero counts hide them.
void MapList_Reset() {
  s_mapList.gameTypeCount = 0;
  s_mapList.menuGameTypeCount = 0;
  s_mapList.arenaCount = 0;
  s_mapList.arenaInfoCount = 0;
  s_mapList.arenaBufferUsed = 0;
  s_mapList.isSorted = false;
  s_mapList.gameTypeReload = true;
  s_mapList.arenaReload = true;
}
