#include "render/frontend/r_mark_fragments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "core/math/math_vector.h"

namespace {

// A random triangle of the distributions' box, wound to face up (+z); returns its area.
float RandomUpTriangle(std::mt19937& rng, std::uniform_real_distribution<float>& xy,
                       std::uniform_real_distribution<float>& z, float (*corners)[3]) {
  for (int c = 0; c < 3; c++) Vec3_Set(corners[c], xy(rng), xy(rng), z(rng));
  float e0[3], e1[3], n[3];
  Vec3_Sub(corners[1], corners[0], e0);
  Vec3_Sub(corners[2], corners[0], e1);
  Vec3_Cross(e0, e1, n);
  if (n[2] < 0) std::swap(corners[1], corners[2]);
  return 0.5f * Vec3_Length(n);
}

// A mark of half size 8 at the origin, projected along -z (axis 0 points up out of the floor).
class MarkFragmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    request = {};
    request.radius = 8;
    const float axes[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    R_MarkSetup(&request, 0, axes, nullptr, nullptr, 0, 0, false, 0);
    tris.resize(2048);
    verts.resize(6144);
    request.tris = tris.data();
    request.triCapacity = 2048;
    request.verts = verts.data();
    request.vertCapacity = 6144;
  }
  bool Emit(const float (*corners)[3]) {
    const float normals[3][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const GfxMarkSurfaceInfo info = {};
    return R_MarkClipAndEmitTriangle(&request, corners, normals, &info);
  }
  // The area of the emitted fragments.
  float Area() const {
    float area = 0;
    for (uint32_t t = 0; t < request.triCount; t++) {
      const float* a = verts[tris[t].indices[0]].xyz;
      const float* b = verts[tris[t].indices[1]].xyz;
      const float* c = verts[tris[t].indices[2]].xyz;
      float e0[3], e1[3], n[3];
      Vec3_Sub(b, a, e0);
      Vec3_Sub(c, a, e1);
      Vec3_Cross(e0, e1, n);
      area += 0.5f * Vec3_Length(n);
    }
    return area;
  }
  MarkFragmentRequest request;
  std::vector<GfxMarkFragTri> tris;
  std::vector<GfxMarkFragVert> verts;
};

TEST_F(MarkFragmentTest, TheBoxPlanesHoldTheCubeAroundTheCentre) {
  request.centre[0] = 100;
  const float axes[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  R_MarkSetup(&request, 0, axes, nullptr, nullptr, 0, 0, false, 0);
  const struct {
    float p[3];
    bool inside;
  } points[] = {{{100, 0, 0}, true}, {{107.9f, -7.9f, 7.9f}, true}, {{108.1f, 0, 0}, false}, {{100, 0, -8.1f}, false}};
  for (const auto& c : points) {
    bool inside = true;
    for (const auto& plane : request.planes) inside &= Vec3_Dot(plane, c.p) - plane[3] >= 0;
    EXPECT_EQ(inside, c.inside) << c.p[0] << " " << c.p[2];
  }
}

TEST_F(MarkFragmentTest, TrianglesTiltedPastSixtyDegreesMakeNoFragment) {
  for (const auto& [degrees, kept] : {std::pair{0.0f, true}, {59.0f, true}, {61.0f, false}, {180.0f, false}}) {
    const float c = std::cos(degrees * float(M_PI) / 180), s = std::sin(degrees * float(M_PI) / 180);
    // A small triangle in the plane whose normal is (s, 0, c), wound to face that normal.
    const float p0[3] = {0, 0, 0}, p1[3] = {0, 1, 0}, p2[3] = {c, 0, -s};
    EXPECT_EQ(R_MarkTriangleFaces(p2, p1, p0, request.axes[0]), kept) << degrees;
  }
}

// Random triangles over the floor: every fragment lies in the box (vertices within 0.5 of a face
// count as on it) and the fragments cover the part of the triangle inside it, whose area a fine
// sampling of the triangle gives.
TEST_F(MarkFragmentTest, FragmentsLieInTheBoxAndKeepTheAreaInsideIt) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> xy(-14, 14), z(-3, 3);
  for (int round = 0; round < 20; round++) {
    request.triCount = request.vertCount = 0;
    float corners[3][3];
    const float full = RandomUpTriangle(rng, xy, z, corners);
    if (!R_MarkTriangleFaces(corners[0], corners[1], corners[2], request.axes[0])) continue;
    ASSERT_TRUE(Emit(corners));
    for (uint32_t v = 0; v < request.vertCount; v++)
      for (int a = 0; a < 3; a++) EXPECT_LE(std::fabs(verts[v].xyz[a]), 8.5f + 1e-3f) << round;
    // Brute force: the share of a fine barycentric lattice that lies in the box.
    const int steps = 400;
    int inside = 0, total = 0;
    for (int i = 0; i <= steps; i++) {
      for (int j = 0; i + j <= steps; j++) {
        const float u = float(i) / steps, w = float(j) / steps;
        float p[3];
        for (int a = 0; a < 3; a++) p[a] = corners[0][a] + u * (corners[1][a] - corners[0][a]) + w * (corners[2][a] - corners[0][a]);
        inside += std::fabs(p[0]) <= 8 && std::fabs(p[1]) <= 8 && std::fabs(p[2]) <= 8;
        total++;
      }
    }
    EXPECT_NEAR(Area(), full * inside / total, 0.02f * full + 0.05f) << round;
  }
}

// The triangle cut by the box's six planes in double precision with no tolerance, as a
// polygon; false when some vertex met a plane within the cut's half unit, where the two may
// rightly differ.
bool BruteForceClip(const float (*corners)[3], const float (*planes)[4], std::vector<std::array<double, 3>>* out) {
  std::vector<std::array<double, 3>> poly;
  for (int c = 0; c < 3; c++) poly.push_back({corners[c][0], corners[c][1], corners[c][2]});
  for (int p = 0; p < 6 && !poly.empty(); p++) {
    auto dist = [&](const std::array<double, 3>& v) {
      return v[0] * planes[p][0] + v[1] * planes[p][1] + v[2] * planes[p][2] - planes[p][3];
    };
    std::vector<std::array<double, 3>> next;
    for (size_t i = 0; i < poly.size(); i++) {
      const auto& a = poly[i];
      const auto& b = poly[(i + 1) % poly.size()];
      const double da = dist(a), db = dist(b);
      if (std::fabs(da) <= GFX_MARK_PLANE_EPSILON) return false;
      if (da > 0) next.push_back(a);
      if ((da > 0) != (db > 0)) {
        const double t = da / (da - db);
        next.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
      }
    }
    poly = next;
  }
  *out = poly;
  return true;
}

double PolygonArea(const std::vector<std::array<double, 3>>& poly) {
  double sum[3] = {0, 0, 0};
  for (size_t i = 0; i < poly.size(); i++) {
    const auto& a = poly[i];
    const auto& b = poly[(i + 1) % poly.size()];
    sum[0] += a[1] * b[2] - a[2] * b[1];
    sum[1] += a[2] * b[0] - a[0] * b[2];
    sum[2] += a[0] * b[1] - a[1] * b[0];
  }
  return 0.5 * std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
}

// Known triangle sets (across the box, inside it, past a corner, beside it) against the exact
// clip: the fragments cover the clipped polygon's area to 1e-4 of it and its vertices.
TEST_F(MarkFragmentTest, FragmentsMatchAnExactClipOfTheTriangle) {
  std::mt19937 rng(17);
  const struct {
    float spread, height;
  } sets[] = {{14, 3}, {6, 2}, {30, 6}, {11, 9}};
  int compared = 0;
  for (const auto& set : sets) {
    std::uniform_real_distribution<float> xy(-set.spread, set.spread), z(-set.height, set.height);
    for (int round = 0; round < 200; round++) {
      request.triCount = request.vertCount = 0;
      float corners[3][3];
      RandomUpTriangle(rng, xy, z, corners);
      if (!R_MarkTriangleFaces(corners[0], corners[1], corners[2], request.axes[0])) continue;
      std::vector<std::array<double, 3>> exact;
      if (!BruteForceClip(corners, request.planes, &exact)) continue;
      ASSERT_TRUE(Emit(corners));
      const double want = exact.size() >= 3 ? PolygonArea(exact) : 0.0;
      EXPECT_NEAR(Area(), want, 1e-4 * std::max(want, 1.0)) << set.spread << " " << round;
      EXPECT_EQ(request.vertCount, exact.size() >= 3 ? exact.size() : 0u) << set.spread << " " << round;
      for (uint32_t v = 0; v < request.vertCount; v++)
        for (int a = 0; a < 3; a++) EXPECT_LE(std::fabs(verts[v].xyz[a]), 8.0f + 1e-3f) << round;
      compared++;
    }
  }
  EXPECT_GT(compared, 400);
}

TEST_F(MarkFragmentTest, ATriangleInABoxPlaneStaysWholeAndPiecesNeedTheirRoom) {
  // On the top face, within 0.5 of it.
  const float onTop[3][3] = {{-2, -2, 8.3f}, {2, -2, 7.8f}, {0, 2, 8.2f}};
  ASSERT_TRUE(Emit(onTop));
  EXPECT_EQ(request.vertCount, 3u);
  EXPECT_EQ(request.triCount, 1u);
  // A triangle larger than the box leaves the box's square; with one slot fewer than three per
  // fragment triangle it is refused whole.
  const float big[3][3] = {{-30, -30, 0}, {30, -30, 0}, {0, 30, 0}};
  request.triCount = request.vertCount = 0;
  ASSERT_TRUE(Emit(big));
  const uint32_t fanTriangles = request.triCount;
  ASSERT_GE(fanTriangles, 2u);
  request.triCount = request.vertCount = 0;
  request.triCapacity = 3 * fanTriangles - 1;
  EXPECT_FALSE(Emit(big));
  EXPECT_EQ(request.triCount, 0u) << "nothing of a refused polygon is taken";
  EXPECT_EQ(request.vertCount, 0u);
  // A triangle over the square but for one corner leaves a pentagon: three fan triangles, which
  // need nine slots; eight refuse it.
  const float corner[3][3] = {{-30, -30, 0}, {42, -30, 0}, {-30, 42, 0}};
  for (const auto& [capacity, fits] : {std::pair{8u, false}, {9u, true}}) {
    request.triCount = request.vertCount = 0;
    request.triCapacity = capacity;
    EXPECT_EQ(Emit(corner), fits) << capacity;
    EXPECT_EQ(request.triCount, fits ? 3u : 0u) << capacity;
  }
}

TEST(MarkSurfaceTypeTest, OneBitOfAGroupStandsForTheWholeGroup) {
  const struct {
    uint64_t in, out;
  } cases[] = {
      {0x10, 0x300000010},                     // group A
      {0x1000, 0x3E008003000},                 // group B
      {0x200000, 0x7000000200000},             // group D
      {0x100000, 0xC00000100000},              // group E alone
      {0x400000, 0xC0400000},                  // group F alone
      {0x20000, 0x300000020000},               // group C
      {0x1000000, 0xC0001000000},              // group G
      {0x1, 0x1},                              // no group
  };
  for (const auto& c : cases) EXPECT_EQ(R_ExpandSurfaceTypeBits(c.in), c.out) << std::hex << c.in;
}

}  // namespace
