#include "physics/kestrel/wq_sat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kestrel_convex_test.h"
#include "kestrel_test.h"
#include "physics/kestrel/wq_block_allocator.h"

namespace {

constexpr float kSkin = 0.09842519f;
constexpr float kR = 2 * kSkin;

uint8_t KeyByte(uint64_t key, int b) { return uint8_t(key >> (8 * b)); }

// A polytope owning a deep copy of the data under a placement.
struct Shape {
  alignas(16) unsigned char memory[sizeof(wqPolytope)];
  wqPolytope* p;
  explicit Shape(const wqPolytopeData* d, const wqTransform& xf = {{0, 0, 0, 1}, {0, 0, 0, 0}})
      : p(wqPolytope_Construct(memory)) {
    wqPolytope_CopyFromData(p, d, xf, 1.0f, nullptr, false);
  }
  ~Shape() { p->~wqPolytope(); }
};

class WqSatTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    wqPolytopeData_Init(&cube);
    wqPolytopeData_MakeBox(&cube, wqVec(0.5f, 0.5f, 0.5f));
    wqPolytopeData_Init(&slab);
    wqPolytopeData_MakeBox(&slab, wqVec(2, 2, 0.5f));
  }
  void TearDown() override {
    wqPolytopeData_Clear(&cube);
    wqPolytopeData_Clear(&slab);
    KestrelTest::TearDown();
  }
  static wqSatCache Fresh() { return {0.0f, 0, 0, 0, 0}; }
  wqPolytopeData cube, slab;
};

wqTransform At(float x, float y, float z, wqQuat q = wqQuat_Identity()) {
  return {q, wqVec(x, y, z)};
}

TEST_F(WqSatTest, ACubeRestingOnACubeTakesATopFaceOfAWithFourPoints) {
  Shape a(&cube), b(&cube);
  float depth = 0.01f;
  wqManifold m = {};
  wqSatCache cache = Fresh();
  wqCollidePolytopes(&m, &cache, a.p, b.p, At(0.1f, -0.05f, 1.0f + kR - depth));
  ASSERT_EQ(m.pointCount, 4);
  EXPECT_VEC3_NEAR(m.normal, 0, 0, 1, 1e-6f);
  EXPECT_EQ(cache.kind, WQ_SAT_FACE_A) << "A's face wins the tie with B's bottom face";
  EXPECT_EQ(cache.indexA, 4) << "+z";
  EXPECT_EQ(cache.indexB, 0) << "B's first bottom corner";
  EXPECT_NEAR(cache.separation, -depth, 1e-5f);
  std::vector<int> corners;
  for (int i = 0; i < 4; i++) {
    const wqManifoldPoint& p = m.points[i];
    EXPECT_NEAR(p.separation, -depth, 1e-5f);
    EXPECT_NEAR(p.position.z, 0.5f, 1e-6f) << "on the reference face";
    EXPECT_EQ(KeyByte(p.key, 0), 4);
    EXPECT_EQ(KeyByte(p.key, 2), WQ_FEATURE_FACE);
    EXPECT_EQ(KeyByte(p.key, 3), WQ_FEATURE_VERTEX);
    EXPECT_EQ(p.key >> 32, 0u);
    int v = KeyByte(p.key, 1);
    corners.push_back(v);
    EXPECT_NEAR(p.position.x, cube.vertices[v].x + 0.1f, 1e-5f);
    EXPECT_NEAR(p.position.y, cube.vertices[v].y - 0.05f, 1e-5f);
  }
  std::sort(corners.begin(), corners.end());
  EXPECT_EQ(corners, (std::vector<int>{0, 1, 4, 5})) << "B's bottom corners";

  // A step later, within a slop of the cached separation: rebuilt from the cached face, the
  // cache keeping its separation.
  wqSatCache kept = cache;
  wqCollidePolytopes(&m, &cache, a.p, b.p, At(0.1f, -0.05f, 1.0f + kR - 0.03f));
  ASSERT_EQ(m.pointCount, 4);
  EXPECT_NEAR(m.points[0].separation, -0.03f, 1e-5f);
  EXPECT_EQ(cache.separation, kept.separation);
  EXPECT_EQ(cache.kind, kept.kind);

  // Beyond a slop of it: a full search, which stores the new separation.
  wqCollidePolytopes(&m, &cache, a.p, b.p, At(0.1f, -0.05f, 1.0f + kR - 0.1f));
  ASSERT_EQ(m.pointCount, 4);
  EXPECT_NEAR(cache.separation, -0.1f, 1e-5f);
}

