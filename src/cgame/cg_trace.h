#pragma once
// The client game's traces and glass, as the collision code's trace job uses them.

#include <cstdint>

struct Bounds;
struct TraceResult;
struct TraceJobRequest;

// Not built yet: the client game's own trace of the request's segment and shape, fraction only.
float CG_TraceFraction(const float* start, const float* end, const Bounds* shape,
                       uint16_t skipEntity, uint32_t traceFlags);
// Not built yet: the first thing a segment hits for the renderer's lighting traces: a positive
// id, or 0 when clear; nothing is ever hit.
int CG_TraceFirstHit(int localClient, const float* start, const float* end, uint32_t contents);
// Not built yet: a point trace through an empty world (fraction 1: the point is reached).
void CG_PointTrace(TraceResult* result, const float* start, const float* end, uint16_t skipEntity,
                   uint32_t contents);
// Not built yet: clips the request's trace against the client game's own entities.
void CG_ClipTraceToEntities(const TraceJobRequest* request, TraceResult* result);
// Not built yet: the end point on the referenced entity; false when the entity cannot be used.
bool CG_ResolveTraceEndEntity(int16_t entity, float* outEnd);
// Not built yet: whether the client's glass piece of that index is still solid.
bool CG_GlassIsSolid(uint32_t glassIndex);
// Not built yet: the "trace" and "trace_to_entity" worker commands (a 368-byte request each);
// nothing queues one until the client game's deferred traces exist.
void CG_DeferredTraceJob(const void* record);
