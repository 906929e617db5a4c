#include "render/frontend/r_portal_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "render/frontend/frontend_dvar_fixture.h"

namespace {

float Dist(const float* plane, const float* p) { return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3]; }

TEST(ClipPolygonTest, CutsKeepsOrDropsByTheBand) {
  const float square[4][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  float out[GFX_PORTAL_CLIP_MAX_POINTS][3];

  const float half[4] = {1, 0, 0, -5};  // keeps x > 5
  int count = 4;
  auto clipped = R_ClipPolygonToPlane(square, &count, half, out);
  ASSERT_EQ(clipped, out);
  ASSERT_EQ(count, 4);
  // The cut lies where n.p + d = 0.001.
  const float expected[4][3] = {{5.001f, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5.001f, 10, 0}};
  for (int i = 0; i < 4; i++) {
    for (int k = 0; k < 3; k++) EXPECT_NEAR(clipped[i][k], expected[i][k], 1e-4f) << i;
  }

  // Points on the plane are not behind it: nothing is cut.
  const float onEdge[4] = {1, 0, 0, 0};
  count = 4;
  EXPECT_EQ(R_ClipPolygonToPlane(square, &count, onEdge, out), square);
  EXPECT_EQ(count, 4);

  // No point more than 0.002 in front: the polygon is gone.
  const float grazing[4] = {1, 0, 0, -9.999f};
  count = 4;
  EXPECT_EQ(R_ClipPolygonToPlane(square, &count, grazing, out), nullptr);
  EXPECT_EQ(count, 0);
}

TEST(ConvexHullTest, ClockwiseFromTheLowestPointWithoutInnerOrEdgePoints) {
  const float pts[7][2] = {{5, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 0}, {3, 7}};
  float hull[7][2];
  ASSERT_EQ(R_ConvexHull2D(pts, 7, hull), 4);
  const float expected[4][2] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(hull[i][0], expected[i][0]) << i;
    EXPECT_FLOAT_EQ(hull[i][1], expected[i][1]) << i;
  }
  const float line[4][2] = {{0, 0}, {1, 1}, {2, 2.0005f}, {3, 3}};
  EXPECT_EQ(R_ConvexHull2D(line, 4, hull), 0);
  EXPECT_EQ(R_ConvexHull2D(pts, 2, hull), 0);
}

TEST(ConvexHullTest, RandomSetsLieInsideAClockwiseConvexHull) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
  for (int round = 0; round < 50; round++) {
    const int n = 3 + round % 60;
    std::vector<float> flat(2 * n);
    for (float& c : flat) c = coord(rng);
    const auto* pts = reinterpret_cast<const float(*)[2]>(flat.data());
    float hull[GFX_PORTAL_CLIP_MAX_POINTS][2];
    const int h = R_ConvexHull2D(pts, n, hull);
    ASSERT_GE(h, 3) << round;
    for (int i = 0; i < h; i++) {
      const float* a = hull[i];
      const float* b = hull[(i + 1) % h];
      const float* c = hull[(i + 2) % h];
      // Clockwise: every turn is to the right.
      EXPECT_LT((b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]), 0.0f) << round;
      const float len = std::hypot(b[0] - a[0], b[1] - a[1]);
      for (int p = 0; p < n; p++) {
        const float cross = (b[0] - a[0]) * (pts[p][1] - a[1]) - (b[1] - a[1]) * (pts[p][0] - a[0]);
        EXPECT_LE(cross / len, 0.0011f) << "round " << round << " point " << p << " outside edge " << i;
      }
    }
  }
}

TEST(PlaneDistanceWalkTest, WalksFindTheBruteForceExtremes) {
  // A regular octagon, rotated so that neither end of the list is an extreme.
  float oct[8][3];
  for (int i = 0; i < 8; i++) {
    const float a = 0.3f + i * 6.2831853f / 8;
    oct[i][0] = 10 * std::cos(a);
    oct[i][1] = 10 * std::sin(a);
    oct[i][2] = 5;
  }
  const float planes[][4] = {{1, 0, 0, 0}, {0, 1, 0, 3}, {-1, 0, 0, 100}, {0.6f, -0.8f, 0, -2}, {0, 0, 1, -1}};
  for (const auto& plane : planes) {
    float hi = -1e9f, lo = 1e9f;
    for (const auto& p : oct) {
      hi = std::max(hi, Dist(plane, p));
      lo = std::min(lo, Dist(plane, p));
    }
    EXPECT_FLOAT_EQ(R_PortalQueueKey(oct, 8, plane), hi) << plane[0] << "," << plane[1];
    EXPECT_NEAR(R_MinPlaneDistance(oct, 8, plane), lo, 1e-4f) << plane[0] << "," << plane[1];
  }
}

