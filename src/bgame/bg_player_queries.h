#pragma once
// Player-state queries that client game, game logic and movement share.

#include <cstdint>

struct PlayerState;

// Not built yet: the eyes without the view bob: origin, eye height and lean, never lower than
// 8 above the origin.
void BG_GetPlayerEyePosition(uint8_t module, const PlayerState* ps, float* out, int32_t time);
