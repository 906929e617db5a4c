#pragma once
// The one entry for every hit: players and agents go to the game-type scripts, vehicles and
// scriptable parts to their own code, ordinary entities lose health here and run their pain or
// die handler.

#include <cstdint>

#include "bgame/bg_state.h"
#include "game/g_hitloc.h"
#include "game/g_radius.h"

struct GameEntity;

// Damage flags.
constexpr uint32_t DFLAGS_RADIUS = 0x1;
constexpr uint32_t DFLAGS_BULLET_FLAG = 0x2;
constexpr uint32_t DFLAGS_NO_KNOCKBACK = 0x4;
constexpr uint32_t DFLAGS_PENETRATION = 0x8;
constexpr uint32_t DFLAGS_SHIELD_STOPPED = 0x20;
constexpr uint32_t DFLAGS_SHIELD_WEAPON = 0x40;
constexpr uint32_t DFLAGS_SHIELD_SPLASH = 0x80;

// Entity flags.
constexpr uint32_t FL_GODMODE = 0x1;
constexpr uint32_t FL_DEMI_GODMODE = 0x2;  // cannot die
constexpr uint32_t FL_ENTITY_FLAG4 = 0x4;
constexpr uint32_t FL_NO_KNOCKBACK = 0x8;
constexpr uint32_t FL_NO_RADIUS_DAMAGE = 0x10;
constexpr int32_t EF_SCRIPT_DAMAGE = 0x40000000;

constexpr int G_HEALTH_FLOOR = -999;
constexpr uint32_t G_DVAR_KNOCKBACK = 0x9c36096a;
constexpr int G_KNOCKBACK_MAX = 60;

bool G_IsExplosiveMeansOfDeath(uint32_t meansOfDeath);

void G_DamageEntity(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                    const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                    bool alt, uint32_t hitLoc, uint32_t modelIndex, uint32_t partName, int timeOffset);
void G_DamageClientEntity(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                          const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                          bool alt, uint32_t hitLoc, int timeOffset);
void G_DamageAgentEntity(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                         const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                         bool alt, uint32_t hitLoc, int timeOffset);
void G_DamageGenericEntity(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                           const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                           bool alt, uint32_t hitLoc, uint32_t modelIndex, uint32_t partName, int timeOffset);
void G_DamageScriptedEntity(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                            const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                            bool alt, uint32_t hitLoc, uint32_t modelIndex, uint32_t partName, int timeOffset);
void G_DamageBehindShield(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                          const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                          bool alt, int timeOffset);
void G_NotifyDamage(const char* notify, GameEntity* target, GameEntity* attacker, const float* dir,
                    const float* point, int damage, uint32_t meansOfDeath, uint32_t flags, uint32_t modelIndex,
                    uint32_t partName, WeaponValue weapon, bool alt);
void G_ApplyKnockback(GameEntity* player, int damage, const float* dir, PlayerState* ps);
void G_RegisterDamageDvars();
// The means of death of the hit whose pain handler runs.
uint32_t G_GetLastDamageMeansOfDeath();
// The unit direction and the weapon of the hit whose pain handler runs (zero and 0 when the
// caller had none).
void G_GetLastDamageDirection(float* out);
WeaponValue G_GetLastDamageWeapon(bool* alt);
// The pain slot of the entity's handler row, when set, with the hit's means of death, direction
// and weapon kept for it.
void G_RunPainHandler(GameEntity* ent, GameEntity* attacker, int damage, const float* point, uint32_t meansOfDeath,
                      const float* dir = nullptr, WeaponValue weapon = 0, bool alt = false);
