#include "render/frontend/r_cell_static.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/config/dvar.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_cells.h"
#include "support/expect_error.h"

namespace {

const char* const kSplitModes[] = {"Off", "Near", "All", nullptr};

// Items on a line along x: item i has a unit box at x = 10 i. The tree is a root over every
// item with one leaf per item.
class CellStaticTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    Dvar_RegisterBool(0x24B9687A, "", false, 4);
    Dvar_RegisterEnum(0xDF9A1737, "", kSplitModes, 1, 68);
    Dvar_RegisterFloat(0xF791FF99, "", 960.0f, 0.0f, 10000.0f, 65604);
  }
  void TearDown() override {
    R_SetWorldVisData(nullptr, nullptr, 0);
    FrontEndDvarTest::TearDown();
  }

  void Build(int items, int leavesUnderRoot) {
    boxes_.assign(items, GfxCullBox{});
    surfaces_.clear();
    indices_.clear();
    for (int i = 0; i < items; i++) {
      boxes_[i].centre[0] = 10.0f * i;
      for (float& h : boxes_[i].halfSize) h = 1.0f;
      boxes_[i].extra[11] = 1;  // takes part in the split
      surfaces_.push_back(static_cast<uint16_t>(i));
      indices_.push_back(static_cast<uint32_t>(i));
    }
    lighting_.assign((items + 15) / 16, 0);
    nodes_.assign(1 + leavesUnderRoot, GfxCellStaticNode{});
    GfxCellStaticNode& root = nodes_[0];
    root.centre[0] = 5.0f * (items - 1);
    root.halfSize[0] = 5.0f * (items - 1) + 1;
    root.halfSize[1] = root.halfSize[2] = 1;
    root.childOffset = sizeof(GfxCellStaticNode);
    root.childCount = static_cast<uint16_t>(leavesUnderRoot);
    root.surfaceCount = static_cast<uint16_t>(items);
    root.surfaces = surfaces_.data();
    root.staticModelCount = static_cast<uint16_t>(items);
    for (int l = 0; l < leavesUnderRoot; l++) {
      GfxCellStaticNode& leaf = nodes_[1 + l];
      const int i = l % items;  // more leaves than items repeat them
      leaf.centre[0] = 10.0f * i;
      for (float& h : leaf.halfSize) h = 1.0f;
      leaf.surfaceCount = 1;
      leaf.surfaces = &surfaces_[i];
      leaf.staticModelStart = static_cast<uint32_t>(i);
      leaf.staticModelCount = 1;
    }
    words_ = (items + 31) / 32;
    surfaceBits_ = std::vector<std::atomic<uint32_t>>(words_);
    modelBits_ = std::vector<std::atomic<uint32_t>>(words_);
    farBits_ = std::vector<std::atomic<uint32_t>>(words_);
    vis_ = {};
    vis_.surfaceCount = vis_.staticModelCount = static_cast<uint32_t>(items);
    vis_.staticModelIndices = indices_.data();
    vis_.staticModelIndexCount = static_cast<uint32_t>(items);
    vis_.surfaceBoxes = vis_.staticModelBoxes = boxes_.data();
    vis_.surfaceLightingStates = lighting_.data();
    vis_.activeLightingState = 1;
    vis_.nodes = nodes_.data();
    vis_.nodeCount = static_cast<uint32_t>(nodes_.size());
    root_ = nodes_.data();
    R_SetWorldVisData(&vis_, &root_, 1);
    CellStaticPassContext* ctx = R_GetCellStaticPassContext();
    *ctx = {};
    ctx->surfaceBits = surfaceBits_.data();
    ctx->staticModelBits = modelBits_.data();
    ctx->farModelBits = farBits_.data();
  }
  void Run(const std::vector<std::vector<float>>& planes, bool recursive = false) {
    for (auto& w : surfaceBits_) w = 0;
    for (auto& w : modelBits_) w = 0;
    for (auto& w : farBits_) w = 0;
    std::vector<PackedPlane> packed(planes.size());
    std::vector<const PackedPlane*> list;
    for (size_t i = 0; i < planes.size(); i++) {
      R_PackCullPlane(planes[i].data(), &packed[i]);
      list.push_back(&packed[i]);
    }
    if (recursive) {
      R_CullCellStaticNode(root_, list.data(), static_cast<int>(list.size()));
    } else {
      R_CullCellStaticTree(root_, list.data(), static_cast<int>(list.size()));
    }
  }
  static std::vector<int> Set(const std::vector<std::atomic<uint32_t>>& bits, int items) {
    std::vector<int> out;
    for (int i = 0; i < items; i++) {
      if (bits[i >> 5].load() & (0x80000000u >> (i & 31))) out.push_back(i);
    }
    return out;
  }

  std::vector<GfxCullBox> boxes_;
  std::vector<uint16_t> surfaces_;
  std::vector<uint32_t> indices_;
  std::vector<uint32_t> lighting_;
  std::vector<GfxCellStaticNode> nodes_;
  std::vector<std::atomic<uint32_t>> surfaceBits_, modelBits_, farBits_;
  int words_ = 0;
  GfxWorldVisData vis_ = {};
  const GfxCellStaticNode* root_ = nullptr;
};

