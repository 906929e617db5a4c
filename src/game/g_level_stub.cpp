#include "game/g_level.h"

// Not built yet: no level runs; the time stays where it is put.
GameLevelTime* G_LevelTime() {
  static GameLevelTime s_level;
  return &s_level;
}
