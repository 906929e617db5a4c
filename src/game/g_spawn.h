#pragma once
// Spawning the map's entities from its entity text: the world first, then one entity per block
// through the spawn table.

#include "bgame/bg_entity_types.h"
#include <cstdint>

#include "bgame/bg_entity_types.h"
#include "game/g_records.h"

struct SpawnClassDef {
  const char* name;
  void (*spawn)(GameEntity* ent);
};

constexpr uint8_t ENTITY_HANDLER_RELEASE_ON_THINK = 20;
constexpr uint8_t ENTITY_HANDLER_PRIMARY_LIGHT = 19;

void SpawnEntities();
void SP_worldspawn();
void G_SpawnFromSpawnVars();
void SP_info_notnull(GameEntity* ent);
void SP_light(GameEntity* ent);
// The value of a spawn key of the level's current block, by key name.
bool G_GetSpawnValue(const char* key, const char* defaultText, const char** out);
// The leading number of a key's text (or of the default); whether the key was present.
bool G_SpawnInt(const char* key, const char* defaultText, int* out);
bool G_SpawnFloat(const char* key, const char* defaultText, float* out);
