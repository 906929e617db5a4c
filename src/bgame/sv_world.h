#pragma once
// Entities in the world's area tree and the server world's sight queries that the shared rules
// use.

#include <cstdint>

struct Bounds;
struct GameEntity;

// Not built yet: links an entity into the world (or relinks it) and sets its linked flag.
void SV_LinkEntity(GameEntity* ent);
// Not built yet: only the world model of the collision map blocks (no entities, static models
// or model parts); 1 when clear, 0 when blocked.
int SV_IsPathClear(const float* start, const float* end, const Bounds* shape, int passEntity1,
                   int passEntity2, uint32_t contents, bool useModelParts, uint32_t partFilter,
                   bool testStaticModels);
