#include <gtest/gtest.h>

#include <cmath>

#include "cm_builder.h"
#include "collision/cm_load.h"
#include "collision/cm_local.h"
#include "collision/cm_trace.h"
#include "collision/cm_triangle.h"

namespace {

constexpr uint32_t kTerrain = 0x2;
constexpr uint32_t kTerrainFlags = 0x300;

// A floor triangle in z = 0 whose edge P1 P2 lies on x = 0 (the triangle covers x <= 0):
// P0 (-200, 0), P1 (0, 100), P2 (0, -100); its face normal (P0 - P2) x (P0 - P1) points up.
CmTriangleDesc FloorTriangle(uint8_t walkableEdges) {
  return {{{-200, 0, 0}, {0, 100, 0}, {0, -100, 0}}, walkableEdges};
}

class TriangleScene : public ::testing::Test {
 protected:
  void Build(uint8_t walkableEdges, std::vector<TerrainBorder> borders = {}) {
    const uint16_t material = b.AddMaterial(kTerrainFlags, kTerrain);
    CmMeshDesc mesh;
    mesh.material = material;
    mesh.triangles.push_back(FloorTriangle(walkableEdges));
    mesh.borders = std::move(borders);
    b.AddMesh(mesh);
    CmInstall(&b);
  }
  TraceResult Trace(const float* s, const float* e, const Bounds& shape,
                    const TraceOptions* opt = nullptr) {
    TraceResult r;
    CM_TraceWorld(&r, s, e, &shape, kTerrain, nullptr, opt);
    return r;
  }
  CmMapBuilder b;
};

TEST_F(TriangleScene, PointHitsTheFaceWithoutSkinAndTakesTheMaterial) {
  Build(0);
  const float s[3] = {-50, 0, 50}, e[3] = {-50, 0, -50};
  const TraceResult r = Trace(s, e, CmShape(0, 0, 0));
  EXPECT_EQ(r.fraction, 0.5f);
  EXPECT_EQ(r.normal[2], 1.0f);
  EXPECT_EQ(r.contents, kTerrain);
  EXPECT_EQ(r.surfaceFlags, kTerrainFlags);
  EXPECT_EQ(r.walkable, 1);
}

TEST_F(TriangleScene, PointExactlyOnAnEdgeHits) {
  Build(0);
  const float s[3] = {0, 0, 50}, e[3] = {0, 0, -50};
  EXPECT_EQ(Trace(s, e, CmShape(0, 0, 0)).fraction, 0.5f);
  const float out[3] = {0.01f, 0, 50}, outEnd[3] = {0.01f, 0, -50};
  EXPECT_EQ(Trace(out, outEnd, CmShape(0, 0, 0)).fraction, 1.0f);
}

TEST_F(TriangleScene, SphereOnTheFaceStopsRadiusAndSkinAbove) {
  Build(0);
  const float s[3] = {-100, 0, 50}, e[3] = {-100, 0, -50};
  const TraceResult r = Trace(s, e, CmShape(15, 15, 15));
  EXPECT_FLOAT_EQ(r.fraction, (50.0f - 15 - 0.125f) / 100.0f);
  EXPECT_EQ(r.normal[2], 1.0f);
}

TEST_F(TriangleScene, EdgeContactTakesTheWalkableBitOfTheEdge) {
  // A sphere of radius 15 falling 13 units beside the edge x = 0 touches the edge line when
  // 13^2 + z^2 = 15.125^2: its normal z is about 0.51, too steep by the normal alone.
  const float R = 15.125f;
  const float z = std::sqrt(R * R - 13.0f * 13.0f);
  struct Case {
    uint8_t bits;
    uint8_t walkable;
  } cases[] = {{1, 1}, {0, 0}, {6, 0}};  // bit 0 is the edge P1 P2
  for (const Case& c : cases) {
    b.~CmMapBuilder();
    new (&b) CmMapBuilder();
    Build(c.bits);
    const float s[3] = {13, 0, 50}, e[3] = {13, 0, -50};
    const TraceResult r = Trace(s, e, CmShape(15, 15, 15));
    EXPECT_NEAR(r.fraction, (50.0f - z) / 100.0f, 1e-5f);
    EXPECT_NEAR(r.normal[0], 13.0f / R, 1e-4f);
    EXPECT_NEAR(r.normal[2], z / R, 1e-4f);
    EXPECT_EQ(r.walkable, c.walkable) << int(c.bits);
  }
}

TEST_F(TriangleScene, SphereBesideACornerTouchesTheCorner) {
  // Corner P2 (0, -100, 0); the sphere falls at (3, -104): 5 units off the corner horizontally.
  Build(0);
  const float R = 15.125f;
  const float z = std::sqrt(R * R - 25.0f);
  const float s[3] = {3, -104, 50}, e[3] = {3, -104, -50};
  const TraceResult r = Trace(s, e, CmShape(15, 15, 15));
  EXPECT_NEAR(r.fraction, (50.0f - z) / 100.0f, 1e-5f);
  EXPECT_NEAR(r.normal[0], 3.0f / R, 1e-4f);
  EXPECT_NEAR(r.normal[1], -4.0f / R, 1e-4f);
  EXPECT_NEAR(r.normal[2], z / R, 1e-4f);
  // 16 units off the corner: clear.
  const float s2[3] = {0, -116.2f, 50}, e2[3] = {0, -116.2f, -50};
  EXPECT_EQ(Trace(s2, e2, CmShape(15, 15, 15)).fraction, 1.0f);
}

TEST_F(TriangleScene, ParallelMotionNeedsTheOption) {
  Build(0);
  // A sphere 10 above the face (radius 15) sliding along it.
  const float s[3] = {-100, -20, 10}, e[3] = {-100, 20, 10};
  EXPECT_EQ(Trace(s, e, CmShape(15, 15, 15)).fraction, 1.0f);
  const TraceOptions parallel = {0, 0, 0, 1, 0};
  const TraceResult r = Trace(s, e, CmShape(15, 15, 15), &parallel);
  EXPECT_EQ(r.fraction, 0.0f);
  EXPECT_EQ(r.startSolid, 1);
  EXPECT_EQ(r.normal[2], 1.0f);
}

TEST_F(TriangleScene, BorderStopsAHorizontalCapsuleWithAFlatNormal) {
  // The border line x = 50 (normal (-1, 0), dist -50) at height 40, for y from -100 to 100.
  Build(0, {{{-1, 0}, -50, 40, 0, -100, 200}});
  const float s[3] = {0, 0, 40}, e[3] = {100, 0, 40};
  const TraceResult r = Trace(s, e, CmShape(15, 15, 35));
  EXPECT_FLOAT_EQ(r.fraction, (50.0f - 15.125f) / 100.0f);
  EXPECT_EQ(r.normal[0], -1.0f);
  EXPECT_EQ(r.normal[1], 0.0f);
  EXPECT_EQ(r.normal[2], 0.0f);
  // A sphere (no cylinder part) ignores borders.
  EXPECT_EQ(Trace(s, e, CmShape(15, 15, 15)).fraction, 1.0f);
  // Passing 10 beyond the border's end (50, 100): its end post stops the capsule when
  // (x - 50)^2 + 10^2 = 15.125^2.
  const float s2[3] = {0, 110, 40}, e2[3] = {100, 110, 40};
  const TraceResult post = Trace(s2, e2, CmShape(15, 15, 35));
  EXPECT_NEAR(post.fraction, (50.0f - std::sqrt(15.125f * 15.125f - 100.0f)) / 100.0f, 1e-5f);
  EXPECT_EQ(post.normal[0], -1.0f);
  // 16 beyond it: clear.
  const float s3[3] = {0, 116, 40}, e3[3] = {100, 116, 40};
  EXPECT_EQ(Trace(s3, e3, CmShape(15, 15, 35)).fraction, 1.0f);
}

TEST_F(TriangleScene, StationaryCapsuleOverlapsTheTriangle) {
  Build(0);
  struct Case {
    float p[3];
    Bounds shape;
    bool solid;
  } cases[] = {
      {{-100, 0, 14}, CmShape(15, 15, 15), true},   // sphere reaching 1 below the face
      {{-100, 0, 16}, CmShape(15, 15, 15), false},  // 1 above it
      {{10, 0, 5}, CmShape(15, 15, 15), true},      // beside the edge, within the radius
      {{-100, 0, 30}, CmShape(15, 15, 35), true},   // the capsule's cylinder reaches down
      {{-100, 0, 60}, CmShape(15, 15, 35), false},
  };
  for (const Case& c : cases) {
    const TraceResult r = Trace(c.p, c.p, c.shape);
    EXPECT_EQ(r.allSolid, c.solid ? 1 : 0) << c.p[0] << " " << c.p[2];
    if (c.solid) {
      EXPECT_EQ(r.contents, kTerrain);
    }
  }
}

TEST_F(TriangleScene, SightIdOfATriangleGroupAndItsBounds) {
  Build(0);
  const float s[3] = {-50, 0, 50}, e[3] = {-50, 0, -50};
  const Bounds point{};
  const uint32_t id = CM_SightTrace(0, s, e, &point, 0, kTerrain, nullptr);
  const CollisionMap* map = CM_GetCollisionMap();
  const CollisionLeaf* leaf = nullptr;
  for (uint32_t i = 0; i < map->leafCount; ++i) {
    if (map->leaves[i].aabbCount) leaf = &map->leaves[i];
  }
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(id, map->worldTree.brushCount + 1u + leaf->firstAabb);
  Bounds bounds;
  CM_GetSightHitBounds(id, &bounds);
  EXPECT_EQ(bounds.centre[0], -100.0f);
}

TEST(CmTriangleGeometry, PointAndCapsuleDistances) {
  const float p0[3] = {0, 0, 0}, p1[3] = {10, 0, 0}, p2[3] = {0, 10, 0};
  const float* v[3] = {p0, p1, p2};
  struct Case {
    float p[3];
    float distSq;
  } cases[] = {
      {{2, 2, 3}, 9},       // above the face
      {{-3, -4, 0}, 25},    // nearest the corner P0
      {{5, -2, 0}, 4},      // nearest the edge P0 P1
      {{10, 10, 0}, 50},    // nearest the hypotenuse midpoint (5, 5)
      {{12, 0, 1}, 5},      // nearest the corner P1
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(CM_PointTriangleDistSq(c.p, v), c.distSq);
  }
  const float a[3] = {2, 2, 1}, b[3] = {2, 2, 20};
  EXPECT_TRUE(CM_CapsuleTouchesTriangle(a, b, 4.0f, v));
  const float a2[3] = {2, 2, 3}, b2[3] = {2, 2, 20};
  EXPECT_FALSE(CM_CapsuleTouchesTriangle(a2, b2, 4.0f, v));
  const float a3[3] = {-1.5f, 5, -10}, b3[3] = {-1.5f, 5, 10};  // passes 1.5 beside edge P0 P2
  EXPECT_TRUE(CM_CapsuleTouchesTriangle(a3, b3, 4.0f, v));
  EXPECT_FALSE(CM_CapsuleTouchesTriangle(a3, b3, 2.0f, v));
  const float q0[3] = {0, 0, 1}, q1[3] = {0, 0, 5};
  EXPECT_FLOAT_EQ(CM_SegmentSegmentDistSq(q0, q1, p1, p2), 51.0f);
}

}  // namespace
