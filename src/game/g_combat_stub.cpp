#include "game/g_combat.h"

// Not built yet: every explosion fully seen.
float G_GetRadiusDamageVisibility(GameEntity*, const float*, GameEntity*, float, const float*, uint32_t, uint32_t) {
  return 1.0f;
}
