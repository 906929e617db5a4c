/*
 * Checks the contacts a unit cube gives against spheres and capsules, then drops such a cube on a
 * slab through whole world steps. The fixture builds one cube with its faces at plus and minus
 * 0.5, and its helpers collide a shape with it through a shared simplex cache, which the table
 * loops reset so that no case seeds the next. Expected normals point from the cube to the other
 * shape, and a negative separation means overlap.
 */
#include "physics/kestrel/wq_collide_polytope.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kestrel_convex_test.h"
#include "kestrel_test.h"
#include "physics/kestrel/wq_sat.h"

namespace {

// Contact starts this far outside a face: a sphere of radius 1 gives a point while its centre is
// less than 1.0984 above it. Two hulls add it once each, hence 2 * kSkin in the last test.
constexpr float kSkin = 0.0984251946f;

// Byte 0 is the lowest. In the keys read here it holds the cube's feature index, and bytes 2 and 3
// hold the feature kinds.
uint8_t KeyByte(uint64_t key, int b) { return uint8_t(key >> (8 * b)); }

class WqCollidePolytopeTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    wqPolytopeData_Init(&data);
    wqPolytopeData_MakeBox(&data, wqVec(0.5f, 0.5f, 0.5f));
    cube = wqPolytope_Construct(memory);
    wqPolytope_CopyFromData(cube, &data, {wqQuat_Identity(), wqVec_Zero()}, 1.0f, nullptr, true);
    wqSimplexCache_Reset(&cache);
  }
  void TearDown() override {
    // The cube was constructed in raw storage, so its destructor is run by hand, before the data
    // it was built from is cleared.
    cube->~wqPolytope();
    wqPolytopeData_Clear(&data);
    KestrelTest::TearDown();
  }
  wqManifold Sphere(const wqVector& c, float r) {
    wqSphere s;
    wqSphere_Set(&s, c, r);
    wqManifold m = {};
    wqCollideConvexSphere(&m, &cache, cube, s);
    return m;
  }
  wqManifold Capsule(const wqVector& a, const wqVector& b, float r) {
    wqCapsule c;
    wqCapsule_Set(&c, a, b, r);
    wqManifold m = {};
    wqCollidePolytopeCapsule(&m, &cache, cube, c);
    return m;
  }
  wqPolytopeData data;
  alignas(16) unsigned char memory[sizeof(wqPolytope)];
  wqPolytope* cube;
  wqSimplexCache cache;
};

TEST_F(WqCollidePolytopeTest, ASphereAboveTheTopFace) {
  // The second height is just past radius plus skin and must give nothing. The last leaves the
  // centre barely outside, with only 0.004 of distance to take a direction from.
  struct Case {
    float height;  // of the centre above the top face
    int points;
  } cases[] = {{3.0f, 0}, {1.0984252f + 1e-4f, 0}, {1.05f, 1}, {0.5f, 1}, {0.004f, 1}};
  for (const Case& c : cases) {
    wqSimplexCache_Reset(&cache);
    wqManifold m = Sphere(wqVec(0.1f, -0.2f, 0.5f + c.height), 1.0f);
    ASSERT_EQ(m.pointCount, c.points) << c.height;
    if (!c.points) continue;
    EXPECT_VEC3_NEAR(m.normal, 0, 0, 1, 1e-5f);
    EXPECT_NEAR(m.points[0].separation, c.height - 1.0984251946f, 1e-5f) << c.height;
    // This is the sphere's lowest point moved down by the skin: at height 1.05 the centre is at
    // 1.55 and the point at 0.4516.
    EXPECT_VEC3_NEAR(m.points[0].position, 0.1f, -0.2f, 0.5f + c.height - 1.0984251946f, 1e-5f);
    EXPECT_EQ(m.points[0].key, 0u);
  }
  // The cache carries the face's vertices to the next call.
  EXPECT_GE(wqSimplexCache_Count(cache), 1);
}

TEST_F(WqCollidePolytopeTest, ASphereWithItsCentreInsideTakesTheShallowestFace) {
  struct Case {
    wqVector c;
    wqVector n;
    float depth;  // of the centre behind that face
  } cases[] = {
      {wqVec(0.1f, 0.0f, 0.45f), wqVec(0, 0, 1), 0.05f},
      {wqVec(-0.4f, 0.1f, 0.0f), wqVec(-1, 0, 0), 0.1f},
      {wqVec(0.0f, 0.3f, -0.1f), wqVec(0, 1, 0), 0.2f},
  };
  for (const Case& c : cases) {
    wqSimplexCache_Reset(&cache);
    wqManifold m = Sphere(c.c, 0.25f);
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_VEC3_NEAR(m.normal, c.n.x, c.n.y, c.n.z, 1e-6f);
    // The depth of the centre adds to radius and skin: 0.05 behind the top face gives -0.05 - 0.25
    // - 0.0984 = -0.3984.
    EXPECT_NEAR(m.points[0].separation, -c.depth - 0.25f - kSkin, 1e-5f);
  }
}

