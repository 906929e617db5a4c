#pragma once
// The game-type and map lists as the map load rebuilds them.

// Not built yet: rebuilds the game-type list when a reload was requested.
void MapList_LoadGameTypes();
// Not built yet: rebuilds the map list ("mp/mapLoad.csv" and the ".arena" files) when asked.
void MapList_LoadArenaList();
// Not built yet: the map's position in the sorted arena list, 0 when absent.
int MapList_GetSortedMapIndex(const char* mapName);
