#pragma once
// 2-D bounds, point and segment distances, convex polygons and the ring sectors of the AI.

#include "core/math/math_types.h"

void Math_AddPointToBounds2D(const vec2_t p, vec2_t mins, vec2_t maxs);
void Math_ExpandBounds2D(const vec2_t otherMins, const vec2_t otherMaxs, vec2_t mins, vec2_t maxs);
// Touching bounds overlap.
int Math_Bounds2DOverlap(const vec2_t mins1, const vec2_t maxs1, const vec2_t mins2, const vec2_t maxs2);
// The axis-aligned box that holds a local box (centre, half size) turned by axis (row j the local
// axis j) and moved to origin.
void Math_TransformBox(const Mat33 axis, const vec3_t origin, const vec3_t centre, const vec3_t half,
                       vec3_t outCentre, vec3_t outHalf);
float Math_PointSegmentDistSq2D(const vec2_t p, const vec2_t a, const vec2_t b);
float Math_PointSegmentDistSq(const vec3_t p, const vec3_t a, const vec3_t b);
// Parameters s on p0..p1 and t on q0..q1 of the closest points.
void Math_ClosestPointsSegmentSegment(const vec3_t p0, const vec3_t p1, const vec3_t q0, const vec3_t q1,
                                      float* s, float* t);
// The same for the unbounded lines through p0-p1 and q0-q1; lines closer to parallel than a
// determinant of 1e-6 give s = 0 and t of p0's projection on the second line.
void Math_ClosestPointsOnLines(const vec3_t p0, const vec3_t p1, const vec3_t q0, const vec3_t q1, float* s,
                               float* t);
// The polygon is tested in the plane of components axisA and axisB.
int Math_PointInConvexPolygon2D(const vec3_t* points, int count, int axisA, int axisB, const vec3_t p);
void Math_GetProjectionAxes(const vec3_t normal, int* axisA, int* axisB);
int Math_PointInRingSector(const vec3_t p, float radius, const vec3_t centre, float halfWidth, float arcStart,
                           float arcEnd, float halfHeight);
