#pragma once
// Collision traces against the static world and its inline models: the result record every
// caller fills, the shape and glass-filter forms, and the trace and sight entry points.

#include <cstddef>
#include <cstdint>

constexpr uint16_t CM_ENTITY_WORLD = 2046;
constexpr uint16_t CM_ENTITY_NONE = 2047;
constexpr float CM_WALKABLE_NORMAL_Z = 0.7f;
// Moving shapes stop this far short of geometry.
constexpr float CM_SURFACE_CLIP_EPSILON = 0.125f;

constexpr uint32_t TRACE_HIT_NONE = 0;
constexpr uint32_t TRACE_HIT_ENTITY = 1;
constexpr uint32_t TRACE_HIT_DYNENT_MODEL = 2;
constexpr uint32_t TRACE_HIT_DYNENT_BRUSH = 3;
constexpr uint32_t TRACE_HIT_GLASS = 4;

// Sight answer for anything inside an inline model's tree.
constexpr uint32_t CM_SIGHT_HIT_MODEL = 0xFFFFFFFFu;

struct TraceResult {
  float fraction;
  float normal[3];
  uint32_t surfaceFlags;
  uint32_t contents;
  uint32_t hitType;
  uint16_t hitId;
  uint32_t partName;
  uint16_t modelIndex;
  uint16_t boneIndex;
  uint8_t partIndex;
  uint8_t allSolid;
  uint8_t startSolid;
  uint8_t walkable;
  uint8_t optStationary;
  uint8_t optUprightCapsule;
  uint8_t optParallelTriangles;
};
// Shared by server, client, movement and weapons: the layout must not drift.
static_assert(sizeof(TraceResult) == 48, "TraceResult is 48 bytes");
static_assert(offsetof(TraceResult, normal) == 4);
static_assert(offsetof(TraceResult, surfaceFlags) == 16);
static_assert(offsetof(TraceResult, contents) == 20);
static_assert(offsetof(TraceResult, hitType) == 24);
static_assert(offsetof(TraceResult, hitId) == 28);
static_assert(offsetof(TraceResult, partName) == 32);
static_assert(offsetof(TraceResult, modelIndex) == 36);
static_assert(offsetof(TraceResult, boneIndex) == 38);
static_assert(offsetof(TraceResult, partIndex) == 40);
static_assert(offsetof(TraceResult, allSolid) == 41);
static_assert(offsetof(TraceResult, startSolid) == 42);
static_assert(offsetof(TraceResult, walkable) == 43);
static_assert(offsetof(TraceResult, optStationary) == 44);
static_assert(offsetof(TraceResult, optUprightCapsule) == 45);
static_assert(offsetof(TraceResult, optParallelTriangles) == 46);

struct TraceOptions {
  uint8_t stationary;
  uint8_t uprightCapsule;
  uint8_t skipWorld;
  uint8_t parallelTriangles;
  uint8_t modelParts;
};
static_assert(sizeof(TraceOptions) == 5);

// Centre and half extents; as a trace shape the centre offsets both segment points.
struct Bounds {
  float centre[3];
  float half[3];
};
static_assert(sizeof(Bounds) == 24);

// A null filter, or one without a function, keeps every glass brush solid.
using GlassIsSolidFn = bool (*)(uint32_t glassIndex);
struct GlassFilter {
  GlassIsSolidFn isSolid;
  void* context;
};

void CM_TraceWorld(TraceResult* result, const float* start, const float* end, const Bounds* shape,
                   uint32_t contents, const GlassFilter* glass, const TraceOptions* options);
void CM_TraceShape(TraceResult* result, const float* start, const float* end, const Bounds* shape,
                   uint32_t model, uint32_t contents, const GlassFilter* glass);
void CM_TraceTransformedModel(TraceResult* result, const float* start, const float* end,
                              const Bounds* shape, uint32_t model, uint32_t contents,
                              const float* origin, const float* angles,
                              const TraceOptions* options, const GlassFilter* glass);
void CM_ClipTransformedModel(TraceResult* result, const float* start, const float* end,
                             const Bounds* shape, uint32_t model, uint32_t contents,
                             const float* origin, const float* angles, const GlassFilter* glass);
uint32_t CM_SightTrace(uint32_t hint, const float* start, const float* end, const Bounds* shape,
                       uint32_t model, uint32_t contents, const GlassFilter* glass);
uint32_t CM_SightTransformedModel(uint32_t hint, const float* start, const float* end,
                                  const Bounds* shape, uint32_t model, uint32_t contents,
                                  const float* origin, const float* angles,
                                  const GlassFilter* glass);
void CM_GetSightHitBounds(uint32_t hitId, Bounds* out);

uint16_t Trace_GetEntityHitId(const TraceResult* result);
uint16_t Trace_GetGlassHitId(const TraceResult* result);
uint16_t Trace_GetDynamicEntityHit(const TraceResult* result, int* isBrush);

// Clears the result: every field zero and fraction 1.
void CM_ClearTrace(TraceResult* result);

// The asynchronous trace job a renderer worker runs for the client game.
constexpr uint32_t TRACE_JOB_WORLD = 0x1;
constexpr uint32_t TRACE_JOB_STATIC_MODELS = 0x2;
constexpr uint32_t TRACE_JOB_CLIENT_ENTITIES = 0x4;
constexpr uint32_t TRACE_JOB_LINKED_BOX = 0x8;
constexpr uint32_t TRACE_JOB_DYNAMIC_ENTITIES = 0x10;
constexpr uint32_t TRACE_JOB_LINKED_POINT = 0x40;
// Flags from this value up are answered by the client game's own trace, fraction only.
constexpr uint32_t TRACE_JOB_CLIENT_FRACTION = 0x80;
constexpr uint32_t TRACE_JOB_STATE_DONE = 2;

struct TraceJobOutput {
  TraceResult result;
  uint32_t state;
  float start[3];
  float end[3];
};

struct TraceJobRequest {
  TraceJobOutput* output;
  uint32_t traceFlags;
  float start[3];
  float end[3];
  Bounds shape;
  uint32_t contents;
  int16_t entity;  // end point taken from this entity; negative for none
};

void CM_RunTraceJob(const TraceJobRequest* request);
