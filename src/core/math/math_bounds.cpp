/*
 * Answers geometric queries on boxes, segments, polygons and ring sectors, with no state kept
 * between calls. The 2-D and 3-D point distances share one routine that takes the dimension count.
 * Both closest-point solvers start from the same five dot products, and the segment solver then
 * clamps its two parameters in turn. The axis pair picked from a plane normal suits the polygon
 * test, whose result depends on the order of the two axes.
 */
#include "core/math/math_bounds.h"

#include <cmath>

#include "core/math/math_angles.h"
#include "core/math/math_vector.h"

void Math_AddPointToBounds2D(const vec2_t p, vec2_t mins, vec2_t maxs) {
  // The two comparisons are independent, so an inverted start box (mins high, maxs low) collapses
  // onto the first point added.
  for (int i = 0; i < 2; i++) {
    if (p[i] < mins[i]) mins[i] = p[i];
    if (p[i] > maxs[i]) maxs[i] = p[i];
  }
}

void Math_ExpandBounds2D(const vec2_t otherMins, const vec2_t otherMaxs, vec2_t mins, vec2_t maxs) {
  for (int i = 0; i < 2; i++) {
    if (otherMins[i] < mins[i]) mins[i] = otherMins[i];
    if (otherMaxs[i] > maxs[i]) maxs[i] = otherMaxs[i];
  }
}

int Math_Bounds2DOverlap(const vec2_t mins1, const vec2_t maxs1, const vec2_t mins2, const vec2_t maxs2) {
  if (mins1[0] > maxs2[0] || mins2[0] > maxs1[0]) return 0;
  if (mins1[1] > maxs2[1] || mins2[1] > maxs1[1]) return 0;
  return 1;
}

// Shared by the 2-D and 3-D forms over the first `dims` components. A segment of zero length
// is the point a (the fraction t / |b - a|² would be 0 / 0).
static float PointSegmentDistSq(const float* p, const float* a, const float* b, int dims) {
  float ab[3];
  float ap[3];
  float t = 0.0f;
  float lengthSq = 0.0f;
  for (int i = 0; i < dims; i++) {
    ab[i] = b[i] - a[i];
    ap[i] = p[i] - a[i];
    t += ap[i] * ab[i];
    lengthSq += ab[i] * ab[i];
  }
  float distSq = 0.0f;
  // t is still the fraction along ab times lengthSq, so the nearer end is chosen without dividing.
  // For a = (0,0), b = (4,0), p = (1,3): t = 4, lengthSq = 16, f = 0.25 and the result is 9.
  if (t < 0.0f || lengthSq == 0.0f) {
    for (int i = 0; i < dims; i++) distSq += ap[i] * ap[i];
  } else if (t > lengthSq) {
    for (int i = 0; i < dims; i++) {
      float d = p[i] - b[i];
      distSq += d * d;
    }
  } else {
    float f = t / lengthSq;
    for (int i = 0; i < dims; i++) {
      float d = ap[i] - f * ab[i];
      distSq += d * d;
    }
  }
  return distSq;
}

void Math_TransformBox(const Mat33 axis, const vec3_t origin, const vec3_t centre, const vec3_t half,
                       vec3_t outCentre, vec3_t outHalf) {
  for (int k = 0; k < 3; k++) {
    outCentre[k] = origin[k];
    outHalf[k] = 0.0f;
    for (int j = 0; j < 3; j++) {
      outCentre[k] += centre[j] * axis[j][k];
      // Absolute values make the three half extents add up to the farthest corner: half sizes of 1
      // turned 45 degrees reach 0.707 + 0.707 = 1.414. The outputs must not share storage with
      // centre or half, which are read again for the next k.
      outHalf[k] += half[j] * std::fabs(axis[j][k]);
    }
  }
}

float Math_PointSegmentDistSq2D(const vec2_t p, const vec2_t a, const vec2_t b) {
  return PointSegmentDistSq(p, a, b, 2);
}

float Math_PointSegmentDistSq(const vec3_t p, const vec3_t a, const vec3_t b) {
  return PointSegmentDistSq(p, a, b, 3);
}

// Step 3: a numerator clamped on t gives sN again from q, limited to [0, sD].
static void RecomputeS(float q, float a, float* sN, float* sD) {
  // q / a is the best s for the t just fixed. The clamped cases leave sD alone, so the ratio comes
  // out as exactly 0 or 1.
  if (q < 0.0f) {
    *sN = 0.0f;
  } else if (q > a) {
    *sN = *sD;
  } else {
    *sN = q;
    *sD = a;
  }
}

// With u = p1 - p0, v = q1 - q0, w = p0 - q0: u.u, u.v, v.v, u.w, v.w.
static void Math_LinePairDots(const vec3_t p0, const vec3_t p1, const vec3_t q0, const vec3_t q1, float* dots) {
  vec3_t u;
  vec3_t v;
  vec3_t w;
  Vec3_Sub(p1, p0, u);
  Vec3_Sub(q1, q0, v);
  Vec3_Sub(p0, q0, w);
  dots[0] = Vec3_Dot(u, u);
  dots[1] = Vec3_Dot(u, v);
  dots[2] = Vec3_Dot(v, v);
  dots[3] = Vec3_Dot(u, w);
  dots[4] = Vec3_Dot(v, w);
}

