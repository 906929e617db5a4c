#pragma once
// Services of the rest of the game logic that the damage, explosion and bullet code use:
// scriptable parts and sight of an explosion (riot shields: g_riotshield.h).

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;

// Not built yet: an explosion's effect on the scriptable parts.
void G_ScriptableRadiusDamage(GameEntity* inflictor, GameEntity* attacker, WeaponValue weapon, bool alt,
                              const float* origin, float radius, float maxDamage, float minDamage, float coneCos,
                              const float* coneDir);
// Not built yet: the fraction of the target an explosion at the origin sees.
float G_GetRadiusDamageVisibility(GameEntity* target, const float* origin, GameEntity* ignore, float coneCos,
                                  const float* coneDir, uint32_t contentMask, uint32_t cover);
// Not built yet: the fraction of the target seen from the point (no range check), tracing
// against the contents mask and skipping the ignored entity.
float G_GetDamageVisibility(GameEntity* target, const float* point, GameEntity* ignore, const float* targetOrigin,
                            uint32_t contentMask);
