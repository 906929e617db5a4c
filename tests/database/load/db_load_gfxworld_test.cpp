// The graphics world map from JSON sources: the run-time areas its cell count sizes, the index
// block's, the per-cell entry lists counted by a parallel array, the renderer objects made while
// it loads, the last of its 2864 bytes, and counts that would take a field past its record or
// below zero.

#include <gtest/gtest.h>

#include "db_load_support.h"

using namespace loadtest;

namespace {

constexpr const char* kWorld = "maps/mp/mp_x.d3dbsp";

// The header follows the zone-memory record, the asset list header and the one asset record.
constexpr size_t kHeaderAt = 72 + 40 + 16;

template <typename T>
void Patch(std::vector<uint8_t>* payload, size_t at, T value) {
  memcpy(payload->data() + at, &value, sizeof(T));
}

}  // namespace

// With 33 cells the visibility rows take (33 + 31) >> 5 = 2 words each: 2 x 33 x 4 = 264 bytes
// at 1776, then 2 words (8 bytes) at 1784, both in the zero-filled block.
TEST_F(RecordLoadTest, GraphicsWorldAreasSizedByTheCellCount) {
  ASSERT_TRUE(Load({{"gfx_map", kWorld, R"({"96": {"0": {"u32": 33}}, "1776": {"zero": 264}, "1784": {"zero": 8}})"}}));
  const uint8_t* world = Find(ASSET_TYPE_GFX_MAP, kWorld);
  ASSERT_NE(world, nullptr);
  const uint8_t* runtime = Block(ZONE_BLOCK_RUNTIME).data;
  EXPECT_EQ(PtrAt(world, 1776), runtime);
  EXPECT_EQ(PtrAt(world, 1784), runtime + 264);
  EXPECT_EQ(Block(ZONE_BLOCK_RUNTIME).size, 272u);
}

