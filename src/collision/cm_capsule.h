#pragma once
// Entities that collide as a vertical capsule built from their box, and the trigger volumes
// of the map entities.

#include <cstdint>

#include "collision/cm_trace.h"

// The moving capsule of a trace against an entity capsule, in the entity's frame.
struct CapsuleTraceWork {
  float start[3];
  float end[3];
  float delta[3];
  float deltaLenSq;
  float midpoint[3];
  float sweptHalf[3];
  float radius;
  float h;
};

void CM_InitCapsuleTrace(CapsuleTraceWork* cw, const float* start, const float* end,
                         const Bounds* shape, const float* origin, const float* angles);
void CM_ClipCapsule(TraceResult* result, const float* start, const float* end,
                    const Bounds* shape, const Bounds* entityBox, uint32_t contents,
                    const float* origin, const float* angles);
void CM_TraceCapsule(TraceResult* result, const float* start, const float* end,
                     const Bounds* shape, const Bounds* entityBox, uint32_t contents,
                     const float* origin, const float* angles);
int CM_SightCapsule(const float* start, const float* end, const Bounds* shape,
                    const Bounds* entityBox, const float* origin, const float* angles);
uint32_t CM_PointInCapsule(const Bounds* entityBox, uint32_t contents, const float* point);
// 1 when the point is at least radius away from the segment start..end of a trace, its
// parameter clamped to [0, tMax].
int CM_TraceClearOfPoint(const float* start, const float* end, const float* point, float radius,
                         float tMax);

bool CM_CapsuleTouchesVolume(const Bounds* shape, uint32_t volume, const float* origin,
                             const float* angles);
int CM_SegmentTouchesVolume(const float* start, const float* end, const Bounds* shape,
                            uint32_t volume, uint32_t contents, const float* origin,
                            const float* angles);
uint32_t CM_PointContentsInVolume(uint32_t volume, const float* point);
