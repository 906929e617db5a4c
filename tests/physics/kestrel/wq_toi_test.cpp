#include "physics/kestrel/wq_toi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "kestrel_convex_test.h"
#include "kestrel_test.h"

namespace {

constexpr float kSlop = 0.0492125973f;
constexpr float kTolerance = 0.25f * kSlop;

// A body moving from (p0, q0) to (p1, q1) with its centre of mass at the origin.
wqSweep Sweep(const wqVector& p0, const wqVector& p1, const wqQuat& q0 = wqQuat_Identity(),
              const wqQuat& q1 = wqQuat_Identity()) {
  wqSweep s = {};
  s.center0 = p0;
  s.center = p1;
  s.rotation0 = q0;
  s.rotation = q1;
  s.localCenter = wqVec_Zero();
  s.alpha0 = wqVec_Zero();
  return s;
}

wqTOIOutput Toi(const wqDistanceProxy& a, const wqDistanceProxy& b, const wqSweep& sa,
                const wqSweep& sb) {
  wqTOIInput in = {};
  wqSimplexCache_Reset(&in.cache);
  in.proxyA = a;
  in.proxyB = b;
  in.sweepA = sa;
  in.sweepB = sb;
  wqTOIOutput out = {};
  out.state = WQ_TOI_SEPARATED;
  wqTimeOfImpact(&out, in);
  return out;
}

// The distance of the cores at fraction t.
float CoreDistance(const wqDistanceProxy& a, const wqDistanceProxy& b, const wqSweep& sa,
                   const wqSweep& sb, float t) {
  wqDistanceInput in = {};
  in.proxyA = a;
  in.proxyB = b;
  wqSweep_GetTransform(sa, &in.transformA, t);
  wqSweep_GetTransform(sb, &in.transformB, t);
  wqSimplexCache_Reset(&in.cache);
  wqDistanceOutput out;
  wqDistance(&out, in);
  return out.distance;
}

const wqVector kOrigin = wqVec(0, 0, 0);

class WqToiTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    wqPolytopeData_Init(&slab);
    wqPolytopeData_MakeBox(&slab, wqVec(2, 2, 0));
    wqPolytopeData_Init(&cube);
    wqPolytopeData_MakeBox(&cube, wqVec(1, 1, 1));
  }
  void TearDown() override {
    wqPolytopeData_Clear(&slab);
    wqPolytopeData_Clear(&cube);
    KestrelTest::TearDown();
  }
  wqPolytopeData slab, cube;
};

TEST_F(WqToiTest, SpheresThatPassEachOtherStaySeparated) {
  wqDistanceProxy a = {&kOrigin, 1, 0.5f}, b = {&kOrigin, 1, 0.5f};
  wqTOIOutput out = Toi(a, b, Sweep(wqVec(0, 0, 0), wqVec(0, 0, 0)),
                        Sweep(wqVec(-5, 1.5f, 0), wqVec(5, 1.5f, 0)));
  EXPECT_EQ(out.state, uint32_t(WQ_TOI_SEPARATED));
  EXPECT_EQ(out.t, 1.0f);
}

TEST_F(WqToiTest, ASphereFallingOnAThinBoxStopsAtTheTarget) {
  wqDistanceProxy box = {slab.vertices, slab.vertexCount, 0.0984252f};
  wqDistanceProxy ball = {&kOrigin, 1, 0.5f};
  float target = 0.5f + 0.0984252f - 3 * kSlop;
  struct Case {
    wqVector from, to;
  } cases[] = {
      {wqVec(0, 0, 5), wqVec(0, 0, -5)},
      {wqVec(1.5f, -1, 40), wqVec(0.5f, 1, -40)},
      {wqVec(-3, 0, 0.5f), wqVec(3, 0, 0.6f)},  // sideways into the edge
      {wqVec(1000, 1000, 1005), wqVec(1000, 1000, 995)},
  };
  for (const Case& c : cases) {
    wqVector shift = c.from.x == 1000 ? wqVec(1000, 1000, 1000) : wqVec(0, 0, 0);
    wqSweep sa = Sweep(shift, shift), sb = Sweep(c.from, c.to);
    wqTOIOutput out = Toi(box, ball, sa, sb);
    ASSERT_EQ(out.state, uint32_t(WQ_TOI_TOUCHING)) << c.from.x;
    EXPECT_GT(out.t, 0.0f);
    EXPECT_LT(out.t, 1.0f);
    EXPECT_NEAR(CoreDistance(box, ball, sa, sb, out.t), target, kTolerance + 1e-3f) << c.from.x;
    // The witness point on the box comes back in world space.
    wqVector local = out.pointA - shift;
    EXPECT_LE(std::fabs(local.x), 2 + 1e-3f);
    EXPECT_LE(std::fabs(local.y), 2 + 1e-3f);
    EXPECT_LE(std::fabs(local.z), WQ_BOX_MIN_HALF_EXTENT + 1e-3f);
  }
}