TEST_F(WqSatTest, ASeparatingFaceIsCachedAndEndsTheNextCallAtOnce) {
  Shape a(&cube), b(&cube);
  wqManifold m = {};
  wqSatCache cache = Fresh();
  wqCollidePolytopes(&m, &cache, a.p, b.p, At(0, 0, 1.0f + kR + 0.5f));
  EXPECT_EQ(m.pointCount, 0);
  EXPECT_EQ(cache.kind, WQ_SAT_FACE_A);
  EXPECT_EQ(cache.indexA, 4) << "the first face of A that separates";
  EXPECT_NEAR(cache.separation, 0.5f, 1e-5f);
  wqSatCache kept = cache;
  wqCollidePolytopes(&m, &cache, a.p, b.p, At(0, 0, 1.0f + kR + 0.4f));
  EXPECT_EQ(m.pointCount, 0);
  EXPECT_EQ(cache.separation, kept.separation) << "still separating: nothing else was looked at";

  // A diamond (A turned 45 degrees about z) with B beside its corner: along A's face normals
  // the two overlap, B's -x face separates them.
  Shape diamond(&cube, At(0, 0, 0, Convex_AxisAngle(wqVec(0, 0, 1), 0.25f * WQ_PI)));
  float corner = 0.5f * std::sqrt(2.0f);
  wqSatCache other = Fresh();
  wqCollidePolytopes(&m, &other, diamond.p, b.p, At(corner + 0.5f + kR + 0.05f, 0.5f, 0));
  EXPECT_EQ(m.pointCount, 0);
  EXPECT_EQ(other.kind, WQ_SAT_FACE_B);
  EXPECT_EQ(other.indexB, 3);
  EXPECT_NEAR(other.separation, 0.05f, 1e-5f);
}

TEST_F(WqSatTest, CrossedEdgesGiveOnePointBetweenTheirClosestPoints) {
  wqTransform xa = At(0, 0, 0, Convex_AxisAngle(wqVec(0, 1, 0), 0.25f * WQ_PI));
  Shape a(&cube, xa), b(&cube);
  float depth = 0.02f, ridge = 0.5f * std::sqrt(2.0f);
  wqTransform xb =
      At(0.05f, -0.03f, 2 * ridge + kR - depth, Convex_AxisAngle(wqVec(1, 0, 0), 0.25f * WQ_PI));
  // The independent answer: A's highest edge and B's lowest.
  auto extremeEdge = [](const wqPolytope* p, const wqTransform& xf, float sign) {
    int best = -1;
    float bestZ = -1e30f;
    for (int e = 0; e < p->halfEdgeCount; e += 2) {
      wqVector mid =
          (p->vertices[p->halfEdges[e].origin] + p->vertices[p->halfEdges[e + 1].origin]) * 0.5f;
      float z = sign * wqTransform_Apply(xf, mid).z;
      if (z > bestZ) {
        bestZ = z;
        best = e;
      }
    }
    return best;
  };
  Shape bPlaced(&cube, xb);
  int h = extremeEdge(a.p, {wqQuat_Identity(), wqVec_Zero()}, 1);
  int g = extremeEdge(bPlaced.p, {wqQuat_Identity(), wqVec_Zero()}, -1);

  wqManifold m = {};
  wqSatCache cache = Fresh();
  wqCollidePolytopes(&m, &cache, a.p, b.p, xb);
  ASSERT_EQ(m.pointCount, 1);
  EXPECT_EQ(cache.kind, WQ_SAT_EDGES);
  EXPECT_EQ(cache.indexA, h);
  EXPECT_EQ(cache.indexB, g);
  EXPECT_VEC3_NEAR(m.normal, 0, 0, 1, 1e-5f);
  EXPECT_NEAR(m.points[0].separation, -depth, 1e-5f);
  // Midway between (0, -0.03, ridge) on A's edge and (0, -0.03, ridge + kR - depth) on B's.
  EXPECT_VEC3_NEAR(m.points[0].position, 0, -0.03f, ridge + 0.5f * (kR - depth), 1e-5f);
  EXPECT_EQ(KeyByte(m.points[0].key, 0), h);
  EXPECT_EQ(KeyByte(m.points[0].key, 1), g);
  EXPECT_EQ(KeyByte(m.points[0].key, 2), WQ_FEATURE_EDGE);
  EXPECT_EQ(KeyByte(m.points[0].key, 3), WQ_FEATURE_EDGE);

  // From the cache the same point, without the search.
  wqManifold again = {};
  wqCollidePolytopes(&again, &cache, a.p, b.p, xb);
  ASSERT_EQ(again.pointCount, 1);
  EXPECT_EQ(again.points[0].key, m.points[0].key);
}

