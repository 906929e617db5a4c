#pragma once
// Services of the rest of the game logic that the damage, explosion and bullet code use:
// scriptable parts, riot shields and sight of an explosion.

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
// Not built yet: how much a raised riot shield covers the entity from the origin (0 none).
float G_GetShieldCover(const GameEntity* ent, const float* origin);
// Not built yet: the shield's forward axis at the point; (0, 0, 1) without a shield.
void G_GetShieldFacingAtPoint(const GameEntity* ent, const float* point, float* out);
// Not built yet: the shield's world placement; false without a shield model.
bool G_GetShieldPlacement(const GameEntity* ent, const float* point, float* origin, float (*axes)[3]);
// Not built yet: whether the script mover is marked as a shield.
bool GScr_IsShieldMover(const GameEntity* ent);
