#pragma once
// The client game's traces: the collision map's world trace joined with the client entities
// linked into the client link tree, the sight and visibility forms, box queries and the traces
// that run as renderer worker jobs. Main thread, except the queued jobs.

#include <atomic>
#include <cstdint>

struct Bounds;
struct TraceResult;
struct TraceOptions;
struct TraceJobRequest;

constexpr uint32_t CG_CONTENTS_CHARACTER = 0x2000000;  // players and agents with a packed box
constexpr uint32_t CG_PACKED_BOX_BRUSH = 0xFFFFFF;     // the packed-box word of a brush model
constexpr uint32_t CG_SURF_ENTITY_MARKED = 0x1000;
constexpr float CG_DETOUR_MARGIN = 64.0f;
constexpr float CG_DETOUR_MAX = 200.0f;

// The core: world, then (point traces) the second world pass, then the linked entities; a
// strictly nearer entity hit replaces the world's. hitParts: a part class for each of 256
// parts (players' and agents' hit parts become the target); partList goes to the world trace.
void CG_TraceWorldAndEntities(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                              int skipEntity, uint32_t mask, bool modelFlag, bool extraPass, const void* partList,
                              const uint8_t* hitParts, bool poseFlag, bool filterFlag,
                              const TraceOptions* worldOptions = nullptr);
void CG_TraceBoxWithParts(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                          int skipEntity, uint32_t mask, const void* partList);
void CG_TracePoint(TraceResult* result, const float* start, const float* end, int skipEntity, uint32_t mask);
void CG_TraceWithParts(TraceResult* result, const float* start, const float* end, const Bounds* bounds, int skipEntity,
                       uint32_t mask, const uint8_t* hitParts);
void CG_TracePointNoPose(TraceResult* result, const float* start, const float* end, int skipEntity, uint32_t mask);
void CG_TracePointFiltered(TraceResult* result, const float* start, const float* end, int skipEntity, uint32_t mask,
                           bool filterFlag);
void CG_TraceStaticWorld(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                         uint32_t mask, const void* partList);
// A positive id for the first thing hit, 0 when clear.
int CG_TraceFirstHit(int localClient, const float* start, const float* end, const Bounds* bounds, int skipEntity,
                     uint32_t mask);
// 0 when clear; the world's positive id, or ~entity number for an entity. With worldBlocked the
// caller also learns whether the world (with the glass as the client sees it) blocked the sight:
// the world's sight trace is then the one a further world sight of the same segment would give.
int32_t CG_TraceSight(const float* start, const float* end, const Bounds* bounds, int skipEntity, uint32_t mask,
                      bool* worldBlocked = nullptr);
// CG_TraceSight of a point segment with its world answer, and, when the world does not block it,
// the CG_TraceEntitiesOnly result of the same segment, from one walk of the entities. With the
// world blocked no entity is traced and the result stays clear. A target entity, which the
// segment ends on (a bone of its body), is passed over by both answers, as if skipped too. The
// hint is the caller's last first-hit answer: the world's sight trace tests that brush first.
int32_t CG_TraceSightAndEntities(TraceResult* result, const float* start, const float* end, int skipEntity,
                                 uint32_t mask, bool* worldBlocked, int targetEntity = -1, int hint = 0);
// The first-hit answer of a CG_TraceSight result: entities as their number + 1.
int CG_FirstHitOfSight(int32_t sight);
float CG_SightVisibilityFraction(const float* start, const float* end, const Bounds* bounds, int skipEntity,
                                 uint32_t mask);
// The first entity whose link box the segment touches, or -1.
int CG_TraceEntityBounds(const float* start, const float* end, int skipEntity, uint32_t mask);
void CG_TraceEntitiesOnly(TraceResult* result, const float* start, const float* end, int skipEntity, uint32_t mask);
int CG_EntitiesInBox(const Bounds* box, uint16_t* list, int maxCount, uint32_t mask);
bool CG_GetEntityTagPosition(int localClient, int modelIndex, const float* offset, int entityNum, uint32_t tag,
                             float* outPosition);
// The brush models' state bytes are the glass's: solid while below 2.
bool CG_IsBrushModelSolid(uint32_t brushModel);
// An entity's trace contents by the packed-box and model rules; 0 for none.
uint32_t CG_EntityTraceContents(int localClient, int entityNum);

// Asynchronous traces: the state word is 1 while the job is queued, 2 once a worker finished.
constexpr uint32_t CG_TRACE_QUEUED = 1;
constexpr uint32_t CG_TRACE_DONE = 2;
struct CgTraceHandle {
  std::atomic<uint32_t> state;
  TraceResult* result;  // written by the worker before the state becomes 2
};
void CG_QueueTrace(CgTraceHandle* handle, TraceResult* result, int localClient, const float* start, const float* end,
                   int skipEntity, uint32_t mask);
void CG_QueueModelTrace(CgTraceHandle* handle, TraceResult* result, int localClient, const float* start,
                        const float* end, int skipEntity, uint32_t mask);
void CG_QueueTraceToEntity(CgTraceHandle* handle, TraceResult* result, int localClient, const float* start,
                           int targetEntity, int skipEntity, uint32_t mask);
void CG_WaitForTrace(CgTraceHandle* handle);

// The collision code's trace job and the renderer's light and visibility traces.
float CG_TraceFraction(const float* start, const float* end, const Bounds* shape, uint16_t skipEntity,
                       uint32_t contents);
int CG_TraceFirstHit(int localClient, const float* start, const float* end, uint32_t contents);
void CG_PointTrace(TraceResult* result, const float* start, const float* end, uint16_t skipEntity,
                   uint32_t contents);
void CG_ClipTraceToEntities(const TraceJobRequest* request, TraceResult* result);
// The end point on the referenced entity (its current origin); false when it cannot be used.
bool CG_ResolveTraceEndEntity(int16_t entity, float* outEnd);
// The "trace" and "trace_to_entity" worker commands.
void CG_DeferredTraceJob(const void* record);
