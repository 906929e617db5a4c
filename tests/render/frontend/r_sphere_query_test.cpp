#include "render/frontend/r_sphere_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "render/frontend/sphere_query_world.h"

namespace {

using namespace sphere_world;
using SphereQueryTest = SphereWorld<::testing::Test>;

// The grid's lookup tree splits on x = 0 (behind it is outside), then on the column and row
// lines, so cell (i, j) owns x 10i..10i+10 and y 10j..10j+10, with the last column, the
// first row and the last row open outwards. A sphere reaches every cell whose column and row
// ranges come within the radius on their own axis.
TEST_F(SphereQueryTest, TheCellsFoundAreThoseWithinTheRadiusOnEachSplitAxis) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> ux(-15, 45), uy(-10, 30), ur(0, 12);
  auto axisGap = [](float p, float lo, float hi) { return std::max({lo - p, p - hi, 0.0f}); };
  for (int t = 0; t < 400; t++) {
    CellSphereQuery q = Query(ux(rng), uy(rng), 0, ur(rng));
    R_FindCellsInSphere(&q);
    std::vector<int> expected;
    for (int c = 0; c < kCells; c++) {
      const int i = c % kW, j = c / kW;
      const float xHi = i == kW - 1 ? INFINITY : 10.0f * (i + 1);
      const float yLo = j == 0 ? -INFINITY : 10.0f * j, yHi = j == kH - 1 ? INFINITY : 10.0f * (j + 1);
      if (q.centre[0] > -q.radius && axisGap(q.centre[0], 10.0f * i, xHi) < q.radius &&
          axisGap(q.centre[1], yLo, yHi) < q.radius) {
        expected.push_back(c);
      }
    }
    EXPECT_EQ(Bits(q.cells, GFX_MAX_CELLS), expected) << q.centre[0] << " " << q.centre[1] << " r " << q.radius;
  }
}

TEST_F(SphereQueryTest, SpheresAtThePlanesAndOutsideTheWorld) {
  struct Case {
    float x, y, r;
    std::vector<int> cells, surfaces, positions;
  };
  const Case cases[] = {
      // s exactly r in front of x = 10: wholly in front, cell 0 is not reached.
      {12.5f, 5, 2.5f, {1}, {2, kShared}, {2}},
      // s exactly -r: wholly behind.
      {7.5f, 5, 2.5f, {0}, {1, kShared}, {1}},
      // Behind x = 0 by the radius: outside the world, nothing found and the item bits cleared.
      {-3, 5, 3, {}, {}, {}},
      {-30, -30, 5, {}, {}, {}},
      // Radius 0 inside the west leaf of cell 4.
      {12, 15, 0, {4}, {8}, {8}},
      // In the gap between two leaves: the root is touched, neither child.
      {25, 15, 0.5f, {5}, {}, {}},
      // Exactly touching both leaves (distance 1, radius 1) of cell 1.
      {15, 5, 1, {1}, {2, 3, kShared}, {2, 3}},
      // Cell 5's empty east leaf marks nothing; its west leaf is out of reach.
      {28, 15, 1, {5}, {}, {}},
  };
  for (const Case& c : cases) {
    CellSphereQuery q = Query(c.x, c.y, 0, c.r);
    R_FindCellsInSphere(&q);
    EXPECT_EQ(Bits(q.cells, GFX_MAX_CELLS), c.cells) << c.x << " " << c.y;
    EXPECT_EQ(Bits(q.surfaceBits, kSurfaces), c.surfaces) << c.x << " " << c.y;
    EXPECT_EQ(Bits(q.staticModelBits, kPositions), c.positions) << c.x << " " << c.y;
  }
}

