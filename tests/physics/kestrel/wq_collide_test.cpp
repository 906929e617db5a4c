/*
 * Runs the sphere and capsule pair routines on shapes whose contacts can be worked out by hand.
 * Table rows pair two shapes with the contact expected of them, and one shared checker compares
 * the result. Normals point from the first shape to the second, and separation is the distance
 * between cores less both radii. The last test covers the distance functions, which return a gap
 * and two closest points instead of a manifold.
 */
#include "physics/kestrel/wq_collide.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kestrel_test.h"

namespace {

wqSphere Sphere(wqVector c, float r) {
  wqSphere s;
  wqSphere_Set(&s, c, r);
  return s;
}

wqCapsule Capsule(wqVector a, wqVector b, float r) {
  wqCapsule c;
  wqCapsule_Set(&c, a, b, r);
  return c;
}

// With points at 0 the fields after it are left empty and not read.
struct PairCase {
  const char* name;
  int points;
  wqVector normal, position;
  float separation;
};

// A failed ASSERT leaves only this function, so the caller's loop still goes on to its next row.
void ExpectPoint(const wqManifold& m, const PairCase& c) {
  SCOPED_TRACE(c.name);
  ASSERT_EQ(m.pointCount, c.points);
  if (c.points == 0) return;
  EXPECT_VEC3_NEAR(m.normal, c.normal.x, c.normal.y, c.normal.z, 1e-6f);
  EXPECT_VEC3_NEAR(m.points[0].position, c.position.x, c.position.y, c.position.z, 1e-5f);
  EXPECT_NEAR(m.points[0].separation, c.separation, 1e-5f);
  EXPECT_EQ(m.points[0].key, 0u) << "sphere and capsule points carry key 0";
}

TEST(WqCollideTest, Spheres) {
  // A separation of exactly 0 still counts as contact: distance 3 against radii 1 + 2. Coincident
  // centres give no direction, so +y stands in, and the point is the shared centre, not the
  // midpoint of the surface points at y = 1.5.
  struct {
    wqSphere a, b;
    PairCase expect;
  } cases[] = {
      // Midway between the surface points at 1 and 0.5.
      {Sphere(wqVec(0, 0, 0), 1), Sphere(wqVec(2.5f, 0, 0), 2), {"overlap", 1, wqVec(1, 0, 0), wqVec(0.75f, 0, 0), -0.5f}},
      {Sphere(wqVec(0, 0, 0), 1), Sphere(wqVec(0, 0, 3), 2), {"touching", 1, wqVec(0, 0, 1), wqVec(0, 0, 1), 0.0f}},
      {Sphere(wqVec(0, 0, 0), 1), Sphere(wqVec(0, 0, 3.000001f), 2), {"just apart", 0, {}, {}, 0}},
      {Sphere(wqVec(1, 2, 3), 1), Sphere(wqVec(1, 2, 3), 2), {"coincident", 1, wqVec(0, 1, 0), wqVec(1, 2, 3), -3.0f}},
      {Sphere(wqVec(0, 0, 0), 2), Sphere(wqVec(0, -3, 0), 2), {"along -y", 1, wqVec(0, -1, 0), wqVec(0, -1.5f, 0), -1.0f}},
  };
  for (const auto& c : cases) {
    wqManifold m;
    wqCollideSpheres(&m, c.a, c.b);
    ExpectPoint(m, c.expect);
  }
}

TEST(WqCollideTest, CapsuleAndSphere) {
  wqCapsule alongX = Capsule(wqVec(0, 0, 0), wqVec(10, 0, 0), 1);
  wqCapsule up = Capsule(wqVec(0, 0, 0), wqVec(0, 0, 4), 1);
  // The nearest point is clamped to the segment. The sphere at x = 12 is measured from the end at
  // 10: 2 - (1 + 1.5) = -0.5, with surfaces at 11 and 10.5 and the point midway at 10.75.
  struct {
    wqCapsule a;
    wqSphere b;
    PairCase expect;
  } cases[] = {
      {alongX, Sphere(wqVec(5, 0, 2.5f), 2), {"beside the segment", 1, wqVec(0, 0, 1), wqVec(5, 0, 0.75f), -0.5f}},
      {alongX, Sphere(wqVec(12, 0, 0), 1.5f), {"past the end", 1, wqVec(1, 0, 0), wqVec(10.75f, 0, 0), -0.5f}},
      {alongX, Sphere(wqVec(-3, 0, 0), 1.5f), {"before the start", 0, {}, {}, 0}},
      // On the axis of an upward capsule: the side (u.z, 0, -u.x).
      {up, Sphere(wqVec(0, 0, 2), 0.5f), {"on the axis", 1, wqVec(1, 0, 0), wqVec(0, 0, 2), -1.5f}},
      // Both points at one place: a sphere, whose coincident rule pushes along y.
      {Capsule(wqVec(1, 1, 1), wqVec(1, 1, 1), 1), Sphere(wqVec(1, 1, 1), 1), {"degenerate capsule", 1, wqVec(0, 1, 0), wqVec(1, 1, 1), -2.0f}},
  };
  for (const auto& c : cases) {
    wqManifold m;
    wqCollideCapsuleSphere(&m, c.a, c.b);
    ExpectPoint(m, c.expect);
  }
}

TEST(WqCollideTest, ADownwardAxisStillGivesAUnitNormalAcrossIt) {
  wqManifold m;
  wqCollideCapsuleSphere(&m, Capsule(wqVec(0, 0, 4), wqVec(0, 0, 0), 1), Sphere(wqVec(0, 0, 2), 1));
  ASSERT_EQ(m.pointCount, 1);
  // The side rule (u.z, 0, -u.x) gives (-1, 0, 0) for this axis; the checks ask only for unit
  // length and no z part, leaving the sign free.
  EXPECT_NEAR(wqVec_Length3(m.normal), 1.0f, 1e-6f);
  EXPECT_NEAR(m.normal.z, 0.0f, 1e-6f);
  EXPECT_NEAR(m.points[0].separation, -2.0f, 1e-6f);
}

TEST(WqCollideTest, Capsules) {
  // In the first row the cores run side by side from x = 5 to 10, all equally near, yet one point
  // is expected, at 5. In the fourth they meet at the origin, so the overlap is 1 + 0.5 and the
  // point sits (1 - 0.5) / 2 = 0.25 along +x.
  struct {
    wqCapsule a, b;
    PairCase expect;
  } cases[] = {
      // Parallel and overlapping along their length: one point, at the clamped rule's pair.
      {Capsule(wqVec(0, 0, 0), wqVec(10, 0, 0), 1), Capsule(wqVec(5, 0, 1.5f), wqVec(15, 0, 1.5f), 1),
       {"side by side", 1, wqVec(0, 0, 1), wqVec(5, 0, 0.75f), -0.5f}},
      {Capsule(wqVec(-5, 0, 0), wqVec(5, 0, 0), 0.6f), Capsule(wqVec(0, -5, 1), wqVec(0, 5, 1), 0.6f),
       {"crossing", 1, wqVec(0, 0, 1), wqVec(0, 0, 0.5f), -0.2f}},
      {Capsule(wqVec(-5, 0, 0), wqVec(5, 0, 0), 0.5f), Capsule(wqVec(0, -5, 2), wqVec(0, 5, 2), 0.5f),
       {"apart", 0, {}, {}, 0}},
      // Cores that meet: the fixed normal, the point offset from A's core by (rA - rB) / 2.
      {Capsule(wqVec(-5, 0, 0), wqVec(5, 0, 0), 1.0f), Capsule(wqVec(0, -5, 0), wqVec(0, 5, 0), 0.5f),
       {"cores cross", 1, wqVec(1, 0, 0), wqVec(0.25f, 0, 0), -1.5f}},
      // A zero-length capsule is the sphere at its point.
      {Capsule(wqVec(0, 0, 0), wqVec(0, 0, 0), 1), Capsule(wqVec(0, 0, 1.5f), wqVec(0, 0, 1.5f), 1),
       {"two points", 1, wqVec(0, 0, 1), wqVec(0, 0, 0.75f), -0.5f}},
  };
  for (const auto& c : cases) {
    wqManifold m;
    wqCollideCapsules(&m, c.a, c.b);
    ExpectPoint(m, c.expect);
  }
}

TEST(WqCollideTest, DistancesMeasureBetweenSurfacesOrCores) {
  wqVector pa, pb;
  // Radius-0 copies measure the cores.
  EXPECT_NEAR(wqDistanceSegments(&pa, &pb, Capsule(wqVec(0, 0, 0), wqVec(10, 0, 0), 0),
                                 Capsule(wqVec(3, -2, 4), wqVec(3, 2, 4), 0)),
              4.0f, 1e-6f);
  EXPECT_VEC3_NEAR(pa, 3, 0, 0, 1e-6f);
  EXPECT_VEC3_NEAR(pb, 3, 0, 4, 1e-6f);
  // Two points: the plain distance, radii ignored.
  EXPECT_NEAR(wqDistanceSegments(&pa, &pb, Capsule(wqVec(0, 0, 0), wqVec(0, 0, 0), 1),
                                 Capsule(wqVec(0, 3, 4), wqVec(0, 3, 4), 1)),
              5.0f, 1e-6f);
  // With radii: the gap between the surfaces, 0 once they overlap.
  EXPECT_NEAR(wqDistanceSegmentPoint(&pa, &pb, Capsule(wqVec(0, 0, 0), wqVec(10, 0, 0), 1),
                                     Sphere(wqVec(4, 0, 5), 2)),
              2.0f, 1e-6f);
  // Both points move from core to surface, to 0 + 1 and 5 - 2, which leaves the gap of 2.
  EXPECT_VEC3_NEAR(pa, 4, 0, 1, 1e-6f);
  EXPECT_VEC3_NEAR(pb, 4, 0, 3, 1e-6f);
  EXPECT_EQ(wqDistanceSpheres(&pa, &pb, Sphere(wqVec(0, 0, 0), 2), Sphere(wqVec(3, 0, 0), 2)), 0.0f);
  // The surfaces at x = 2 and x = 1 have passed each other, so both points merge midway between
  // them.
  EXPECT_VEC3_NEAR(pa, 1.5f, 0, 0, 1e-6f);
  EXPECT_VEC3_NEAR(pb, 1.5f, 0, 0, 1e-6f);
}

}  // namespace
