#pragma once
// Shared inside the collision code only: the working record of one trace and the walks that
// the brush, triangle and trace files call in one another.

#include <cstdint>

#include "collision/cm_load.h"
#include "collision/cm_trace.h"

// Traces from the threads of slots 0 to 10 keep partition stamps; others test every
// partition each time they meet it (the same answer, a little slower).
constexpr int CM_THREAD_QUERY_SLOTS = 11;
constexpr uint32_t CM_MAX_STATIONARY_LEAVES = 1024;
constexpr float CM_AXIS_EPSILON = 1e-6f;
// |d2 - d1| at or below this is treated as parallel to the splitting plane.
constexpr float CM_SPLIT_EPSILON = 4.7683716e-7f;

// Laid over the calling thread's per-thread value 4.
struct ThreadQuery {
  uint32_t checkCount;
  uint32_t generation;  // map generation the record was reset for
  uint32_t* stamps;
  uint32_t stampCount;
};

struct TraceWork {
  alignas(16) float midpoint[4];
  float halfDelta[4];
  float halfDeltaAbs[4];
  float invDeltaAbs[4];
  float start[4];
  float end[4];
  float size[4];  // shape half extents
  float delta[3];
  float deltaLen;
  float deltaLenSq;
  float deltaLen2D;
  float deltaLen2DSq;
  float sweptHalf[3];
  uint32_t contents;
  uint8_t isPoint;
  uint8_t skipSeparatingAxis;
  const CollisionTree* tree;
  float radius;
  float capsuleHalfAxis[3];
  float capsuleBoundHalf[3];
  // What the tree walks reach with: the box, grown wherever the capsule sticks out of it (a
  // box flatter than it is wide, or a rotated capsule); the box itself otherwise.
  float walkHalf[3];
  float walkHalfLen;
  uint32_t checkCount;
  uint32_t* stamps;
  uint32_t stampCount;
  const GlassFilter* glass;
  uint8_t axisTiny[3];
};

// Trace set-up: the box as a vertical capsule.
void CM_InitTrace(TraceWork* tw, const float* start, const float* end, const Bounds* shape,
                  uint32_t contents, const GlassFilter* glass);
void CM_ClipToModel(TraceWork* tw, TraceResult* result, uint32_t model);
const CollisionTree* CM_GetModelTree(uint32_t model);
const CollisionLeaf* CM_GetModelLeaf(uint32_t model);
bool CM_GlassIsSolid(const TraceWork* tw, uint32_t glassNumber);

// Walks down splitting planes: the near child and the two split fractions of a straddling
// segment, and the point at a fraction of the way (its own fraction in [3]).
int CM_SplitSegment(float d1, float d2, float offset, float* f1, float* f2);
void CM_Lerp4(const float* a, const float* b, float f, float* out);

// Brushes.
bool CM_TraceCullsBounds(const TraceWork* tw, const float* centre, const float* half, float f);
bool CM_TraceLeafBrushes(const TraceWork* tw, const CollisionLeaf* leaf, TraceResult* result);
// The box cull of a listed brush: its bounds grown by the capsule against the whole segment.
bool CM_TraceCullsBrush(const TraceWork* tw, uint32_t brush);
void CM_TraceBrush(const TraceWork* tw, uint32_t brush, TraceResult* result);
bool CM_TestLeafBrushes(const TraceWork* tw, const CollisionLeaf* leaf, TraceResult* result);
void CM_TestBrush(const TraceWork* tw, uint32_t brush, TraceResult* result);
uint32_t CM_SightLeafBrushes(const TraceWork* tw, const CollisionLeaf* leaf);
uint32_t CM_SightBrush(const TraceWork* tw, uint32_t brush);

// Triangles.
void CM_TraceAabbEntry(TraceWork* tw, uint32_t aabb, TraceResult* result);
void CM_TraceAabbTree(TraceWork* tw, uint32_t aabb, TraceResult* result);
void CM_TracePartition(TraceWork* tw, uint32_t partition, TraceResult* result);
void CM_TraceCapsuleTriangle(const TraceWork* tw, uint32_t triangle, const float* const* v,
                             TraceResult* result);
void CM_TraceRayTriangle(const TraceWork* tw, const float* const* v, TraceResult* result);
void CM_TraceBorder(const TraceWork* tw, const TerrainBorder* border, TraceResult* result);
void CM_TestLeafTriangles(TraceWork* tw, const CollisionLeaf* leaf, TraceResult* result);
// The three corners of a triangle of a partition.
void CM_GetTriangleCorners(const CollisionTree* tree, const TrianglePartition* partition,
                           uint32_t triangle, const float* out[3]);

// The stamp array of a thread slot for the current map (null outside slots 0 to 10) and the
// map generation the thread records compare against.
uint32_t* CM_GetSlotStamps(uint32_t slot, uint32_t* outCount, uint32_t* outGeneration);
