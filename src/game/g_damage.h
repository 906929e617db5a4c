#pragma once
// Damage to entities, radius damage and flashes.

#include <cstdint>

#include "game/g_records.h"

void G_DamageEntity(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* direction,
                    const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                    bool alternate, uint32_t hitLocation, uint16_t modelIndex, uint32_t partName, int timeOffset);
void G_ApplyRadiusDamage(const float* origin, GameEntity* inflictor, GameEntity* attacker, float maxDamage,
                         float minDamage, float radius, float coneCosine, const float* coneDirection,
                         GameEntity* ignore, uint32_t meansOfDeath, WeaponValue weapon, uint8_t alternate,
                         uint32_t cover);
bool G_EntityWithinDistance(const float* point, float distanceSquared, const GameEntity* ent);
void G_FlashRadius(const float* origin, float radius, float innerRadius, GameEntity* owner, GameEntity* missile,
                   int team);
