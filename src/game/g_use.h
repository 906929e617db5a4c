#pragma once
// Player use: the entities scripts add to every player's use candidates with a score of their
// own, for everybody, for one team or for one user.

#include <cstdint>

#include "game/g_records.h"

constexpr int G_MAX_SCRIPTED_USE_ENTITIES = 10;

struct ScriptedUseEntry {
  GameEntity* entity;
  GameEntity* user;  // only this one may use it; null for everybody or by team
  float score;
  int32_t team;  // 0 everybody, 1 only "axis", 2 only "allies"
};

// Adds the entity, or overwrites its entry; with a full list nothing happens. The team is a
// script string ("allies", "axis", anything else everybody).
void G_AddScriptedUseEntity(GameEntity* entity, GameEntity* user, uint32_t team, float score);
void G_RemoveScriptedUseEntity(GameEntity* entity);
void G_ClearScriptedUseEntities();
int G_GetScriptedUseCount();
const ScriptedUseEntry* G_GetScriptedUseEntry(int index);
