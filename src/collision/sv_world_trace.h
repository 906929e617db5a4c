#pragma once
// The server's composed world queries: the static world first, then (point traces, when asked)
// the static models, then the linked entities reached through the area tree and clipped by
// their shape kind. Sight tests answer 0 when clear, else a world sight identifier (> 0) or
// ~entity number (< 0) that callers hand back as the hint of their next test. Server thread.

#include <cstdint>

#include "collision/cm_trace.h"

// Who a trace passes through, from the pass entity (2047 none).
struct TraceSkip {
  int16_t passEntity;
  int16_t passOwner;  // -1 none
  uint8_t skipPass;
  uint8_t skipOwner;
  uint8_t skipSameOwner;  // entities sharing the pass entity's owner
  uint8_t skipOwned;      // entities the pass entity owns
  uint8_t skipTagChildren;
};

// Surface flag given to hits on entities whose flags carry SV_ENTITY_FLAG_MARK_HITS.
constexpr uint32_t SURF_ENTITY_MARKED = 0x1000;
constexpr int32_t SV_ENTITY_FLAG_MARK_HITS = 0x10;
// Detours around a sight obstacle: their nearest distance, and the farthest that still counts.
constexpr float SV_DETOUR_MIN_DIST = 64.0f;
constexpr float SV_DETOUR_MAX_DIST = 200.0f;
constexpr float SV_DETOUR_WIDEN = 30.0f;

// Skips the pass entity, entities sharing its owner and entities it owns; the owner is hit.
void SV_SetupTraceSkip(TraceSkip* out, int passEntity);
// Model parts (point traces only) trace the entities linked with hit boxes (with a part
// filter) or collision parts instead of their capsule.
void SV_TraceWorldAndEntities(TraceResult* result, const float* start, const float* end,
                              const Bounds* shape, const TraceSkip* skip, uint32_t contents,
                              bool useModelParts, const void* partFilter, bool traceStaticModels,
                              const TraceOptions* options);
// The entity parts of the trace alone, into a result that holds what was hit so far: the swept
// box walk (box rules of the skip: the pass entity and its owner) and the swept point walk.
void SV_TraceLinkedEntitiesBox(TraceResult* result, const float* start, const float* end,
                               const Bounds* shape, const TraceSkip* skip, uint32_t contents);
void SV_TraceLinkedEntitiesPoint(TraceResult* result, const float* start, const float* end,
                                 const Bounds* shape, const TraceSkip* skip, uint32_t contents,
                                 bool useModelParts, const void* partFilter,
                                 const TraceOptions* options);
int32_t SV_SightTraceWorld(int32_t hint, const float* start, const float* end,
                           const Bounds* shape, uint32_t model, uint32_t contents);
int32_t SV_SightTrace(int32_t* hint, const float* start, const float* end, const Bounds* shape,
                      int passEntity1, int passEntity2, uint32_t contents);
int SV_IsPathClear(const float* start, const float* end, const Bounds* shape, int passEntity1,
                   int passEntity2, uint32_t contents, bool useModelParts,
                   const void* partFilter, bool testStaticModels);
int32_t SV_SightEntityBox(const float* start, const float* end, int entityNum, uint32_t contents);
int32_t SV_SightEntitySweptBox(const float* start, const float* end, const Bounds* shape,
                               int entityNum, uint32_t contents);
// Non-zero when the box swept from start to end touches that one entity.
int SV_TraceHitsEntity(const float* start, const float* end, const Bounds* shape, int entityNum, uint32_t contents);
// 1 when clear; else 1 - (d - 64) / 136 for the first clear detour of d <= 200 units around
// the obstacle, 0 when there is none.
float SV_SightFraction(const float* start, const float* end, const Bounds* shape,
                       int passEntity1, int passEntity2, uint32_t contents);
void SV_GetSightHitBounds(int32_t hitId, Bounds* out);
// The same for a box from start to end that ignores no entity.
float Trace_DetourFraction(const float* start, const float* end, const Bounds* box, uint32_t contents);
// The two points a sight can detour by around the bounds (widened by 30 on x and y), each at
// least minDist beside the segment, with their distances: the left one first.
void CM_CalcDetourPoints(const float* start, const float* delta, const Bounds* bounds,
                         float minDist, float (*outPoints)[3], float* outDist);
// (world contents OR the contents of entities containing the point) AND mask.
uint32_t SV_PointContents(const float* point, int skipEntity, uint32_t contentMask);
