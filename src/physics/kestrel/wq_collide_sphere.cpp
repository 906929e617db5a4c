/*
 * Finds closest points between spheres and capsules and turns them into single-point manifolds.
 * The distance routines reduce each capsule to the sphere at the closest point of its segment and
 * let wqDistanceSpheres finish. The capsule collide routines call them with the radii set to 0 and
 * apply the radii afterwards, because a surface distance stops at 0 and would lose the depth.
 */
#include <cmath>

#include "physics/kestrel/wq_collide.h"

static float wqClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// A segment shorter than this is taken as its first point.
static bool wqSegment_IsPoint(float lengthSq) { return 3.0f * lengthSq * lengthSq <= WQ_TAU; }

static wqSphere wqSphere_At(const wqVector& center, float radius) {
  wqSphere s;
  wqSphere_Set(&s, center, radius);
  return s;
}

// With both radii 0 this is the plain distance between the centres, which the capsule routines
// rely on. Centres too close to give a direction return 0 before the division.
float wqDistanceSpheres(wqVector* pointA, wqVector* pointB, wqSphere a, wqSphere b) {
  wqVector d = wqVec_Xyz(b.center - a.center);
  float dd = wqVec_LengthSq3(d);
  if (dd <= WQ_TAU) {
    *pointA = *pointB = a.center;
    return 0.0f;
  }
  float len = std::sqrt(dd);
  wqVector n = d * (1.0f / len);
  float r = a.radius + b.radius;
  if (r * r < dd) {
    *pointA = wqVec_Xyz(a.center + n * a.radius);
    *pointB = wqVec_Xyz(b.center - n * b.radius);
    return len - r;
  }
  *pointA = *pointB = wqVec_Xyz(((a.center + b.center) + n * (a.radius - b.radius)) * 0.5f);
  // Overlapping spheres share the midpoint of their facing surface points: centres at 0 and 3 with
  // radii 2 and 1.5 have surfaces at 2 and 1.5, so the point is at 1.75.
  return 0.0f;
}

float wqDistanceSegments(wqVector* pointA, wqVector* pointB, wqCapsule a, wqCapsule b) {
  wqVector d1 = a.p2 - a.p1, d2 = b.p2 - b.p1, r = a.p1 - b.p1;
  float la = wqVec_LengthSq3(d1), e = wqVec_LengthSq3(d2), f = wqVec_Dot3(d2, r);
  bool pointA1 = wqSegment_IsPoint(la), pointB1 = wqSegment_IsPoint(e);
  float s, t;
  if (pointA1 && pointB1) {
    *pointA = a.p1;
    *pointB = b.p1;
    return wqVec_Length3(a.p1 - b.p1);
  }
  if (pointA1) {
    s = 0.0f;
    t = wqClamp01(f / e);
  } else if (pointB1) {
    float c = wqVec_Dot3(d1, r);
    t = 0.0f;
    s = wqClamp01(-c / la);
  } else {
    float bd = wqVec_Dot3(d1, d2), c = wqVec_Dot3(d1, r);
    float denom = la * e - bd * bd;
    // Nearly parallel segments leave no usable divisor, so s starts at a's first end and t follows
    // from it.
    s = 3.0f * denom * denom > WQ_TAU ? wqClamp01((bd * f - c * e) / denom) : 0.0f;
    t = (bd * s + f) / e;
    // Clamping t moves the point on b, so s must be solved again. For a from (0,0,0) to (4,0,0)
    // and b from (1,1,0) to (3,3,0), s is 0 and t is -0.5; t becomes 0 and s becomes 4 / 16 =
    // 0.25.
    if (t < 0.0f) {
      t = 0.0f;
      s = wqClamp01(-c / la);
    } else if (t > 1.0f) {
      t = 1.0f;
      s = wqClamp01((bd - c) / la);
    }
  }
  return wqDistanceSpheres(pointA, pointB, wqSphere_At(a.p1 + d1 * s, a.radius),
                           wqSphere_At(b.p1 + d2 * t, b.radius));
}

