#pragma once
// Spawning the map's entities from its entity text: the world first, then one entity per block
// through the spawn table; the script-struct pass; and the builtins that find map entities.

#include "bgame/bg_entity_types.h"
#include <cstdint>

#include "bgame/bg_entity_types.h"
#include "game/g_records.h"

struct SpawnClassDef {
  const char* name;
  void (*spawn)(GameEntity* ent);
};

constexpr uint8_t ENTITY_HANDLER_TRIGGER = 1;
constexpr uint8_t ENTITY_HANDLER_HURT_OFF = 2;
constexpr uint8_t ENTITY_HANDLER_DAMAGE_TRIGGER = 4;
constexpr uint8_t ENTITY_HANDLER_SCRIPT_MOVER = 5;
constexpr uint8_t ENTITY_HANDLER_RELEASE_ON_THINK = 20;
constexpr uint8_t ENTITY_HANDLER_PRIMARY_LIGHT = 19;

// Spawn keys known only by their canonical numbers.
constexpr uint32_t SPAWN_KEY_PRIMARY_LIGHT = 1;
constexpr uint32_t SPAWN_KEY_MUSIC = 59;
constexpr uint32_t SPAWN_KEY_TIMED_SOUND = 60;
constexpr uint32_t SPAWN_KEY_NORTH = 714;
constexpr uint32_t SPAWN_KEY_FIXED_NUMBER = 923;
constexpr uint32_t SPAWN_KEY_VEHICLE_TYPE = 1279;
constexpr int CS_WORLD_MUSIC = 1192;
constexpr int CS_WORLD_MUSIC_SECOND = 1193;
constexpr int CS_WORLD_TIMED_SOUND = 1194;
constexpr int CS_WORLD_NORTH = 1227;

void SpawnEntities();
void SP_worldspawn();
void G_SpawnFromSpawnVars();
bool G_SpawnEntityByClassname(GameEntity* ent);
void G_ParseSpawnFields(GameEntity* ent, const char* codeClassname, bool setModel);
void G_SpawnScriptStructs();
// The "node_" entries of the entity text alone, for a level whose entities come from an archive.
void G_SpawnPathNodes();
// The script-struct pass runs these: once before, and once per struct to make its object.
void G_SetScriptStructHandles(uint32_t begin, uint32_t maker);
const SpawnClassDef* G_FindSpawnClass(const char* classname, bool firstArrayOnly);

// The value of a spawn key (canonical number) of the current block, or the default (then false).
bool G_GetSpawnValue(uint32_t key, const char* defaultText, const char** out);
// The leading decimal number of the key's text (0 when there is none); whether it was present.
bool G_GetSpawnInt(uint32_t key, const char* defaultText, int* out);
bool G_GetSpawnFloat(uint32_t key, const char* defaultText, float* out);
// The leading decimal integer and number of a text: blanks skipped, a sign, digits (a fraction
// and an exponent for the number); 0 when there is none; integers clamp to the i32 range.
int32_t G_LeadingInt(const char* text);
float G_LeadingFloat(const char* text);

void SP_info_notnull(GameEntity* ent);
void SP_light(GameEntity* ent);

// Builtins.
void GScr_GetEnt();
void GScr_GetEntArray();
void GScr_GetSpawnArray();
void GScr_PlaceOnGround();