TEST_F(WqCollidePolytopeTest, ACapsuleLyingOnTheTopFaceGivesTwoPoints) {
  float z = 0.5f + kSkin + 0.2f - 0.01f;  // radius 0.2, 0.01 deep
  wqManifold m = Capsule(wqVec(-0.3f, 0.1f, z), wqVec(0.3f, 0.1f, z), 0.2f);
  ASSERT_EQ(m.pointCount, 2);
  EXPECT_VEC3_NEAR(m.normal, 0, 0, 1, 1e-5f);
  EXPECT_EQ(m.points[0].key, wqContactKey_Make(4, 0, WQ_FEATURE_FACE, WQ_FEATURE_VERTEX));
  EXPECT_EQ(m.points[1].key, wqContactKey_Make(4, 1, WQ_FEATURE_FACE, WQ_FEATURE_VERTEX));
  EXPECT_VEC3_NEAR(m.points[0].position, -0.3f, 0.1f, z - 0.2f, 1e-5f);
  EXPECT_VEC3_NEAR(m.points[1].position, 0.3f, 0.1f, z - 0.2f, 1e-5f);
  EXPECT_NEAR(m.points[0].separation, -0.01f, 1e-5f);

  // Off the face's +x edge the second end is cut at the side plane, keyed by that edge.
  wqSimplexCache_Reset(&cache);
  m = Capsule(wqVec(0.2f, 0.1f, z), wqVec(0.9f, 0.1f, z), 0.2f);
  ASSERT_EQ(m.pointCount, 2);
  EXPECT_EQ(m.points[0].key, wqContactKey_Make(4, 0, WQ_FEATURE_FACE, WQ_FEATURE_VERTEX));
  // The cut is at the face's true edge, x = 0.5; a side plane moved out by the skin would give
  // 0.5984.
  EXPECT_NEAR(m.points[1].position.x, 0.5f, 1e-5f) << "the side planes are not pushed out";
  uint8_t edge = KeyByte(m.points[1].key, 0);
  EXPECT_EQ(KeyByte(m.points[1].key, 2), WQ_FEATURE_EDGE);
  EXPECT_EQ(KeyByte(m.points[1].key, 3), WQ_FEATURE_EDGE);
  EXPECT_EQ(cube->vertices[cube->halfEdges[edge].origin].x, 0.5f);
  EXPECT_EQ(cube->vertices[cube->halfEdges[edge + 1].origin].x, 0.5f);
  EXPECT_EQ(cube->vertices[cube->halfEdges[edge].origin].z, 0.5f);
}

TEST_F(WqCollidePolytopeTest, ACapsuleStandingUprightTouchesWithItsLowerEnd) {
  float z = 0.5f + kSkin + 0.2f - 0.01f;
  // Swapping the ends must change only the end index in the key. The other end is 1 higher, at a
  // separation of 0.99, and gives no point.
  for (int lower = 0; lower < 2; lower++) {
    wqSimplexCache_Reset(&cache);
    wqVector low = wqVec(0.1f, 0.1f, z), high = wqVec(0.1f, 0.1f, z + 1.0f);
    wqManifold m = lower == 0 ? Capsule(low, high, 0.2f) : Capsule(high, low, 0.2f);
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.points[0].key, wqContactKey_Make(4, lower, WQ_FEATURE_FACE, WQ_FEATURE_VERTEX));
    EXPECT_NEAR(m.points[0].separation, -0.01f, 1e-5f);
    EXPECT_VEC3_NEAR(m.normal, 0, 0, 1, 1e-5f);
  }
}

TEST_F(WqCollidePolytopeTest, ACapsuleAcrossAnEdgeTouchesTheEdge) {
  // The cube's top +x edge runs along y at (0.5, 0.5); the capsule crosses it diagonally above.
  float s = std::sqrt(0.5f);
  float d = 0.2f + kSkin - 0.01f;  // from the edge to the axis
  // The axis is at right angles to (s, 0, s), so mid is its nearest point to the edge: d = 0.2884
  // puts it near (0.704, 0, 0.704).
  wqVector mid = wqVec(0.5f + s * d, 0, 0.5f + s * d);
  wqManifold m = Capsule(mid + wqVec(-0.3f, -0.4f, 0.3f), mid + wqVec(0.3f, 0.4f, -0.3f), 0.2f);
  ASSERT_EQ(m.pointCount, 1);
  EXPECT_VEC3_NEAR(m.normal, s, 0, s, 1e-4f);
  EXPECT_NEAR(m.points[0].separation, -0.01f, 1e-4f);
  int edge = wqPolytope_FindEdge(cube, 2, 6);  // (+,-,+) to (+,+,+)
  ASSERT_GE(edge, 0);
  EXPECT_EQ(m.points[0].key,
            wqContactKey_Make(uint32_t(edge), 0, WQ_FEATURE_EDGE, WQ_FEATURE_EDGE));
}