TEST_F(WqToiTest, AStartAlreadyTouchingOrOverlappingEndsAtZero) {
  wqDistanceProxy a = {cube.vertices, 8, 0.0984252f}, b = {cube.vertices, 8, 0.0984252f};
  struct Case {
    float start;
    uint32_t state;
  } cases[] = {
      {1.5f, WQ_TOI_FAILED},            // cores overlap
      {2.0f + kSlop, WQ_TOI_TOUCHING},  // within target + tolerance
      {2.0f + kSlop + 0.5f * kTolerance, WQ_TOI_TOUCHING},
  };
  for (const Case& c : cases) {
    wqTOIOutput out =
        Toi(a, b, Sweep(kOrigin, kOrigin), Sweep(wqVec(0, 0, c.start), wqVec(0, 0, c.start - 1)));
    EXPECT_EQ(out.state, c.state) << c.start;
    EXPECT_EQ(out.t, 0.0f) << c.start;
  }
}

TEST_F(WqToiTest, AnEdgeAxisThatFlipsIsRetriedWithAFaceAxis) {
  // A turned 45 degrees about y and B about x: their closest features are two crossed edges.
  // B falls and spins half a turn about z, which turns its edge against the first axis.
  wqDistanceProxy a = {cube.vertices, 8, 0.0984252f}, b = {cube.vertices, 8, 0.0984252f};
  wqQuat qa = Convex_AxisAngle(wqVec(0, 1, 0), 0.25f * WQ_PI);
  wqQuat qb0 = Convex_AxisAngle(wqVec(1, 0, 0), 0.25f * WQ_PI);
  wqQuat spin = Convex_AxisAngle(wqVec(0, 0, 1), 0.98f * WQ_PI);
  wqQuat qb1 = {spin.w * qb0.x + spin.x * qb0.w + spin.y * qb0.z - spin.z * qb0.y,
                spin.w * qb0.y - spin.x * qb0.z + spin.y * qb0.w + spin.z * qb0.x,
                spin.w * qb0.z + spin.x * qb0.y - spin.y * qb0.x + spin.z * qb0.w,
                spin.w * qb0.w - spin.x * qb0.x - spin.y * qb0.y - spin.z * qb0.z};
  wqSweep sa = Sweep(kOrigin, kOrigin, qa, qa);
  wqSweep sb = Sweep(wqVec(0.05f, -0.03f, 3.5f), wqVec(0.05f, -0.03f, 2.0f), qb0, qb1);

  // The first axis really is an edge pair, and it has flipped by the end of the step.
  wqDistanceInput di = {};
  di.proxyA = a;
  di.proxyB = b;
  wqSweep_GetTransform(sa, &di.transformA, 0);
  wqSweep_GetTransform(sb, &di.transformB, 0);
  wqSimplexCache_Reset(&di.cache);
  wqDistanceOutput d;
  wqDistance(&d, di);
  wqSeparationFunction fn;
  wqSeparationFunction_Initialize(&fn, d, &a, &b, sa, sb, 0, true);
  ASSERT_EQ(fn.kind, WQ_SEPARATION_EDGES);
  float s;
  int32_t ia, ib;
  ASSERT_FALSE(wqSeparationFunction_FindMinSeparation(&fn, &s, &ia, &ib, 1.0f));
  wqSeparationFunction_Initialize(&fn, d, &a, &b, sa, sb, 0, false);
  EXPECT_EQ(fn.kind, WQ_SEPARATION_FACE_A) << "without edges: a face axis";
  EXPECT_TRUE(wqSeparationFunction_FindMinSeparation(&fn, &s, &ia, &ib, 1.0f));

  wqTOIOutput out = Toi(a, b, sa, sb);
  ASSERT_EQ(out.state, uint32_t(WQ_TOI_TOUCHING));
  float target = 2 * 0.0984252f - 3 * kSlop < kSlop ? kSlop : 2 * 0.0984252f - 3 * kSlop;
  float at = CoreDistance(a, b, sa, sb, out.t);
  EXPECT_LT(at, target + kTolerance + 1e-3f);
  EXPECT_GT(at, 0.0f) << "stopped before the cores meet";
  // Nothing touched earlier: the cores stay apart over the whole span before t.
  for (int k = 0; k < 50; k++) {
    float t = out.t * float(k) / 50;
    EXPECT_GT(CoreDistance(a, b, sa, sb, t), target - kTolerance - 1e-3f) << t;
  }
}

