#include "game/g_combat.h"

// Not built yet: no scriptable parts, no riot shields and every explosion fully seen.
bool G_IsScriptablePart(const GameEntity*, int*) { return false; }
void G_ScriptableDamage(GameEntity*, GameEntity*, int, const float*, const float*, uint32_t, WeaponValue, bool,
                        uint32_t, int, uint32_t, uint32_t) {}
void G_ScriptableRadiusDamage(GameEntity*, GameEntity*, WeaponValue, bool, const float*, float, float, float, float,
                              const float*) {}
float G_GetRadiusDamageVisibility(GameEntity*, const float*, GameEntity*, float, const float*, uint32_t, uint32_t) {
  return 1.0f;
}
float G_GetShieldCover(const GameEntity*, const float*) { return 0.0f; }
void G_GetShieldFacingAtPoint(const GameEntity*, const float*, float* out) {
  out[0] = 0.0f;
  out[1] = 0.0f;
  out[2] = 1.0f;
}
bool G_GetShieldPlacement(const GameEntity*, const float*, float*, float (*)[3]) { return false; }
bool GScr_IsShieldMover(const GameEntity*) { return false; }