TEST_F(WqSatTest, ParallelEdgesNeverWinAndCachedEdgesThatNoLongerFitAreSearchedAgain) {
  Shape a(&cube), b(&cube);
  wqSatContext c = {};
  c.xf = wqTransformMatrix_From(At(0, 0, 1));
  wqTransform_Inverse(&c.xfInv, c.xf);
  c.shapeA = a.p;
  c.shapeB = b.p;
  c.r = kR;
  wqSatQuery q;
  wqSat_QueryEdges(&c, &q, 0, 0);
  EXPECT_EQ(q.separation, -WQ_FLT_MAX);
  EXPECT_FALSE(wqSat_IsMinkowskiFace(&c, 0, 0));

  // Resting face to face, against caches naming an edge pair that is no Minkowski face, edges
  // past either polytope's half-edges, faces past the faces, and an unknown kind.
  wqSatCache caches[] = {{-0.01f, 0, 2, WQ_SAT_EDGES, 0},   {-0.01f, 24, 0, WQ_SAT_EDGES, 0},
                         {-0.01f, 0, 250, WQ_SAT_EDGES, 0}, {-0.01f, 6, 0, WQ_SAT_FACE_A, 0},
                         {-0.01f, 0, 9, WQ_SAT_FACE_B, 0},  {-0.01f, 0, 0, 7, 0}};
  for (wqSatCache cache : caches) {
    wqManifold m = {};
    wqCollidePolytopes(&m, &cache, a.p, b.p, At(0, 0, 1.0f + kR - 0.01f));
    EXPECT_EQ(m.pointCount, 4);
    EXPECT_EQ(cache.kind, WQ_SAT_FACE_A);
    EXPECT_EQ(cache.indexA, 4);
  }
}

TEST_F(WqSatTest, AFaceOfBReportsItsKeysWithAsFeatureFirst) {
  // A tilted cube pushes an edge up into the bottom of a slab above it: the slab's face is the
  // reference, A's face the incident one.
  wqTransform xa = At(0, 0, 0, Convex_AxisAngle(wqVec(1, 0, 0), 0.5f));
  Shape a(&cube, xa), big(&slab);
  float top = -1e30f;
  for (int i = 0; i < 8; i++) top = std::max(top, a.p->vertices[i].z);
  float depth = 0.015f;
  wqManifold m = {};
  wqSatCache cache = Fresh();
  wqCollidePolytopes(&m, &cache, a.p, big.p, At(0, 0, top + 0.5f + kR - depth));
  ASSERT_EQ(cache.kind, WQ_SAT_FACE_B);
  EXPECT_EQ(cache.indexB, 0) << "the slab's -z face";
  ASSERT_EQ(m.pointCount, 2);
  // From A towards B, in A's frame.
  EXPECT_VEC3_NEAR(m.normal, 0, 0, 1, 1e-5f);
  for (int i = 0; i < 2; i++) {
    const wqManifoldPoint& p = m.points[i];
    int v = KeyByte(p.key, 0);
    EXPECT_NEAR(a.p->vertices[v].z, top, 1e-5f) << "A's vertex first";
    EXPECT_EQ(KeyByte(p.key, 1), 0) << "then B's face";
    EXPECT_EQ(KeyByte(p.key, 2), WQ_FEATURE_VERTEX);
    EXPECT_EQ(KeyByte(p.key, 3), WQ_FEATURE_FACE);
    EXPECT_NEAR(p.separation, -depth, 1e-4f);
    EXPECT_NEAR(p.position.z, top + kR - depth, 1e-4f) << "on B's face";
    EXPECT_NEAR(p.position.x, a.p->vertices[v].x, 1e-5f);
  }
}

