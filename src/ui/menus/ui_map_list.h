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
const char* UI_GetCurrentMapImage();
const char* UI_GetCurrentMapDisplayName();
// Vote entry 0 or 1: the map name of its setting, the map's display name (null when the entry
// names no map) and its image name (null when none).
const char* UI_GetVoteMapName(int entry);
const char* UI_GetVoteMapDisplayName(int entry);
const char* UI_GetVoteMapImage(int entry);
