// Map and physics records from JSON sources: entity text without alignment, entity lists, the
// collision geometry's triangle bit words, the effects map's zero-filled run-time areas, the
// order of an effects-map entity's references, path nodes and trees, physics maps.

#include <gtest/gtest.h>

#include "db_load_support.h"
#include "script/scr_stringlist.h"

using namespace loadtest;

TEST_F(RecordLoadTest, MapEntitiesTextAndLists) {
  ASSERT_TRUE(Load({{"map_ents", "maps/mp/test.d3dbsp", R"({
      "8": {"text": "{\n\"classname\" \"worldspawn\"\n}\n"},
      "24": {"8": {"zero": 16}, "40": {"zero": 20}},
      "72": {"0": {"24": {"zero": 32}}, "80": {"zero": 0}},
      "264": {"8": [{"4": ["trig_a", "trig_b", "trig_c", "trig_d"]}]},
      "280": {"8": [{"8": [{"8": {"zero": 64}, "56": {"zero": 48}, "64": {"zero": 36}}]}]}})"}}));
  const uint8_t* ents = Find(ASSET_TYPE_MAP_ENTS, "maps/mp/test.d3dbsp");
  ASSERT_NE(ents, nullptr);
  // The entity text follows the name at once, with no alignment.
  const char* name = TextAt(ents, 0);
  EXPECT_EQ(reinterpret_cast<const char*>(PtrAt(ents, 8)), name + strlen(name) + 1);
  EXPECT_EQ(memcmp(PtrAt(ents, 8), "{\n\"classname\"", 13), 0);
  EXPECT_EQ(At<int32_t>(ents, 16), 29);
  EXPECT_EQ(At<uint32_t>(ents, 24), 2u);
  EXPECT_EQ(At<uint32_t>(ents, 24 + 32), 1u);
  const uint8_t* trigger = PtrAt(ents, 264 + 8);
  EXPECT_STREQ(SL_ConvertToString(At<uint32_t>(trigger, 16)), "trig_d");
  const uint8_t* node = PtrAt(PtrAt(ents, 280 + 8), 8);
  EXPECT_EQ(PtrAt(node, 56), PtrAt(node, 8) + 64);
}

// T = 11 triangles: 3T indices of 2 bytes at 24, then at once 3T bits in whole words at 32: two
// words for 33 bits.
TEST_F(RecordLoadTest, CollisionGeometryTriangleBitWords) {
  ASSERT_TRUE(Load({{"addon_map_ents", "addon", R"({
      "72": {"160": {"16": {"u32": 11}, "24": {"zero": 66}, "32": {"hex": "0102030405060708"}},
             "24": [{"0": "surf_a"}], "232": {"8": [{"0": "crate"}]}},
      "88": [{"32": {"8": {"zero": 20}}}], "96": {"zero": 96}, "104": {"zero": 8},
      "112": [{"60": {"i32": 1}, "0": {"zero": 16}, "24": {"u16": 3}}], "120": [{}]})"},
                    {"xmodel", "crate", "{}"}}));
  const uint8_t* addon = Find(ASSET_TYPE_ADDON_MAP_ENTS, "addon");
  ASSERT_NE(addon, nullptr);
  const uint8_t* geometry = PtrAt(addon, 72);
  const uint8_t* indices = PtrAt(geometry, 160 + 24);
  EXPECT_EQ(PtrAt(geometry, 160 + 32), indices + 66);
  EXPECT_EQ(PtrAt(geometry, 160 + 32)[7], 8);
  EXPECT_STREQ(TextAt(PtrAt(geometry, 24), 0), "surf_a");
  EXPECT_EQ(PtrAt(PtrAt(geometry, 232 + 8), 0), Find(ASSET_TYPE_XMODEL, "crate"));
  EXPECT_EQ(At<uint32_t>(addon, 80), 1u);
  EXPECT_EQ(At<uint32_t>(addon, 128), 1u);
  EXPECT_EQ(At<uint16_t>(PtrAt(PtrAt(addon, 112), 24), 0), 3);
}

// With u32 at 12 equal to 5: zero-filled areas of 160, 160 and 240 bytes at 56, 64 and 72, 16 at
// 104 and 32 at 120, all in the run-time block.
TEST_F(RecordLoadTest, EffectsMapRunTimeAreas) {
  ASSERT_TRUE(Load({{"sound", "null", "{}"}, {"fx_map", "fxmap", R"({"8": {"12": {"u32": 5},
      "56": {"zero": 160}, "64": {"zero": 160}, "72": {"zero": 240}, "104": {"zero": 16}, "120": {"zero": 32},
      "48": [{"40": "pp_a", "24": "mat_a", "32": "mat_b", "48": ["fx_a"], "80": "snd_a"}]}})"},
                    {"physpreset", "pp_a", "{}"}, {"material", "mat_a", "{}"},
                    {"material", "mat_b", "{}"}, {"fx", "fx_a", "{}"}}));
  const uint8_t* data = Find(ASSET_TYPE_FX_MAP, "fxmap") + 8;
  const uint8_t* runtime = Block(ZONE_BLOCK_RUNTIME).data;
  EXPECT_EQ(PtrAt(data, 56), runtime);
  EXPECT_EQ(PtrAt(data, 64), runtime + 160);
  EXPECT_EQ(PtrAt(data, 72), runtime + 320);
  EXPECT_EQ(PtrAt(data, 104), runtime + 560);
  EXPECT_EQ(PtrAt(data, 120), runtime + 576);
  EXPECT_EQ(Block(ZONE_BLOCK_RUNTIME).size, 608u);
  // The physics preset is resolved before the materials: its name comes first in the stream.
  EXPECT_LT(TextAt(Find(ASSET_TYPE_PHYSPRESET, "pp_a"), 0), TextAt(Find(ASSET_TYPE_MATERIAL, "mat_a"), 0));
  const uint8_t* entity = PtrAt(data, 48);
  EXPECT_EQ(PtrAt(entity, 32), Find(ASSET_TYPE_MATERIAL, "mat_b"));
  EXPECT_EQ(PtrAt(entity, 80), Find(ASSET_TYPE_SOUND, "snd_a"));
}

