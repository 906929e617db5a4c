#pragma once
// A melee swing: nine traces in a fixed pattern against the rewound players, the hit or miss
// event, the damage, and what the swing leaves in the attacker's state.

#include <cstdint>

#include "collision/cm_trace.h"

struct GameEntity;
struct WeaponFireParams;

constexpr uint32_t MELEE_TRACE_CONTENTS = 0x0280E091u;
constexpr int MELEE_TRACES = 9;
constexpr uint32_t G_DVAR_DYNENT_MELEE_DAMAGE = 0x49A5D689u;

void G_MeleeAttack(GameEntity* ent, int32_t commandTime);
bool G_MeleeTrace(GameEntity* ent, GameEntity* target, const WeaponFireParams* params, int damage, float range,
                  float width, float height, TraceResult* traceOut, float* endOut);
GameEntity* G_MeleeHit(GameEntity* ent, GameEntity* target, const WeaponFireParams* params, float range, float width,
                       float height, int* damageDoneOut);
void G_MeleeHitReaction(const float* forward, GameEntity* ent, GameEntity* hitEnt, int damageDone);
bool G_IsMeleeFinisherTarget(uint32_t meansOfDeath, const GameEntity* ent, int entityNum);
