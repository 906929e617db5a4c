#pragma once
// Triangle collision helpers that are pure geometry.

// Whether the capsule of squared radius r2 around the segment a..b touches the triangle.
bool CM_CapsuleTouchesTriangle(const float* a, const float* b, float r2, const float* const* v);
// Squared distance from a point to the triangle.
float CM_PointTriangleDistSq(const float* p, const float* const* v);
// Squared distance between the segments p0..p1 and q0..q1.
float CM_SegmentSegmentDistSq(const float* p0, const float* p1, const float* q0, const float* q1);
