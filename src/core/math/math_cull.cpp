/*
 * Decides whether boxes, spheres and points lie outside a sphere or cone, mostly by comparing
 * squares or projections. The cone tests split the offset from the apex into a part s along the
 * back axis, positive behind the apex, and a perpendicular part. The spot test joins the sphere
 * and cone tests, and either one is enough to cull.
 */
#include "core/math/math_cull.h"

#include <cmath>

#include "core/math/math_vector.h"

bool Math_SphereOutsideBox(const vec3_t centre, float radius, const MathBox* box) {
  float distSq = 0.0f;
  for (int i = 0; i < 3; i++) {
    float e = std::fabs(centre[i] - box->centre[i]) - box->halfSize[i];
    // Within the box's span an axis adds nothing, so the sum is the squared distance to the
    // nearest box point.
    if (e < 0.0f) e = 0.0f;
    distSq += e * e;
  }
  return distSq > radius * radius;
}

bool Math_BoxOutsideCone(const vec3_t apex, const vec3_t axis, float cosHalfAngle, const MathBox* box) {
  vec3_t d;
  Vec3_Sub(box->centre, apex, d);
  float s = Vec3_Dot(axis, d);
  float reach = std::fabs(axis[0]) * box->halfSize[0] + std::fabs(axis[1]) * box->halfSize[1] +
                std::fabs(axis[2]) * box->halfSize[2];
  // reach is the box's half extent along the axis; here the whole box is behind the apex.
  if (s >= reach) return true;

  vec3_t perp;
  Vec3_MA(d, -s, axis, perp);
  float perpSq = Vec3_LengthSquared(perp);
  float c = cosHalfAngle;
  float sinSq = 1.0f - c * c;
  // A centre within the cone or its mirror image is kept. This also removes perpSq = 0 before the
  // division below.
  if (s * s * sinSq >= c * c * perpSq) return false;

  // The outward normal of the cone's side plane through the apex, on the box centre's side.
  vec3_t m;
  Vec3_MA(axis, c / std::sqrt(sinSq * perpSq), perp, m);
  float spread = std::fabs(box->halfSize[0] * m[0]) + std::fabs(box->halfSize[1] * m[1]) +
                 std::fabs(box->halfSize[2] * m[2]);
  // m is not of unit length, which is harmless as only the sign counts.
  return Vec3_Dot(m, d) - spread >= 0.0f;
}

bool Math_BoxOutsideSpot(const vec3_t apex, const vec3_t axis, float cosHalfAngle, float range,
                            const MathBox* box) {
  if (Math_SphereOutsideBox(apex, range, box)) return true;
  return Math_BoxOutsideCone(apex, axis, cosHalfAngle, box);
}

bool Math_ConeCullsSphere(const vec3_t apex, const vec3_t axis, float cosHalfAngle, const vec3_t centre,
                          float radius) {
  vec3_t d;
  Vec3_Sub(centre, apex, d);
  float s = Vec3_Dot(axis, d);
  if (s >= radius) return true;
  vec3_t perp;
  Vec3_MA(d, -s, axis, perp);
  float perpSq = Vec3_LengthSquared(perp);
  float c = cosHalfAngle;
  // With s < radius, gap cannot be positive for a radius of 0 or more, so comparing squares keeps
  // the order.
  float gap = std::sqrt(1.0f - c * c) * s - radius;
  return perpSq * (c * c) >= gap * gap;
}

float Math_PointConeDistance(const vec3_t apex, const vec3_t axis, float cosHalfAngle, const vec3_t point) {
  vec3_t d;
  Vec3_Sub(point, apex, d);
  float s = Vec3_Dot(axis, d);
  vec3_t perp;
  Vec3_MA(d, -s, axis, perp);
  float L = Vec3_Length(perp);
  float c = cosHalfAngle;
  float sn = std::sqrt(1.0f - c * c);
  // Behind the side's normal at the apex, the apex itself is nearest. Otherwise, with c = 0.6, sn
  // = 0.8, s = 0 and L = 5, the distance is 3; a negative value means inside.
  if (s * c > sn * L) return Vec3_Length(d);
  float dist = sn * s + L * c;
  return dist > 0.0f ? dist : 0.0f;
}