TEST_F(WqSatTest, ACubeOverTheEdgeOfTheFaceIsCutAtTheSidePlane) {
  Shape top(&slab), b(&cube);
  wqManifold m = {};
  wqSatCache cache = Fresh();
  // Centred on the slab's +x edge; the side plane stands out by the skins.
  wqCollidePolytopes(&m, &cache, top.p, b.p, At(2.0f, 0.2f, 1.0f + kR - 0.01f));
  ASSERT_EQ(cache.kind, WQ_SAT_FACE_A);
  ASSERT_EQ(m.pointCount, 4);
  int kept = 0, cut = 0;
  for (int i = 0; i < 4; i++) {
    const wqManifoldPoint& p = m.points[i];
    if (KeyByte(p.key, 2) == WQ_FEATURE_FACE) {
      kept++;
      EXPECT_NEAR(p.position.x, 1.5f, 1e-5f);
      continue;
    }
    cut++;
    EXPECT_NEAR(p.position.x, 2.0f + kR, 1e-5f);
    // The reference edge is the slab's top-face edge along y at x = +2; the incident edge one of
    // B's bottom edges along x.
    int ref = KeyByte(p.key, 0), inc = KeyByte(p.key, 1);
    const wqHalfEdge* he = top.p->halfEdges;
    EXPECT_EQ(ref % 2, 0);
    EXPECT_EQ(top.p->vertices[he[ref].origin].x, 2.0f);
    EXPECT_EQ(top.p->vertices[he[ref + 1].origin].x, 2.0f);
    EXPECT_EQ(top.p->vertices[he[ref].origin].z, 0.5f);
    const wqHalfEdge* be = b.p->halfEdges;
    EXPECT_EQ(b.p->vertices[be[inc].origin].z, -0.5f);
    EXPECT_EQ(b.p->vertices[be[inc + 1].origin].z, -0.5f);
    EXPECT_NE(b.p->vertices[be[inc].origin].x, b.p->vertices[be[inc + 1].origin].x);
    EXPECT_EQ(KeyByte(p.key, 3), WQ_FEATURE_EDGE);
  }
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(cut, 2);
}

