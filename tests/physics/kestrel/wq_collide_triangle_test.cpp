#include "physics/kestrel/wq_collide_triangle.h"

#include <gtest/gtest.h>

#include "kestrel_test.h"
#include "physics/kestrel/wq_polytope_data.h"

namespace {

// The triangle A (0, -5), B (5, 0), C (0, 5) at z = 0, facing +z, index 17. Its edge CA runs
// along x = 0; the neighbour across it has its third point at (-5, 0, fold): flat for 0, a
// ridge folding down for negative folds, a concave corner for positive ones. The other edges
// are open.
wqTriangle Right(float fold, bool neighbour = true) {
  wqTriangle t;
  t.vertices[0] = wqVec(0, -5, 0);
  t.vertices[1] = wqVec(5, 0, 0);
  t.vertices[2] = wqVec(0, 5, 0);
  for (int k = 0; k < 3; k++) t.neighbours[k] = t.vertices[(k + 2) % 3];
  for (int k = 0; k < 6; k++) t.ids[k] = uint32_t(k);
  t.ids[3] = t.ids[4] = WQ_TRIANGLE_NO_ID;
  if (neighbour) {
    t.neighbours[2] = wqVec(-5, 0, fold);
    t.neighbourFlags[2] = 1;
  } else {
    t.ids[5] = WQ_TRIANGLE_NO_ID;
  }
  t.triangleIndex = 17;
  return t;
}

// The flat neighbour itself: A, C and the point across, facing +z.
wqTriangle Left() {
  wqTriangle t;
  t.vertices[0] = wqVec(0, -5, 0);
  t.vertices[1] = wqVec(0, 5, 0);
  t.vertices[2] = wqVec(-5, 0, 0);
  for (int k = 0; k < 3; k++) t.neighbours[k] = t.vertices[(k + 2) % 3];
  for (int k = 0; k < 6; k++) t.ids[k] = uint32_t(10 + k);
  t.ids[4] = t.ids[5] = WQ_TRIANGLE_NO_ID;
  t.neighbours[0] = wqVec(5, 0, 0);
  t.neighbourFlags[0] = 1;
  t.triangleIndex = 18;
  return t;
}

void ExpectTagged(const wqManifold& m, int32_t index) {
  for (int i = 0; i < m.pointCount; i++) EXPECT_EQ(uint32_t(m.points[i].key >> 32), uint32_t(index));
}

class WqCollideTriangleTest : public KestrelTest {
 protected:
  wqManifold Sphere(const wqTriangle& t, wqVector centre, float radius = 0.5f) {
    wqSphere s;
    wqSphere_Set(&s, centre, radius);
    wqSimplexCache cache;
    wqSimplexCache_Reset(&cache);
    wqManifold m = {};
    wqCollideTriangleSphere(&m, &cache, &t, s);
    ExpectTagged(m, t.triangleIndex);
    return m;
  }
  wqManifold Capsule(const wqTriangle& t, wqVector a, wqVector b, float radius = 0.5f) {
    wqCapsule c;
    wqCapsule_Set(&c, a, b, radius);
    wqSimplexCache cache;
    wqSimplexCache_Reset(&cache);
    wqManifold m = {};
    wqCollideTriangleCapsule(&m, &cache, &t, c);
    ExpectTagged(m, t.triangleIndex);
    return m;
  }
};

// A ball just past the edge CA, over the neighbour: the closest point of this triangle is on
// the edge, so its normal leans 20 degrees across it.
TEST_F(WqCollideTriangleTest, ASphereLeaningAcrossAnEdgeIsLeftToTheNeighbour) {
  struct Case {
    const char* what;
    wqTriangle t;
    bool point;
  } cases[] = {
      {"a flat neighbour makes that contact itself", Right(0), false},
      {"a concave corner: the other face makes it", Right(2), false},
      {"a ridge folded down 22 degrees keeps it", Right(-2), true},
      {"an open edge keeps it", Right(0, false), true},
  };
  const wqVector past = wqVec(-0.2f, 0, 0.55f);
  for (const Case& c : cases) {
    wqManifold m = Sphere(c.t, past);
    ASSERT_EQ(m.pointCount, c.point ? 1 : 0) << c.what;
    if (c.point) {
      wqVector n = wqVec_NormalizeOr(past, wqVec_Zero());
      EXPECT_VEC3_NEAR(m.normal, n.x, n.y, n.z, 1e-4f) << c.what;
    }
    // Over the face, every kind of edge gives the face contact.
    m = Sphere(c.t, wqVec(0.2f, 0, 0.55f));
    ASSERT_EQ(m.pointCount, 1) << c.what;
    EXPECT_VEC3_NEAR(m.normal, 0, 0, 1, 1e-5f);
    EXPECT_NEAR(m.points[0].separation, 0.55f - 0.5f - WQ_TRIANGLE_SKIN, 1e-4f);
  }
  // The neighbour does make the contact the first triangle left to it, straight up.
  wqManifold m = Sphere(Left(), past);
  ASSERT_EQ(m.pointCount, 1);
  EXPECT_VEC3_NEAR(m.normal, 0, 0, 1, 1e-5f);
  // Within 5 degrees of the face, the limits are not asked.
  m = Sphere(Right(0), wqVec(-0.02f, 0, 0.55f));
  EXPECT_EQ(m.pointCount, 1);
}

TEST_F(WqCollideTriangleTest, NothingBehindTheFaceTouches) {
  for (float z : {-0.01f, -0.3f, -2.0f}) {
    EXPECT_EQ(Sphere(Right(0), wqVec(1, 0, z)).pointCount, 0) << z;
    EXPECT_EQ(Capsule(Right(0), wqVec(1, -1, z), wqVec(1, 1, z)).pointCount, 0) << z;
  }
  EXPECT_EQ(Capsule(Right(0), wqVec(1, 0, 0.3f), wqVec(1, 0, 0.3f)).pointCount, 0)
      << "a capsule whose points coincide";
}

// A capsule lying across the edge CA, 0.55 above the plane: the crossing point on a flat
// shared edge is dropped, so each triangle keeps only the end over its own face.
TEST_F(WqCollideTriangleTest, ACapsuleAcrossASharedEdgeKeepsOnlyItsEnds) {
  struct Case {
    const char* what;
    wqTriangle t;
    int points;
  } cases[] = {
      {"flat", Right(0), 1},
      {"a ridge folded down", Right(-2), 2},
  };
  for (const Case& c : cases) {
    wqManifold m = Capsule(c.t, wqVec(-1, 0, 0.55f), wqVec(1, 0, 0.55f));
    ASSERT_EQ(m.pointCount, c.points) << c.what;
    EXPECT_VEC3_NEAR(m.normal, 0, 0, 1, 1e-5f);
    bool end = false;
    for (int i = 0; i < m.pointCount; i++) {
      end |= std::fabs(m.points[i].position.x - 1.0f) < 1e-4f;
      EXPECT_NEAR(m.points[i].separation, 0.55f - 0.5f - WQ_TRIANGLE_SKIN, 1e-4f) << c.what;
    }
    EXPECT_TRUE(end) << c.what << ": the end over the face";
  }
  wqManifold m = Capsule(Left(), wqVec(-1, 0, 0.55f), wqVec(1, 0, 0.55f));
  ASSERT_EQ(m.pointCount, 1) << "the neighbour keeps its own end";
  EXPECT_NEAR(m.points[0].position.x, -1.0f, 1e-4f);
}

// Boxes against the triangle: face contacts tagged with its index, nothing from behind, and
// no edge contact on a flat shared edge.
TEST_F(WqCollideTriangleTest, BoxesRestOnTheFaceAndNotOnSharedEdges) {
  wqPolytopeData data;
  wqPolytopeData_Init(&data);
  wqPolytopeData_MakeBox(&data, wqVec(0.5f, 0.5f, 0.5f));
  alignas(16) unsigned char memory[sizeof(wqPolytope)];
  wqPolytope* cube = wqPolytope_Construct(memory);
  wqPolytope_CopyFromData(cube, &data, {wqQuat_Identity(), wqVec_Zero()}, 1.0f, nullptr, true);
  const float rest = 0.5f + 2 * WQ_TRIANGLE_SKIN - 0.02f;
  auto collide = [&](const wqTriangle& t, const wqTransform& xf) {
    wqSatCache cache = {};
    wqManifold m = {};
    wqCollideTrianglePolytope(&m, &cache, &t, cube, xf);
    ExpectTagged(m, t.triangleIndex);
    return m;
  };
  wqManifold m = collide(Right(0), {wqQuat_Identity(), wqVec(1.5f, 0, rest)});
  ASSERT_EQ(m.pointCount, 4) << "resting on the face";
  EXPECT_VEC3_NEAR(m.normal, 0, 0, 1, 1e-5f);
  for (int i = 0; i < 4; i++) EXPECT_NEAR(m.points[i].separation, -0.02f, 1e-4f);

  EXPECT_EQ(collide(Right(0), {wqQuat_Identity(), wqVec(1.5f, 0, -0.2f)}).pointCount, 0)
      << "its centre behind the plane";

  // Turned about z and straddling the shared edge: whatever either triangle makes faces up.
  wqTransform across = {Kestrel_AxisAngle(wqVec(0, 0, 1), 0.6f), wqVec(0.1f, 0.3f, rest)};
  int total = 0;
  for (const wqTriangle& t : {Right(0), Left()}) {
    m = collide(t, across);
    total += m.pointCount;
    if (m.pointCount) {
      EXPECT_VEC3_NEAR(m.normal, 0, 0, 1, 1e-5f);
    }
  }
  EXPECT_GE(total, 4) << "the two triangles hold it up";
  cube->~wqPolytope();
  wqPolytopeData_Clear(&data);
}

}  // namespace
