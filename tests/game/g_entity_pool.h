#pragma once
// An empty entity pool that the server and the level both point at, with the level clock at
// the given time: where the item, player-method and lag-compensation fixtures start from.

#include <cstring>

#include "ai/ai_enthandle.h"
#include "game/g_corpse.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "server/server.h"

inline void GameTest_EmptyEntityPool(int levelTime) {
  std::memset(G_GetEntities(), 0, sizeof(GameEntity) * MAX_GENTITIES);
  g_sv.gentities = G_GetEntities();
  g_sv.numEntities = MAX_GENTITIES;
  GameLevel* level = G_GetLevel();
  level->gentities = G_GetEntities();
  level->num_entities = FIRST_REUSED_ENTITY;
  level->firstFreeEnt = level->lastFreeEnt = nullptr;
  level->time = levelTime;
  // A running level: a fixture that registered assets during set-up may have left it set.
  level->initializing = 0;
  EntHandle_Init();
  G_ClearDroppedWeaponItems();
  G_InitCorpseSlots();
}
