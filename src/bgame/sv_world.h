#pragma once
// The server world's sight queries that the shared rules use.

#include <cstdint>

struct Bounds;

// Not built yet: only the world model of the collision map blocks (no entities, static models
// or model parts); 1 when clear, 0 when blocked.
int SV_IsPathClear(const float* start, const float* end, const Bounds* shape, int passEntity1,
                   int passEntity2, uint32_t contents, bool useModelParts, uint32_t partFilter,
                   bool testStaticModels);
