#pragma once
// The damage code's reaction of a hit player's client: hit marker, view kick and the direction
// feedback.

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;

// Not built yet: the reaction for the player's client; its result as the damage code gives it.
int G_PlayerHitReaction(GameEntity* player, GameEntity* attacker, uint32_t meansOfDeath, WeaponValue weapon,
                        uint32_t hitLoc, const float* vector);
