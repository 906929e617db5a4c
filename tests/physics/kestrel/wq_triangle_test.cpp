/*
 * Checks the triangle shape against hand-computed cases, and its box overlap also against a
 * reference clipper on random input. Many tests start from one right triangle in z = 0 whose
 * winding makes +z the front. Contact filtering runs in two stages: the neighbours are first
 * turned into one limit plane per edge, and a direction is then judged against those planes. The
 * remaining tests cover the growing index list, with its allocations counted through the fixture's
 * hooks, and the fast arctangent.
 */
#include "physics/kestrel/wq_triangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kestrel_mesh_test.h"
#include "kestrel_test.h"

namespace {

class WqTriangleTest : public KestrelTest {};

// The vertex order decides the front: the normal runs along (b - a) x (c - a), so Unit() with
// (4,0,0) x (0,4,0) = (0,0,16) faces +z, and swapping two vertices would turn it round. Neighbours
// stay as constructed, which leaves the edges open.
wqTriangle Triangle(wqVector a, wqVector b, wqVector c) {
  wqTriangle t;
  t.vertices[0] = a;
  t.vertices[1] = b;
  t.vertices[2] = c;
  return t;
}

// The unit right triangle in z = 0, facing +z.
wqTriangle Unit() { return Triangle(wqVec(0, 0, 0), wqVec(4, 0, 0), wqVec(0, 4, 0)); }

TEST_F(WqTriangleTest, ATemporaryTriangleStartsWithoutIdsOrNeighbours) {
  wqTriangle t;
  EXPECT_EQ(t.type, uint32_t(WQ_SHAPE_TRIANGLE));
  EXPECT_FLOAT_EQ(t.radius, 0.09842519f);
  for (uint32_t id : t.ids) EXPECT_EQ(id, 0xFFFFFFFFu);
  for (uint8_t f : t.neighbourFlags) EXPECT_EQ(f, 0);
  EXPECT_EQ(t.triangleIndex, -1);
  EXPECT_EQ(t.material, 0);
  EXPECT_EQ(t.extra, 0);
  EXPECT_EQ(t.categoryBits, 0u);
}

TEST_F(WqTriangleTest, RaysHitOnlyTheFrontWithinTheFraction) {
  struct Case {
    const char* what;
    wqVector p, q;
    // The limit is inclusive, and the reported fraction is measured over the whole of p to q, not
    // over the permitted part. From z = 2 to z = -2 the plane is crossed at 2 / 4 = 0.5, which a
    // maximum of 0.5 admits and 0.49 rejects.
    float maxFraction;
    bool hit;
    float fraction;
  } cases[] = {
      {"down onto the front", wqVec(1, 1, 2), wqVec(1, 1, -2), 1.0f, true, 0.5f},
      {"up from behind", wqVec(1, 1, -2), wqVec(1, 1, 2), 1.0f, false, 0},
      {"starting in the plane, leaving", wqVec(1, 1, 0), wqVec(1, 1, 3), 1.0f, false, 0},
      {"starting in the plane, entering", wqVec(1, 1, 0), wqVec(1, 1, -3), 1.0f, true, 0.0f},
      {"ending exactly on the plane", wqVec(1, 1, 2), wqVec(1, 1, 0), 1.0f, true, 1.0f},
      {"reaching the plane exactly at the maximum", wqVec(1, 1, 2), wqVec(1, 1, -2), 0.5f, true, 0.5f},
      {"stopping short of the plane", wqVec(1, 1, 2), wqVec(1, 1, -2), 0.49f, false, 0},
      {"beside the hypotenuse", wqVec(3, 3, 2), wqVec(3, 3, -2), 1.0f, false, 0},
      {"slanted through the middle", wqVec(-1, 1, 1), wqVec(3, 1, -1), 1.0f, true, 0.5f},
      {"parallel to the plane", wqVec(-1, 1, 1), wqVec(5, 1, 1), 1.0f, false, 0},
  };
  wqTriangle t = Unit();
  for (const Case& c : cases) {
    wqRayCastResult r = {};
    bool hit = wqTriangle_RayIntersect(&t, &r, c.p, c.q, c.maxFraction);
    ASSERT_EQ(hit, c.hit) << c.what;
    if (!hit) continue;
    EXPECT_NEAR(r.fraction.x, c.fraction, 1e-6f) << c.what;
    EXPECT_VEC3_NEAR(r.normal, 0, 0, 1, 1e-6f);
  }
  wqTriangle flat = Triangle(wqVec(0, 0, 0), wqVec(1, 1, 0), wqVec(2, 2, 0));
  wqRayCastResult r = {};
  EXPECT_FALSE(wqTriangle_RayIntersect(&flat, &r, wqVec(1, 1, 1), wqVec(1, 1, -1), 1.0f))
      << "a degenerate triangle has no front";
}

TEST_F(WqTriangleTest, TheShapeRayCastWorksInTheTriangleFrame) {
  wqTriangle t = Unit();
  // Turned a quarter about x: the front now faces -y, the triangle lies in y = 0 for z in [0, 4].
  float s = std::sqrt(0.5f);
  wqTransform xf = {{s, 0, 0, s}, wqVec(10, 0, 0)};
  // Going from y = -3 to y = 1, the ray crosses y = 0 at 3 / 4 = 0.75. In the triangle's own frame
  // the hit is at (1,1,0): x loses the offset of 10 and world z becomes local y.
  wqRayCastInput in = {wqVec(11, -3, 1), wqVec(11, 1, 1), wqVec_Splat(1.0f), wqVec_Splat(5.0f), 0};
  wqRayCastResult r = {};
  r.triangleIndex = -7;
  ASSERT_TRUE(t.RayCast(&r, in, xf));
  EXPECT_NEAR(r.fraction.x, 0.75f, 1e-6f) << "the ray radius plays no part";
  EXPECT_VEC3_NEAR(r.normal, 0, -1, 0, 1e-6f);
  EXPECT_EQ(r.triangleIndex, -7) << "index and material are left alone";
}

TEST_F(WqTriangleTest, BoxesAndCentroid) {
  wqTriangle t = Triangle(wqVec(0, 0, 0), wqVec(3, 0, 1), wqVec(0, 6, -2));
  wqTransformMatrix moved = wqTransformMatrix_From({wqQuat_Identity(), wqVec(1, 2, 3)});
  wqAABB box;
  t.ComputeAABB(&box, moved);
  EXPECT_VEC3_NEAR(box.min, 1, 2, 1, 0);
  EXPECT_VEC3_NEAR(box.max, 4, 8, 4, 0);  // no margin
  wqTransformMatrix far = wqTransformMatrix_From({wqQuat_Identity(), wqVec(-5, 0, 0)});
  // The swept box is the union over both end poses. The second pose alone spans (-5,0,-2) to
  // (-2,6,1), so it supplies the minimum and the first pose the maximum.
  t.ComputeSweptAABB(&box, moved, far);
  EXPECT_VEC3_NEAR(box.min, -5, 0, -2, 0);
  EXPECT_VEC3_NEAR(box.max, 4, 8, 4, 0);
  wqVector c;
  t.GetCentroid(&c);
  EXPECT_VEC3_NEAR(c, 1, 2, -1.0f / 3.0f, 1e-6f);
  wqMassData md;
  t.ComputeMass(&md, 5.0f);
  EXPECT_EQ(md.mass, 0.0f);
}

TEST_F(WqTriangleTest, SupportTakesTheEarlierVertexOnTies) {
  // Vertices 0 and 1 tie along +x, 0 and 2 tie along -y, and along z all three give a dot product
  // of zero. The lowest index must win, as a forward scan with a strict comparison gives.
  wqVector v[3] = {wqVec(1, 0, 0), wqVec(1, 5, 0), wqVec(-1, 0, 0)};
  struct Case {
    wqVector d;
    int32_t index;
  } cases[] = {{wqVec(1, 0, 0), 0}, {wqVec(0, 1, 0), 1}, {wqVec(-1, 0, 0), 2}, {wqVec(0, 0, 1), 0},
               {wqVec(0, -1, 0), 0}};
  for (const Case& c : cases) {
    wqVector p;
    EXPECT_EQ(wqTriangle_GetSupport(v, &p, c.d), c.index);
    EXPECT_EQ(p.y, v[c.index].y);
  }
}

TEST_F(WqTriangleTest, ProbeSpheresOverlapWithinTheirRadiusOnly) {
  wqTriangle t = Unit();
  // What counts is the distance from the centre to the nearest point of the triangle. The corner
  // at the origin is sqrt(2) = 1.414 from (-1,-1,0), between the radii 1.4 and 1.5. In the third
  // row, adding the triangle's radius of about 0.098 to 0.04 would exceed the distance of 0.05 and
  // report an overlap.
  struct Case {
    wqVector centre;
    float radius;
    bool overlap;
  } cases[] = {
      {wqVec(1, 1, 0.5f), 0.6f, true},
      {wqVec(1, 1, 0.5f), 0.4f, false},
      {wqVec(1, 1, 0.05f), 0.04f, false},  // the triangle's own margin does not count
      {wqVec(-1, -1, 0), 1.5f, true},      // past the corner, within reach of it
      {wqVec(-1, -1, 0), 1.4f, false},
      {wqVec(3, 3, 0), 1.42f, true},  // past the hypotenuse by sqrt(2)
  };
  for (const Case& c : cases) {
    wqSphere probe;
    wqSphere_Set(&probe, c.centre, c.radius);
    EXPECT_EQ(t.TestOverlap(probe), c.overlap) << c.centre.x << " " << c.centre.z << " r " << c.radius;
  }
}

// A triangle and its neighbour across AB at the given point.
wqTriangle WithNeighbourAB(wqVector p, uint8_t flag = 1) {
  wqTriangle t = Unit();
  t.neighbours[0] = p;
  t.neighbourFlags[0] = flag;
  return t;
}

TEST_F(WqTriangleTest, EdgeLimitsFollowTheNeighbours) {
  const float r = std::sqrt(0.5f);
  struct Case {
    const char* what;
    // The neighbour runs B, A, p, since a shared edge is walked the other way round. For p =
    // (2,-3,-3) its normal is (-4,0,0) x (-2,-3,-3) = (0,-12,12), or (0,-r,r) at unit length. For
    // p = (2,-3,3) it would be (0,r,r), leaning in over the face, so the face normal is used
    // instead.
    wqVector neighbour;
    uint8_t flag;
    wqVector limit;  // of AB
  } cases[] = {
      {"coplanar", wqVec(2, -3, 0), 1, wqVec(0, 0, 1)},
      {"folded down: the neighbour's own normal", wqVec(2, -3, -3), 1, wqVec(0, -r, r)},
      {"folded up (concave): the face itself", wqVec(2, -3, 3), 1, wqVec(0, 0, 1)},
      {"open edge: the back face", wqVec(0, 0, 0), 0, wqVec(0, 0, -1)},
  };
  for (const Case& c : cases) {
    wqTriangle t = WithNeighbourAB(c.neighbour, c.flag);
    wqTriangleContactLimits l;
    wqTriangle_ComputeContactLimits(&l, &t);
    EXPECT_VEC3_NEAR(l.face, 0, 0, 1, 1e-6f);
    EXPECT_EQ(l.face.w, 0.0f);
    SCOPED_TRACE(c.what);
    EXPECT_VEC3_NEAR(l.edgePlanes[0], c.limit.x, c.limit.y, c.limit.z, 1e-6f);
    EXPECT_NEAR(l.edgePlanes[0].w, 0.0f, 1e-6f) << "the plane passes through the edge";
    EXPECT_VEC3_NEAR(l.edgePlanes[1], 0, 0, -1, 1e-6f);  // BC and CA are open
    EXPECT_EQ(l.planeCount, 4u);
    EXPECT_VEC3_NEAR(l.centroid, 4.0f / 3.0f, 4.0f / 3.0f, 0, 1e-6f);
  }
}

TEST_F(WqTriangleTest, NormalsAcrossAnEdgeAreAllowedOnlyWithinItsLimit) {
  const float r = std::sqrt(0.5f);
  struct Case {
    const char* what;
    wqVector neighbour;
    // The tolerance past a limit lies somewhere between 4 and 10 degrees. The ridge neighbour's
    // normal is 45 degrees off the face: (0,-0.38,0.92) tilts about 22 degrees and passes, while
    // (0,-0.92,0.38) tilts about 68 and fails.
    wqVector d;
    bool allowed;
  } cases[] = {
      {"the face normal", wqVec(2, -3, 0), wqVec(0, 0, 1), true},
      {"4 degrees off, towards a coplanar neighbour", wqVec(2, -3, 0),
       wqVec(0, -std::sin(0.0698f), std::cos(0.0698f)), true},
      {"10 degrees off, towards a coplanar neighbour", wqVec(2, -3, 0),
       wqVec(0, -std::sin(0.1745f), std::cos(0.1745f)), false},
      {"10 degrees off, away from the neighbour", wqVec(2, -3, 0),
       wqVec(0, std::sin(0.1745f), std::cos(0.1745f)), true},
      {"between the face and a ridge's neighbour", wqVec(2, -3, -3), wqVec(0, -0.38f, 0.92f), true},
      {"past a ridge's neighbour normal", wqVec(2, -3, -3), wqVec(0, -0.92f, 0.38f), false},
      {"the ridge neighbour's normal itself", wqVec(2, -3, -3), wqVec(0, -r, r), true},
  };
  for (const Case& c : cases) {
    wqTriangle t = WithNeighbourAB(c.neighbour);
    wqTriangleContactLimits l;
    wqTriangle_ComputeContactLimits(&l, &t);
    EXPECT_EQ(wqTriangle_IsNormalAllowed(&l, c.d), c.allowed) << c.what;
  }
  // An open edge limits a normal only by the back face's plane: anything leaning out goes.
  wqTriangle open = Unit();
  wqTriangleContactLimits l;
  wqTriangle_ComputeContactLimits(&l, &open);
  EXPECT_TRUE(wqTriangle_IsNormalAllowed(&l, wqVec(0, -0.92f, 0.38f)));
  EXPECT_TRUE(wqTriangle_IsNormalAllowed(&l, wqVec(0, -1, 0)));
}

TEST_F(WqTriangleTest, BoxOverlapAgreesWithClippingTheTriangle) {
  std::mt19937 rng(34);
  std::uniform_real_distribution<float> pos(-2.0f, 2.0f), ext(0.05f, 1.5f);
  int overlaps = 0, checked = 0;
  for (int n = 0; n < 4000; n++) {
    wqVector a = wqVec(pos(rng), pos(rng), pos(rng));
    wqVector b = wqVec(pos(rng), pos(rng), pos(rng));
    // Every tenth triangle has its third corner on the line ab, so its area is zero up to rounding
    // and its normal is no usable separating axis.
    wqVector c = n % 10 == 0 ? a + (b - a) * 0.3f : wqVec(pos(rng), pos(rng), pos(rng));
    wqVector centre = wqVec(pos(rng) * 0.5f, pos(rng) * 0.5f, pos(rng) * 0.5f);
    wqVector half = wqVec(ext(rng), ext(rng), ext(rng));
    MeshD3 dc = MeshD(centre), dh = MeshD(half);
    // The reference is asked twice, with the box slightly larger and slightly smaller. Only when
    // both answers agree is the case clear enough to test, and inside is then the expected result.
    bool grown = Ref_TriangleInBox(dc, dh, MeshD(a), MeshD(b), MeshD(c), 1e-3);
    bool inside = Ref_TriangleInBox(dc, dh, MeshD(a), MeshD(b), MeshD(c), -1e-3);
    if (grown != inside) continue;  // within a hair of touching: either answer is right
    checked++;
    overlaps += inside;
    EXPECT_EQ(wqTriangle_OverlapsBox(centre, half, a, b, c), inside) << "case " << n;
  }
  EXPECT_GT(checked, 3900);
  EXPECT_GT(overlaps, 500);
  EXPECT_LT(overlaps, checked - 500);
}

TEST_F(WqTriangleTest, BoxOverlapCountsTouchingAndDegenerateTriangles) {
  wqVector centre = wqVec(0, 0, 0), half = wqVec(1, 1, 1);
  // In the slanted row the coordinate ranges overlap and the triangle's plane cuts the box. What
  // parts them is the cross product of edge ab with z, the axis (1,1,0): the triangle starts at
  // 2.5 there and the box ends at 1 + 1 = 2. Touching counts as overlap, so a comparison on an
  // axis must let equality through.
  struct Case {
    const char* what;
    wqVector a, b, c;
    bool overlap;
  } cases[] = {
      {"touching the top face", wqVec(-3, -3, 1), wqVec(3, -3, 1), wqVec(0, 3, 1), true},
      {"just above", wqVec(-3, -3, 1.01f), wqVec(3, -3, 1.01f), wqVec(0, 3, 1.01f), false},
      {"slanted past a corner (only an edge axis parts them)", wqVec(2.5f, 0, 0), wqVec(0, 2.5f, 0),
       wqVec(2.5f, 2.5f, 3), false},
      {"through a corner", wqVec(1.5f, 0, 0), wqVec(0, 1.5f, 0), wqVec(0, 0, 1.5f), true},
      {"a segment through the box", wqVec(-2, -2, 0), wqVec(2, 2, 0), wqVec(0, 0, 0), true},
      {"a segment missing an edge", wqVec(0, 2.5f, 0), wqVec(2.5f, 0, 0), wqVec(1.25f, 1.25f, 0),
       false},
      {"a point inside", wqVec(0.5f, 0.5f, 0.5f), wqVec(0.5f, 0.5f, 0.5f), wqVec(0.5f, 0.5f, 0.5f),
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wqTriangle_OverlapsBox(centre, half, c.a, c.b, c.c), c.overlap) << c.what;
  }
  // Collinear up to rounding: the normal is noise and must not part a sliver from the box it
  // crosses.
  wqVector a = wqVec(-1.7f, -2.3f, 0.31f), b = wqVec(2.9f, 1.3f, -0.23f);
  // Each third corner lies between a and b, so the shape covers the whole segment, whose midpoint
  // (0.6,-0.5,0.04) is inside the box.
  for (float t : {0.1f, 0.3f, 0.7f}) {
    EXPECT_TRUE(wqTriangle_OverlapsBox(centre, half, a, b, a + (b - a) * t)) << t;
  }
}

TEST_F(WqTriangleTest, IndexListsGrowPastTheirInlineRoomInOrder) {
  {
    wqTriangleIndexList list;
    // Descending values make a lost or misplaced element visible after a copy. Appends 129, 257
    // and 513 outgrow the room, which gives the three allocations counted below; the first 128
    // entries need none.
    for (uint32_t i = 0; i < 600; i++) ASSERT_TRUE(wqTriangleIndexList_Append(&list, 5000 - i));
    EXPECT_EQ(list.count, 600u);
    EXPECT_EQ(list.capacity, 1024u) << "128, 256, 512, 1024";
    for (uint32_t i = 0; i < 600; i++) ASSERT_EQ(list.data[i], 5000 - i);
    EXPECT_EQ(hooks().allocs, 3);
    EXPECT_EQ(hooks().sizes.back(), 4096);
  }
  EXPECT_EQ(hooks().frees, 3) << "the list gives its storage back";
}

TEST_F(WqTriangleTest, FastAtan2MatchesItsFormula) {
  const float pi = 3.14159274f;
  struct Case {
    // With z = y / x, a y smaller than x in magnitude gives z / (1 + 0.28 * z * z), as in 0.5 /
    // 1.07; a negative x then adds pi with the sign of y. Otherwise the result is pi / 2 - z / (z
    // * z + 0.28), less pi for a negative y. Equal magnitudes take this second form: 1.5708 -
    // 0.78125 = 0.78955.
    float y, x, expected;
  } cases[] = {
      {1, 1, 1.5707963f - 1.0f / 1.28f},
      {-1, -1, 1.5707963f - 1.0f / 1.28f - pi},
      {0, -1, pi},
      {0, 1, 0},
      {2, 0, pi / 2},
      {-2, 0, -pi / 2},
      {0, 0, 0},
      {0.5f, 1, 0.5f / 1.07f},
      {0.5f, -1, -0.5f / 1.07f + pi},
      {-0.5f, -1, 0.5f / 1.07f - pi},
  };
  for (const Case& c : cases) EXPECT_NEAR(wqAtan2(c.y, c.x), c.expected, 1e-6f) << c.y << ", " << c.x;
  EXPECT_NEAR(wqAtan2(1, 1), 0.78955f, 1e-5f);
  EXPECT_NEAR(wqAtan2(-1, -1), -2.35205f, 1e-5f);
  for (float a = -3.1f; a < 3.1f; a += 0.01f) {
    EXPECT_NEAR(wqAtan2(std::sin(a), std::cos(a)), a, 0.005f) << a;
  }
}

}  // namespace