// Boxes sweeping past and through a static box, several box lengths per step and turning up to
// 0.3 rad: the first time the cores come within the target, found by sampling the distance
// finely, against the time of impact. The deepest vertex pair along a point or edge axis is A's
// farthest towards B and B's farthest towards A; taken the other way round the separation is
// overestimated and the sweep passes through.
TEST_F(WqToiTest, RandomSweepsStopAtTheFirstContact) {
  wqDistanceProxy a = {cube.vertices, 8, 0.0984252f}, b = {cube.vertices, 8, 0.0984252f};
  float target = std::max(kSlop, 2 * 0.0984252f - 3 * kSlop);
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> unit(-1, 1), far(5.0f, 8.0f);
  auto direction = [&]() {
    wqVector v = wqVec(unit(rng), unit(rng), unit(rng)) + wqVec(1e-3f, 0, 0);
    return v * (1.0f / wqVec_Length3(v));
  };
  constexpr int kSamples = 1000;
  for (int pair = 0; pair < 150; pair++) {
    wqQuat qa = Convex_RandomRotation(rng), qb = Convex_RandomRotation(rng);
    wqVector from = direction() * far(rng);
    wqVector to = wqVec(unit(rng), unit(rng), unit(rng)) * 2.4f - from;
    wqQuat turn = Convex_AxisAngle(direction(), 0.3f * std::fabs(unit(rng)) + 1e-4f);
    wqSweep sa = Sweep(kOrigin, kOrigin, qa, qa), sb = Sweep(from, to, qb, wqQuat_Mul(turn, qb));
    // The first samples within the target's tolerance band and past it.
    float touch = 1.0f, deep = 1.0f;
    for (int k = 0; k <= kSamples && deep == 1.0f; k++) {
      float t = float(k) / kSamples;
      float d = CoreDistance(a, b, sa, sb, t);
      if (d < target + kTolerance && touch == 1.0f) touch = t;
      if (d < target - kTolerance) deep = t;
    }
    wqTOIOutput out = Toi(a, b, sa, sb);
    if (touch == 1.0f) {
      EXPECT_EQ(out.state, uint32_t(WQ_TOI_SEPARATED)) << "pair " << pair;
      continue;
    }
    ASSERT_EQ(out.state, uint32_t(WQ_TOI_TOUCHING))
        << "pair " << pair << ": missed the contact at " << touch;
    EXPECT_LE(out.t, deep) << "pair " << pair;
    EXPECT_GE(out.t, touch - 1.0f / kSamples) << "pair " << pair;
    float at = CoreDistance(a, b, sa, sb, out.t);
    EXPECT_LT(at, target + kTolerance + 1e-3f) << "pair " << pair;
    EXPECT_GT(at, target - kTolerance - 1e-3f) << "pair " << pair;
  }
}

TEST_F(WqToiTest, SweepsAdvanceForwardOnly) {
  wqSweep s = Sweep(wqVec(0, 0, 0), wqVec(4, 0, 0), wqQuat_Identity(),
                    Convex_AxisAngle(wqVec(0, 0, 1), 1.0f));
  s.localCenter = wqVec(1, 0, 0);
  wqTransform xf;
  wqSweep_GetTransform(s, &xf, 0.5f);
  wqQuat half = Convex_AxisAngle(wqVec(0, 0, 1), 0.5f);
  EXPECT_NEAR(xf.rotation.z, half.z, 1e-6f);
  EXPECT_NEAR(xf.rotation.w, half.w, 1e-6f);
  // Centre at 2; the origin sits one local x behind it.
  EXPECT_VEC3_NEAR(xf.position, 2 - std::cos(0.5f), -std::sin(0.5f), 0, 1e-5f);

  wqSweep_Advance(&s, 0.5f);
  EXPECT_VEC3_NEAR(s.center0, 2, 0, 0, 1e-6f);
  EXPECT_EQ(s.alpha0.x, 0.5f);
  EXPECT_NEAR(s.rotation0.z, half.z, 1e-6f);
  wqSweep_Advance(&s, 0.25f);
  EXPECT_VEC3_NEAR(s.center0, 2, 0, 0, 1e-6f);
  EXPECT_EQ(s.alpha0.x, 0.5f);
  // A rotation on the far side of the double cover is taken the short way.
  wqSweep flip =
      Sweep(kOrigin, kOrigin, wqQuat_Identity(), {0, 0, -std::sin(0.1f), -std::cos(0.1f)});
  wqSweep_GetTransform(flip, &xf, 1.0f);
  EXPECT_NEAR(xf.rotation.w, std::cos(0.1f), 1e-6f);
}

}  // namespace
