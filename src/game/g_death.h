#pragma once
// Players and agents dying: the body stays the same entity with a dead handler row, turned to
// face its killer, with the death animation chosen and a cooked or perk grenade dropped.

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;

constexpr uint8_t ENTITY_HANDLER_DEAD_PLAYER = 12;
constexpr uint8_t ENTITY_HANDLER_DEAD_AGENT = 23;
constexpr uint32_t G_DEATH_CONTENTS = 0x4000000;
constexpr float G_DEATH_BOX_HEIGHT_SUM = 30.0f;
constexpr int G_SUICIDE_DAMAGE = 100000;

void G_PlayerDie(GameEntity* self, GameEntity* inflictor, GameEntity* attacker, int damage, uint32_t meansOfDeath,
                 WeaponValue weapon, bool alt, const float* dir, uint32_t hitLoc, int timeOffset);
void G_AgentDieHandler(GameEntity* self, GameEntity* inflictor, GameEntity* attacker, int damage,
                       uint32_t meansOfDeath, WeaponValue weapon, bool alt, const float* dir, uint32_t hitLoc,
                       int timeOffset);
void G_AgentDie(GameEntity* self, GameEntity* inflictor, GameEntity* attacker, int damage, uint32_t meansOfDeath,
                WeaponValue weapon, bool alt, const float* dir, uint32_t hitLoc, int timeOffset, bool quiet);
void G_AgentKill(GameEntity* agent);
void G_DropGrenadesOnDeath(GameEntity* ent, uint32_t meansOfDeath);
void G_SetDeathYaw(GameEntity* self, const GameEntity* inflictor, const GameEntity* attacker, PlayerState* ps);
void G_SetDeathAnimDamageType(int clientNum, GameEntity* self, const GameEntity* inflictor, uint32_t meansOfDeath,
                              WeaponValue weapon, bool alt);
void G_SetDeathAnimInflictorMoveType(int clientNum, const GameEntity* inflictor);
void G_SetDeathAnimHitLocation(int clientNum, uint32_t hitLoc);
void G_SetDeathAnimHitDirection(int clientNum, const float* dir, const PlayerState* ps, uint32_t meansOfDeath);
int32_t G_PlayerDeathAnim(GameEntity* player, const GameEntity* inflictor, uint32_t meansOfDeath, WeaponValue weapon,
                          uint32_t hitLoc, const float* dir);
// Pure parts of the conditions, for the death animation script.
uint32_t G_DeathAnimHitLocationValue(uint32_t hitLoc);
uint32_t G_DeathAnimHitDirectionValue(const float* dir, const float* viewAngles, uint32_t meansOfDeath);
