// The frame's glass surfaces: the shared limit of the two lists, the mesh-space limits, the
// entries and lighting records a piece leaves, and the drawing order a collect gives.

#include "render/resources/r_glass_surfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/frontend/r_warnings.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

namespace {

// Runs glass pieces through the frame's two surface lists: a description is added to one list, and
// a collect copies that list out in drawing order and empties it. Other cases fill the vertex and
// index space to its end. Lists, lighting records, warning counts and the sorting switch are
// global, so the fixture drains the lists around each case, and warning checks compare with a
// count read just before the refused call.
constexpr size_t kPrimaryTemplate = 16;  // where a material keeps its primary sort-key template

class GlassSurfacesTest : public ::testing::Test {
 protected:
  // The drain follows the frame's begin because beginning a frame keeps the list counts. Sorting
  // is switched off here since the case that turns it on does not restore it.
  void SetUp() override {
    R_SetWarningSink([](int, const char*) {});
    R_SetSortedGlass(false);
    R_BeginGlassFrame();
    Empty();  // what an earlier frame carried over
  }
  void TearDown() override {
    Empty();
    R_EndGlassFrame();
    R_SetWarningSink(nullptr);
  }
  // Both collects use one list without resetting its count. The scratch array is still large
  // enough, because the two lists together hold at most GFX_GLASS_SURF_LIMIT entries.
  static void Empty() {
    std::vector<GlassSurface> scratch(GFX_GLASS_SURF_LIMIT);
    GlassSurfaceList list = {scratch.data(), 0};
    R_CollectGlassSurfacesFirst(&list, GFX_GLASS_SURF_LIMIT);
    R_CollectGlassSurfacesSecond(&list, GFX_GLASS_SURF_LIMIT);
  }
  // Writes the sorted index into the material's raw bytes, where the surface key takes it from.
  // The index must stay below 16, the size of materials_; a repeated index yields the same
  // material.
  const Material* MaterialOfIndex(uint32_t sortedIndex) {
    Material& m = materials_[sortedIndex];
    const uint64_t primary = static_cast<uint64_t>(sortedIndex) << R_MATERIAL_SORT_INDEX_SHIFT;
    std::memcpy(reinterpret_cast<uint8_t*>(&m) + kPrimaryTemplate, &primary, sizeof(primary));
    return &m;
  }
  GlassSurfaceDesc Desc(uint32_t sortedIndex, uint16_t order, bool second = false) {
    GlassSurfaceDesc d = {};
    d.material = MaterialOfIndex(sortedIndex);
    d.secondList = second;
    d.order = order;
    d.indexCount = 6;
    d.firstIndex = 1000u + order;  // tells the entries apart
    return d;
  }
  // Destructive: the chosen list is empty afterwards, so a case that needs the entries twice must
  // keep the returned vector.
  std::vector<GlassSurface> Collect(bool second) {
    std::vector<GlassSurface> out(GFX_GLASS_SURF_LIMIT);
    GlassSurfaceList list = {out.data(), 0};
    if (second) R_CollectGlassSurfacesSecond(&list, GFX_GLASS_SURF_LIMIT);
    else R_CollectGlassSurfacesFirst(&list, GFX_GLASS_SURF_LIMIT);
    out.resize(list.count);
    return out;
  }
  static std::vector<uint64_t> FirstIndices(const std::vector<GlassSurface>& list) {
    std::vector<uint64_t> out;
    for (const GlassSurface& s : list) out.push_back(s.firstIndex);
    return out;
  }
  Material materials_[16] = {};
};

TEST_F(GlassSurfacesTest, TheTwoListsShareOneLimit) {
  // 767 entries here and one in the second list reach the limit of 768. The next piece is then
  // refused whichever list it asks for, with one warning and both counts unchanged.
  for (uint32_t i = 0; i < GFX_GLASS_SURF_LIMIT - 1; i++) {
    const GlassSurfaceDesc d = Desc(1, 0);
    R_AddGlassSurface(&d);
  }
  const GlassSurfaceDesc second = Desc(1, 0, true);
  R_AddGlassSurface(&second);
  for (const bool toSecond : {false, true}) {
    SCOPED_TRACE(toSecond);
    const int warned = R_GetWarningCount(R_WARN_GLASS_SURF_LIMIT);
    const GlassSurfaceDesc more = Desc(1, 0, toSecond);
    R_AddGlassSurface(&more);
    EXPECT_EQ(R_GetWarningCount(R_WARN_GLASS_SURF_LIMIT), warned + 1);
    EXPECT_EQ(R_GetGlassSurfaceCount(0), GFX_GLASS_SURF_LIMIT - 1);
    EXPECT_EQ(R_GetGlassSurfaceCount(1), 1u);
  }
  EXPECT_STREQ(R_GetWarningFormat(R_WARN_GLASS_SURF_LIMIT),
               "GFX_GLASS_SURF_LIMIT(768) exceeded - not drawing glass mesh\n");
}

TEST_F(GlassSurfacesTest, MeshSpaceIsRefusedPastItsLimits) {
  uint16_t first = 0;
  ASSERT_TRUE(R_ReserveGlassVertices(8440, &first));
  EXPECT_EQ(first, 0);
  int warned = R_GetWarningCount(R_WARN_GLASS_VERT_LIMIT);
  // The space holds 768 * 11 = 8448 vertices, so 8440 + 10 does not fit. The refusal takes
  // nothing: the 8 reserved next start at 8440 and fill it exactly.
  EXPECT_FALSE(R_ReserveGlassVertices(10, &first));
  EXPECT_EQ(R_GetWarningCount(R_WARN_GLASS_VERT_LIMIT), warned + 1);
  ASSERT_TRUE(R_ReserveGlassVertices(8, &first));
  EXPECT_EQ(first, 8440);
  // Takes a count and no start, so it gives back the latest vertices; the next reservation begins
  // at 8440 again.
  R_ReturnGlassVertices(8);
  ASSERT_TRUE(R_ReserveGlassVertices(8, &first)) << "given back";
  EXPECT_EQ(R_GetGlassVertex(first), R_GetGlassVertex(0) + 8440 * GFX_GLASS_VERTEX_STRIDE);
  EXPECT_EQ(R_NextGlassVertex(R_GetGlassVertex(3)), R_GetGlassVertex(4));

  uint16_t* indices = nullptr;
  ASSERT_TRUE(R_ReserveGlassIndices(GFX_GLASS_INDEX_LIMIT - 3, &indices));
  uint16_t* last = nullptr;
  // Filling the index space to the last entry is allowed, and the block follows the previous one
  // directly. One more index is refused.
  ASSERT_TRUE(R_ReserveGlassIndices(3, &last));
  EXPECT_EQ(last, indices + GFX_GLASS_INDEX_LIMIT - 3);
  warned = R_GetWarningCount(R_WARN_GLASS_INDEX_LIMIT);
  EXPECT_FALSE(R_ReserveGlassIndices(1, &last));
  EXPECT_EQ(R_GetWarningCount(R_WARN_GLASS_INDEX_LIMIT), warned + 1);
  EXPECT_STREQ(R_GetWarningFormat(R_WARN_GLASS_INDEX_LIMIT), "GFX_GLASS_SURF_INDEX_LIMIT((768 * 24)) exceeded\n");
  EXPECT_STREQ(R_GetWarningFormat(R_WARN_GLASS_VERT_LIMIT), "GFX_GLASS_SURF_VERT_LIMIT((768 * 11)) exceeded\n");
}

TEST_F(GlassSurfacesTest, APieceLeavesItsEntryAndLightingRecord) {
  GlassSurfaceDesc d = Desc(9, 0x1234);
  // The value has 19 bits set. Unmasked, its top bit would land on bit 30 of the key, as the field
  // starts at bit 12.
  d.stateValue = 0x3FFFF | 0x40000;  // only 18 bits are kept
  d.stencil = 3;
  d.lightProbe = 700;
  // Ten indices make three triangles; the division drops the remainder.
  d.indexCount = 10;
  d.hasLightingRecord = 1;
  d.lightingSlot = 77;
  R_AddGlassSurface(&d);
  const std::vector<GlassSurface> list = Collect(false);
  ASSERT_EQ(list.size(), 1u);
  // The state value sits at bit 12, the material's sorted index at bit 34 and the order at bit 48,
  // so a larger order outweighs the fields below it when keys are compared.
  const uint64_t want = (1ull << 10) | (0x3FFFFull << 12) | (9ull << 34) | (0x1234ull << 48);
  EXPECT_EQ(list[0].key, want);
  EXPECT_EQ(list[0].byte8, 0);
  EXPECT_EQ(list[0].stencil, 3);
  EXPECT_EQ(list[0].triCount, 3);
  EXPECT_EQ(list[0].firstIndex, d.firstIndex);
  EXPECT_EQ(list[0].lightProbe, 700);
  const GfxGlassDrawInfo info = R_GetGlassDrawInfo(77);
  EXPECT_EQ(info.drawn, 1);
  EXPECT_EQ(info.stencil, 3);
  EXPECT_EQ(info.lightProbe, 700);
  EXPECT_EQ(R_GetGlassDrawInfo(78).drawn, 0);
  EXPECT_EQ(R_GetGlassDrawInfo(GFX_GLASS_LIGHTING_RECORDS).drawn, 0) << "past the table";
  R_BeginGlassFrame();
  EXPECT_EQ(R_GetGlassDrawInfo(77).drawn, 0) << "a new frame has drawn nothing yet";
}

TEST_F(GlassSurfacesTest, MaterialGroupsComeOutAscendingInListOrder) {
  for (const auto& [material, order] : {std::pair{5u, 1}, {2u, 2}, {5u, 3}}) {
    const GlassSurfaceDesc d = Desc(material, static_cast<uint16_t>(order), true);
    R_AddGlassSurface(&d);
  }
  // Index 2 comes before 5, though it was added second; the two pieces of index 5 keep the order
  // they were added in.
  EXPECT_EQ(FirstIndices(Collect(true)), (std::vector<uint64_t>{1002, 1001, 1003}));
  EXPECT_TRUE(Collect(true).empty()) << "a collect empties the list";
}

TEST_F(GlassSurfacesTest, SortedGlassOrdersTheFirstListByOrderValue) {
  R_SetSortedGlass(true);
  for (const auto& [material, order] : {std::pair{2u, 30}, {7u, 10}, {1u, 20}}) {
    const GlassSurfaceDesc d = Desc(material, static_cast<uint16_t>(order));
    R_AddGlassSurface(&d);
  }
  // Orders 10, 20, 30 belong to materials 7, 1, 2. Grouping by material would have given 1020,
  // 1030, 1010 instead.
  EXPECT_EQ(FirstIndices(Collect(false)), (std::vector<uint64_t>{1010, 1020, 1030}));
}

TEST_F(GlassSurfacesTest, ACollectTakesAtMostItsRoom) {
  for (int i = 0; i < 3; i++) {
    const GlassSurfaceDesc d = Desc(1, static_cast<uint16_t>(i));
    R_AddGlassSurface(&d);
  }
  // The array has exactly the room passed to the collect, so taking the third piece would write
  // past its end.
  GlassSurface two[2];
  GlassSurfaceList list = {two, 0};
  R_CollectGlassSurfacesFirst(&list, 2);
  EXPECT_EQ(list.count, 2u);
}

TEST_F(GlassSurfacesTest, CountsCarryFromOneFrameToTheNext) {
  const GlassSurfaceDesc d = Desc(1, 0, true);
  R_AddGlassSurface(&d);
  // No collect runs between the two frames, so the piece is still counted; collecting is what
  // empties a list.
  R_EndGlassFrame();
  R_BeginGlassFrame();
  EXPECT_EQ(R_GetGlassSurfaceCount(1), 1u);
}

TEST_F(GlassSurfacesTest, ARunEndsWhereTheKeyChanges) {
  GlassSurface s[4] = {};
  s[0].key = s[1].key = 5;
  s[2].key = 6;
  // Same key as the first run but not next to it, so it forms a run of its own.
  s[3].key = 5;
  const GlassSurface* cursor = s;
  R_SkipEqualStateKeys(&cursor, s + 4);
  EXPECT_EQ(cursor, s + 2);
  R_SkipEqualStateKeys(&cursor, s + 4);
  EXPECT_EQ(cursor, s + 3);
  R_SkipEqualStateKeys(&cursor, s + 4);
  EXPECT_EQ(cursor, s + 4);
  // With the cursor already at the end there is no entry to read, and the call must leave it
  // there.
  R_SkipEqualStateKeys(&cursor, s + 4);
  EXPECT_EQ(cursor, s + 4) << "nothing past the end";
}

}  // namespace