// The same rules on a leaf per item (the leaves' boxes decide) and on one leaf over every item
// (each item's box decides).
TEST_F(CellStaticTest, PlanesMarkWhatLiesInFront) {
  struct Case {
    const char* what;
    std::vector<std::vector<float>> planes;
    std::vector<int> marked;
  };
  const Case cases[] = {
      {"no planes mark everything", {}, {0, 1, 2, 3, 4}},
      {"x > 15", {{1, 0, 0, -15}}, {2, 3, 4}},
      {"15 < x < 35", {{1, 0, 0, -15}, {-1, 0, 0, 35}}, {2, 3}},
      // Item 2's box spans x 19..21: a far distance of exactly 0 is outside, a near distance of
      // exactly 0 inside.
      {"touching is outside", {{-1, 0, 0, 19}}, {0, 1}},
      {"a near distance of 0 is inside", {{1, 0, 0, -19}}, {2, 3, 4}},
      {"everything behind", {{0, 0, 1, -5}}, {}},
  };
  for (const int leaves : {5, 0}) {
    Build(5, leaves);
    for (const Case& c : cases) {
      Run(c.planes);
      EXPECT_EQ(Set(surfaceBits_, 5), c.marked) << c.what << ", leaves " << leaves;
      EXPECT_EQ(Set(modelBits_, 5), c.marked) << c.what << ", leaves " << leaves;
    }
  }
}

TEST_F(CellStaticTest, AnotherLightingStateIsNeverMarked) {
  Build(5, 5);
  lighting_[0] = (2u << 2) | (1u << 4);  // surface 1: state 2; surface 2: the active state 1
  Run({});  // the root lies inside every plane: marked wholesale
  EXPECT_EQ(Set(surfaceBits_, 5), (std::vector<int>{0, 2, 3, 4}));
  Run({{1, 0, 0, 5}});  // straddled: tested leaf by leaf
  EXPECT_EQ(Set(surfaceBits_, 5), (std::vector<int>{0, 2, 3, 4}));
}

