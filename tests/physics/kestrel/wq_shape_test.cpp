/*
 * Checks the sphere and capsule shapes against worked-out numbers: ray casts, mass, areas,
 * submerged volume, overlap, boxes and scaling, along with the helpers that shift inertia and
 * rotate one direction onto another. Small builders at the top make the shapes, rays and
 * rotations, which the tests pass to the shape's own methods. Ray cases are table rows that run
 * through one shared check, while the capsule's mass is compared with a numerical integration that
 * uses none of the closed formulas. Tests share no mutable state; each builds its shapes on the
 * stack, so they can run in any order.
 */
#include "physics/kestrel/wq_shape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kestrel_test.h"
#include "physics/kestrel/wq_sphere.h"

namespace {

const float kPi = 3.14159265358979f;

wqTransform Identity() { return {wqQuat_Identity(), wqVec(0, 0, 0)}; }

// The axis must have unit length, or the result is not a unit quaternion. The half angle is used:
// a quarter turn about x gives (0.7071, 0, 0, 0.7071).
wqQuat AxisAngle(wqVector axis, float angle) {
  float s = std::sin(angle / 2);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

// The second argument is the end point, not a direction, so fractions measure the way between the
// two points. From x = -5 to x = 5, a fraction of 0.4 is the point x = -1.
wqRayCastInput Ray(wqVector from, wqVector to, float radius = 0.0f, float maxFraction = 1.0f) {
  return {from, to, wqVec_Splat(maxFraction), wqVec_Splat(radius), 0xFFFFFFFFu};
}

wqSphere MakeSphere(wqVector c, float r) {
  wqSphere s;
  wqSphere_Set(&s, c, r);
  return s;
}

wqCapsule MakeCapsule(wqVector a, wqVector b, float r) {
  wqCapsule c;
  wqCapsule_Set(&c, a, b, r);
  return c;
}

// One ray and its expected outcome. Fraction and normal are compared for hits only, so rows that
// miss leave them zero. The normal is in world space.
struct RayCase {
  const char* name;
  wqRayCastInput ray;
  bool hit;
  float fraction;
  wqVector normal;
};

void ExpectRay(const wqShape& shape, const wqTransform& xf, const RayCase& c) {
  wqRayCastResult r = {};
  // Planted so that the last check can tell an untouched index from one set to zero, which the
  // cleared result would hide.
  r.triangleIndex = -1;
  bool hit = shape.RayCast(&r, c.ray, xf);
  // A failed ASSERT returns from this helper only, so the caller's loop still goes on to the
  // remaining cases.
  ASSERT_EQ(hit, c.hit) << c.name;
  if (!hit) return;
  EXPECT_NEAR(r.fraction.x, c.fraction, 1e-5f) << c.name;
  EXPECT_VEC3_NEAR(r.normal, c.normal.x, c.normal.y, c.normal.z, 1e-5f);
  EXPECT_EQ(r.triangleIndex, -1) << c.name << ": a primitive leaves the triangle index alone";
}

TEST(WqSphereTest, RayCasts) {
  wqSphere sphere = MakeSphere(wqVec(0, 0, 0), 1.0f);
  // Half the chord of the unit sphere at height 0.5: sqrt(1 - 0.25) = 0.866. That ray enters at x
  // = -0.866, a fraction of (5 - 0.866) / 10 = 0.4134.
  const float c = std::sqrt(0.75f);
  // The plain ray covers 10 units and meets the sphere at x = -1, so 4 / 10 = 0.4. A ray radius of
  // 0.5 acts like a sphere of radius 1.5, hit at x = -1.5, or 0.35. A limit of 0.39 stops just
  // short of 0.4, yet a ray that ends exactly on the surface is a hit at 1. Starting inside is a
  // miss, so a ray cast does not report initial overlap.
  RayCase cases[] = {
      {"straight", Ray(wqVec(-5, 0, 0), wqVec(5, 0, 0)), true, 0.4f, wqVec(-1, 0, 0)},
      {"off centre", Ray(wqVec(-5, 0.5f, 0), wqVec(5, 0.5f, 0)), true, (5 - c) / 10, wqVec(-c, 0.5f, 0)},
      {"swept radius", Ray(wqVec(-5, 0, 0), wqVec(5, 0, 0), 0.5f), true, 0.35f, wqVec(-1, 0, 0)},
      {"passes by", Ray(wqVec(-5, 1.01f, 0), wqVec(5, 1.01f, 0)), false, 0, {}},
      {"short of it", Ray(wqVec(-5, 0, 0), wqVec(-2, 0, 0)), false, 0, {}},
      {"clipped by max fraction", Ray(wqVec(-5, 0, 0), wqVec(5, 0, 0), 0, 0.39f), false, 0, {}},
      {"ends on the surface", Ray(wqVec(-5, 0, 0), wqVec(-1, 0, 0)), true, 1.0f, wqVec(-1, 0, 0)},
      {"starts inside", Ray(wqVec(0.5f, 0, 0), wqVec(5, 0, 0)), false, 0, {}},
      {"zero length", Ray(wqVec(-5, 0, 0), wqVec(-5, 0, 0)), false, 0, {}},
      {"points away", Ray(wqVec(-5, 0, 0), wqVec(-15, 0, 0)), false, 0, {}},
  };
  for (const RayCase& rc : cases) ExpectRay(sphere, Identity(), rc);

  // In a moved frame: a sphere at local (0, 0, 2), the body turned a quarter about x and moved.
  wqSphere offset = MakeSphere(wqVec(0, 0, 2), 1.0f);
  wqTransform xf = {AxisAngle(wqVec(1, 0, 0), kPi / 2), wqVec(10, 0, 0)};
  // Local +z becomes world -y: the centre sits at (10, -2, 0).
  ExpectRay(offset, xf, {"moved", Ray(wqVec(10, -2, -5), wqVec(10, -2, 5)), true, 0.4f, wqVec(0, 0, -1)});
}

TEST(WqCapsuleTest, RayCasts) {
  // With its caps the capsule reaches from z = -1 to z = 5.
  wqCapsule capsule = MakeCapsule(wqVec(0, 0, 0), wqVec(0, 0, 4), 1.0f);
  const float c = std::sqrt(0.75f);
  // The rows visit the side, both caps and the limits between them. The parallel rays have no
  // motion across the axis, the case where a cylinder's quadratic loses its leading term. A hit
  // exactly at the maximum fraction counts, and a ray leaving from inside either the side or a cap
  // is a miss.
  RayCase cases[] = {
      {"side", Ray(wqVec(-5, 0, 2), wqVec(5, 0, 2)), true, 0.4f, wqVec(-1, 0, 0)},
      {"along the axis into the cap", Ray(wqVec(0, 0, -5), wqVec(0, 0, 5)), true, 0.4f, wqVec(0, 0, -1)},
      {"top cap", Ray(wqVec(-5, 0, 4.5f), wqVec(5, 0, 4.5f)), true, (5 - c) / 10, wqVec(-c, 0, 0.5f)},
      {"bottom cap", Ray(wqVec(-5, 0, -0.5f), wqVec(5, 0, -0.5f)), true, (5 - c) / 10, wqVec(-c, 0, -0.5f)},
      {"below both caps", Ray(wqVec(-5, 0, -3), wqVec(5, 0, -3)), false, 0, {}},
      {"parallel outside", Ray(wqVec(2, 0, -5), wqVec(2, 0, 5)), false, 0, {}},
      {"starts inside", Ray(wqVec(0, 0, 2), wqVec(5, 0, 2)), false, 0, {}},
      {"starts inside a cap", Ray(wqVec(0, 0, -0.5f), wqVec(0, 0, -5)), false, 0, {}},
      {"exactly at the max fraction", Ray(wqVec(-5, 0, 2), wqVec(-1, 0, 2)), true, 1.0f, wqVec(-1, 0, 0)},
      {"short of the max fraction", Ray(wqVec(-5, 0, 2), wqVec(5, 0, 2), 0, 0.39f), false, 0, {}},
      {"swept radius", Ray(wqVec(-5, 0, 2), wqVec(5, 0, 2), 0.5f), true, 0.35f, wqVec(-1, 0, 0)},
      {"zero length", Ray(wqVec(-5, 0, 2), wqVec(-5, 0, 2)), false, 0, {}},
  };
  for (const RayCase& rc : cases) ExpectRay(capsule, Identity(), rc);

  // Turned a quarter about y (local z becomes world x) and moved to x = 10.
  wqTransform xf = {AxisAngle(wqVec(0, 1, 0), kPi / 2), wqVec(10, 0, 0)};
  // The body is turned first and then moved, so the axis runs from x = 10 to x = 14 at z = 0 and
  // the ray hits the side at z = -1. Moving before turning would put it at z = -10 with x from 0
  // to 4, and this ray would miss.
  ExpectRay(capsule, xf, {"moved", Ray(wqVec(12, 0, -5), wqVec(12, 0, 5)), true, 0.4f, wqVec(0, 0, -1)});

  // Coincident points: a sphere at the middle.
  wqCapsule ball = MakeCapsule(wqVec(0, 0, 3), wqVec(0, 0, 3), 1.0f);
  ExpectRay(ball, Identity(), {"degenerate", Ray(wqVec(0, -5, 3), wqVec(0, 5, 3)), true, 0.4f, wqVec(0, -1, 0)});
}

// Mass and inertia about the origin by summing small cells of the solid: an independent check
// of the closed forms.
wqMassData IntegrateCapsule(wqVector a, wqVector b, float r, float density, float cell) {
  // Bounds of the solid: the box around both end points, grown by the radius. Cells outside it
  // cannot contribute.
  double lo[3], hi[3];
  const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
  for (int k = 0; k < 3; k++) {
    lo[k] = std::min(pa[k], pb[k]) - r;
    hi[k] = std::max(pa[k], pb[k]) + r;
  }
  double m = 0, sx = 0, sy = 0, sz = 0, I[3][3] = {};
  double dv = double(cell) * cell * cell;
  double ab[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  double ab2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  // Samples sit at cell centres, half a cell in from the bounds, so each stands for the volume
  // around it.
  for (double x = lo[0] + cell / 2; x < hi[0]; x += cell)
    for (double y = lo[1] + cell / 2; y < hi[1]; y += cell)
      for (double z = lo[2] + cell / 2; z < hi[2]; z += cell) {
        double ap[3] = {x - pa[0], y - pa[1], z - pa[2]};
        // Position along the segment of the point nearest the sample, 0 at a and 1 at b.
        // Coincident points would divide by zero, so they use a.
        double t = ab2 > 0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / ab2 : 0;
        // Clamping to the segment is what makes the ends round; without it the test below would
        // accept a cylinder filling the bounds.
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        double dx = ap[0] - t * ab[0], dy = ap[1] - t * ab[1], dz = ap[2] - t * ab[2];
        if (dx * dx + dy * dy + dz * dz > double(r) * r) continue;
        double dm = density * dv;
        m += dm;
        sx += dm * x, sy += dm * y, sz += dm * z;
        double p[3] = {x, y, z}, p2 = x * x + y * y + z * z;
        // Adds dm * (|p|^2 * identity - p * p^T), the inertia of a point mass about the origin
        // rather than about the solid's own centre.
        for (int i = 0; i < 3; i++)
          for (int j = 0; j < 3; j++) I[i][j] += dm * ((i == j ? p2 : 0) - p[i] * p[j]);
      }
  wqMassData out = {};
  out.mass = float(m);
  // Needs at least one sample inside the solid, so the cell must be small compared with the
  // radius.
  out.center = wqVec(float(sx / m), float(sy / m), float(sz / m));
  out.inertia = {{float(I[0][0]), float(I[0][1]), float(I[0][2]), 0},
                 {float(I[1][0]), float(I[1][1]), float(I[1][2]), 0},
                 {float(I[2][0]), float(I[2][1]), float(I[2][2]), 0}};
  return out;
}

void ExpectMassNear(const wqMassData& got, const wqMassData& want, float rel) {
  EXPECT_NEAR(got.mass, want.mass, rel * want.mass);
  // Off-diagonal entries may be zero, where a tolerance relative to themselves would allow
  // nothing. All entries are therefore measured against the largest wanted diagonal one.
  float scale = std::max({std::fabs(want.inertia.ex.x), std::fabs(want.inertia.ey.y),
                          std::fabs(want.inertia.ez.z)});
  // Steps from ex to ey to ez by index, which needs the three to lie next to each other in the
  // matrix.
  const wqVector* g = &got.inertia.ex;
  const wqVector* w = &want.inertia.ex;
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(g[i].x, w[i].x, rel * scale) << "row " << i;
    EXPECT_NEAR(g[i].y, w[i].y, rel * scale) << "row " << i;
    EXPECT_NEAR(g[i].z, w[i].z, rel * scale) << "row " << i;
  }
  // An absolute tolerance, because the wanted centre can be the origin.
  EXPECT_VEC3_NEAR(got.center, want.center.x, want.center.y, want.center.z, 0.02f);
}

TEST(WqCapsuleTest, MassMatchesTheIntegratedSolid) {
  struct Case {
    wqVector a, b;
    float r, density;
  } cases[] = {
      {wqVec(0, -1.5f, 0), wqVec(0, 1.5f, 0), 1.0f, 2.0f},  // along +y, centred
      {wqVec(1, 2, 0.5f), wqVec(2.5f, 3, 2.5f), 0.6f, 1.0f},  // tilted and away from the origin
  };
  for (const Case& c : cases) {
    wqCapsule capsule = MakeCapsule(c.a, c.b, c.r);
    wqMassData got;
    capsule.ComputeMass(&got, c.density);
    // The 2 percent allows for the stepped surface of the cells, which are 1/40 of the first
    // radius and 1/24 of the second.
    ExpectMassNear(got, IntegrateCapsule(c.a, c.b, c.r, c.density, 0.025f), 0.02f);
    wqVector volume;
    capsule.GetVolume(&volume);
    // Both sides come from the shape itself here, so the tolerance can be far tighter than for the
    // integration.
    EXPECT_NEAR(got.mass, c.density * volume.x, 1e-4f * got.mass) << "mass is density x volume";
  }
}

TEST(WqCapsuleTest, CoincidentPointsHaveTheMassOfASolidSphere) {
  wqCapsule ball = MakeCapsule(wqVec(0, 0, 0), wqVec(0, 0, 0), 2.0f);
  wqMassData md;
  ball.ComputeMass(&md, 3.0f);
  // Density times 4/3 pi r^3 with r = 2, about 100.53. The diagonal is then 0.4 m r^2, about
  // 160.85.
  float mass = 3.0f * 4.0f / 3.0f * kPi * 8.0f;
  EXPECT_NEAR(md.mass, mass, 1e-3f);
  for (float d : {md.inertia.ex.x, md.inertia.ey.y, md.inertia.ez.z}) EXPECT_NEAR(d, 0.4f * mass * 4.0f, 1e-2f);
  EXPECT_EQ(md.inertia.ex.y, 0.0f);
  EXPECT_EQ(md.inertia.ex.z, 0.0f);
}

TEST(WqSphereTest, MassIsShiftedToTheBodyOrigin) {
  wqSphere sphere = MakeSphere(wqVec(1, 2, 0), 0.5f);
  wqMassData md;
  sphere.ComputeMass(&md, 2.0f);
  float m = 2.0f * 4.0f / 3.0f * kPi * 0.125f;
  float i0 = 0.4f * m * 0.25f;
  EXPECT_NEAR(md.mass, m, 1e-5f);
  EXPECT_VEC3_NEAR(md.center, 1, 2, 0, 0);
  // The shift adds m times the squared distance of the centre (1, 2, 0) from each axis: 4 for x, 1
  // for y and 5 for z.
  EXPECT_NEAR(md.inertia.ex.x, i0 + m * 4, 1e-5f);
  EXPECT_NEAR(md.inertia.ey.y, i0 + m * 1, 1e-5f);
  EXPECT_NEAR(md.inertia.ez.z, i0 + m * 5, 1e-5f);
  // The off-diagonal shift is -m * x * y = -m * 1 * 2. Entries involving z stay zero because the
  // centre has z = 0.
  EXPECT_NEAR(md.inertia.ex.y, -m * 2, 1e-5f);
  EXPECT_NEAR(md.inertia.ey.x, -m * 2, 1e-5f);
  EXPECT_EQ(md.inertia.ex.z, 0.0f);
}

TEST(WqShapeTest, MeasuresOfSpheresAndCapsules) {
  wqSphere sphere = MakeSphere(wqVec(0, 0, 0), 2.0f);
  wqCapsule capsule = MakeCapsule(wqVec(0, 0, 0), wqVec(3, 0, 0), 2.0f);
  wqVector v;
  EXPECT_NEAR(sphere.GetSurfaceArea(&v)->x, 4 * kPi * 4, 1e-4f);
  EXPECT_NEAR(sphere.GetVolume(&v)->x, 4.0f / 3 * kPi * 8, 1e-4f);
  EXPECT_NEAR(sphere.GetProjectedArea(&v, wqVec(0, 0, 1))->x, kPi * 4, 1e-4f);
  EXPECT_EQ(v.w, v.x) << "scalar results fill every lane";
  // The side is length 3 times circumference 4 pi, and the two caps form one sphere of 16 pi,
  // together 28 pi.
  EXPECT_NEAR(capsule.GetSurfaceArea(&v)->x, 3 * 2 * kPi * 2 + 4 * kPi * 4, 1e-4f);
  EXPECT_NEAR(capsule.GetVolume(&v)->x, 3 * kPi * 4 + 4.0f / 3 * kPi * 8, 1e-4f);
  // Seen across the axis, and along it; the radius (not the diameter) times |d x L|.
  EXPECT_NEAR(capsule.GetProjectedArea(&v, wqVec(0, 0, 1))->x, 2 * 3 + kPi * 4, 1e-4f);
  // Looking along the axis, the cross product with the segment vanishes and only the disc of the
  // caps remains.
  EXPECT_NEAR(capsule.GetProjectedArea(&v, wqVec(1, 0, 0))->x, kPi * 4, 1e-4f);
  EXPECT_VEC3_NEAR(*capsule.GetCentroid(&v), 1.5f, 0, 0, 0);
}

TEST(WqShapeTest, SubmergedParts) {
  const wqVector up = wqVec(0, 0, 1);
  wqSphere sphere = MakeSphere(wqVec(0, 0, 0), 1.0f);
  struct Case {
    const char* name;
    float z;  // the sphere centre's height, the fluid below z = 0
    float volume;
    float centroidZ;
  } cases[] = {
      {"touching from above", 1.0f, 0.0f, 0.0f},
      {"half in", 0.0f, 2.0f / 3 * kPi, -0.375f},  // a hemisphere's centroid lies 3r/8 down
      {"just under", -1.0f, 4.0f / 3 * kPi, -1.0f},
      {"deep", -7.0f, 4.0f / 3 * kPi, -7.0f},
  };
  for (const Case& c : cases) {
    wqVector volume, centroid;
    // The sideways offset (3, 4) must reappear in the centroid, which shows that it is reported in
    // world space.
    sphere.ComputeSubmerged(&volume, &centroid, {wqQuat_Identity(), wqVec(3, 4, c.z)}, up, wqVec_Zero());
    EXPECT_NEAR(volume.x, c.volume, 1e-5f) << c.name;
    // With no submerged volume the sphere's centroid is not compared.
    if (c.volume > 0) {
      EXPECT_VEC3_NEAR(centroid, 3, 4, c.centroidZ, 1e-5f);
    }
  }

  // A level capsule half in the fluid: half its volume, centroid on the axis below the middle.
  wqCapsule capsule = MakeCapsule(wqVec(0, 0, 0), wqVec(4, 0, 0), 1.0f);
  wqVector volume, centroid;
  capsule.ComputeSubmerged(&volume, &centroid, Identity(), up, wqVec_Zero());
  wqVector whole;
  capsule.GetVolume(&whole);
  EXPECT_NEAR(volume.x, whole.x / 2, 1e-4f);
  EXPECT_VEC3_NEAR(centroid, 2, 0, -0.375f, 1e-5f);
  // Raised by 5, the capsule's lowest point is at z = 4, clear of the fluid, so the volume must be
  // exactly zero.
  capsule.ComputeSubmerged(&volume, &centroid, {wqQuat_Identity(), wqVec(0, 0, 5)}, up, wqVec_Zero());
  EXPECT_EQ(volume.x, 0.0f);
  EXPECT_VEC3_NEAR(centroid, 2, 0, 5, 0);  // dry: the centroid is the middle
}

TEST(WqShapeTest, OverlapWithAProbeSphereIsStrict) {
  wqSphere sphere = MakeSphere(wqVec(0, 0, 0), 1.0f);
  wqCapsule capsule = MakeCapsule(wqVec(0, 0, 0), wqVec(0, 0, 4), 1.0f);
  struct Case {
    wqVector probe;
    bool sphere, capsule;
  } cases[] = {
      {wqVec(3, 0, 0), false, false},       // exactly rA + rB from both
      {wqVec(2.999f, 0, 0), true, true},
      {wqVec(0, 0, 7), false, false},       // rA + rB beyond the capsule's top point
      {wqVec(0, 0, 6.99f), false, true},
      {wqVec(0, 0, -2.99f), true, true},    // below the first point
      {wqVec(2.5f, 0, 3), false, true},     // beside the middle of the segment
  };
  // The radii add up to 1 + 2 = 3, and touching at exactly 3 is no overlap. The capsule measures
  // from the nearest point of its segment: the probe at (2.5, 0, 3) is 2.5 from the axis but about
  // 3.9 from the sphere's centre, so it touches the capsule alone.
  for (const Case& c : cases) {
    wqSphere probe = MakeSphere(c.probe, 2.0f);
    EXPECT_EQ(sphere.TestOverlap(probe), c.sphere) << c.probe.x << " " << c.probe.z;
    EXPECT_EQ(capsule.TestOverlap(probe), c.capsule) << c.probe.x << " " << c.probe.z;
  }
}

TEST(WqShapeTest, BoxesUnderTransformsAndSweeps) {
  wqTransform xf = {AxisAngle(wqVec(0, 0, 1), kPi / 4), wqVec(10, 0, 0)};
  wqTransformMatrix m = wqTransformMatrix_From(xf);
  wqAABB box;
  // Turned by 45 degrees, the cube's corners point along x and y, so the half width there grows
  // from 1 to sqrt(2) while z keeps 1.
  wqAABB_TransformBy(&box, xf, {wqVec(-1, -1, -1), wqVec(1, 1, 1)});
  float s = std::sqrt(2.0f);
  EXPECT_VEC3_NEAR(box.min, 10 - s, -s, -1, 1e-5f);
  EXPECT_VEC3_NEAR(box.max, 10 + s, s, 1, 1e-5f);

  wqCapsule capsule = MakeCapsule(wqVec(0, 0, 0), wqVec(2, 0, 0), 0.5f);
  // The end points land at (10, 0, 0) and (10 + sqrt(2), sqrt(2), 0); the box surrounds both and
  // grows by the radius.
  capsule.ComputeAABB(&box, m);
  EXPECT_VEC3_NEAR(box.min, 9.5f, -0.5f, -0.5f, 1e-5f);
  EXPECT_VEC3_NEAR(box.max, 10 + s + 0.5f, s + 0.5f, 0.5f, 1e-5f);

  wqSphere sphere = MakeSphere(wqVec(1, 0, 0), 1.0f);
  wqTransformMatrix a = wqTransformMatrix_From(Identity());
  wqTransformMatrix b = wqTransformMatrix_From({wqQuat_Identity(), wqVec(0, 5, -2)});
  // The swept box encloses the shape at both poses. The centre goes from (1, 0, 0) to (1, 5, -2),
  // so with radius 1, y spans -1 to 6 and z spans -3 to 1.
  sphere.ComputeSweptAABB(&box, a, b);
  EXPECT_VEC3_NEAR(box.min, 0, -1, -3, 0);
  EXPECT_VEC3_NEAR(box.max, 2, 6, 1, 0);
  capsule.ComputeSweptAABB(&box, a, b);
  EXPECT_VEC3_NEAR(box.min, -0.5f, -0.5f, -2.5f, 0);
  EXPECT_VEC3_NEAR(box.max, 2.5f, 5.5f, 0.5f, 0);
}

TEST(WqShapeTest, ScalingUsesTheMeanForTheRadius) {
  wqSphere sphere = MakeSphere(wqVec(1, 2, 3), 3.0f);
  // Points scale per component, but the radius takes the mean of the three factors so the shape
  // stays round: 3 * (1 + 2 + 3) / 3 = 6.
  sphere.ApplyScale(wqVec(1, 2, 3));
  EXPECT_VEC3_NEAR(sphere.center, 1, 4, 9, 0);
  EXPECT_FLOAT_EQ(sphere.radius, 6.0f);
  wqCapsule capsule = MakeCapsule(wqVec(1, 1, 1), wqVec(-1, 2, 0), 1.0f);
  capsule.ApplyScale(wqVec(2, 2, 5));
  EXPECT_VEC3_NEAR(capsule.p1, 2, 2, 5, 0);
  EXPECT_VEC3_NEAR(capsule.p2, -2, 4, 0, 0);
  EXPECT_FLOAT_EQ(capsule.radius, 3.0f);
}

TEST(WqShapeTest, ParallelAxisReadsOnlyTheUpperTriangle) {
  // The 99s mark the lower triangle. Were one read, it would show up in the mirrored entries
  // checked below.
  wqMat33 ic = {{1, 0.1f, 0.2f, 0}, {99, 2, 0.3f, 0}, {99, 99, 3, 0}};
  wqMat33 out;
  wqInertia_ShiftToOrigin(&out, ic, wqVec(1, 2, 3), 2.0f);
  EXPECT_FLOAT_EQ(out.ex.x, 1 + 2 * (4 + 9));
  EXPECT_FLOAT_EQ(out.ey.y, 2 + 2 * (1 + 9));
  EXPECT_FLOAT_EQ(out.ez.z, 3 + 2 * (1 + 4));
  // Off the diagonal the shift subtracts mass times the product of two coordinates: 0.1 - 2 * 1 *
  // 2 = -3.9.
  EXPECT_FLOAT_EQ(out.ex.y, 0.1f - 2 * 2);
  EXPECT_FLOAT_EQ(out.ey.x, out.ex.y);
  EXPECT_FLOAT_EQ(out.ex.z, 0.2f - 2 * 3);
  EXPECT_FLOAT_EQ(out.ez.x, out.ex.z);
  EXPECT_FLOAT_EQ(out.ey.z, 0.3f - 2 * 6);
  EXPECT_FLOAT_EQ(out.ez.y, out.ey.z);
  EXPECT_EQ(out.ex.w, 0.0f);
}

TEST(WqShapeTest, FromToTakesTheShortestArc) {
  // Keeps the diagonal directions at unit length, which the cosine check at the end relies on.
  float h = std::sqrt(0.5f);
  const wqVector cases[][2] = {
      {wqVec(1, 0, 0), wqVec(0, 1, 0)},   {wqVec(0, 0, 1), wqVec(h, 0, h)},
      {wqVec(0, 1, 0), wqVec(0, 1, 0)},   {wqVec(1, 0, 0), wqVec(-1, 0, 0)},
      {wqVec(0, 0, 1), wqVec(0, 0, -1)},  {wqVec(0, h, h), wqVec(0, -h, -h)},
  };
  // Identical directions must give no turn. Opposite ones have a zero cross product and no unique
  // axis, so the checks accept any axis that carries one onto the other by half a turn.
  for (const auto& c : cases) {
    wqQuat q = wqQuat_FromTo(c[0], c[1]);
    EXPECT_NEAR(wqQuat_LengthSq(q), 1.0f, 1e-5f);
    wqVector turned = wqQuat_Rotate(q, c[0]);
    EXPECT_VEC3_NEAR(turned, c[1].x, c[1].y, c[1].z, 1e-5f);
    // Landing on the target is not enough: 120 degrees about (1, 1, 1) also takes x to y, but its
    // w of 0.5 gives -0.5 where the dot product is 0.
    float dot = wqVec_Dot3(c[0], c[1]);
    // The shortest arc turns by the angle between them: cos(angle) = 2 w^2 - 1.
    EXPECT_NEAR(2 * q.w * q.w - 1, dot, 1e-5f);
  }
}

}  // namespace
