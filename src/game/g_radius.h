#pragma once
// Explosions: damage that falls off from a point to everything in range, reduced by what the
// explosion cannot see and by raised riot shields; flash grenades that only notify.

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;

constexpr int G_RADIUS_MAX_ENTITIES = 2048;
constexpr float G_RADIUS_NONCLIENT_MAX_SQ = 65536.0f;  // 256 units
constexpr float G_RADIUS_DIR_RAISE = 24.0f;
constexpr uint32_t G_RADIUS_VISIBILITY_MASK = 0x802011;
constexpr uint32_t G_FLASH_VISIBILITY_MASK = 0x801;

void G_ApplyRadiusDamage(const float* origin, GameEntity* inflictor, GameEntity* attacker, float maxDamage,
                         float minDamage, float radius, float coneCos, const float* coneDir, GameEntity* ignore,
                         uint32_t meansOfDeath, WeaponValue weapon, bool alt, uint32_t cover);
float G_EntityDistanceSquared(const float* point, const GameEntity* ent);
bool G_EntityWithinDistance(const float* point, float distanceSq, const GameEntity* ent);
// While set, explosions pass over entities with a client (the script builtin's switch).
void G_SetRadiusDamagePlayerExemption(bool on);

void G_FlashRadius(const float* origin, float radius, float innerRadius, GameEntity* owner, GameEntity* missile,
                   int team);
void G_FlashEntity(GameEntity* ent, const float* origin, float radius, float innerRadius, GameEntity* owner, int team);
float G_FlashDistance(const float* origin, const GameEntity* ent);