// An index block with 2 at 0 reserves 2 x 2048 zero bytes.
TEST_F(RecordLoadTest, GraphicsWorldIndexBlockReservesRunTimeBytes) {
  ASSERT_TRUE(Load({{"gfx_map", kWorld, R"({"20": {"i32": 2}, "24": {"i32": 3},
      "96": {"0": {"u32": 2}, "8": {"zero": 40}, "16": {"u16": [1, 2, 3]}, "24": {"zero": 4096}}})"}}));
  const uint8_t* world = Find(ASSET_TYPE_GFX_MAP, kWorld);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(PtrAt(world, 96 + 24), Block(ZONE_BLOCK_RUNTIME).data);
  EXPECT_EQ(Block(ZONE_BLOCK_RUNTIME).size, 4096u);
  EXPECT_EQ(At<uint16_t>(PtrAt(world, 96 + 16), 4), 3);
  // The 40 bytes of header-counted records come first in the sub-record block, then the indices.
  EXPECT_EQ(PtrAt(world, 96 + 16), PtrAt(world, 96 + 8) + 40);
}

// Element i of the cell pointer array (at a multiple of 128) leads to as many entries as the
// i-th count of the array at 128; a null element reads nothing.
TEST_F(RecordLoadTest, GraphicsWorldCellEntryListsFollowTheirCounts) {
  ASSERT_TRUE(Load({{"gfx_map", kWorld, R"({"96": {"0": {"u32": 3}}, "128": {"i32": [2, 0, 1]},
      "136": [{"0": [{"30": {"u16": 1}, "32": {"u16": [5]}}, {"30": {"u16": 2}, "32": {"u16": [6, 7]}}]},
              {"0": null}, {"0": [{"30": {"u16": 1}, "32": {"u16": [9]}}]}],
      "144": [{}, {"24": {"u16": 1}, "32": [{"52": {"u8": 2}, "40": {"zero": 24}}], "40": {"hex": "0102"}}, {}]})"}}));
  const uint8_t* world = Find(ASSET_TYPE_GFX_MAP, kWorld);
  ASSERT_NE(world, nullptr);
  const uint8_t* lists = PtrAt(world, 136);
  EXPECT_EQ((lists - Block(ZONE_BLOCK_DATA).data) % 128, 0);
  const uint8_t* first = PtrAt(lists, 0);
  EXPECT_EQ(At<uint16_t>(PtrAt(first + 48, 32), 2), 7);
  EXPECT_EQ(PtrAt(lists, 8), nullptr);
  EXPECT_EQ(At<uint16_t>(PtrAt(PtrAt(lists, 16), 32), 0), 9);
  const uint8_t* cell = PtrAt(world, 144) + 56;
  EXPECT_EQ(PtrAt(cell, 40)[1], 2);
}

// Buffers and views of the draw data and the lighting, named as the renderer makes them; a
// lighting view with no sub-cache makes no cache; the occlusion object is built from its bytes.
TEST_F(RecordLoadTest, GraphicsWorldRendererObjects) {
  ASSERT_TRUE(Load({{"gfx_map", kWorld, R"({
      "176": {"128": {"u32": 2}, "136": {"0": {"zero": 88}}, "160": {"u32": 12}, "168": {"0": {"zero": 12}},
              "200": {"u16": [0, 1, 2]},
              "232": {"zero": 32}},
      "1864": {"704": [{"0": {"zero": 40}}],
               "712": [{"0": {"u32": 0}}, {"0": {"u32": 0}, "16": {"u32": 64}}]},
      "2768": {"zero": 16},
      "2856": "last"})"}}));
  const uint8_t* world = Find(ASSET_TYPE_GFX_MAP, kWorld);
  ASSERT_NE(world, nullptr);
  const std::string buffer = std::string(kWorld) + " vertex buffer";
  const std::vector<std::string> expected = {buffer, "worldView", buffer, "layerView", std::string(kWorld) + " index buffer",
                                             "indexBufferView", buffer, "displacementParmsView", buffer,
                                             "lightingValuesView", "lightingValuesView", "subdivCache", "subdivCacheView",
                                             "occlusionData"};
  EXPECT_EQ(CreationNames(), expected);
  EXPECT_EQ(CreationBytes("worldView"), 88u);
  // Three indices make ((3 + 1) >> 1) x 4 bytes of view.
  EXPECT_EQ(CreationBytes("indexBufferView"), 8u);
  EXPECT_EQ(CreationBytes("lightingValuesView"), 40u);
  EXPECT_EQ(CreationBytes("subdivCache"), 64u);
  EXPECT_EQ(CreationBytes("occlusionData"), 16u);
  EXPECT_EQ(PtrAt(world, 2776), nullptr);
  EXPECT_STREQ(TextAt(world, 2856), "last");
  // The displacement parameters lie at a multiple of 64.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(PtrAt(world, 176 + 232)) % 64, 0u);
}

// Counts a zone may not give: a light grid whose major axis is none of the three, a lighting view
// naming a values entry past those loaded, and a surface span below one. Each source is good;
// the payload is changed where the field lies.
TEST_F(RecordLoadTest, GraphicsWorldCountsOutOfRangeAreRefused) {
  struct Case {
    const char* name;
    const char* json;
    size_t at;  // into the header, or past the marker 0xC0DE5EED for the lighting view
    uint32_t value;
  } cases[] = {
      {"light grid axis", R"({"432": {"20": {"u32": 1}, "10": {"u16": 3}, "16": {"u16": 7}, "32": {"zero": 10}}})",
       432 + 20, 3},
      {"light grid rows below zero", R"({"432": {"20": {"u32": 1}, "10": {"u16": 3}, "16": {"u16": 7}, "32": {"zero": 10}}})",
       432 + 16, 1},
      {"surface span", R"({"56": {"u32": 1}, "1808": {"zero": 0}})", 52, 2},
      {"lighting view index", R"({"1864": {"704": [{"0": {"zero": 20}}], "712": [{"0": {"u32": 0}, "4": {"u32": 3235798765}}]}})",
       SIZE_MAX, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> payload = PayloadOf(Build({{"gfx_map", kWorld, c.json}}));
    ASSERT_FALSE(payload.empty());
    size_t at = kHeaderAt + c.at;
    if (c.at == SIZE_MAX) {
      const uint32_t marker = 0xC0DE5EED;
      auto found = std::search(payload.begin(), payload.end(), reinterpret_cast<const uint8_t*>(&marker),
                               reinterpret_cast<const uint8_t*>(&marker) + 4);
      ASSERT_NE(found, payload.end());
      at = static_cast<size_t>(found - payload.begin()) - 4;
    }
    ASSERT_TRUE(ReadOk(Wrap(payload)));
    ResetDatabase();
    Patch(&payload, at, c.value);
    ExpectRefused(Wrap(payload));
    EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_GFX_MAP, kWorld));
  }
}
