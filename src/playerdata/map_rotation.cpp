/*
 * Holds the lobby's map list and draws the next map at random by weight, passing over the one just
 * played. MapRotation_ChooseNext makes a map current and keeps returning it until
 * MapRotation_MarkPlayed lowers its weight and makes it the previous one. When no drawable weight
 * is left, all weights return to 1 and a new round begins.
 */
#include "playerdata/map_rotation.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "server/sv_maplist.h"

namespace {

MatchRulesMapRotation s_lobbyRotation = {0, {}, MAP_ROTATION_NONE, MAP_ROTATION_NONE};

bool ValidIndex(const MatchRulesMapRotation* r, uint32_t index) {
  // Tests the array bound as well, so an index stays inside the array whatever the count holds.
  return index < r->count && index < MAP_ROTATION_MAX_ENTRIES;
}

void SetMapName(const MatchRulesMapRotation* r, uint32_t index) {
  Dvar_SetStringByHash(MAPLIST_DVAR_UI_MAPNAME, "ui_mapname", r->maps[index].name);
}

// The previous map is skipped while another one is listed.
bool Skipped(const MatchRulesMapRotation* r, uint32_t index) { return r->count > 1 && index == r->previous; }

uint32_t DrawableWeight(const MatchRulesMapRotation* r) {
  uint32_t total = 0;
  for (uint32_t i = 0; i < r->count; i++) {
    if (!Skipped(r, i)) total += r->maps[i].weight;
  }
  return total;
}

}  // namespace

MatchRulesMapRotation* MapRotation_GetActive() { return &s_lobbyRotation; }

void MapRotation_Clear() {
  MatchRulesMapRotation* rotation = &s_lobbyRotation;
  memset(rotation, 0, sizeof(*rotation));
  rotation->current = MAP_ROTATION_NONE;
  rotation->previous = MAP_ROTATION_NONE;
}

uint32_t MapRotation_Find(const char* name) {
  const MatchRulesMapRotation* rotation = &s_lobbyRotation;
  if (!name) return MAP_ROTATION_NONE;
  for (uint32_t i = 0; ValidIndex(rotation, i); i++) {
    // Names that agree in their first MAP_ROTATION_NAME_CHARS characters count as the same map.
    if (!strncmp(rotation->maps[i].name, name, MAP_ROTATION_NAME_CHARS)) return i;
  }
  return MAP_ROTATION_NONE;
}

// A map already listed keeps its entry and its index is returned. The first map added becomes
// current without a draw.
uint32_t MapRotation_AddMap(const char* name) {
  MatchRulesMapRotation* rotation = &s_lobbyRotation;
  const uint32_t found = MapRotation_Find(name);
  if (found != MAP_ROTATION_NONE || !name) return found;
  if (rotation->count >= MAP_ROTATION_MAX_ENTRIES) return MAP_ROTATION_NONE;
  const uint32_t index = rotation->count++;
  MapRotationEntry& e = rotation->maps[index];
  memset(e.name, 0, sizeof(e.name));
  strncpy(e.name, name, MAP_ROTATION_NAME_CHARS);
  e.weight = 1;
  if (rotation->count == 1) {
    rotation->previous = MAP_ROTATION_NONE;
    rotation->current = index;
    SetMapName(rotation, index);
  }
  return index;
}

void MapRotation_SetCurrent(uint32_t index) {
  MatchRulesMapRotation* rotation = &s_lobbyRotation;
  if (!ValidIndex(rotation, index)) return;
  rotation->current = index;
  rotation->previous = MAP_ROTATION_NONE;
  SetMapName(rotation, index);
  // Choosing a map by hand also starts a new round of weights.
  for (uint32_t i = 0; i < rotation->count; i++) rotation->maps[i].weight = 1;
}

void MapRotation_MarkPlayed() {
  MatchRulesMapRotation* rotation = &s_lobbyRotation;
  if (!ValidIndex(rotation, rotation->current)) return;
  MapRotationEntry& e = rotation->maps[rotation->current];
  if (e.weight > 0) e.weight--;
  rotation->previous = rotation->current;
  rotation->current = MAP_ROTATION_NONE;
}

const char* MapRotation_ChooseNext() {
  MatchRulesMapRotation* rotation = &s_lobbyRotation;
  if (rotation->count == 0) return nullptr;
  if (ValidIndex(rotation, rotation->current)) {
    SetMapName(rotation, rotation->current);
    return rotation->maps[rotation->current].name;
  }
  uint32_t total = DrawableWeight(rotation);
  // With three maps and the third just played, weights 0, 0, 0 go back to 1; the third is skipped,
  // so the total is 2.
  if (total == 0) {
    for (uint32_t i = 0; i < rotation->count; i++) rotation->maps[i].weight = 1;
    total = DrawableWeight(rotation);
  }
  int32_t r = Math_RandomIntRange(0, static_cast<int32_t>(total)) + 1;
  for (uint32_t i = 0; i < rotation->count; i++) {
    if (Skipped(rotation, i)) continue;
    // Weights 1, 0, 1 with r = 2 leave 1, 1, 0, so the third map is taken; r = 1 takes the first.
    // An entry of weight 0 can't bring r below 1.
    r -= static_cast<int32_t>(rotation->maps[i].weight);
    if (r < 1) {
      rotation->current = i;
      SetMapName(rotation, i);
      return rotation->maps[i].name;
    }
  }
  return nullptr;
}

void MapRotation_RemoveMap(const char* name) {
  MatchRulesMapRotation* rotation = &s_lobbyRotation;
  const uint32_t removed = MapRotation_Find(name);
  if (removed == MAP_ROTATION_NONE) return;
  for (uint32_t i = removed; i + 1 < rotation->count; i++) rotation->maps[i] = rotation->maps[i + 1];
  rotation->count--;
  memset(&rotation->maps[rotation->count], 0, sizeof(MapRotationEntry));
  // Before the draw below, so that it never skips the map that moved into the old index.
  if (rotation->previous != MAP_ROTATION_NONE && rotation->previous >= removed) rotation->previous = MAP_ROTATION_NONE;
  if (rotation->count == 0) {
    rotation->current = MAP_ROTATION_NONE;
    rotation->previous = MAP_ROTATION_NONE;
    return;
  }
  if (rotation->current == MAP_ROTATION_NONE) return;
  if (rotation->current > removed) {
    // Entries after the removed one moved down by one: removing 1 turns current 3 into 2.
    rotation->current--;
  } else if (rotation->current == removed) {
    // Must be cleared first, or MapRotation_ChooseNext would return the map that moved into this
    // index instead of drawing.
    rotation->current = MAP_ROTATION_NONE;
    MapRotation_ChooseNext();
  }
}
