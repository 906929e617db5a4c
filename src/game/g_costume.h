#pragma once
// Applying a costume's models to a player or an agent.

#include <cstdint>

struct GameEntity;

// Not built yet: the costume's models are not applied.
void G_SetCostumeModels(GameEntity* ent, const uint32_t* costume, bool overrides, int weaponClass, int team,
                        int environment);
