#pragma once
// The lobby's custom map rotation: at most 16 maps, each a name compared on its first 16
// characters and a weight (1 = not yet played this cycle); a current and a previous entry
// (65535 for none). The chosen map goes to the map-name setting.

#include <cstdint>

constexpr int MAP_ROTATION_MAX_ENTRIES = 16;
constexpr int MAP_ROTATION_NAME_CHARS = 16;
constexpr uint32_t MAP_ROTATION_NONE = 65535;

struct MapRotationEntry {
  char name[MAP_ROTATION_NAME_CHARS + 1];
  uint32_t weight;
};

struct MatchRulesMapRotation {
  uint32_t count;
  MapRotationEntry maps[MAP_ROTATION_MAX_ENTRIES];
  uint32_t previous;
  uint32_t current;
};

// The lobby record's rotation, which the functions below work on.
MatchRulesMapRotation* MapRotation_GetActive();
void MapRotation_Clear();
// The entry matching on 16 characters, MAP_ROTATION_NONE when none.
uint32_t MapRotation_Find(const char* name);
// The matching entry, else a new one of weight 1 (current when it is the only map);
// MAP_ROTATION_NONE when the rotation is full.
uint32_t MapRotation_AddMap(const char* name);
// Removes the matching entry; a removed current map is replaced by the next choice at once.
void MapRotation_RemoveMap(const char* name);
// Makes the entry current: previous none, the map-name setting set, every weight 1.
void MapRotation_SetCurrent(uint32_t index);
// The current map counts as played and becomes the previous one.
void MapRotation_MarkPlayed();
// The current map, else a draw by the weights that skips the previous map while two or more
// are listed; written to the map-name setting. Null without maps.
const char* MapRotation_ChooseNext();