// The side planes the clip cuts by follow the face however the polytope came by it: copied,
// shared with or without an allocator to keep them in, scaled afterwards. A stale or missing
// plane cuts the cube at the old edge, or not at all.
TEST_F(WqSatTest, TheSidePlanesFollowTheFaceHoweverThePolytopeWasMade) {
  struct Case {
    const char* name;
    bool share;
    bool allocator;
    float scaleX;  // applied after the copy; 0 for none
    float edgeX;   // where the top face's +x edge then lies
  };
  const Case cases[] = {
      {"a deep copy", false, false, 0.0f, 2.0f},
      {"shared, side planes from the allocator", true, true, 0.0f, 2.0f},
      {"shared without an allocator", true, false, 0.0f, 2.0f},
      {"shared, then scaled (copied first)", true, true, 2.0f, 4.0f},
      {"a deep copy in block memory, then scaled", false, true, 1.5f, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wqBlockAllocator blocks;
    wqBlockAllocator_Init(&blocks);
    {
      alignas(16) unsigned char memory[sizeof(wqPolytope)];
      wqPolytope* top = wqPolytope_Construct(memory);
      wqPolytope_CopyFromData(top, &slab, At(0, 0, 0), 1.0f, c.allocator ? &blocks : nullptr, c.share);
      if (c.scaleX > 0.0f) top->ApplyScale(wqVec(c.scaleX, 1, 1));
      Shape b(&cube);
      // Centred on the +x edge: two points kept half a cube inside, two cut at the side plane,
      // which stands out by the skins; then nudged, where the resting rebuild cuts by it too.
      wqManifold empty = {}, m = {}, next = {};
      wqSatCache cache = Fresh();
      wqCollidePolytopesAfter(&m, &cache, &empty, top, b.p, At(c.edgeX, 0.2f, 1.0f + kR - 0.01f));
      wqCollidePolytopesAfter(&next, &cache, &m, top, b.p, At(c.edgeX + 0.002f, 0.2f, 1.0f + kR - 0.01f));
      for (const wqManifold* got : {&m, &next}) {
        EXPECT_EQ(got->pointCount, 4);
        if (got->pointCount != 4) continue;
        std::vector<float> xs;
        for (int i = 0; i < 4; i++) xs.push_back(got->points[i].position.x);
        std::sort(xs.begin(), xs.end());
        float shift = got == &next ? 0.002f : 0.0f;
        EXPECT_NEAR(xs[0], c.edgeX + shift - 0.5f, 1e-4f);
        EXPECT_NEAR(xs[1], c.edgeX + shift - 0.5f, 1e-4f);
        EXPECT_NEAR(xs[2], c.edgeX + kR, 1e-4f);
        EXPECT_NEAR(xs[3], c.edgeX + kR, 1e-4f);
      }
      EXPECT_EQ(cache.refreshes, 1) << "the nudged manifold was rebuilt, not clipped";
      top->~wqPolytope();
    }
    wqBlockAllocator_Destroy(&blocks);
  }
}

TEST_F(WqSatTest, AHexagonalPrismReducesToFourPointsSpanningIt) {
  wqVector hexagon[6];
  for (int i = 0; i < 6; i++) {
    float t = float(i) * WQ_PI / 3;
    hexagon[i] = wqVec(0.5f * std::cos(t), 0.5f * std::sin(t), 0);
  }
  wqPolytopeData prism;
  wqPolytopeData_Init(&prism);
  wqPolytopeData_MakePrism(&prism, hexagon, 6, wqVec(0, 0, 1), 1.0f);
  // Tilted a little about y: vertex 3 (at -x) the deepest.
  wqTransform xb = At(0, 0, 0.5f + kR - 0.02f, Convex_AxisAngle(wqVec(0, 1, 0), -0.01f));
  Shape ground(&slab), p(&prism);
  wqManifold m = {};
  wqSatCache cache = Fresh();
  wqCollidePolytopes(&m, &cache, ground.p, p.p, xb);
  ASSERT_EQ(cache.kind, WQ_SAT_FACE_A);
  ASSERT_EQ(m.pointCount, 4);
  std::vector<int> chosen;
  for (int i = 0; i < 4; i++) chosen.push_back(KeyByte(m.points[i].key, 1));
  EXPECT_EQ(chosen[0], 3) << "the deepest first";
  EXPECT_EQ(chosen[1], 0) << "then the one farthest from it";
  // Then one vertex on each side of the diagonal 3-0.
  int above = 0, below = 0;
  for (int i = 2; i < 4; i++) (hexagon[chosen[i]].y > 0 ? above : below)++;
  EXPECT_EQ(above, 1);
  EXPECT_EQ(below, 1);
  wqPolytopeData_Clear(&prism);
}

TEST_F(WqSatTest, ReductionRules) {
  auto pt = [](float x, float y, float s) {
    wqManifoldPoint p = {};
    p.position = wqVec(x, y, 0);
    p.separation = s;
    return p;
  };
  struct Case {
    const char* what;
    std::vector<wqManifoldPoint> in;
    std::vector<int> out;  // candidate indices in slot order
  } cases[] = {
      {"within 0.19685 of each other: one point",
       {pt(0, 0, -0.1f), pt(0.1f, 0.1f, -0.1f), pt(0.19f, 0, -0.1f), pt(0, 0.19f, -0.1f),
        pt(0.1f, 0, -0.1f)},
       {0}},
      {"equal depths: the first; a later one must be more than 1 % deeper",
       {pt(0, 0, -0.1f), pt(1, 0, -0.1009f), pt(1, 1, -0.1f), pt(0, 1, -0.1f),
        pt(0.5f, 0.5f, -0.05f)},
       {0, 2, 1, 3}},
      {"deeper by more than 1 %",
       {pt(0, 0, -0.1f), pt(1, 0, -0.102f), pt(1, 1, -0.1f), pt(0, 1, -0.1f),
        pt(0.5f, 0.5f, -0.05f)},
       {1, 3, 0, 2}},
      {"on one line: two points",
       {pt(0, 0, -0.1f), pt(1, 0, -0.1f), pt(2, 0, -0.1f), pt(3, 0, -0.1f), pt(1.5f, 0, -0.1f)},
       {0, 3}},
      {"every other point inside the triangle: three",
       {pt(0, 0, -0.2f), pt(4, 0, -0.1f), pt(0, 4, -0.1f), pt(1, 1, -0.1f), pt(0.5f, 2, -0.1f)},
       {0, 1, 2}},
  };
  for (Case& c : cases) {
    for (size_t i = 0; i < c.in.size(); i++) c.in[i].key = i + 1;
    wqManifold m = {};
    m.normal = wqVec(0, 0, 1);
    wqReduceContacts(&m, c.in.data(), int32_t(c.in.size()));
    ASSERT_EQ(m.pointCount, int32_t(c.out.size())) << c.what;
    for (size_t i = 0; i < c.out.size(); i++) {
      EXPECT_EQ(m.points[i].key, c.in[c.out[i]].key) << c.what << " slot " << i;
      EXPECT_EQ(m.points[i].separation, c.in[c.out[i]].separation);
    }
  }
}

TEST_F(WqSatTest, ClippingKeepsTheInsideAndKeysTheCuts) {
  auto v = [](float x, float y, uint32_t edge) {
    wqClipVertex c = {};
    c.position = wqVec(x, y, 0);
    c.edgeKey = edge;
    c.key = 0x11;
    return c;
  };
  wqClipVertex out[WQ_CLIP_BUFFER];
  wqVector n = wqVec(1, 0, 0);
  wqClipVertex one[1] = {v(-1, 0, 4)};
  EXPECT_EQ(wqClipPolygon(out, one, 1, n, 0, 9), 1);
  EXPECT_EQ(wqClipPolygon(out, one, 1, n, -2, 9), 0);
  EXPECT_EQ(wqClipPolygon(out, one, 0, n, 0, 9), 0);
  wqClipVertex two[2] = {v(2, 0, 6), v(-2, 2, 8)};
  ASSERT_EQ(wqClipPolygon(out, two, 2, n, 0, 9), 2);
  EXPECT_EQ(out[0].position.x, -2.0f);
  EXPECT_VEC3_NEAR(out[1].position, 0, 1, 0, 1e-6f);
  EXPECT_EQ(out[1].key, wqContactKey_Make(9, 6, 1, 1));
  EXPECT_EQ(out[1].edgeKey, 6u);
  // A square cut by x <= 0.5: it starts with the last input vertex.
  wqClipVertex square[4] = {v(0, 0, 0), v(1, 0, 2), v(1, 1, 4), v(0, 1, 6)};
  ASSERT_EQ(wqClipPolygon(out, square, 4, n, 0.5f, 3), 4);
  EXPECT_EQ(out[0].edgeKey, 6u);
  EXPECT_EQ(out[1].edgeKey, 0u);
  EXPECT_VEC3_NEAR(out[2].position, 0.5f, 0, 0, 1e-6f);
  EXPECT_EQ(out[2].key, wqContactKey_Make(3, 0, 1, 1));
  EXPECT_VEC3_NEAR(out[3].position, 0.5f, 1, 0, 1e-6f);
  EXPECT_EQ(out[3].key, wqContactKey_Make(3, 4, 1, 1)) << "cut from the edge that starts at (1, 1)";
}

// A 32-sided incident face on a 42-sided reference face, sized so that its corners poke out
// past every side plane: the clipped polygon reaches 74 corners, more than a clip buffer holds.
TEST_F(WqSatTest, AReferenceFaceOfManyEdgesCannotOverrunTheClipBuffers) {
  auto ring = [](int n, float radius, float phase, std::vector<wqVector>* out) {
    for (int i = 0; i < n; i++) {
      float t = phase + float(i) * 2 * WQ_PI / float(n);
      out->push_back(wqVec(radius * std::cos(t), radius * std::sin(t), 0));
    }
  };
  std::vector<wqVector> big, small;
  ring(42, 1.0f, 0.0f, &big);
  ring(32, 1.1995f, 0.0f, &small);
  wqPolytopeData a, b;
  wqPolytopeData_Init(&a);
  wqPolytopeData_Init(&b);
  wqPolytopeData_MakePrism(&a, big.data(), 42, wqVec(0, 0, 1), 1.0f);
  wqPolytopeData_MakePrism(&b, small.data(), 32, wqVec(0, 0, 1), 1.0f);
  Shape pa(&a), pb(&b);
  wqManifold m = {};
  wqSatCache cache = Fresh();
  wqCollidePolytopes(&m, &cache, pa.p, pb.p, At(0, 0, 1.0f + kR - 0.01f));
  ASSERT_EQ(cache.kind, WQ_SAT_FACE_A);
  EXPECT_EQ(cache.indexA, 43) << "the 42-gon's top cap";
  ASSERT_EQ(m.pointCount, 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(m.points[i].separation, -0.01f, 1e-4f);
    // Inside the side planes, which stand out by the skins.
    EXPECT_LE(std::hypot(m.points[i].position.x, m.points[i].position.y), 1.1975f);
  }
  // The contact spans the face: its four points are far apart.
  EXPECT_GT(wqVec_Length3(m.points[1].position - m.points[0].position), 1.5f);
  wqPolytopeData_Clear(&a);
  wqPolytopeData_Clear(&b);
}

}  // namespace

