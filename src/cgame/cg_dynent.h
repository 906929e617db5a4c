#pragma once
// The client's dynamic entities, as the collision code's trace job clips against them and as
// the game's shots meet and damage them.

#include <cstdint>

struct GameEntity;
struct TraceResult;
struct TraceJobRequest;

// Not built yet: clips the trace against the dynamic entities, writing hit types 2 and 3.
void DynEnt_ClipTrace(const TraceJobRequest* request, TraceResult* result);
// Not built yet: clips a game point trace from start to end against the dynamic entities,
// writing hit types 2 and 3 with the entity's index when one is nearer than the trace's hit.
void DynEnt_ClipPointTrace(const float* start, const float* end, TraceResult* result);
// Not built yet: damages the dynamic entity (index, brush or model) at the point along dir.
void G_DamageDynEnt(uint16_t index, bool brush, GameEntity* attacker, int damage, const float* point,
                    const float* dir);