// A cell tree deeper than a root over leaves: the root (x 0..20) over an inner node (x 0..10)
// and a leaf L3 (x 12..20), the inner node over leaves L1 (x 0..4) and L2 (x 6..10); and a cell
// whose root is itself a leaf. Only the leaves the sphere touches mark their items.
TEST_F(SphereQueryTest, ACellTreesInnerNodesAreWalkedAndALeafRootMarksItsOwnItems) {
  GfxCellStaticNode deep[5] = {};  // root, inner, L3, L1, L2: children follow each other
  auto box = [](GfxCellStaticNode& n, float x0, float x1) {
    n.centre[0] = (x0 + x1) / 2;
    n.centre[1] = 5;
    n.halfSize[0] = (x1 - x0) / 2;
    n.halfSize[1] = n.halfSize[2] = 5;
  };
  box(deep[0], 0, 20);
  deep[0].childOffset = sizeof(GfxCellStaticNode);
  deep[0].childCount = 2;
  box(deep[1], 0, 10);
  deep[1].childOffset = 2 * sizeof(GfxCellStaticNode);
  deep[1].childCount = 2;
  const uint16_t l1[] = {1}, l2[] = {2}, l3[] = {3, 4}, own[] = {7};
  box(deep[2], 12, 20);
  deep[2].surfaces = l3;
  deep[2].surfaceCount = 2;
  deep[2].staticModelStart = 4;
  deep[2].staticModelCount = 2;
  box(deep[3], 0, 4);
  deep[3].surfaces = l1;
  deep[3].surfaceCount = 1;
  deep[3].staticModelStart = 1;
  deep[3].staticModelCount = 1;
  box(deep[4], 6, 10);
  deep[4].surfaces = l2;
  deep[4].surfaceCount = 1;
  GfxCellStaticNode leafRoot = {};
  box(leafRoot, 30, 40);
  leafRoot.surfaces = own;
  leafRoot.surfaceCount = 1;
  leafRoot.staticModelStart = 6;
  leafRoot.staticModelCount = 1;
  struct Case {
    float x, r;
    std::vector<int> surfaces, positions;
  };
  const Case cases[] = {
      {2, 1, {1}, {1}},                       // L1 alone
      {8, 1, {2}, {}},                        // L2 alone, no models
      {5, 0.5f, {}, {}},                      // between L1 and L2: the inner node only
      {11, 1, {2, 3, 4}, {4, 5}},             // touching L2 and L3 exactly
      {10, 60, {1, 2, 3, 4, 7}, {1, 4, 5, 6}},  // everything, the leaf root too
      {35, 1, {7}, {6}},                      // the leaf root alone
      {50, 5, {}, {}},                        // out of reach of both
  };
  for (const Case& c : cases) {
    uint32_t surfaceBits[1] = {}, modelBits[1] = {};
    CellSphereQuery q = {modelBits, surfaceBits, {c.x, 5, 0}, c.r, c.r * c.r, {}};
    R_MarkCellTreeInSphere(&deep[0], &q);
    R_MarkCellTreeInSphere(&leafRoot, &q);
    EXPECT_EQ(Bits(surfaceBits, 32), c.surfaces) << c.x << " r " << c.r;
    EXPECT_EQ(Bits(modelBits, 32), c.positions) << c.x << " r " << c.r;
  }
}

struct FilterLog {
  std::vector<uint32_t> calls;
  std::vector<uint32_t> reject;
};
int LogSurface(uint32_t item, void* ctx) {
  auto* log = static_cast<FilterLog*>(ctx);
  log->calls.push_back(item);
  return std::find(log->reject.begin(), log->reject.end(), item) == log->reject.end();
}

TEST_F(SphereQueryTest, ASurfaceInTwoCellsIsTestedOnce) {
  CellSphereQuery q = Query(10, 5, 0, 2);
  R_FindCellsInSphere(&q);
  EXPECT_EQ(Bits(q.cells, GFX_MAX_CELLS), (std::vector<int>{0, 1}));
  const GfxSphere sphere = {{10, 5, 0}, 4};
  FilterLog log;
  uint16_t out[8];
  const int n = R_SurfacesInSphere(&sphere, q.surfaceBits, LogSurface, &log, out, 8);
  EXPECT_EQ(log.calls, (std::vector<uint32_t>{1, 2, kShared}));
  EXPECT_EQ(std::vector<uint16_t>(out, out + n), (std::vector<uint16_t>{1, 2, kShared}));
}

