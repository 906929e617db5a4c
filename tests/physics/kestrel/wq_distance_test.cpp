/*
 * Checks the closest-distance query between two convex vertex sets, first on small cases with
 * known answers and then on random clouds. Input builds a query with an empty cache, wqDistance
 * fills in distance, witness points, normal, pass count and a new cache, and several tests feed
 * that cache back to see whether the next query starts from it or discards it. The random tests
 * compare against a brute-force distance or against an overlap that the construction guarantees.
 * Random generators have fixed seeds, so a failing pair number can be reproduced.
 */
#include "physics/kestrel/wq_distance.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kestrel_convex_test.h"
#include "kestrel_test.h"
#include "physics/kestrel/wq_sphere.h"

namespace {

const wqTransform kIdentity = {{0, 0, 0, 1}, {0, 0, 0, 0}};

// The proxies point at the caller's vertices instead of copying them, so the arrays must outlive
// the query. The cache is reset, which makes each query built here a cold one until a test assigns
// another cache.
wqDistanceInput Input(const wqVector* a, int na, float ra, const wqVector* b, int nb, float rb,
                      bool useRadii, const wqTransform& xa = kIdentity,
                      const wqTransform& xb = kIdentity) {
  wqDistanceInput in = {};
  in.proxyA = {a, na, ra};
  in.proxyB = {b, nb, rb};
  in.transformA = xa;
  in.transformB = xb;
  wqSimplexCache_Reset(&in.cache);
  in.useRadii = useRadii;
  return in;
}

// The order matters: the support test below expects vertex 6 at (1, 1, 1) and vertices 2, 3, 6 and
// 7 on the top face z = 1.
const wqVector kCube[8] = {wqVec(-1, -1, -1), wqVec(1, -1, -1), wqVec(1, -1, 1), wqVec(-1, -1, 1),
                           wqVec(-1, 1, -1),  wqVec(1, 1, -1),  wqVec(1, 1, 1),  wqVec(-1, 1, 1)};

TEST(WqDistanceTest, SpheresApartAndOverlapping) {
  wqVector a = wqVec(0, 0, 0), b = wqVec(5, 0, 0);
  wqDistanceOutput out;
  wqDistance(&out, Input(&a, 1, 1, &b, 1, 1, true));
  // The centres are 5 apart and each radius takes 1, leaving 3; the witness points move from the
  // centres to the surfaces at x = 1 and x = 4.
  EXPECT_FLOAT_EQ(out.distance, 3.0f);
  EXPECT_VEC3_NEAR(out.pointA, 1, 0, 0, 1e-6f);
  EXPECT_VEC3_NEAR(out.pointB, 4, 0, 0, 1e-6f);
  EXPECT_VEC3_NEAR(out.normal, 1, 0, 0, 1e-6f);
  EXPECT_EQ(wqSimplexCache_Count(out.cache), 1);
  EXPECT_EQ(out.cache.indexA[0], 0);
  EXPECT_EQ(out.cache.indexB[0], 0);
  EXPECT_EQ(out.passes, 1) << "the second support point repeats the first";

  b = wqVec(1.5f, 0, 0);
  wqDistance(&out, Input(&a, 1, 1, &b, 1, 1, true));
  // Centres 1.5 apart with radii adding up to 2 would give -0.5; the distance stops at 0 and the
  // witness points merge.
  EXPECT_EQ(out.distance, 0.0f);
  EXPECT_EQ(out.pointB.x, out.pointA.x);

  wqDistance(&out, Input(&a, 1, 1, &b, 1, 1, false));
  EXPECT_FLOAT_EQ(out.distance, 1.5f) << "without radii: the cores";
}

TEST(WqDistanceTest, APointAboveACubeReachesTheFaceAndACachedQueryTakesOnePass) {
  wqVector p = wqVec(0.3f, 0.2f, 3.0f);
  wqDistanceInput in = Input(kCube, 8, 0, &p, 1, 0, false);
  wqDistanceOutput first;
  wqDistance(&first, in);
  EXPECT_FLOAT_EQ(first.distance, 2.0f);
  // Three cached vertices mean that the closest feature found was a triangle on the face z = 1,
  // and 3 - 1 = 2 is the distance.
  EXPECT_EQ(wqSimplexCache_Count(first.cache), 3);
  EXPECT_VEC3_NEAR(first.pointA, 0.3f, 0.2f, 1, 1e-5f);
  EXPECT_VEC3_NEAR(first.normal, 0, 0, 1, 1e-6f);
  EXPECT_GT(first.passes, 1);
  EXPECT_LE(first.passes, 4);

  in.cache = first.cache;
  wqDistanceOutput again;
  wqDistance(&again, in);
  EXPECT_EQ(again.passes, 1);
  EXPECT_FLOAT_EQ(again.distance, first.distance);
  EXPECT_VEC3_NEAR(again.pointA, 0.3f, 0.2f, 1, 1e-5f);
  for (int k = 0; k < 4; k++) EXPECT_EQ(again.cache.indexA[k], first.cache.indexA[k]);
}

TEST(WqDistanceTest, OverlappingCubesEncloseTheOrigin) {
  wqTransform xb = {Convex_AxisAngle(wqVec(1, 2, 3), 0.4f), wqVec(0.5f, 0.3f, -0.2f)};
  wqDistanceOutput out;
  wqDistance(&out, Input(kCube, 8, 0.1f, kCube, 8, 0.1f, true, kIdentity, xb));
  EXPECT_EQ(out.distance, 0.0f);
  EXPECT_EQ(wqSimplexCache_Count(out.cache), 4);
  // Once a tetrahedron encloses the origin there is no separating direction, so the normal is zero
  // and must not be used as a unit vector.
  EXPECT_EQ(wqVec_LengthSq3(out.normal), 0.0f);
  EXPECT_EQ(out.pointA.x, out.pointB.x);
  EXPECT_EQ(out.pointA.z, out.pointB.z);
}

TEST(WqDistanceTest, ACacheWhoseSimplexChangedSizeOrFitsOtherShapesStartsAfresh) {
  // Two crossed edges, off their middles: the final simplex is a triangle mixing both.
  wqVector a[2] = {wqVec(-1, 0.2f, 0), wqVec(1, 0.2f, 0)};
  wqVector b[2] = {wqVec(0.3f, -1, 1), wqVec(0.3f, 1, 1)};
  wqTransform square = {wqQuat_Identity(), wqVec(0, 0, 0)};
  // The triangle's area follows the sine of the angle between the edges. From 90 degrees, a turn
  // of 1.4 radians leaves cos 1.4, about 0.17 of it, and turning back multiplies it by about 5.9,
  // so both directions cross the factor-of-four limit.
  wqTransform slanted = {Convex_AxisAngle(wqVec(0, 0, 1), 1.4f), wqVec(0, 0, 0)};
  // B turned almost parallel to A the cached triangle shrinks below a quarter of its metric; turned
  // back it grows past four times it.
  struct Turn {
    wqTransform from, to;
  } turns[] = {{square, slanted}, {slanted, square}};
  wqDistanceInput in = Input(a, 2, 0, b, 2, 0, false);
  for (const Turn& turn : turns) {
    in = Input(a, 2, 0, b, 2, 0, false, square, turn.from);
    wqDistanceOutput before;
    wqDistance(&before, in);
    ASSERT_EQ(wqSimplexCache_Count(before.cache), 3);
    in.transformB = turn.to;
    // Copied before the old cache goes in, so this query keeps the reset cache and serves as the
    // cold reference.
    wqDistanceInput fresh = in;
    in.cache = before.cache;
    wqDistanceOutput warm, cold;
    wqDistance(&warm, in);
    wqDistance(&cold, fresh);
    EXPECT_EQ(warm.passes, cold.passes) << "the discarded cache restarts from vertices (0, 0)";
    EXPECT_EQ(warm.distance, cold.distance);
  }
  // Within a factor of four it is kept: the query ends in the pass it starts with.
  in = Input(a, 2, 0, b, 2, 0, false);
  wqDistanceOutput kept;
  wqDistance(&kept, in);
  // A turn of 0.1 keeps cos 0.1, about 0.995 of the area. It is about z, so the edges still cross
  // and stay 1 apart.
  in.transformB = {Convex_AxisAngle(wqVec(0, 0, 1), 0.1f), wqVec(0, 0, 0)};
  in.cache = kept.cache;
  wqDistance(&kept, in);
  EXPECT_EQ(kept.passes, 1);
  EXPECT_NEAR(kept.distance, 1.0f, 1e-5f);

  wqDistanceInput fresh = Input(a, 2, 0, b, 2, 0, false);
  wqDistanceOutput warm, cold;
  wqDistance(&cold, fresh);

  // Indices past the arrays are not read.
  struct Case {
    // Each edge has only vertices 0 and 1. The index out of range is A's 7 in the first case, B's
    // 200 in the second and B's 9 in the last slot of the third.
    uint8_t a[4], b[4];
  } stale[] = {{{7, 255, 255, 255}, {0, 0, 0, 0}},
               {{0, 1, 255, 255}, {0, 200, 0, 0}},
               {{0, 0, 1, 1}, {0, 1, 0, 9}}};
  for (const Case& c : stale) {
    in = fresh;
    memcpy(in.cache.indexA, c.a, 4);
    memcpy(in.cache.indexB, c.b, 4);
    in.cache.metric = 1.0f;
    wqDistance(&warm, in);
    EXPECT_EQ(warm.passes, cold.passes);
    EXPECT_EQ(warm.distance, cold.distance);
  }
}

TEST(WqDistanceTest, ASegmentThroughTheOriginEndsWithAVanishingDirection) {
  wqVector a = wqVec(0, 0, 0);
  wqVector b[2] = {wqVec(1, 0, 0), wqVec(-1, 0, 0)};
  wqDistanceOutput out;
  // The first pass holds only B's vertex at x = 1. Adding the one at x = -1 makes a segment
  // through the origin, so no search direction is left and the query stops before it updates the
  // points. Distance and witness points thus come from different passes here.
  wqDistance(&out, Input(&a, 1, 0, b, 2, 0, false));
  EXPECT_EQ(out.distance, 0.0f) << "the second pass's distance";
  EXPECT_VEC3_NEAR(out.pointA, 0, 0, 0, 0);
  // The first pass's one-vertex simplex.
  EXPECT_VEC3_NEAR(out.pointB, 1, 0, 0, 0);
  EXPECT_EQ(wqSimplexCache_Count(out.cache), 1);
  EXPECT_EQ(out.passes, 1);
}

TEST(WqDistanceTest, ProxiesComeFromTheShapes) {
  wqSphere sphere;
  wqSphere_Set(&sphere, wqVec(1, 2, 3), 0.5f);
  wqCapsule capsule;
  wqCapsule_Set(&capsule, wqVec(0, 0, 0), wqVec(0, 0, 4), 0.25f);
  wqDistanceProxy p = {};
  wqDistanceProxy_Set(&p, &sphere);
  EXPECT_EQ(p.count, 1);
  EXPECT_EQ(p.vertices[0].z, 3.0f);
  EXPECT_EQ(p.radius, 0.5f);
  wqDistanceProxy_Set(&p, &capsule);
  EXPECT_EQ(p.count, 2);
  EXPECT_EQ(p.vertices[1].z, 4.0f);
  EXPECT_EQ(p.radius, 0.25f);

  wqVector v;
  wqDistanceProxy cube = {kCube, 8, 0};
  EXPECT_EQ(wqDistanceProxy_GetSupport(cube, wqVec(1, 1, 1), &v), 6);
  // On a tie the lowest index wins, which keeps the choice repeatable.
  EXPECT_EQ(wqDistanceProxy_GetSupport(cube, wqVec(0, 0, 1), &v), 2) << "2, 3, 6, 7 tie";
  EXPECT_EQ(v.z, 1.0f);
}

// Random convex point clouds of 4 to 12 points in random placements, kept apart along a random
// direction by their extents plus a gap (some nearly touching), against the brute force over
// features. The witness points must lie on supporting planes of the two sets and be that far
// apart.
TEST(WqDistanceTest, RandomConvexPairsMatchTheBruteForceDistance) {
  std::mt19937 rng(33);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), gapDist(0.0f, 1.0f);
  // Counts start at 1, so single points, segments and flat sets are covered too.
  std::uniform_int_distribution<int> countDist(1, 12);
  for (int pair = 0; pair < 300; pair++) {
    std::vector<wqVector> a(countDist(rng)), b(countDist(rng));
    for (wqVector& v : a) v = wqVec(2 * unit(rng), unit(rng), 0.5f * unit(rng));
    for (wqVector& v : b) v = wqVec(unit(rng), 1.5f * unit(rng), unit(rng));
    wqTransform xa = {Convex_RandomRotation(rng), wqVec(unit(rng), unit(rng), unit(rng))};
    wqVector dir = wqVec(unit(rng), unit(rng), unit(rng));
    dir = dir * (1.0f / wqVec_Length3(dir));
    float gap = pair % 5 == 0 ? 0.001f : gapDist(rng);
    // No point of A lies further than sqrt(4 + 1 + 0.25) = 2.29 from its origin, and none of B
    // further than sqrt(1 + 2.25 + 1) = 2.06. Origins 2.3 + 2.1 + gap apart therefore keep the
    // sets at least the gap apart under all rotations.
    wqTransform xb = {Convex_RandomRotation(rng), xa.position + dir * (2.3f + 2.1f + gap)};

    std::vector<D3> wa, wb;
    for (const wqVector& v : a) wa.push_back(ToD3(wqTransform_Apply(xa, v)));
    for (const wqVector& v : b) wb.push_back(ToD3(wqTransform_Apply(xb, v)));
    double ref = Ref_HullDistance(wa, wb);

    wqDistanceOutput out;
    wqDistanceInput in =
        Input(a.data(), int(a.size()), 0, b.data(), int(b.size()), 0, false, xa, xb);
    wqDistance(&out, in);
    ASSERT_LE(out.passes, WQ_DISTANCE_MAX_PASSES);
    EXPECT_NEAR(out.distance, ref, 2e-4 + 1e-4 * ref) << "pair " << pair;
    D3 pa = ToD3(out.pointA), pb = ToD3(out.pointB), n = ToD3(out.normal);
    EXPECT_NEAR(std::sqrt(Dot(pb - pa, pb - pa)), ref, 3e-4 + 1e-4 * ref) << "pair " << pair;
    // The normal points from A to B, so pointA must match A's largest projection on it and pointB
    // B's smallest.
    double maxA = -1e300, minB = 1e300;
    for (const D3& v : wa) maxA = std::max(maxA, Dot(n, v));
    for (const D3& v : wb) minB = std::min(minB, Dot(n, v));
    EXPECT_NEAR(maxA, Dot(n, pa), 3e-4) << "pair " << pair << ": pointA on A's supporting plane";
    EXPECT_NEAR(minB, Dot(n, pb), 3e-4) << "pair " << pair;

    // From its own cache the query finds the same answer.
    in.cache = out.cache;
    wqDistanceOutput warm;
    wqDistance(&warm, in);
    EXPECT_NEAR(warm.distance, out.distance, 2e-4) << "pair " << pair;
    EXPECT_LE(warm.passes, 2) << "pair " << pair;

    // With radii the gap shrinks by both, or closes.
    in.proxyA.radius = 0.3f;
    in.proxyB.radius = 0.2f;
    in.useRadii = 1;
    wqDistance(&warm, in);
    EXPECT_NEAR(warm.distance, std::max(0.0, ref - 0.5), 3e-4) << "pair " << pair;
  }
}

