/*
 * Builds polytope records from tetrahedra, octahedra, boxes, cylinders and prisms and compares
 * their volume, area, centroid and inertia with closed forms worked out in double precision. The
 * inertia is taken about the origin at unit density, not about the centroid, so solids away from
 * the origin carry a shift term. A record is initialised once, may then be built over repeatedly,
 * and is cleared at the end by whoever owns its arrays. The last tests cover refused input,
 * ownership of the material arrays and the structural check that guards walks over the half-edges.
 */
#include "physics/kestrel/wq_polytope_data.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kestrel_convex_test.h"
#include "kestrel_test.h"

namespace {

class WqPolytopeDataTest : public KestrelTest {};

// The second moments of a tetrahedron in closed form: the integral of x x^T over it is
// V/20 (sum of v v^T + (sum v)(sum v)^T).
struct Moments {
  // The centroid is already divided by the volume, while xx to zx are raw integrals about the
  // origin. ExpectMoments turns them into inertia terms.
  double volume, cx, cy, cz, xx, yy, zz, xy, yz, zx;
};

// For the unit corner tetrahedron det is 1, so the volume is 1/6 and the factor V/20 is 1/120. The
// vertex sum is (1, 1, 1), which gives xx = (1 + 1) / 120 = 1/60 and xy = (0 + 1) / 120.
Moments TetraMoments(const wqVector v[4]) {
  D3 a = ToD3(v[0]), b = ToD3(v[1]), c = ToD3(v[2]), d = ToD3(v[3]);
  D3 ab = b - a, ac = c - a, ad = d - a;
  double det = ab.x * (ac.y * ad.z - ac.z * ad.y) - ab.y * (ac.x * ad.z - ac.z * ad.x) +
               ab.z * (ac.x * ad.y - ac.y * ad.x);
  // The absolute value makes the result independent of the vertex order, unlike the face list the
  // record is built from.
  double vol = std::fabs(det) / 6.0;
  D3 s = a + b + c + d;
  // The two member pointers choose the axes, so one formula serves the squares and the mixed
  // products.
  auto m = [&](double D3::*p, double D3::*q) {
    double sum = a.*p * a.*q + b.*p * b.*q + c.*p * c.*q + d.*p * d.*q;
    return vol / 20.0 * (sum + s.*p * s.*q);
  };
  return {vol,
          s.x / 4,
          s.y / 4,
          s.z / 4,
          m(&D3::x, &D3::x),
          m(&D3::y, &D3::y),
          m(&D3::z, &D3::z),
          m(&D3::x, &D3::y),
          m(&D3::y, &D3::z),
          m(&D3::z, &D3::x)};
}

// The volume tolerance is relative and the centroid's absolute. Inertia errors are measured
// against the sum of the squares, because a product term may be near zero and would make a
// relative bound on itself meaningless.
void ExpectMoments(const wqPolytopeData& d, const Moments& m, double tol) {
  EXPECT_NEAR(d.volume, m.volume, tol * m.volume);
  EXPECT_NEAR(d.centroid[0], m.cx, tol);
  EXPECT_NEAR(d.centroid[1], m.cy, tol);
  EXPECT_NEAR(d.centroid[2], m.cz, tol);
  double scale = std::fabs(m.xx) + std::fabs(m.yy) + std::fabs(m.zz);
  // The diagonal is the sum of the two other squares. The products follow in the order xy, zx, yz,
  // which differs from the field order of Moments, and carry a minus sign.
  EXPECT_NEAR(d.inertia[0], m.yy + m.zz, tol * scale);
  EXPECT_NEAR(d.inertia[1], m.xx + m.zz, tol * scale);
  EXPECT_NEAR(d.inertia[2], m.xx + m.yy, tol * scale);
  EXPECT_NEAR(d.inertia[3], -m.xy, tol * scale);
  EXPECT_NEAR(d.inertia[4], -m.zx, tol * scale);
  EXPECT_NEAR(d.inertia[5], -m.yz, tol * scale);
}

TEST_F(WqPolytopeDataTest, TetrahedraIntegrateToTheirClosedForms) {
  const wqVector cases[][4] = {
      {wqVec(0, 0, 0), wqVec(1, 0, 0), wqVec(0, 1, 0), wqVec(0, 0, 1)},
      {wqVec(2, -1, 3), wqVec(4, 0, 3.5f), wqVec(2.5f, 2, 2), wqVec(3, 0.5f, 6)},
      {wqVec(100, 200, -50), wqVec(103, 200, -50), wqVec(100, 202, -49), wqVec(101, 201, -46)},
  };
  for (const auto& v : cases) {
    // The face list winds for a positively oriented tetrahedron; flip the others.
    wqVector t[4] = {v[0], v[1], v[2], v[3]};
    D3 ab = ToD3(t[1]) - ToD3(t[0]), ac = ToD3(t[2]) - ToD3(t[0]), ad = ToD3(t[3]) - ToD3(t[0]);
    double det = ab.x * (ac.y * ad.z - ac.z * ad.y) - ab.y * (ac.x * ad.z - ac.z * ad.x) +
                 ab.z * (ac.x * ad.y - ac.y * ad.x);
    // Swapping two vertices negates the determinant and leaves the solid itself unchanged, so the
    // expected moments still apply.
    if (det < 0) std::swap(t[1], t[2]);
    wqPolytopeData d;
    Convex_Tetrahedron(&d, t);
    Convex_ExpectClosedConvex(d, 1e-3f);
    ExpectMoments(d, TetraMoments(t), 2e-4);
    wqPolytopeData_Clear(&d);
  }
}

TEST_F(WqPolytopeDataTest, AnOctahedronHasItsVolumeAreaAndInertia) {
  const float a = 1.5f;
  wqPolytopeData d;
  Convex_Octahedron(&d, a);
  Convex_ExpectClosedConvex(d);
  double a5 = std::pow(a, 5.0);
  // With a = 1.5 the expected values are a volume of 4.5, an area of about 15.588 and 2.025 for
  // each diagonal inertia term; symmetry makes the products and the centroid zero.
  EXPECT_NEAR(d.volume, 4.0 * a * a * a / 3.0, 1e-4);
  EXPECT_NEAR(d.surfaceArea, 4.0 * std::sqrt(3.0) * a * a, 1e-4);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(d.inertia[k], 4.0 * a5 / 15.0, 1e-4) << k;
  for (int k = 3; k < 6; k++) EXPECT_NEAR(d.inertia[k], 0.0, 1e-5) << k;
  for (int k = 0; k < 3; k++) EXPECT_NEAR(d.centroid[k], 0.0, 1e-6);
  wqPolytopeData_Clear(&d);
}

TEST_F(WqPolytopeDataTest, BoxesHaveTheirTopologyVolumeAndInertia) {
  struct Case {
    // Half extents below the minimum are raised to it, a negative one too: -1 becomes 0.1968504
    // and is not mirrored to 1.
    wqVector h, expected;
  } cases[] = {
      {wqVec(1, 2, 3), wqVec(1, 2, 3)},
      {wqVec(0, 2, 3), wqVec(0.1968504f, 2, 3)},  // no box is thinner than four slops
      {wqVec(0.5f, -1, 0.1f), wqVec(0.5f, 0.1968504f, 0.1968504f)},
  };
  for (const Case& c : cases) {
    wqPolytopeData d;
    // Needed before the first build, because building starts by releasing whatever arrays the
    // record holds.
    wqPolytopeData_Init(&d);
    wqPolytopeData_MakeBox(&d, c.h);
    ASSERT_EQ(d.vertexCount, 8);
    ASSERT_EQ(d.faceCount, 6);
    // A box has 12 edges with two half-edges each; 8 - 12 + 6 = 2 satisfies Euler's formula.
    ASSERT_EQ(d.halfEdgeCount, 24);
    Convex_ExpectClosedConvex(d, 1e-5f);
    const wqVector& h = c.expected;
    for (int i = 0; i < 8; i++) {
      // Compared without tolerance: an untransformed box stores its clamped half extents unchanged
      // as coordinates.
      EXPECT_EQ(std::fabs(d.vertices[i].x), h.x);
      EXPECT_EQ(std::fabs(d.vertices[i].y), h.y);
      EXPECT_EQ(std::fabs(d.vertices[i].z), h.z);
    }
    double v = 8.0 * h.x * h.y * h.z;
    EXPECT_NEAR(d.volume, v, 1e-5 * v);
    EXPECT_GT(d.volume, 0.0f);
    EXPECT_NEAR(d.surfaceArea, 8.0 * (h.x * h.y + h.y * h.z + h.z * h.x), 1e-4);
    EXPECT_NEAR(d.inertia[0], v * (h.y * h.y + h.z * h.z) / 3.0, 1e-4 * v);
    EXPECT_NEAR(d.inertia[2], v * (h.x * h.x + h.y * h.y) / 3.0, 1e-4 * v);
    EXPECT_EQ(d.tag, -1);
    EXPECT_EQ(d.faceMaterials, nullptr);
    // A polytope can share these arrays only when vertices and planes lie on 16-byte boundaries;
    // otherwise it warns and copies.
    EXPECT_EQ(uintptr_t(d.vertices) % 16, 0u);
    EXPECT_EQ(uintptr_t(d.planes) % 16, 0u);
    // Built again over itself: the first arrays go back (the teardown counts every block).
    wqPolytopeData_MakeBox(&d, c.h);
    EXPECT_EQ(d.vertexCount, 8);
    wqPolytopeData_Destroy(&d);
    EXPECT_EQ(d.vertices, nullptr);
  }
}

TEST_F(WqPolytopeDataTest, ATransformedBoxIntegratesToTheSameMeasuresAtItsPosition) {
  wqVector h = wqVec(0.5f, 1.0f, 2.0f);
  wqTransform xf = {Convex_AxisAngle(wqVec(1, 2, 3), 0.7f), wqVec(3, -4, 10)};
  wqPolytopeData d;
  wqPolytopeData_Init(&d);
  wqPolytopeData_MakeTransformedBox(&d, xf, h);
  Convex_ExpectClosedConvex(d, 1e-4f);
  double v = 8.0 * 0.5 * 1.0 * 2.0;
  EXPECT_NEAR(d.volume, v, 1e-4);
  EXPECT_NEAR(d.surfaceArea, 8.0 * (0.5 + 2.0 + 1.0), 1e-4);
  EXPECT_NEAR(d.centroid[0], 3.0, 1e-4);
  EXPECT_NEAR(d.centroid[1], -4.0, 1e-4);
  EXPECT_NEAR(d.centroid[2], 10.0, 1e-4);
  // About the origin: R I R^T + V (|p|^2 E - p p^T).
  wqMat33 r = wqQuat_ToMat33(xf.rotation);
  // Principal moments about the box's own centre, V (h1^2 + h2^2) / 3 with half extents: 8 x 5 / 3
  // = 13.33 for the first.
  double ic[3] = {v * (1.0 + 4.0) / 3.0, v * (0.25 + 4.0) / 3.0, v * (0.25 + 1.0) / 3.0};
  const float* cols[3] = {&r.ex.x, &r.ey.x, &r.ez.x};
  // The matrix is stored by columns, so column j is picked first and then its component i.
  auto R = [&](int i, int j) { return double(cols[j][i]); };
  double p[3] = {3, -4, 10}, p2 = 9 + 16 + 100;
  auto I = [&](int i, int j) {
    double s = 0;
    for (int k = 0; k < 3; k++) s += R(i, k) * ic[k] * R(j, k);
    // The shift dominates: it adds 8 x (125 - 9) = 928 to the first diagonal term and -8 x 3 x
    // (-4) = +96 to the xy product, so a wrong sign on a product shows up clearly.
    return s + v * ((i == j ? p2 : 0.0) - p[i] * p[j]);
  };
  EXPECT_NEAR(d.inertia[0], I(0, 0), 1e-3);
  EXPECT_NEAR(d.inertia[1], I(1, 1), 1e-3);
  EXPECT_NEAR(d.inertia[2], I(2, 2), 1e-3);
  EXPECT_NEAR(d.inertia[3], I(0, 1), 1e-3) << "the products carry their minus sign";
  EXPECT_NEAR(d.inertia[4], I(0, 2), 1e-3);
  EXPECT_NEAR(d.inertia[5], I(1, 2), 1e-3);
  wqPolytopeData_Clear(&d);
}

TEST_F(WqPolytopeDataTest, ACylinderIsASixteenSidedPrism) {
  const float r = 0.75f, len = 3.0f;
  struct Case {
    wqVector a, b;
  } cases[] = {
      {wqVec(0, 0, -1.5f), wqVec(0, 0, 1.5f)},
      {wqVec(0, 1.5f, 0), wqVec(0, -1.5f, 0)},  // against +y: the half-turn rotation
      {wqVec(1, 1, 1),
       wqVec(1 + 3 / std::sqrt(3.0f), 1 + 3 / std::sqrt(3.0f), 1 + 3 / std::sqrt(3.0f))},
  };
  // The cross-section is a polygon inscribed in the circle, so its area is about 1.722 where the
  // circle has 1.767. Expecting the round cylinder's values would fail.
  const double n = 16, area = n / 2 * r * r * std::sin(2 * M_PI / n);
  // Polar second moment of the polygon: each of the n triangles from the centre contributes r^4
  // sin(t) (2 + cos(t)) / 12, with t = 2 pi / n.
  const double polar =
      n * std::pow(r, 4) / 12 * std::sin(2 * M_PI / n) * (2 + std::cos(2 * M_PI / n));
  for (const Case& c : cases) {
    wqPolytopeData d;
    wqPolytopeData_Init(&d);
    wqPolytopeData_MakeCylinder(&d, c.a, c.b, r);
    ASSERT_EQ(d.vertexCount, 32);
    ASSERT_EQ(d.faceCount, 18);
    // There are 16 edges in each ring and 16 along the sides: 48 edges, two half-edges each.
    ASSERT_EQ(d.halfEdgeCount, 96);
    Convex_ExpectClosedConvex(d, 1e-4f);
    EXPECT_NEAR(d.volume, area * len, 1e-4);
    EXPECT_NEAR(d.surfaceArea, 2 * area + n * 2 * r * std::sin(M_PI / n) * len, 1e-4);
    wqVector mid = (c.a + c.b) * 0.5f;
    EXPECT_NEAR(d.centroid[0], mid.x, 1e-5);
    EXPECT_NEAR(d.centroid[1], mid.y, 1e-5);
    EXPECT_NEAR(d.centroid[2], mid.z, 1e-5);
    // Every ring vertex on the cylinder's surface.
    wqVector u = (c.b - c.a) * (1.0f / len);
    for (int i = 0; i < 32; i++) {
      wqVector q = d.vertices[i] - c.a;
      float along = wqVec_Dot3(q, u);
      EXPECT_NEAR(wqVec_Length3(q - u * along), r, 1e-5f);
      // Vertices 0 to 15 form the ring at a and 16 to 31 the ring at b, whatever the direction of
      // the axis.
      EXPECT_NEAR(along, i < 16 ? 0.0f : len, 1e-5f);
    }
    // These closed forms hold only when the axis is z and the middle is at the origin, which is
    // the first case.
    if (c.a.x == 0 && c.a.y == 0) {
      EXPECT_NEAR(d.inertia[2], len * polar, 1e-4) << "about the axis";
      EXPECT_NEAR(d.inertia[0], len * polar / 2 + area * len * len * len / 12, 1e-4);
    }
    wqPolytopeData_Clear(&d);
  }
}

TEST_F(WqPolytopeDataTest, BadPrismsAndCylindersLeaveAnEmptyRecord) {
  wqVector square[4] = {wqVec(0, 0, 0), wqVec(1, 0, 0), wqVec(1, 1, 0), wqVec(0, 1, 0)};
  wqVector many[43];
  // Counterclockwise about +z, so the points wind with the direction used below and only their
  // number can be refused.
  for (int i = 0; i < 43; i++) {
    float t = float(i) * 2 * WQ_PI / 43;
    many[i] = wqVec(std::cos(t), std::sin(t), 0);
  }
  struct Case {
    const char* what;
    const wqVector* points;
    uint8_t count;
    wqVector dir;
    float length;
    // Missing points or length are refused silently, while wrong winding and overflow each print
    // once.
    bool prints;
  } cases[] = {
      {"no points", square, 0, wqVec(0, 0, 1), 1, false},
      {"two points", square, 2, wqVec(0, 0, 1), 1, false},
      {"zero length", square, 4, wqVec(0, 0, 1), 0, false},
      {"wound against the direction", square, 4, wqVec(0, 0, -1), 1, true},
      {"43 points overflow the byte indices", many, 43, wqVec(0, 0, 1), 1, true},
  };
  for (const Case& c : cases) {
    // Emptied per case so that the count below belongs to this build alone.
    hooks().prints.clear();
    wqPolytopeData d;
    wqPolytopeData_Init(&d);
    wqPolytopeData_MakeBox(&d, wqVec(1, 1, 1));  // a record built before is released
    wqPolytopeData_MakePrism(&d, c.points, c.count, c.dir, c.length);
    EXPECT_EQ(d.vertexCount, 0) << c.what;
    EXPECT_EQ(d.vertices, nullptr) << c.what;
    EXPECT_EQ(d.volume, 0.0f) << c.what;
    EXPECT_EQ(hooks().prints.size(), c.prints ? 1u : 0u) << c.what;
  }
  wqPolytopeData d;
  wqPolytopeData_Init(&d);
  // Coinciding end points give no axis, so the record stays empty.
  wqPolytopeData_MakeCylinder(&d, wqVec(1, 2, 3), wqVec(1, 2, 3), 1.0f);
  EXPECT_EQ(d.vertexCount, 0);
  EXPECT_EQ(d.volume, 0.0f);

  // 42 points is the largest prism: 252 half-edges.
  wqPolytopeData_MakePrism(&d, many, 42, wqVec(0, 0, 1), 2);
  ASSERT_EQ(d.halfEdgeCount, 252);
  Convex_ExpectClosedConvex(d, 1e-4f);
  EXPECT_TRUE(wqPolytopeData_IsValid(&d));
  wqPolytopeData_Clear(&d);
}

TEST_F(WqPolytopeDataTest, ClearingLeavesTheMaterialArraysAlive) {
  static const uint8_t faces[12] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
  static const uint8_t verts[16] = {};
  wqPolytopeData d;
  wqPolytopeData_Init(&d);
  wqPolytopeData_MakeBox(&d, wqVec(1, 1, 1));
  d.faceMaterials = faces;
  d.vertexMaterials = verts;
  // Counted after the build, so that only what the clear releases is measured.
  int frees = hooks().frees;
  wqPolytopeData_Clear(&d);
  EXPECT_EQ(hooks().frees - frees, 4) << "the four arrays the builder made, not the materials";
  // The record only refers to the material arrays; clearing drops the pointers and the caller
  // keeps the memory.
  EXPECT_EQ(d.faceMaterials, nullptr);
  EXPECT_EQ(d.vertexMaterials, nullptr);
  EXPECT_EQ(d.tag, -1);
  EXPECT_EQ(d.number, 0);
}

TEST_F(WqPolytopeDataTest, ValidityRefusesWhatTheWalksCannotFollow) {
  wqPolytopeData box;
  wqPolytopeData_Init(&box);
  wqPolytopeData_MakeBox(&box, wqVec(1, 1, 1));
  ASSERT_TRUE(wqPolytopeData_IsValid(&box));
  wqHalfEdge saved[24];
  memcpy(saved, box.halfEdges, sizeof(saved));
  struct Case {
    const char* what;
    // Each function breaks one rule. Twins are stored as offsets, +1 on even and -1 on odd
    // half-edges, so -1 on half-edge 4 would pair it with 3. The index cases use the first value
    // out of range, such as origin 8 with vertices 0 to 7.
    void (*spoil)(wqPolytopeData*);
  } cases[] = {
      {"origin past the vertices", [](wqPolytopeData* d) { d->halfEdges[5].origin = 8; }},
      {"next past the half-edges", [](wqPolytopeData* d) { d->halfEdges[5].next = 24; }},
      {"face past the faces", [](wqPolytopeData* d) { d->halfEdges[5].face = 6; }},
      {"twin of the wrong parity", [](wqPolytopeData* d) { d->halfEdges[4].twin = -1; }},
      {"a loop that never closes", [](wqPolytopeData* d) { d->halfEdges[20].next = 20; }},
      {"a loop through another face", [](wqPolytopeData* d) { d->halfEdges[20].next = 3; }},
      {"an odd half-edge count", [](wqPolytopeData* d) { d->halfEdgeCount = 23; }},
      {"257 vertices", [](wqPolytopeData* d) { d->vertexCount = 257; }},
      {"a missing array", [](wqPolytopeData* d) { d->planes = nullptr; }},
  };
  for (const Case& c : cases) {
    // The record copy still shares the box's vertices and planes, so it must not be cleared. The
    // half-edges get their own array, which keeps one case's damage out of the box and the next
    // case.
    wqPolytopeData d = box;
    wqHalfEdge edges[24];
    memcpy(edges, saved, sizeof(edges));
    d.halfEdges = edges;
    c.spoil(&d);
    EXPECT_FALSE(wqPolytopeData_IsValid(&d)) << c.what;
  }
  wqPolytopeData_Clear(&box);
}

}  // namespace
