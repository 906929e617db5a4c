#include "game/g_combat.h"

// Not built yet: explosions do not reach scriptables, every explosion fully seen.
void G_ScriptableRadiusDamage(GameEntity*, GameEntity*, WeaponValue, bool, const float*, float, float, float, float,
                              const float*) {}
float G_GetRadiusDamageVisibility(GameEntity*, const float*, GameEntity*, float, const float*, uint32_t, uint32_t) {
  return 1.0f;
}
float G_GetDamageVisibility(GameEntity*, const float*, GameEntity*, const float*, uint32_t) { return 1.0f; }
