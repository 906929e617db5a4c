#pragma once
// Services of the rest of the game logic that the damage, explosion and bullet code use:
// scriptable parts and sight of an explosion (riot shields: g_riotshield.h).

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;

// An explosion's effect on the scriptable parts: queued when a scriptable caused it, unless
// immediate.
void G_ScriptableRadiusDamage(GameEntity* inflictor, GameEntity* attacker, WeaponValue weapon, bool alt,
                              const float* origin, float radius, float innerDamage, float outerDamage,
                              bool immediate);
// The fraction of the target an explosion at the origin sees (g_riotshield).
float G_GetRadiusDamageVisibility(GameEntity* target, const float* origin, GameEntity* ignore, float coneCos,
                                  const float* coneDir, uint32_t contentMask, uint32_t cover);