// Once the core is inside the hull their distance is 0 and gives no direction, so the normal has
// to come from comparing depths along axes.
TEST_F(WqCollidePolytopeTest, ACapsuleWhoseCoreEntersTheCubeUsesTheAxes) {
  // In the second case only the end at x = 0.4 is inside, hence one point. The last is a miss: 2.5
  // from the cube against a radius of 0.1.
  struct Case {
    const char* what;
    wqVector a, b;
    int points;
    wqVector n;
  } cases[] = {
      {"lying just inside the top face", wqVec(-0.3f, 0, 0.45f), wqVec(0.3f, 0, 0.45f), 2,
       wqVec(0, 0, 1)},
      {"poking into the +x face", wqVec(0.4f, 0, 0), wqVec(1.4f, 0, 0), 1, wqVec(1, 0, 0)},
      {"far from it along x", wqVec(3, 0, 0), wqVec(4, 0, 0), 0, wqVec(0, 0, 0)},
  };
  for (const Case& c : cases) {
    wqSimplexCache_Reset(&cache);
    wqManifold m = Capsule(c.a, c.b, 0.1f);
    ASSERT_EQ(m.pointCount, c.points) << c.what;
    if (!c.points) continue;
    EXPECT_VEC3_NEAR(m.normal, c.n.x, c.n.y, c.n.z, 1e-5f);
    for (int i = 0; i < m.pointCount; i++) EXPECT_LT(m.points[i].separation, 0.0f) << c.what;
  }
}

// Through the world step: a box dropped on a static box comes to rest on it.
TEST_F(WqCollidePolytopeTest, ABoxSettlesOnABoxThroughTheStep) {
  wqWorldSettings settings = Kestrel_Settings();
  uint16_t world = wqWorld_Create(settings);
  wqWorld_SetGravity(world, wqVec(0, 0, -386.09f));
  wqPolytopeData ground;
  wqPolytopeData_Init(&ground);
  wqPolytopeData_MakeBox(&ground, wqVec(20, 20, 1));
  auto def = [](const wqPolytopeData* d, float density) {
    wqFixtureDef f = Kestrel_SphereDef(wqVec(0, 0, 0), 0.0f, density);
    f.shapeKind = WQ_FIXTURE_POLYTOPE;
    f.friction = 0.5f;
    f.addToMoveBuffer = 1;
    f.polytope.data = d;
    f.polytope.rotation = wqQuat_Identity();
    f.polytope.scale = 1.0f;
    f.polytope.shareData = 1;
    return f;
  };
  wqBodyHandle floor = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, -1), WQ_BODY_STATIC));
  wqFixture_Create(floor, def(&ground, 0));
  wqBodyDef bd = Kestrel_BodyDef(wqVec(0, 0, 3));
  // Tilted, so the box lands on a corner and has to topple flat.
  bd.rotation = Convex_AxisAngle(wqVec(1, 1, 0), 0.3f);
  wqBodyHandle box = wqBody_Create(world, bd);
  wqFixture_Create(box, def(&data, 1.0f));
  // Two seconds in all; the fall takes about 0.1 and the rest is for settling.
  for (int i = 0; i < 120; i++) wqWorld_Step(world, 1.0f / 60.0f, 8, 2, 1);
  wqVector p = wqBody_GetPosition(box);
  EXPECT_NEAR(p.z, 0.5f + 2 * kSkin - WQ_LINEAR_SLOP, 0.01f) << "resting on its face, a slop deep";
  EXPECT_NEAR(p.x, 0.0f, 0.5f);
  EXPECT_LT(wqVec_Length3(wqBody_GetLinearVelocity(box)), 1.0f);
  wqQuat q = wqBody_GetRotation(box);
  wqVector up = wqQuat_Rotate(q, wqVec(0, 0, 1));
  // The box's own z axis may end up along x, y or z, either way round; 0.999 allows it about 2.6
  // degrees off.
  float flat = std::max({std::fabs(up.x), std::fabs(up.y), std::fabs(up.z)});
  EXPECT_GT(flat, 0.999f) << "a face down";
  // The world goes first, while the hull data its fixtures were defined with still exists.
  wqWorld_Destroy(world);
  wqPolytopeData_Clear(&ground);
}

}  // namespace
