#pragma once
// The game logic's level time, as the server world reads it.

#include <cstdint>

struct GameLevelTime {
  int32_t time;          // ms
  int32_t previousTime;  // ms: the time of the level frame before
};

// Not built yet: the level's time record (advanced by the game's level frame).
GameLevelTime* G_LevelTime();
