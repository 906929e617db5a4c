#pragma once
// The game's share of the dynamic entities: its point traces meet them, and its beams and melee
// damage them.

#include <cstdint>

struct GameEntity;
struct TraceResult;

// Not built yet: clips a game point trace from start to end against the dynamic entities,
// writing hit types 2 and 3 with the entity's index when one is nearer.
void DynEnt_ClipPointTrace(const float* start, const float* end, TraceResult* result);
// Not built yet: damages the dynamic entity (index, brush or model).
void G_DamageDynEnt(uint16_t index, bool brush, GameEntity* attacker, int damage, const float* point,
                    const float* dir);
// Not built yet: pushes the dynamic entity (index, brush or model) at the point along the
// unit direction with the strength.
void G_PushDynEnt(uint16_t index, bool brush, const float* point, const float* dir, float strength);