TEST_F(CellStaticTest, AWideNodeIsWalkedRecursivelyWithTheSameResult) {
  Build(21, 21);
  const std::vector<std::vector<float>> planes = {{1, 0, 0, -55}, {-1, 0, 0, 155}};
  Run(planes);
  const std::vector<int> stackWalk = Set(surfaceBits_, 21);
  EXPECT_EQ(stackWalk, (std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  Run(planes, true);
  EXPECT_EQ(Set(surfaceBits_, 21), stackWalk);
}

// A node whose lists run over several bit words, out of order and back again: wholesale and
// box by box, every surface and static model of the lists is marked or not by its own box (and
// a surface by its lighting state).
TEST_F(CellStaticTest, ANodesListOverManyWordsMarksEachSurfaceByItself) {
  constexpr int kItems = 100;
  Build(kItems, 0);  // the root is the only node: a leaf listing every item
  for (int k = 0; k < kItems; k++) {
    surfaces_[k] = static_cast<uint16_t>(k * 37 % kItems);
    indices_[k] = static_cast<uint32_t>(k * 37 % kItems);
  }
  R_SetWorldVisData(&vis_, &root_, 1);  // the model list is read when the world is set
  for (int i : {3, 31, 32, 64, 70}) lighting_[i >> 4] |= 2u << (2 * (i & 15));  // another state
  struct Case {
    const char* what;
    std::vector<std::vector<float>> planes;
    int first, last;  // the items whose boxes lie in front
  } cases[] = {
      {"inside every plane: the list is marked wholesale", {}, 0, kItems - 1},
      {"straddled: each box is tested", {{1, 0, 0, -15}, {-1, 0, 0, 735}}, 2, 73},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.planes);
    std::vector<int> expected, models;
    for (int i = c.first; i <= c.last; i++) {
      if (i != 3 && i != 31 && i != 32 && i != 64 && i != 70) expected.push_back(i);
      models.push_back(i);  // models have no lighting state
    }
    EXPECT_EQ(Set(surfaceBits_, kItems), expected);
    EXPECT_EQ(Set(modelBits_, kItems), models);
  }
}

// A node listing whole bit words in order, wholesale: each surface is still marked or not by its
// own lighting state and the view's surface mask, in every word and in the part word at the end.
TEST_F(CellStaticTest, ANodeListingWholeWordsInOrderMarksEachSurfaceByItsStateAndMask) {
  constexpr int kItems = 100;
  Build(kItems, 0);
  const int otherState[] = {3, 31, 32, 64, 70, 97};
  for (int i : otherState) lighting_[i >> 4] |= 2u << (2 * (i & 15));
  for (int i : {40, 96}) lighting_[i >> 4] |= 1u << (2 * (i & 15));  // the active state
  std::vector<uint32_t> mask(words_, ~0u);
  for (int i : {5, 33, 95}) mask[i >> 5] &= ~(0x80000000u >> (i & 31));
  for (const bool masked : {false, true}) {
    SCOPED_TRACE(masked);
    R_GetCellStaticPassContext()->surfaceMask = masked ? mask.data() : nullptr;
    Run({});
    std::vector<int> expected;
    for (int i = 0; i < kItems; i++) {
      const bool other = std::find(std::begin(otherState), std::end(otherState), i) != std::end(otherState);
      if (!other && !(masked && (i == 5 || i == 33 || i == 95))) expected.push_back(i);
    }
    EXPECT_EQ(Set(surfaceBits_, kItems), expected);
  }
  R_GetCellStaticPassContext()->surfaceMask = nullptr;
}

// A leaf straddling as many planes as a list holds tests each item against every one of them,
// whichever place the plane that rejects the most holds in the list.
TEST_F(CellStaticTest, AStraddledLeafTestsItsItemsAgainstEveryPlaneItStraddles) {
  constexpr int kItems = 21, kPlanes = GFX_CELL_STATIC_MAX_PLANES;
  Build(kItems, 0);
  for (int strongest = 0; strongest < kPlanes; strongest++) {
    SCOPED_TRACE(strongest);
    std::vector<std::vector<float>> planes(kPlanes);
    for (int k = 1; k <= kPlanes; k++) {  // x > 10 k - 5: the last keeps the fewest items
      planes[(strongest + k) % kPlanes] = {1, 0, 0, -(10.0f * k - 5)};
    }
    Run(planes);
    const std::vector<int> expected = {16, 17, 18, 19, 20};
    EXPECT_EQ(Set(surfaceBits_, kItems), expected);
    EXPECT_EQ(Set(modelBits_, kItems), expected);
  }
}

TEST_F(CellStaticTest, FarModelsOnlyUnderTheNearSplit) {
  Build(5, 5);
  Dvar_SetFloat(Dvar_FindByHash(0xF791FF99), 25.0f);  // the origin at 0: items 3 and 4 are far
  Run({});
  EXPECT_EQ(Set(farBits_, 5), (std::vector<int>{3, 4}));
  for (int mode : {0, 2}) {
    Dvar_SetInt(Dvar_FindByHash(0xDF9A1737), mode);
    Run({});
    EXPECT_TRUE(Set(farBits_, 5).empty()) << mode;
  }
  // With the occlusion runtime's switch on there is no split either.
  Dvar_SetInt(Dvar_FindByHash(0xDF9A1737), 1);
  Dvar_SetBoolByHash(0x24B9687A, "", true);
  Run({});
  EXPECT_TRUE(Set(farBits_, 5).empty());
  EXPECT_EQ(Set(modelBits_, 5), (std::vector<int>{0, 1, 2, 3, 4}));
  Dvar_SetBoolByHash(0x24B9687A, "", false);
}

TEST_F(CellStaticTest, TreesThePassCannotWalkAreRefused) {
  Build(3, 3);
  nodes_[0].childOffset = -48;
  Q7_EXPECT_COM_ERROR(R_SetWorldVisData(&vis_, &root_, 1), ERR_DROP, "children behind");
  Build(3, 3);
  nodes_[0].childCount = 4;
  Q7_EXPECT_COM_ERROR(R_SetWorldVisData(&vis_, &root_, 1), ERR_DROP, "children past the tree");
  Build(3, 3);
  surfaces_[2] = 9;
  Q7_EXPECT_COM_ERROR(R_SetWorldVisData(&vis_, &root_, 1), ERR_DROP, "lists surface");
  Build(3, 3);
  const GfxCellStaticNode* twice[2] = {&nodes_[0], &nodes_[1]};
  Q7_EXPECT_COM_ERROR(R_SetWorldVisData(&vis_, twice, 2), ERR_DROP, "reached twice");
}

}  // namespace