namespace {

// The point of m with the given key, or null.
const wqManifoldPoint* WithKey(const wqManifold& m, uint64_t key) {
  for (int i = 0; i < m.pointCount; i++) {
    if (m.points[i].key == key) return &m.points[i];
  }
  return nullptr;
}

// A manifold rebuilt from an old one must be the one the clip gives at the same pose.
void ExpectSameAsClip(const wqManifold& got, const wqManifold& clip) {
  ASSERT_EQ(got.pointCount, clip.pointCount);
  EXPECT_VEC3_NEAR(got.normal, clip.normal.x, clip.normal.y, clip.normal.z, 1e-5f);
  for (int i = 0; i < got.pointCount; i++) {
    const wqManifoldPoint* p = WithKey(clip, got.points[i].key);
    ASSERT_NE(p, nullptr) << "point " << i << " is not one the clip finds";
    EXPECT_VEC3_NEAR(got.points[i].position, p->position.x, p->position.y, p->position.z, 1e-4f);
    EXPECT_NEAR(got.points[i].separation, p->separation, 1e-5f);
  }
}

}  // namespace

TEST_F(WqSatTest, AFaceManifoldIsRebuiltFromItsFeaturesOnlyWhileTheClipWouldFindTheSamePoints) {
  const float rest = 1.0f + kR - 0.01f;
  const wqQuat tilt = Convex_AxisAngle(wqVec(1, 0, 0), 0.03f);
  const wqQuat twist = Convex_AxisAngle(wqVec(0, 0, 1), 0.002f);
  struct Case {
    const char* name;
    bool slabA, slabB;
    wqQuat rotationA;
    wqTransform before, after;
    uint8_t refreshes;  // already made in a row
    bool rebuilt;
  };
  const Case cases[] = {
      {"a cube resting on a cube, nudged and turned", false, false, wqQuat_Identity(), At(0.1f, -0.05f, rest),
       At(0.102f, -0.049f, rest + 0.0005f, twist), 0, true},
      {"a quarter over a corner (a vertex, two cuts, the corner)", false, false, wqQuat_Identity(),
       At(0.5f, 0.5f, rest), At(0.502f, 0.499f, rest + 0.001f), 0, true},
      {"over the slab's edge (two vertices, two cuts)", true, false, wqQuat_Identity(), At(2.0f, 0.2f, rest),
       At(2.003f, 0.2f, rest), 2, true},
      {"lifted along the normal by more than a quarter slop, still touching", false, false, wqQuat_Identity(),
       At(0.1f, -0.05f, rest - 0.04f), At(0.1f, -0.05f, rest - 0.02f), 0, false},
      {"lifted off", false, false, wqQuat_Identity(), At(0.1f, -0.05f, rest), At(0.1f, -0.05f, rest + 0.012f), 0,
       false},
      {"slid until two of four vertices leave the slab", true, false, wqQuat_Identity(), At(1.6f, 0.2f, rest),
       At(1.8f, 0.2f, rest), 0, false},
      {"slid back until the cut edges lie wholly on the slab", true, false, wqQuat_Identity(), At(2.0f, 0.2f, rest),
       At(1.4f, 0.2f, rest), 0, false},
      {"slid until the corner leaves the incident face", false, false, wqQuat_Identity(), At(0.5f, 0.5f, rest),
       At(-0.6f, 0.5f, rest), 0, false},
      {"one step before the rebuilds in a row run out", false, false, wqQuat_Identity(), At(0.1f, -0.05f, rest),
       At(0.102f, -0.049f, rest), WQ_CLIP_MAX_REFRESHES - 1, true},
      {"once the rebuilds in a row have run out", false, false, wqQuat_Identity(), At(0.1f, -0.05f, rest),
       At(0.102f, -0.049f, rest), WQ_CLIP_MAX_REFRESHES, false},
      {"the slab's face as the reference over a tilted cube", false, true, tilt, At(0, 0, 1.0f + kR - 0.06f),
       At(0.002f, 0.001f, 1.0f + kR - 0.0595f), 0, true},
  };
  const wqManifold empty = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shape a(c.slabA ? &slab : &cube, At(0, 0, 0, c.rotationA)), b(c.slabB ? &slab : &cube);
    wqManifold old = {}, got = {}, clip = {};
    wqSatCache cache = Fresh();
    wqCollidePolytopesAfter(&old, &cache, &empty, a.p, b.p, c.before);
    ASSERT_EQ(old.pointCount, 4);
    ASSERT_EQ(cache.kind, c.slabB ? WQ_SAT_FACE_B : WQ_SAT_FACE_A);
    cache.refreshes = c.refreshes;
    wqSatCache clipCache = cache;
    wqCollidePolytopesAfter(&got, &cache, &old, a.p, b.p, c.after);
    EXPECT_EQ(cache.refreshes, c.rebuilt ? c.refreshes + 1 : 0);
    wqCollidePolytopes(&clip, &clipCache, a.p, b.p, c.after);
    ExpectSameAsClip(got, clip);
  }
}

