#pragma once
// The game-type scripts' callbacks that the combat code starts as threads on an entity, with
// their values pushed first.

#include <cstdint>

enum GScrGameTypeCallback : int {
  GSCR_CB_PLAYER_DAMAGE,
  GSCR_CB_AGENT_DAMAGE,
  GSCR_CB_PLAYER_KILLED,
  GSCR_CB_AGENT_KILLED,
  GSCR_CB_ENTITY_DAMAGE,
  GSCR_CB_BULLET_HIT,
  GSCR_CB_COUNT,
};

// Not built yet: the function handle a callback runs (0 none); the game-type scripts' loader
// sets them, tests set their own.
void GScr_SetGameTypeCallback(int callback, uint32_t handle);
// Not built yet: whether the scripts have that callback; its values are pushed only then.
bool GScr_HasGameTypeCallback(int callback);
// Not built yet: starts the callback on the entity with the top argCount values.
void GScr_RunGameTypeCallback(int callback, uint32_t entnum, uint32_t argCount);