// The eye at the origin looking down +x (left +y, up +z); clip = (-y, z, 1, x), so screen point
// (sx, sy) unprojects to (1, -sx, sy).
class OpeningPlanesTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    PortalViewParms* v = R_GetPortalViewParms();
    *v = {};
    v->eye[3] = 1.0f;
    v->nearPlane = nearPlane;
    const float m[4][4] = {{0, 0, 0, 1}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const float inv[4][4] = {{0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}};
    memcpy(v->viewProj, m, sizeof(m));
    memcpy(v->invViewProj, inv, sizeof(inv));
  }
  void TearDown() override {
    *R_GetPortalViewParms() = {};
    FrontEndDvarTest::TearDown();
  }
  static bool Inside(const float (*planes)[4], int count, float x, float y, float z) {
    const float p[3] = {x, y, z};
    for (int i = 0; i < count; i++) {
      if (Dist(planes[i], p) <= 0.0f) return false;
    }
    return true;
  }
  const float nearPlane[4] = {1, 0, 0, -1};
  const float farPlane[4] = {-1, 0, 0, 1000};
};

TEST_F(OpeningPlanesTest, ADoorwayOpensOntoWhatLiesBehindIt) {
  // A doorway at x = 10, 6 wide and 2 high, counter-clockwise as the eye sees it.
  const float door[4][3] = {{10, -3, 1}, {10, 3, 1}, {10, 3, -1}, {10, -3, -1}};
  float planes[GFX_PORTAL_MAX_OPENING_PLANES][4];
  bool large = false;
  const int count = R_PortalOpeningPlanes(planes, 4, door, &large);
  // The screen rectangle is the doorway itself: its planes repeat the edges and are left out.
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(large);
  EXPECT_TRUE(Inside(planes, count, 20, 0, 0));
  EXPECT_TRUE(Inside(planes, count, 20, 5, 1.5f));  // through the doorway, widening behind it
  EXPECT_FALSE(Inside(planes, count, 20, 0, 5));     // above it
  EXPECT_FALSE(Inside(planes, count, 20, 10, 0));    // beside it
  EXPECT_FALSE(Inside(planes, count, 5, 0, 0));      // in front of it: the near plane moved up
}

TEST_F(OpeningPlanesTest, SmallFarAndBehindThePortalsOnScreen) {
  float planes[GFX_PORTAL_MAX_OPENING_PLANES][4];
  bool large = true;
  const float far[4][3] = {{100, -1, 1}, {100, 1, 1}, {100, 1, -1}, {100, -1, -1}};
  R_PortalOpeningPlanes(planes, 4, far, &large);
  EXPECT_FALSE(large);  // 0.02 x 0.02 of the screen

  // A portal reaching behind the eye covers the screen.
  const float behind[4][3] = {{10, -3, 1}, {10, 3, 1}, {0.1f, 3, -1}, {10, -3, -1}};
  large = false;
  R_PortalOpeningPlanes(planes, 4, behind, &large);
  EXPECT_TRUE(large);
}

TEST_F(OpeningPlanesTest, ManyHullPointsGiveTheRectangleNearAndFar) {
  R_GetPortalViewParms()->farPlane = farPlane;
  float ring[11][3];
  for (int i = 0; i < 11; i++) {
    const float a = i * 6.2831853f / 11;  // counter-clockwise as seen from the eye
    ring[i][0] = 10;
    ring[i][1] = -2 * std::cos(a);
    ring[i][2] = 2 * std::sin(a);
  }
  float planes[GFX_PORTAL_MAX_OPENING_PLANES][4];
  bool large = false;
  const int count = R_PortalOpeningPlanes(planes, 11, ring, &large);
  EXPECT_EQ(count, 6);  // four rectangle planes, near, far
  EXPECT_TRUE(Inside(planes, count, 20, 0, 0));
  EXPECT_TRUE(Inside(planes, count, 20, 3.7f, 3.9f));  // the rectangle's corner, outside the ring
  EXPECT_FALSE(Inside(planes, count, 20, 4.2f, 0));

  R_GetPortalViewParms()->directional = true;
  R_GetPortalViewParms()->eye[0] = 1;
  R_GetPortalViewParms()->eye[3] = 0;
  EXPECT_EQ(R_PortalOpeningPlanesDirectional(planes, 11, ring), 0);
  EXPECT_EQ(R_PortalOpeningPlanesDirectional(planes, 4, ring), 4);
}

}  // namespace
