#include "game/g_combat.h"

// Not built yet: explosions do not reach scriptables, no riot shields and every explosion fully seen.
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