// A tree node of -1 is a leaf with a list; of 0, two children. A path node's script string at 56
// stays the stored index while the header's byte at 24 is not 0.
TEST_F(RecordLoadTest, PathNodesAndTrees) {
  ASSERT_TRUE(Load({{"aipaths", "paths", R"({"24": {"u8": 1},
      "16": [{"8": ["n_a", "n_b", "n_c", "n_d", "n_e"], "56": {"u32": 7}, "88": "n_f", "80": {"zero": 24}}],
      "48": [{"0": {"i32": -1}, "16": {"u16": [4, 5]}},
             {"0": {"i32": 0}, "8": {"0": {"i32": -1}, "16": {"u16": [1]}}}]})"}}));
  const uint8_t* paths = Find(ASSET_TYPE_AIPATHS, "paths");
  ASSERT_NE(paths, nullptr);
  const uint8_t* node = PtrAt(paths, 16);
  EXPECT_STREQ(SL_ConvertToString(At<uint32_t>(node, 24)), "n_e");
  EXPECT_STREQ(SL_ConvertToString(At<uint32_t>(node, 88)), "n_f");
  EXPECT_EQ(At<uint32_t>(node, 56), 7u);
  EXPECT_EQ(At<uint16_t>(node, 72), 2);
  const uint8_t* trees = PtrAt(paths, 48);
  EXPECT_EQ(At<int32_t>(trees, 8), 2);
  EXPECT_EQ(At<uint16_t>(PtrAt(trees, 16), 2), 5);
  const uint8_t* child = PtrAt(trees + 24, 8);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(At<int32_t>(child, 0), -1);
  EXPECT_EQ(At<uint16_t>(PtrAt(child, 16), 0), 1);
  EXPECT_EQ(PtrAt(trees + 24, 16), nullptr);
}

// A tree node's child may be shared by both branches, but never names its own node or one above
// it: the tree would loop for whatever walks it.
TEST_F(RecordLoadTest, PathTreesThatLoopAreRefused) {
  const struct {
    const char* what;
    const char* tree;
    bool loads;
  } cases[] = {
      {"a leaf shared by both children", R"({"0": {"i32": 0}, "8": {"id": "leaf", "0": {"i32": -1}}, "16": "leaf"})",
       true},
      {"a node that is both its children", R"({"id": "self", "0": {"i32": 0}, "8": "self", "16": "self"})", false},
      {"a child that names the root", R"({"id": "root", "0": {"i32": 0}, "8": {"0": {"i32": 0}, "16": "root"}})",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDatabase();
    const std::vector<uint8_t> file = Build({{"aipaths", "paths", std::string(R"({"48": [)") + c.tree + "]}"}});
    ASSERT_FALSE(file.empty());
    if (c.loads) {
      ASSERT_TRUE(ReadOk(file));
      const uint8_t* root = PtrAt(Find(ASSET_TYPE_AIPATHS, "paths"), 48);
      EXPECT_EQ(PtrAt(root, 8), PtrAt(root, 16));
      EXPECT_EQ(At<int32_t>(PtrAt(root, 8), 0), -1);
    } else {
      ExpectRefused(file);
      EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_AIPATHS, "paths"));
    }
  }
}

TEST_F(RecordLoadTest, PhysicsMapsAndPresets) {
  ASSERT_TRUE(Load({{"fx", "fx_splash", "{}"},
                    {"physwaterpreset", "water", R"({"72": ["fx_splash", null, null, null, null, null, "fx_splash"]})"},
                    {"phys_worldmap", "world", R"({"8": {"zero": 16}, "16": [{"64": {"i32": 2}, "8": {"zero": 32}, "40": {"zero": 2}}],
                        "32": [{"0": "water", "20": "lake"}]})"},
                    {"physpreset", "pp_metal", R"({"40": "metal_surface"})"}}));
  const uint8_t* water = Find(ASSET_TYPE_PHYSWATERPRESET, "water");
  EXPECT_EQ(PtrAt(water, 120), Find(ASSET_TYPE_FX, "fx_splash"));
  const uint8_t* world = Find(ASSET_TYPE_PHYS_WORLDMAP, "world");
  EXPECT_EQ(At<uint32_t>(world, 40), 2u);
  EXPECT_EQ(PtrAt(PtrAt(world, 32), 0), water);
  EXPECT_STREQ(SL_ConvertToString(At<uint32_t>(PtrAt(world, 32), 20)), "lake");
  EXPECT_STREQ(TextAt(Find(ASSET_TYPE_PHYSPRESET, "pp_metal"), 40), "metal_surface");
}
