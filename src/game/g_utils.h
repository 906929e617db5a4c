#pragma once
// Small services of the game logic.

#include <cstdint>

struct GameEntity;
struct PlayerState;

// Not built yet: the model's name as a script string id.
uint32_t G_ModelNameForIndex(uint32_t modelIndex);
// Not built yet: the client's player state, else the agent's, else none.
PlayerState* G_GetEntityPlayerState(const GameEntity* ent);
bool G_IsPlayerOrAgent(const GameEntity* ent);
// Not built yet: both clients with the same non-zero session team.
bool G_OnSameTeam(const GameEntity* a, const GameEntity* b);
// Not built yet: a new event entity at the point, freed once seen.
GameEntity* G_TempEntity(const float* point, uint32_t event);
// Not built yet: detaches the entity from its parent.
void G_EntityUnlinkFromParent(GameEntity* ent);
