#include "game/g_combat.h"

// Not built yet: no scriptable parts, every explosion fully seen.
bool G_IsScriptablePart(const GameEntity*, int*) { return false; }
void G_ScriptableDamage(GameEntity*, GameEntity*, int, const float*, const float*, uint32_t, WeaponValue, bool,
                        uint32_t, int, uint32_t, uint32_t) {}
void G_ScriptableRadiusDamage(GameEntity*, GameEntity*, WeaponValue, bool, const float*, float, float, float, float,
                              const float*) {}
float G_GetRadiusDamageVisibility(GameEntity*, const float*, GameEntity*, float, const float*, uint32_t, uint32_t) {
  return 1.0f;
}