// An archive's manifold may name anything: keys of features the polytopes do not have, of
// another face or of kinds the clip never makes are clipped again.
TEST_F(WqSatTest, KeysNamingNoFeatureOfTheFaceAreClippedAgain) {
  Shape a(&cube), b(&cube);
  const wqTransform at = At(0.5f, 0.5f, 1.0f + kR - 0.01f);
  const uint64_t keys[] = {
      wqContactKey_Make(4, 200, WQ_FEATURE_FACE, WQ_FEATURE_VERTEX),  // no such vertex
      wqContactKey_Make(3, 0, WQ_FEATURE_FACE, WQ_FEATURE_VERTEX),    // another face
      wqContactKey_Make(0, 250, WQ_FEATURE_EDGE, WQ_FEATURE_EDGE),    // no such half-edge
      wqContactKey_Make(254, 0, WQ_FEATURE_EDGE, WQ_FEATURE_EDGE),    // no edge of the face
      wqContactKey_Make(4, 0, 7, 9),                                  // no such kinds
      0,  // the point's own key with a high word, which the clip never sets
  };
  const wqManifold empty = {};
  for (uint64_t key : keys) {
    SCOPED_TRACE(key);
    wqManifold old = {}, got = {}, clip = {};
    wqSatCache cache = Fresh();
    wqCollidePolytopesAfter(&old, &cache, &empty, a.p, b.p, at);
    ASSERT_EQ(old.pointCount, 4);
    old.points[2].key = key != 0 ? key : old.points[2].key | uint64_t{1} << 40;
    wqSatCache clipCache = cache;
    wqCollidePolytopesAfter(&got, &cache, &old, a.p, b.p, at);
    EXPECT_EQ(cache.refreshes, 0);
    wqCollidePolytopes(&clip, &clipCache, a.p, b.p, at);
    ExpectSameAsClip(got, clip);
  }
}
