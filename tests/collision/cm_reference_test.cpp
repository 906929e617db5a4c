/*
 * Compares the world trace and sight functions with brute-force loops over the same random maps.
 * Each test builds a map from its seed, installs it, and then sends thousands of seeded random
 * segments or points through both sides. The map must be installed before the first trace, because
 * both sides work on the installed collision map. Closing checks on the hit counts keep a run that
 * hits almost nothing from passing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>

#include "cm_builder.h"
#include "cm_reference.h"
#include "collision/cm_load.h"
#include "collision/cm_trace.h"

namespace {

constexpr uint32_t kSolid = 1;
constexpr uint32_t kTerrain = 2;

// Random boxes (some cut by a slanted side) and a bumpy triangle terrain with partitions,
// under a partition tree of axial planes or of axial and slanted ones.
void BuildRandomMap(CmMapBuilder* b, uint32_t seed, int brushCount, bool diagonal) {
  // The map depends on the order of the draws from this generator: an added or removed draw
  // changes every brush after it.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-900, 900), size(4, 120), unit(-1, 1);
  b->SetLeafLimits(3, 20);
  b->SetDiagonalSplits(diagonal);
  for (int i = 0; i < brushCount; ++i) {
    CmBrushDesc d{};
    for (int a = 0; a < 3; ++a) {
      // Rounded centres and half sizes put the box faces on whole numbers, which the tests'
      // rounded segments and points can meet exactly.
      const float c = std::round(pos(rng));
      const float h = std::round(size(rng));
      d.mins[a] = c - h;
      d.maxs[a] = c + h;
    }
    // Brushes 3, 10, 17 and so on get contents 0x10, so a mask without that bit must pass through
    // them.
    d.contents = i % 7 == 3 ? 0x10 : kSolid;
    if (i % 3 == 0) {
      float n[3] = {unit(rng), unit(rng), unit(rng)};
      const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // A very short vector is dropped rather than normalised, so the division never comes near
      // zero; that brush stays a plain box.
      if (len > 0.1f) {
        float dist = 0;
        for (int a = 0; a < 3; ++a) {
          n[a] /= len;
          dist += n[a] * (d.mins[a] + d.maxs[a]) * 0.5f;
        }
        // The sum above is the box centre projected on the normal, so the plane lies 5 units from
        // the centre along it. With centre (100, 0, 0) and normal (1, 0, 0) the distance is 105.
        d.sides.push_back({{n[0], n[1], n[2]}, dist + 5.0f, 0});
      }
    }
    b->AddBrush(d);
  }
  const uint16_t material = b->AddMaterial(0x20, kTerrain);
  CmMeshDesc mesh;
  mesh.material = material;
  mesh.trianglesPerPartition = 6;
  const int n = 12;
  const float step = 1600.0f / n;
  // Heights stay between -240 and -160. They depend only on the grid indices, so neighbouring
  // cells get the same height at a shared corner.
  auto height = [&](int i, int j) { return -200.0f + 40.0f * std::sin(i * 1.3f + j * 0.7f); };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const float x0 = -800 + i * step, y0 = -800 + j * step;
      const float p00[3] = {x0, y0, height(i, j)}, p10[3] = {x0 + step, y0, height(i + 1, j)};
      const float p01[3] = {x0, y0 + step, height(i, j + 1)};
      const float p11[3] = {x0 + step, y0 + step, height(i + 1, j + 1)};
      // Corners ordered so that (P0 - P2) x (P0 - P1) points up.
      CmTriangleDesc t1{{{p00[0], p00[1], p00[2]}, {p01[0], p01[1], p01[2]}, {p10[0], p10[1], p10[2]}},
                        static_cast<uint8_t>((i + j) % 8)};
      CmTriangleDesc t2{{{p10[0], p10[1], p10[2]}, {p01[0], p01[1], p01[2]}, {p11[0], p11[1], p11[2]}},
                        static_cast<uint8_t>((i * j) % 8)};
      mesh.triangles.push_back(t1);
      mesh.triangles.push_back(t2);
    }
  }
  b->AddMesh(mesh);
}

struct Shape {
  Bounds b;
  const char* name;
};

// A seed and whether the partition tree has slanted planes.
class ReferenceTest : public ::testing::TestWithParam<std::tuple<uint32_t, bool>> {
 protected:
  uint32_t Seed() const { return std::get<0>(GetParam()); }
  void Build(CmMapBuilder* b) const { BuildRandomMap(b, Seed(), 150, std::get<1>(GetParam())); }
};

// Boxes flatter than they are wide are traced as capsules that reach further up and down than
// the box: the walks must follow the capsule.
TEST_P(ReferenceTest, TreeTracesMatchTheBruteForceReference) {
  CmMapBuilder b;
  Build(&b);
  CmInstall(&b);
  // A seed different from the map's keeps the segments from replaying the draws that placed the
  // brushes; seed 1 gives 7920 here.
  std::mt19937 rng(Seed() * 7919u + 1);
  // The narrower z range keeps the starts near the terrain, so that enough segments meet
  // triangles.
  std::uniform_real_distribution<float> pos(-1000, 1000), posZ(-300, 300), len(-700, 700);
  const Shape shapes[] = {{CmShape(0, 0, 0), "point"},   {CmShape(15, 15, 35), "player"},
                          {CmShape(8, 12, 8), "sphere"}, {CmShape(4, 4, 30), "thin"},
                          {CmShape(16, 16, 4), "flat"},  {CmShape(40, 30, 2), "slab"}};
  constexpr int kShapes = sizeof(shapes) / sizeof(shapes[0]);
  const uint32_t masks[] = {kSolid, kSolid | kTerrain, kTerrain, 0x10 | kSolid};
  int compared = 0, hits = 0, triangleHits = 0;
  for (int i = 0; i < 4500; ++i) {
    float s[3], e[3];
    for (int a = 0; a < 3; ++a) {
      s[a] = a == 2 ? posZ(rng) : pos(rng);
      e[a] = s[a] + len(rng);
    }
    // Every fourth segment is axial, on an integer coordinate: split planes lie there.
    if (i % 4 == 1) {
      // The moving axis changes in turn: i = 1 keeps y, 5 keeps z and 9 keeps x. The start is
      // rounded before it is copied to the end, otherwise the other two axes would still have a
      // small motion.
      const int keep = i % 3;
      for (int a = 0; a < 3; ++a) {
        s[a] = std::round(s[a]);
        if (a != keep) e[a] = s[a];
      }
    }
    const Shape& shape = shapes[i % kShapes];
    // The mask changes only after a full round of shapes, so every shape meets every mask within
    // 24 traces: i = 0 to 5 use the first mask, 6 to 11 the second.
    const uint32_t mask = masks[(i / kShapes) % 4];
    TraceResult real, ref;
    CM_TraceWorld(&real, s, e, &shape.b, mask, nullptr, nullptr);
    CmReferenceTrace(&ref, s, e, &shape.b, mask, nullptr);
    ++compared;
    hits += ref.fraction < 1.0f;
    // Brushes here carry kSolid or 0x10, so contents equal to kTerrain can only come from a
    // triangle.
    triangleHits += ref.fraction < 1.0f && ref.contents == kTerrain;
    SCOPED_TRACE(testing::Message() << "trace " << i << " " << shape.name << " mask " << mask
                                    << " from " << s[0] << " " << s[1] << " " << s[2] << " to "
                                    << e[0] << " " << e[1] << " " << e[2] << " ref normal "
                                    << ref.normal[0] << " " << ref.normal[1] << " "
                                    << ref.normal[2] << " contents " << ref.contents);
    // Fractions must be equal to the bit, with no tolerance. The assert ends this test at the
    // first mismatch, while the checks below report and go on.
    ASSERT_EQ(real.fraction, ref.fraction);
    if (ref.fraction < 1.0f) {
      EXPECT_EQ(real.contents, ref.contents);
      EXPECT_EQ(real.normal[0], ref.normal[0]);
      EXPECT_EQ(real.normal[1], ref.normal[1]);
      EXPECT_EQ(real.normal[2], ref.normal[2]);
      EXPECT_EQ(real.walkable, ref.walkable);
    }
    // A brush that only the sight test's 0.125 skin reaches may be met or culled, as the walk
    // goes: a real contact must block, and nothing beyond the skin may.
    const uint32_t sight = CM_SightTrace(0, s, e, &shape.b, 0, mask, nullptr);
    // The two references bound the answer from both sides. If only the one with skin reports a
    // block, neither check applies and both answers pass.
    if (CmReferenceSight(s, e, &shape.b, mask, nullptr, CM_REFERENCE_CONTACTS)) {
      EXPECT_NE(sight, 0u);
    }
    if (!CmReferenceSight(s, e, &shape.b, mask, nullptr, CM_REFERENCE_WITH_SKIN)) {
      EXPECT_EQ(sight, 0u);
    }
  }
  // With 4500 traces this asks for more than 562 hits, and the next line for more than 225 on
  // triangles.
  EXPECT_GT(hits, compared / 8);
  EXPECT_GT(triangleHits, compared / 20);
}

TEST_P(ReferenceTest, StationaryTestsMatchEveryBrush) {
  CmMapBuilder b;
  Build(&b);
  CmInstall(&b);
  std::mt19937 rng(Seed() * 31u + 5);
  std::uniform_real_distribution<float> pos(-1000, 1000);
  const Bounds shapes[] = {CmShape(0, 0, 0), CmShape(15, 15, 35), CmShape(8, 12, 8), CmShape(16, 16, 4)};
  constexpr int kShapes = sizeof(shapes) / sizeof(shapes[0]);
  int solid = 0;
  for (int i = 0; i < 4000; ++i) {
    float p[3] = {pos(rng), pos(rng), pos(rng)};
    // Whole-number points can lie exactly on the brush faces. As 5 shares no factor with the 4
    // shapes, every shape gets such points.
    if (i % 5 == 0) {
      for (float& c : p) c = std::round(c);
    }
    const Bounds& shape = shapes[i % kShapes];
    TraceResult r;
    CM_TraceWorld(&r, p, p, &shape, kSolid, nullptr, nullptr);
    const bool expected = CmReferenceStationaryBrushes(p, &shape, kSolid);
    solid += expected;
    ASSERT_EQ(r.allSolid != 0, expected) << "shape " << i % kShapes << " contents " << r.contents << " point " << p[0] << " " << p[1] << " " << p[2];
    // Without motion there is no partial fraction: it is 0 inside a brush and 1 outside.
    EXPECT_EQ(r.fraction, expected ? 0.0f : 1.0f);
  }
  // Keeps the test from passing when nearly all points lie in the open.
  EXPECT_GT(solid, 30);
}

// Six seeds, each with and without slanted planes, run each test 12 times.
INSTANTIATE_TEST_SUITE_P(Seeds, ReferenceTest,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u, 5u, 6u), ::testing::Bool()));

}  // namespace