TEST_F(SphereQueryTest, TheSurfaceFilterTestsBoxesAndStopsAWordWhenFull) {
  // Candidates 0 (box at 2,5), 1 (8,5), 13 and 14 (15,5), 33 and 34 (15,5).
  uint32_t candidates[2] = {0xC0000000u | (0x80000000u >> 13) | (0x80000000u >> 14), (0x80000000u >> 1) | (0x80000000u >> 2)};
  const GfxSphere sphere = {{15, 5, 0}, 36};  // reaches 8,5 (distance 6) but not 2,5
  struct Case {
    std::vector<uint32_t> reject;
    int capacity;
    std::vector<uint32_t> calls;
    std::vector<uint16_t> out;
  };
  const Case cases[] = {
      {{}, 8, {1, 13, 14, 33, 34}, {1, 13, 14, 33, 34}},
      {{13}, 8, {1, 13, 14, 33, 34}, {1, 14, 33, 34}},
      // Full after 1: 13 is still asked (the list is found full only when appending), 14 is
      // not; the next word is scanned but never written.
      {{}, 1, {1, 13, 33}, {1}},
      {{}, 0, {1, 33}, {}},
  };
  for (const Case& c : cases) {
    FilterLog log;
    log.reject = c.reject;
    uint16_t out[8] = {};
    const int n = R_SurfacesInSphere(&sphere, candidates, LogSurface, &log, out, c.capacity);
    EXPECT_EQ(log.calls, c.calls) << c.capacity;
    EXPECT_EQ(std::vector<uint16_t>(out, out + n), c.out) << c.capacity;
  }
}

// Candidate sets are mostly empty words: whatever runs of them come before, between and after
// the set bits, every candidate is tested once and in order, the last partial group included.
TEST_F(SphereQueryTest, CandidatesPastRunsOfEmptyWordsAreEachTestedInOrder) {
  constexpr uint32_t kMany = 300;  // ten words, the last two past a group of four
  std::vector<GfxCullBox> boxes(kMany);
  for (GfxCullBox& b : boxes) SetBox(b.centre, b.halfSize, 15, 5, 1);
  vis_.surfaceCount = kMany;
  vis_.surfaceBoxes = boxes.data();
  R_SetWorldVisData(&vis_, roots_, kCells);
  const GfxSphere sphere = {{15, 5, 0}, 1};
  const std::vector<uint32_t> cases[] = {
      {}, {0}, {31, 32}, {127}, {128}, {3 * 32 + 31, 4 * 32}, {159, 160, 161}, {255, 256}, {288}, {299}, {5, 140, 299},
  };
  for (const std::vector<uint32_t>& c : cases) {
    uint32_t candidates[(kMany + 31) / 32] = {};
    for (uint32_t i : c) candidates[i >> 5] |= 0x80000000u >> (i & 31);
    FilterLog log;
    uint16_t out[16];
    const int n = R_SurfacesInSphere(&sphere, candidates, LogSurface, &log, out, 16);
    EXPECT_EQ(log.calls, c) << (c.empty() ? 0 : c[0]);
    EXPECT_EQ(n, static_cast<int>(c.size()));
  }
}

int AcceptModel(uint32_t model, void* ctx) { return LogSurface(model, ctx); }
int AcceptEvenModel(uint32_t model, void*) { return (model & 1) == 0; }

TEST_F(SphereQueryTest, TheStaticModelFilterFillsOneOrTwoListsAndReportsFull) {
  // Positions 0..3 are models 11..8 at x 2, 8 (cell 0) and 12, 18 (cell 1).
  const uint32_t candidates[1] = {0xF0000000u};
  const GfxSphere sphere = {{10, 5, 0}, 9};  // reaches x 8 and 12 (distance 2), not 2 or 18
  struct Case {
    int mode, capacity;
    int full;
    std::vector<int> first, second;  // models
  };
  const Case cases[] = {
      {1, 8, 0, {10, 9}, {}},
      {0, 8, 0, {10, 9}, {10}},
      {0, 1, 1, {10}, {10}},  // the second model finds the first list full
      {1, 0, 1, {}, {}},      // full at the first accepted model
  };
  for (const Case& c : cases) {
    FilterLog log;
    const GfxStaticModelInst* out0[8] = {};
    const GfxStaticModelInst* out1[8] = {};
    int counts[2] = {0, 0};
    EXPECT_EQ(R_StaticModelsInSphere(&sphere, candidates, AcceptModel, AcceptEvenModel, &log, c.capacity, counts, out0,
                                     out1, c.mode),
              c.full);
    std::vector<int> first, second;
    for (int k = 0; k < counts[0]; k++) first.push_back(static_cast<int>(out0[k] - insts_.data()));
    for (int k = 0; k < counts[1]; k++) second.push_back(static_cast<int>(out1[k] - insts_.data()));
    EXPECT_EQ(first, c.first) << c.mode << " " << c.capacity;
    EXPECT_EQ(second, c.second) << c.mode << " " << c.capacity;
  }
}

}  // namespace