void Math_ClosestPointsOnLines(const vec3_t p0, const vec3_t p1, const vec3_t q0, const vec3_t q1, float* s,
                               float* t) {
  float dots[5];
  Math_LinePairDots(p0, p1, q0, q1, dots);
  const float a = dots[0], b = dots[1], c = dots[2], d = dots[3], e = dots[4];
  const float det = a * c - b * b;
  if (static_cast<double>(det) < 1e-6) {
    *s = 0.0f;
    *t = c > 0.0f ? e / c : 0.0f;
    return;
  }
  *s = (b * e - c * d) / det;
  *t = (a * e - b * d) / det;
}

void Math_ClosestPointsSegmentSegment(const vec3_t p0, const vec3_t p1, const vec3_t q0, const vec3_t q1,
                                      float* s, float* t) {
  float dots[5];
  Math_LinePairDots(p0, p1, q0, q1, dots);
  float a = dots[0];
  float b = dots[1];
  float c = dots[2];
  float d = dots[3];
  float e = dots[4];
  float D = a * c - b * b;

  float sN;
  float sD;
  float tN;
  float tD;
  // Near-parallel segments give no usable determinant, so s is pinned to 0 and t becomes e / c.
  if (static_cast<double>(D) < 1e-6) {
    sN = 0.0f;
    sD = 1.0f;
    tN = e;
    tD = c;
  } else {
    sN = b * e - c * d;
    tN = a * e - b * d;
    sD = D;
    // Outside [0, D] s stops at an end of the first segment and t is solved again for that end: e
    // / c at p0, (e + b) / c at p1.
    if (sN < 0.0f) {
      sN = 0.0f;
      tN = e;
      tD = c;
    } else if (sN > D) {
      sN = D;
      tN = e + b;
      tD = c;
    } else {
      tD = D;
    }
  }

  // Clamping t moves the best s, so s is solved once more. For p (0,0,0)-(2,0,0) and q
  // (3,1,0)-(3,4,0), sN = 54 exceeds D = 36, tN becomes -3 and is clamped to 0, and q = 6 against
  // a = 4 gives s = 1, t = 0. Tiny numerators then yield 0, which also covers 0 / 0 from
  // zero-length segments.
  if (tN < 0.0f) {
    tN = 0.0f;
    RecomputeS(-d, a, &sN, &sD);
  } else if (tN > tD) {
    tN = tD;
    RecomputeS(b - d, a, &sN, &sD);
  }

  *s = std::fabs(sN) < 0.0001f ? 0.0f : sN / sD;
  *t = std::fabs(tN) < 0.0001f ? 0.0f : tN / tD;
}

int Math_PointInConvexPolygon2D(const vec3_t* points, int count, int axisA, int axisB, const vec3_t p) {
  // An empty polygon contains any point.
  if (count < 1) return 1;
  const float* prev = points[count - 1];
  for (int i = 0; i < count; i++) {
    const float* cur = points[i];
    float side = (p[axisA] - prev[axisA]) * (cur[axisB] - prev[axisB]) -
                 (p[axisB] - prev[axisB]) * (cur[axisA] - prev[axisA]);
    // Inside means to the right of the edges, so the points must run clockwise with axisA to the
    // right and axisB up. Points on an edge and repeated vertices give 0 and do not reject.
    if (side < 0.0f) return 0;
    prev = cur;
  }
  return 1;
}

void Math_GetProjectionAxes(const vec3_t normal, int* axisA, int* axisB) {
  float x = normal[0] * normal[0];
  float y = normal[1] * normal[1];
  float z = normal[2] * normal[2];
  // The largest component is dropped, ties going to z and then y. Its sign orders the pair so that
  // axisA cross axisB points to the normal's side, which keeps the winding the same for opposite
  // normals.
  if (z >= x && z >= y) {
    *axisA = normal[2] > 0.0f ? 0 : 1;
    *axisB = normal[2] > 0.0f ? 1 : 0;
  } else if (y >= x) {
    *axisA = normal[1] > 0.0f ? 2 : 0;
    *axisB = normal[1] > 0.0f ? 0 : 2;
  } else {
    *axisA = normal[0] > 0.0f ? 1 : 2;
    *axisB = normal[0] > 0.0f ? 2 : 1;
  }
}

int Math_PointInRingSector(const vec3_t p, float radius, const vec3_t centre, float halfWidth, float arcStart,
                           float arcEnd, float halfHeight) {
  float dx = p[0] - centre[0];
  float dy = p[1] - centre[1];
  float length = std::sqrt(dx * dx + dy * dy);
  float off = length - radius;
  if (off * off > halfWidth * halfWidth) return 0;
  if (centre[2] - halfHeight > p[2] || p[2] > centre[2] + halfHeight) return 0;

  // A point on the ring's axis has no direction; it skips the division and keeps angle 0.
  float n = length == 0.0f ? 1.0f : 1.0f / length;
  float nx = dx * n;
  float ny = dy * n;
  float angle = 0.0f;
  if (!(ny == 0.0f && nx == 0.0f)) {
    angle = Math_RadToDegD(std::atan2(static_cast<double>(ny), static_cast<double>(nx)));
    if (angle < 0.0f) angle += 360.0f;
  }
  float x = angle * (1.0f / 360.0f);
  angle = (x - std::floor(x)) * 360.0f;
  if (angle >= 360.0f) angle -= 360.0f;

  // An arc whose end is not above its start runs through 0: from 350 to 10 accepts 355 and 5 but
  // not 180, and equal ends accept the full circle. Both ends must use the angle's own range of 0
  // to 360.
  if (arcEnd > arcStart) return arcStart <= angle && angle <= arcEnd ? 1 : 0;
  return angle <= arcEnd || angle >= arcStart ? 1 : 0;
}
