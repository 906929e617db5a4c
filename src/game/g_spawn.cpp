#include "game/g_spawn.h"

#include <cstdio>
#include <cstdlib>

#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_spawnvars.h"
#include "script/scr_canonical.h"

namespace {

// Only the rows a plain level needs; the rest of the table comes with its entity kinds.
constexpr SpawnClassDef SPAWN_CLASSES[] = {
    {"info_notnull", SP_info_notnull},
    {"light", SP_light},
    {"light_spot", SP_light},
    {"light_omni", SP_light},
};

const SpawnClassDef* G_FindSpawnClass(const char* classname) {
  for (const SpawnClassDef& row : SPAWN_CLASSES) {
    if (I_striStartsWithWord(classname, row.name)) return &row;
  }
  return nullptr;
}

void G_ReadVector(const char* text, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  std::sscanf(text, "%f %f %f", &out[0], &out[1], &out[2]);
}

// The fields a plain entity takes from its block: its names and its place.
void G_ParseSpawnFields(GameEntity* ent, const char* codeClassname) {
  const char* text;
  if (G_GetSpawnValue("classname", "", &text)) ent->classname = G_NewSpawnString(text);
  if (G_GetSpawnValue("targetname", "", &text)) ent->targetname = G_NewSpawnString(text);
  float origin[3] = {};
  float angles[3] = {};
  if (G_GetSpawnValue("origin", "", &text)) G_ReadVector(text, origin);
  if (G_GetSpawnValue("angles", "", &text)) G_ReadVector(text, angles);
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
  (void)codeClassname;
}

}  // namespace

bool G_GetSpawnValue(const char* key, const char* defaultText, const char** out) {
  return G_SpawnVarLookup(&G_GetLevel()->spawnVar, Scr_GetCanonicalId(key), defaultText, out) != 0;
}

bool G_SpawnInt(const char* key, const char* defaultText, int* out) {
  const char* text;
  const bool present = G_GetSpawnValue(key, defaultText, &text);
  *out = std::atoi(text);
  return present;
}

bool G_SpawnFloat(const char* key, const char* defaultText, float* out) {
  const char* text;
  const bool present = G_GetSpawnValue(key, defaultText, &text);
  *out = static_cast<float>(std::atof(text));
  return present;
}

void SP_worldspawn() {
  const char* classname;
  G_GetSpawnValue("classname", "", &classname);
  if (I_stricmp(classname, "worldspawn") != 0) {
    Com_Error(ERR_DROP, "\x1fSP_worldspawn: The first entity isn't 'worldspawn'");
  }
  GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  int flags;
  G_SpawnInt("spawnflags", "0", &flags);
  world->spawnFlags = static_cast<uint32_t>(flags);
  world->s.number = ENTITYNUM_WORLD;
  world->classname = G_NewSpawnString("worldspawn");
  world->inUse = 1;
}

void G_SpawnFromSpawnVars() {
  const char* classname;
  G_GetSpawnValue("classname", "", &classname);
  const SpawnClassDef* row = G_FindSpawnClass(classname);
  GameEntity* ent = G_Spawn();
  G_ParseSpawnFields(ent, row ? row->name : nullptr);
  if (row) row->spawn(ent);
}

void SpawnEntities() {
  GameLevel* level = G_GetLevel();
  if (!G_ParseSpawnKeyValues(&level->spawnVar)) Com_Error(ERR_DROP, "\x1fSpawnEntities: no entities");
  SP_worldspawn();
  while (G_ParseSpawnKeyValues(&level->spawnVar)) G_SpawnFromSpawnVars();
  G_ResetSpawnCursor();
}

// A named point for scripts: it keeps the origin its block gave.
void SP_info_notnull(GameEntity* ent) { G_SetEntityOrigin(ent, ent->currentOrigin); }

// A light names one of the map's primary lights; the graphics world's light table is not
// loaded yet, so every index is outside it and the entity goes as one without the key would.
void SP_light(GameEntity* ent) { G_ReleaseEntity(ent); }