float wqDistanceSegmentPoint(wqVector* pointA, wqVector* pointB, wqCapsule a, wqSphere b) {
  wqVector d = a.p2 - a.p1;
  float t = wqVec_Dot3(b.center - a.p1, d);
  float dd = wqVec_LengthSq3(d);
  wqVector k;
  // A zero-length segment has t = 0 and ends here, so the division below never sees dd = 0.
  if (t <= 0.0f) {
    k = a.p1;
  } else if (dd <= t) {
    k = a.p2;
  } else {
    k = a.p1 + d * (t / dd);
  }
  return wqDistanceSpheres(pointA, pointB, wqSphere_At(k, a.radius), b);
}

static void wqManifold_SetSinglePoint(wqManifold* m, const wqVector& normal, const wqVector& position,
                                      float separation) {
  m->pointCount = 1;
  m->normal = wqVec_Xyz(normal);
  wqManifoldPoint& p = m->points[0];
  p.position = wqVec_Xyz(position);
  p.separation = separation;
  p.normalImpulse = 0.0f;
  p.key = 0;
  p.isNew = 1;
}


void wqCollideSpheres(wqManifold* m, const wqSphere& a, const wqSphere& b) {
  m->pointCount = 0;
  float r = a.radius + b.radius;
  wqVector d = wqVec_Xyz(b.center - a.center);
  float dd = wqVec_LengthSq3(d);
  // Spheres that exactly touch pass this test and get a point with separation 0.
  if (r * r < dd) return;
  if (dd < WQ_FLT_EPSILON * WQ_FLT_EPSILON) {
    wqManifold_SetSinglePoint(m, wqVec(0, 1, 0), a.center, -r);
    return;
  }
  float len = std::sqrt(dd);
  wqVector n = d * (1.0f / len);
  wqManifold_SetSinglePoint(m, n, ((a.center + b.center) + n * (a.radius - b.radius)) * 0.5f,
                            len - r);
}

static wqCapsule wqCapsule_Core(const wqCapsule& c) {
  wqCapsule core = c;
  core.radius = 0.0f;
  return core;
}

void wqCollideCapsuleSphere(wqManifold* m, const wqCapsule& a, const wqSphere& b) {
  m->pointCount = 0;
  wqSphere centre = b;
  centre.radius = 0.0f;
  wqVector p, q;
  float delta = wqDistanceSegmentPoint(&p, &q, wqCapsule_Core(a), centre);
  float r = a.radius + b.radius;
  if (r < delta) return;
  if (delta < WQ_FLT_EPSILON) {
    // A degenerate capsule is a sphere, and coincident spheres push along y.
    wqVector u = wqVec_NormalizeOr(a.p2 - a.p1, wqVec_Zero());
    wqVector normal = wqVec(0, 1, 0);
    if (wqVec_LengthSq3(u) > WQ_TAU) {
      // Both candidates are perpendicular to u: their dot products with it cancel term by term.
      wqVector side = u.z > 0.5f ? wqVec(u.z, 0, -u.x) : wqVec(u.y, -u.x, 0);
      // An axis straight down has no such side: any perpendicular does.
      normal = wqVec_NormalizeOr(side, wqVec(1, 0, 0));
    }
    wqManifold_SetSinglePoint(m, normal, p, -r);
    return;
  }
  // With delta 1 and radii 0.75 and 0.5 the separation is -0.25, and the point sits 0.625 from p,
  // midway between the two surfaces.
  wqVector n = (q - p) * (1.0f / delta);
  wqManifold_SetSinglePoint(m, n, ((p + q) + n * (a.radius - b.radius)) * 0.5f, delta - r);
}

void wqCollideCapsules(wqManifold* m, const wqCapsule& a, const wqCapsule& b) {
  m->pointCount = 0;
  wqVector p, q;
  float delta = wqDistanceSegments(&p, &q, wqCapsule_Core(a), wqCapsule_Core(b));
  float r = a.radius + b.radius;
  if (r < delta) return;
  // Cores that meet give no direction to normalise, so the normal is the fixed x axis. Parallel
  // capsules also get just one point.
  wqVector n = delta < WQ_FLT_EPSILON ? wqVec(1, 0, 0) : wqVec_NormalizeOr(q - p, wqVec(1, 0, 0));
  wqManifold_SetSinglePoint(m, n, p + n * ((a.radius + delta - b.radius) * 0.5f), delta - r);
}
