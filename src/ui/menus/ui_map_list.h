#pragma once
// The menus' list of playable maps, by index in display order, and the current and vote maps.
// With the pseudo-map setting on, index 0 is an entry that is no map (a random pick).

// The number of maps (the extra entry not counted).
int UI_GetMapCount();
// By index; the display name is "" outside the list, the other texts null.
const char* UI_GetMapDisplayNameByIndex(int index);
bool UI_MapSupportsAliensByIndex(int index);
const char* UI_GetMapDescByIndex(int index);
const char* UI_GetMapLoadNameByIndex(int index);
const char* UI_GetMapImageByIndex(int index);
// The map of the "ui_mapname" setting: its image (null when not a listed map), its display name.
const char* UI_GetPartyMapImage();
const char* UI_GetPartyMapName();
// Vote entry 0 or 1: the map name of its setting, the map's display name (null when the entry
// names no map) and its image name (null when none).
const char* UI_GetVoteMapName(int entry);
const char* UI_GetVoteMapDisplayName(int entry);
const char* UI_GetVoteMapImage(int entry);

// The game-type list (menuList: the menus' second list): its count, and an entry's name and
// display key (null outside the list).
int UI_GetGameTypeCount(bool menuList);
const char* UI_GetGameTypeName(bool menuList, int index);
const char* UI_GetGameTypeDisplayKey(bool menuList, int index);
// The arena the create-server menus selected (arena 0 when the selection is outside the list):
// its long name, description and preview name; null without arenas.
const char* UI_GetSelectedArenaLongName();
const char* UI_GetSelectedArenaDescription();
const char* UI_GetSelectedArenaImage();
// The preview name of the arena of that map (ignoring case), "" when none; the list is rebuilt
// first when asked.
const char* UI_GetArenaImageName(const char* mapName, bool reload);
// The load screen's points of the map's arena for a game type: the two teams' spawn points (x, y),
// then five objective points, relative to the screen's rectangle. Null when the map has no arena
// or the game type is not listed.
constexpr int UI_ARENA_LOAD_VALUES = 14;
bool UI_HasArenaForMap(const char* mapName);
const float* UI_GetArenaLoadPoints(const char* mapName, const char* gameType);
