#pragma once
// The map rotation of the active match rules: at most 16 maps, each a name compared on its
// first 16 characters and a weight; a current and a previous entry (65535 for none).

#include <cstdint>

constexpr int MAP_ROTATION_MAX_ENTRIES = 16;
constexpr int MAP_ROTATION_NAME_CHARS = 16;
constexpr uint16_t MAP_ROTATION_NONE = 65535;

struct MapRotationEntry {
  char name[MAP_ROTATION_NAME_CHARS + 1];
  uint8_t weight;
};

struct MapRotation {
  bool inUse;  // the match rules use a rotation
  uint16_t count;
  uint16_t current;
  uint16_t previous;
  MapRotationEntry entries[MAP_ROTATION_MAX_ENTRIES];
};

// The active match rules' rotation.
MapRotation* MapRotation_GetActive();
void MapRotation_Clear(MapRotation* rotation);
// The entry matching on 16 characters, MAP_ROTATION_NONE when none.
uint16_t MapRotation_Find(const MapRotation* rotation, const char* name);
// The matching entry, else a new one of weight 1; MAP_ROTATION_NONE when the rotation is full.
uint16_t MapRotation_Add(MapRotation* rotation, const char* name);
// Makes the entry current: previous none, the map-name setting set, every weight 1.
void MapRotation_SetCurrent(MapRotation* rotation, uint16_t index);
// Removes the matching entry, keeping the current one where it can (see the source).
void MapRotation_Remove(MapRotation* rotation, const char* name);
// Draws a current entry by the weights, skipping the previous one when two or more remain.
void MapRotation_PickCurrent(MapRotation* rotation);
