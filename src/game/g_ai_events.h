#pragma once
// What the game announces to the AI's hearing: steps and landings, shots, bullets, explosions
// and missiles.

#include <cstdint>

#include "game/g_records.h"

struct BulletParams;

// A footstep, jump or landing of a player or agent whose sentient has a brain.
void G_FootstepAIEvent(GameEntity* ent, uint32_t event);
// The fire events a bot or agent notes as its own shot.
bool G_IsReportedShot(uint32_t event);
// The eye and view direction of a player or agent; false for any other entity.
bool G_GetShotView(const GameEntity* ent, float* start, float* dir);
// A bullet's shot, impact and passing by, for a shooter with a sentient.
void G_BulletAIEvents(const BulletParams* bullet, const float* hitPos, WeaponValue weapon, bool alt,
                      GameEntity* shooter);
// A projectile's impact, heard along the line from its owner to the hit point.
void G_MissileImpactAIEvent(GameEntity* missile, uint32_t meansOfDeath, const float* hitPoint);
// The explosion of a radius damage, heard as from the turret's mount, the turret or the attacker.
void G_RadiusDamageAIEvent(const float* origin, GameEntity* inflictor, GameEntity* attacker);
