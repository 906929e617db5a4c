#include "playerdata/map_rotation.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "server/sv_maplist.h"

namespace {

MapRotation s_activeRotation;

bool ValidIndex(const MapRotation* r, int index) { return index >= 0 && index < r->count; }

}  // namespace

MapRotation* MapRotation_GetActive() { return &s_activeRotation; }

void MapRotation_Clear(MapRotation* rotation) {
  const bool inUse = rotation->inUse;
  memset(rotation, 0, sizeof(*rotation));
  rotation->inUse = inUse;
  rotation->current = MAP_ROTATION_NONE;
  rotation->previous = MAP_ROTATION_NONE;
}

uint16_t MapRotation_Find(const MapRotation* rotation, const char* name) {
  if (!name) return MAP_ROTATION_NONE;
  for (int i = 0; i < rotation->count && i < MAP_ROTATION_MAX_ENTRIES; i++) {
    if (!strncmp(rotation->entries[i].name, name, MAP_ROTATION_NAME_CHARS)) return static_cast<uint16_t>(i);
  }
  return MAP_ROTATION_NONE;
}

uint16_t MapRotation_Add(MapRotation* rotation, const char* name) {
  const uint16_t found = MapRotation_Find(rotation, name);
  if (found != MAP_ROTATION_NONE || !name) return found;
  if (rotation->count >= MAP_ROTATION_MAX_ENTRIES) return MAP_ROTATION_NONE;
  MapRotationEntry& e = rotation->entries[rotation->count];
  memset(e.name, 0, sizeof(e.name));
  strncpy(e.name, name, MAP_ROTATION_NAME_CHARS);
  e.weight = 1;
  return rotation->count++;
}

void MapRotation_SetCurrent(MapRotation* rotation, uint16_t index) {
  if (!ValidIndex(rotation, index)) return;
  rotation->current = index;
  rotation->previous = MAP_ROTATION_NONE;
  Dvar_SetStringByHash(MAPLIST_DVAR_UI_MAPNAME, "ui_mapname", rotation->entries[index].name);
  for (int i = 0; i < rotation->count; i++) rotation->entries[i].weight = 1;
}

void MapRotation_PickCurrent(MapRotation* rotation) {
  if (rotation->count == 0) {
    rotation->current = MAP_ROTATION_NONE;
    return;
  }
  const bool skipPrevious = rotation->count >= 2 && ValidIndex(rotation, rotation->previous);
  int total = 0;
  for (int i = 0; i < rotation->count; i++) {
    if (!(skipPrevious && i == rotation->previous)) total += rotation->entries[i].weight;
  }
  int pick = -1;
  if (total > 0) {
    float roll = Math_RandomFloatRange(0.0f, static_cast<float>(total));
    for (int i = 0; i < rotation->count; i++) {
      if (skipPrevious && i == rotation->previous) continue;
      pick = i;
      roll -= rotation->entries[i].weight;
      if (roll < 0.0f) break;
    }
  } else {
    // Every weight 0: the first entry that may be drawn.
    pick = skipPrevious && rotation->previous == 0 ? 1 : 0;
  }
  rotation->current = static_cast<uint16_t>(pick);
}

void MapRotation_Remove(MapRotation* rotation, const char* name) {
  const uint16_t removed = MapRotation_Find(rotation, name);
  if (removed == MAP_ROTATION_NONE) return;
  for (int i = removed; i + 1 < rotation->count; i++) rotation->entries[i] = rotation->entries[i + 1];
  rotation->count--;
  memset(&rotation->entries[rotation->count], 0, sizeof(MapRotationEntry));
  if (rotation->previous != MAP_ROTATION_NONE && rotation->previous >= removed) rotation->previous = MAP_ROTATION_NONE;
  if (rotation->count == 0) {
    rotation->current = MAP_ROTATION_NONE;
    rotation->previous = MAP_ROTATION_NONE;
    return;
  }
  if (rotation->current == MAP_ROTATION_NONE) return;
  if (rotation->current > removed) {
    rotation->current--;
  } else if (rotation->current == removed) {
    // The entry that moved into its place, or a draw when the last one went.
    if (removed >= rotation->count) MapRotation_PickCurrent(rotation);
  }
}