TEST(WqDistanceTest, CloudsAroundOneCentreAlwaysOverlap) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int pair = 0; pair < 100; pair++) {
    // Points on both sides of the centre in every axis: the hull holds the centre.
    std::vector<wqVector> a, b;
    for (int k = 0; k < 3; k++) {
      wqVector e = wqVec(k == 0, k == 1, k == 2);
      // Each point lies 0.2 to 1.2 from the centre, so the hull has real depth around it on all
      // three axes. Rotating about c keeps c inside both hulls.
      a.push_back(e * (0.2f + std::fabs(unit(rng))));
      a.push_back(e * -(0.2f + std::fabs(unit(rng))));
      b.push_back(e * (0.2f + std::fabs(unit(rng))));
      b.push_back(e * -(0.2f + std::fabs(unit(rng))));
    }
    wqVector c = wqVec(5 * unit(rng), 5 * unit(rng), 5 * unit(rng));
    wqTransform xa = {Convex_RandomRotation(rng), c};
    wqTransform xb = {Convex_RandomRotation(rng), c};
    wqDistanceOutput out;
    wqDistance(&out, Input(a.data(), 6, 0, b.data(), 6, 0, false, xa, xb));
    EXPECT_LT(out.distance, 1e-5f) << "pair " << pair;
    EXPECT_LE(out.passes, WQ_DISTANCE_MAX_PASSES);
  }
}

}  // namespace
