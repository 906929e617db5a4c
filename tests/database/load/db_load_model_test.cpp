// Models, model surfaces, animations and skeleton scripts from JSON sources: the stream order of
// the model header, the levels of detail, the renderer's objects of a surface in their order,
// the animation's tracks and key tables by frame count, and what the walk reaches from a model.

#include <gtest/gtest.h>

#include "anim/xanim_types.h"
#include "anim/xmodel_types.h"
#include "database/db_mark.h"
#include "db_load_support.h"
#include "support/expect_error.h"
#include "render/resources/r_material_types.h"
#include "script/scr_stringlist.h"

using namespace loadtest;

namespace {

// A surface of 2 vertices and 1 triangle with everything a surface can hold: a vertex list, one
// vertex blended with one bone, a subdivision record with a cache, and a blend shape.
const char* const kSurface = R"({
    "0": {"u8": 8}, "7": {"u8": 1}, "8": {"i16": [1, 0, 0, 0, 0, 0, 0, 0]},
    "24": {"zero": 64}, "32": {"u16": [0, 1, 1]}, "40": {"zero": 6},
    "72": [{"8": {"32": {"zero": 16}, "48": {"u16": [7]}}}],
    "80": {"zero": 32}, "88": {"u16": 5}, "96": {"zero": 64}, "120": {"zero": 8},
    "144": {"0": [{"0": {"zero": 16}, "80": {"zero": 12}, "8": {"u32": 1}, "68": {"u32": 1}, "72": {"u32": 2}}],
            "32": {"u32": 256}},
    "152": {"zero": 4}, "160": {"zero": 64},
    "208": [{"8": {"zero": 64}}]})";

std::vector<Source> ModelZone() {
  return {
      {"xmodelsurfs", "box_surfs",
       std::string(R"({"8": [)") + kSurface + R"(], "20": {"hex": "a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0"}})"},
      {"material", "mtl_box", R"({"568": [{"12": {"u32": 4}, "56": {"hex": "01020304"}}]})"},
      {"xmodel", "box", R"({
          "56": ["tag_origin", "tag_lid"], "9": {"u8": 1},
          "64": {"u8": 0}, "72": {"zero": 8}, "80": {"zero": 12}, "88": {"u8": [0, 1]}, "96": {"zero": 64},
          "120": ["mtl_box"],
          "128": [{"8": "box_surfs"}, {"16": {"hex": "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"},
                                      "48": {"u64": 1234}}],
          "600": ["attach_point"],
          "640": [{"32": "white"}],
          "664": ["box_lid"], "656": "skel_box",
          "672": [{"0": "phys_box", "8": "hinge", "16": "collmap_box"}]})"},
      {"xmodel", "box_lid", "{}"},
      {"skeletonscript", "skel_box",
       R"({"8": {"8": {"hex": "0102"}, "16": {"zero": 4}, "24": {"zero": 8}, "32": ["bone_a"]}, "56": {"zero": 12}})"},
      {"image", "white", R"({"36": {"u32": 4}, "56": {"hex": "ffffffff"}})"},
      {"physpreset", "phys_box", R"({"40": "wood"})"},
      {"physconstraint", "hinge", "{}"},
      {"phys_collmap", "collmap_box", R"({"16": [{"0": {"60": {"i32": 1}, "0": {"zero": 16}}}, {}]})"},
  };
}

}  // namespace

TEST_F(RecordLoadTest, ModelHeaderInStreamOrder) {
  ASSERT_TRUE(Load(ModelZone()));
  const XModel* model = Find<XModel>(ASSET_TYPE_XMODEL, "box");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->numBones, 2);
  EXPECT_STREQ(SL_ConvertToString(Value(model->boneNames)[1]), "tag_lid");
  EXPECT_EQ(Value(model->partClassification)[1], 1);
  EXPECT_EQ(Value(Value(model->materials)[0]), Find<Material>(ASSET_TYPE_MATERIAL, "mtl_box"));
  EXPECT_STREQ(SL_ConvertToString(Value(model->scriptStrings)[0]), "attach_point");
  EXPECT_EQ(Value(Value(model->imageRecords)[0].image), Find<GfxImage>(ASSET_TYPE_IMAGE, "white"));
  EXPECT_EQ(Value(Value(model->parts)[0]), Find<XModel>(ASSET_TYPE_XMODEL, "box_lid"));
  EXPECT_EQ(Value(model->skeletonScript), Find<SkeletonScript>(ASSET_TYPE_SKELETONSCRIPT, "skel_box"));
  const XModelPhysicsPart& part = Value(model->physicsParts)[0];
  EXPECT_EQ(Value(part.preset), Find<PhysPreset>(ASSET_TYPE_PHYSPRESET, "phys_box"));
  EXPECT_EQ(Value(part.constraint), Find<PhysConstraint>(ASSET_TYPE_PHYSCONSTRAINT, "hinge"));
  EXPECT_EQ(Value(part.collmap), Find<PhysCollmap>(ASSET_TYPE_PHYS_COLLMAP, "collmap_box"));
  // The attached model's header is read before the skeleton script's: its name lies first.
  EXPECT_LT(TextAt(Find(ASSET_TYPE_XMODEL, "box_lid"), 0), TextAt(Find(ASSET_TYPE_SKELETONSCRIPT, "skel_box"), 0));
  const SkeletonScript* skeleton = Find<SkeletonScript>(ASSET_TYPE_SKELETONSCRIPT, "skel_box");
  EXPECT_EQ(skeleton->data.counts[0], 2);
  EXPECT_EQ(skeleton->count56, 3);
  EXPECT_STREQ(SL_ConvertToString(Value(skeleton->data.scriptStrings)[0]), "bone_a");
  // A shape pointer that is null loads nothing.
  const PhysCollmap* collmap = Find<PhysCollmap>(ASSET_TYPE_PHYS_COLLMAP, "collmap_box");
  const uint8_t* shapes = PtrAt(collmap, 16);
  EXPECT_NE(At<const uint8_t*>(shapes, 0), nullptr);
  EXPECT_EQ(At<const uint8_t*>(shapes, 8), nullptr);
}

// Counts the renderer cannot walk: the model is refused by name.
TEST_F(RecordLoadTest, ModelsWithTooManyBonesLevelsOrLevelSurfacesAreRefused) {
  struct Case {
    const char* fields;
    const char* error;
  };
  const Case cases[] = {
      {R"("8": {"u8": 255})", "model bad_model has 255 bones (at most 254)"},
      {R"("512": {"u8": 255})", "model bad_model has -1 levels of detail (0 to 6)"},
      {R"("512": {"u8": 7})", "model bad_model has 7 levels of detail (0 to 6)"},
      {R"("512": {"u8": 2}, "128": [{}, {"4": {"u16": 17}}])", "model bad_model has 17 surfaces in level 1 (at most 16)"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = Build({{"xmodel", "bad_model", std::string("{") + c.fields + "}"}});
    ASSERT_FALSE(file.empty()) << c.fields;
    Q7_EXPECT_COM_ERROR(Read(file), ERR_DROP, c.error);
  }
  // At the limits the model loads.
  ASSERT_TRUE(Load({{"xmodel", "edge_model", R"({"8": {"u8": 254}, "512": {"u8": 6}, "128": [{"4": {"u16": 16}}]})"}}));
}

// Subdivision tables whose counts disagree with the surface or with each other are refused
// while the model loads, before any dispatch could read them.
TEST_F(RecordLoadTest, SubdivisionTablesThatDisagreeAreRefused) {
  struct Case {
    const char* record;
    const char* error;
  };
  const Case cases[] = {
      {R"("80": {"zero": 12}, "8": {"u32": 1}, "68": {"u32": 1}, "72": {"u32": 1})",
       "level 0 output block overlaps an earlier block"},
      {R"("80": {"u16": [0, 0, 0, 0, 0, 1]}, "8": {"u32": 1}, "68": {"u32": 1}, "72": {"u32": 2})",
       "level 0 face index past its block"},
      {R"("80": {"zero": 12}, "8": {"u32": 1}, "16": {"u32": 3}, "68": {"u32": 1}, "72": {"u32": 2})",
       "level 0 patch factor base disagrees with earlier levels"},
      {R"("80": {"zero": 12}, "8": {"u32": 1}, "68": {"u32": 100}, "72": {"u32": 2})",
       "level 0 output block past the cache"},
  };
  const std::string surface = kSurface;
  const size_t at = surface.find(R"("144": {"0": [)");
  const size_t end = surface.find(R"("152":)");
  ASSERT_NE(at, std::string::npos);
  for (const Case& c : cases) {
    const std::string bad = surface.substr(0, at) + R"("144": {"0": [{"0": {"zero": 16}, )" + c.record +
                            R"(}], "32": {"u32": 256}},
    )" + surface.substr(end);
    const std::vector<uint8_t> file =
        Build({{"xmodelsurfs", "bad_surfs", std::string(R"({"8": [)") + bad + "]}"}});
    ASSERT_FALSE(file.empty()) << c.record;
    Q7_EXPECT_COM_ERROR(Read(file), ERR_DROP, c.error);
  }
}

// A skinned vertex (in the processor stream or the GPU copy) or a rigid list naming a bone past
// the model's two, or a GPU copy of no or too many influences: the model is refused by name.
TEST_F(RecordLoadTest, SurfaceBoneOffsetsPastTheModelsBonesAreRefused) {
  // The error's end after "model skin_modelN: surface 0 of level 0 ", or "" when it loads.
  constexpr const char* kBonePast = "names a bone past its 2 bones";
  struct Case {
    const char* surface;
    const char* error;
  } cases[] = {
      {R"({"0": {"u8": 4}, "8": {"i16": [0, 1, 0, 0, 0, 0, 0, 0]}, "88": {"u16": [64, 128, 32768]}})", kBonePast},
      {R"({"0": {"u8": 4}, "8": {"i16": [1, 0, 0, 0, 0, 0, 0, 0]}, "88": {"u16": [128]}})", kBonePast},
      {R"({"6": {"u8": 1}, "72": [{"0": {"u16": [128, 1]}}]})", kBonePast},
      // The GPU's per-vertex copy (count, then the stream's values) is held to the same bones,
      // here behind a stream that fits: its first bone, then its second.
      {R"({"0": {"u8": 4}, "2": {"u16": 1}, "8": {"i16": [0, 1, 0, 0, 0, 0, 0, 0]}, "88": {"u16": [64, 0, 32768]},
           "96": {"u16": [2, 128, 0, 32768, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}})",
       kBonePast},
      {R"({"0": {"u8": 4}, "2": {"u16": 1}, "8": {"i16": [0, 1, 0, 0, 0, 0, 0, 0]}, "88": {"u16": [64, 0, 32768]},
           "96": {"u16": [2, 64, 192, 32768, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}})",
       kBonePast},
      {R"({"0": {"u8": 4}, "2": {"u16": 1}, "8": {"i16": [1, 0, 0, 0, 0, 0, 0, 0]}, "88": {"u16": [64]},
           "96": {"u16": [9, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}})",
       "has a vertex of 9 bone influences (1 to 8)"},
      {R"({"0": {"u8": 4}, "2": {"u16": 1}, "8": {"i16": [1, 0, 0, 0, 0, 0, 0, 0]}, "88": {"u16": [64]},
           "96": {"zero": 32}})",
       "has a vertex of 0 bone influences (1 to 8)"},
      // The surfaces that load come after the refused ones.
      {R"({"0": {"u8": 4}, "8": {"i16": [0, 1, 0, 0, 0, 0, 0, 0]}, "88": {"u16": [64, 0, 32768]}})", ""},
      {R"({"0": {"u8": 4}, "2": {"u16": 1}, "8": {"i16": [0, 1, 0, 0, 0, 0, 0, 0]}, "88": {"u16": [64, 0, 32768]},
           "96": {"u16": [2, 64, 0, 32768, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}})",
       ""},
      {R"({"6": {"u8": 1}, "72": [{"0": {"u16": [64, 1]}}]})", ""},
  };
  LoadDefaults({{"xmodelsurfs", "fx100", "{}"}, {"xmodel", "void", "{}"}});
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = std::to_string(n++);
    const std::vector<Source> zone = {
        {"xmodelsurfs", "skin_surfs" + id, std::string(R"({"8": [)") + c.surface + "]}"},
        {"xmodel", "skin_model" + id, R"({"8": {"u8": 2}, "512": {"u8": 1}, "128": [{"8": "skin_surfs)" + id + R"("}]})"}};
    if (*c.error) {
      const std::vector<uint8_t> file = Build(zone);
      ASSERT_FALSE(file.empty()) << c.surface;
      const std::string error = "model skin_model" + id + ": surface 0 of level 0 " + c.error;
      Q7_EXPECT_COM_ERROR(Read(file), ERR_DROP, error.c_str());
    } else {
      EXPECT_TRUE(Load(zone)) << c.surface;
    }
  }
}

// A stored surface keeps no triangle ranges of its parts, so one of its collision level with
// more than one part is refused by name; other levels are not traced and load.
TEST_F(RecordLoadTest, StoredSurfacesOfMoreThanOneCollisionPartAreRefused) {
  struct Case {
    int parts, collisionLevel;
    bool refused;
  } cases[] = {{2, 0, true}, {255, 0, true}, {1, 0, false}, {2, -1, false}, {0, 0, false}};
  LoadDefaults({{"xmodelsurfs", "fx100", "{}"}, {"xmodel", "void", "{}"}});
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = std::to_string(n++);
    const std::vector<Source> zone = {
        {"xmodelsurfs", "coll_surfs" + id, R"({"8": [{"1": {"u8": )" + std::to_string(c.parts) + "}}]}"},
        {"xmodel", "coll_model" + id,
         R"({"8": {"u8": 1}, "512": {"u8": 1}, "513": {"i8": )" + std::to_string(c.collisionLevel) +
             R"(}, "128": [{"8": "coll_surfs)" + id + R"("}]})"}};
    if (c.refused) {
      const std::vector<uint8_t> file = Build(zone);
      ASSERT_FALSE(file.empty()) << c.parts;
      const std::string error = "model coll_model" + id + ": surface 0 of level 0 has " + std::to_string(c.parts) +
                                " collision parts (a stored surface holds 1)";
      Q7_EXPECT_COM_ERROR(Read(file), ERR_DROP, error.c_str());
    } else {
      EXPECT_TRUE(Load(zone)) << c.parts << " parts, collision level " << c.collisionLevel;
    }
  }
}

// A surface whose blend shapes outnumber its model's shape weights would have the skinning read
// past the instance's weights: the model is refused by name.
TEST_F(RecordLoadTest, SurfaceBlendShapesPastTheModelsWeightsAreRefused) {
  struct Case {
    int shapes, modelWeights;
    bool refused;
  } cases[] = {{2, 1, true}, {1, 0, true}, {2, 2, false}, {1, 3, false}, {0, 0, false}};
  LoadDefaults({{"xmodelsurfs", "fx100", "{}"}, {"xmodel", "void", "{}"}});
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = std::to_string(n++);
    std::string shapes;
    for (int i = 0; i < c.shapes; i++) shapes += std::string(i ? ", " : "") + R"({"8": {"zero": 32}})";
    const std::string surface = c.shapes ? R"({"216": {"u16": )" + std::to_string(c.shapes) + R"(}, "208": [)" + shapes + "]}"
                                         : std::string("{}");
    const std::vector<Source> zone = {
        {"xmodelsurfs", "shape_surfs" + id, R"({"8": [)" + surface + "]}"},
        {"xmodel", "shape_model" + id,
         R"({"8": {"u8": 1}, "590": {"u16": )" + std::to_string(c.modelWeights) +
             R"(}, "512": {"u8": 1}, "128": [{"8": "shape_surfs)" + id + R"("}]})"}};
    if (c.refused) {
      const std::vector<uint8_t> file = Build(zone);
      ASSERT_FALSE(file.empty()) << id;
      const std::string error = "model shape_model" + id + ": surface 0 of level 0 has " + std::to_string(c.shapes) +
                                " blend shapes, past its " + std::to_string(c.modelWeights);
      Q7_EXPECT_COM_ERROR(Read(file), ERR_DROP, error.c_str());
    } else {
      EXPECT_TRUE(Load(zone)) << id;
    }
  }
}

// The surfaces record's data and surface array go into the LOD that references it; a LOD with
// no surfaces keeps its stored data but never a stored surface pointer, which no loader resolved.
TEST_F(RecordLoadTest, LevelsOfDetailTakeTheirSurfaces) {
  ASSERT_TRUE(Load(ModelZone()));
  const XModel* model = Find<XModel>(ASSET_TYPE_XMODEL, "box");
  const XModelSurfs* surfs = Find<XModelSurfs>(ASSET_TYPE_XMODELSURFS, "box_surfs");
  ASSERT_NE(surfs, nullptr);
  const XModelLod& lod = model->lods[0];
  EXPECT_EQ(Value(lod.surfs), surfs);
  EXPECT_EQ(memcmp(lod.surfsData, surfs->lodData, 32), 0);
  EXPECT_EQ(lod.surfsData[0], 0xa1);
  EXPECT_EQ(Value(lod.surfaces), Value(surfs->surfaces));
  const XModelLod& bare = model->lods[1];
  EXPECT_EQ(Value(bare.surfs), nullptr);
  EXPECT_EQ(bare.surfsData[31], 0x5a);
  EXPECT_EQ(Value(bare.surfaces), nullptr);
}

// The renderer's objects of a surface, each made right after the data it is made from, then the
// material's constant buffer when the material loads after the surfaces.
TEST_F(RecordLoadTest, SurfaceObjectsInTableOrder) {
  ASSERT_TRUE(Load(ModelZone()));
  const std::vector<std::string> expected = {
      "box_surfs vertex buffer", "vb0View",       "box_surfs index buffer", "blendVerts",
      "blendVertsView",          "box_surfs vertex buffer", "vblmapView",   "subdivCache",
      "subdivCacheView",         "tensionAccumTable", "tensionAccumTableView",
      "tensionData",             "tensionDataView",         "indexBufferView",   "blendShapeVerts",
      "blendShapeVertsView",     "mtl_box ps constant buffer", "texture"};
  EXPECT_EQ(CreationNames(), expected);
  EXPECT_EQ(CreationBytes("vb0View"), 64u);
  EXPECT_EQ(CreationBytes("box_surfs index buffer"), 6u);
  EXPECT_EQ(CreationBytes("vblmapView"), 8u);
  EXPECT_EQ(CreationBytes("indexBufferView"), 6u);
  EXPECT_EQ(CreationBytes("blendShapeVerts"), 64u);
  EXPECT_EQ(CreationBytes("subdivCache"), 256u);
  const XModelSurface& surface = Value(Find<XModelSurfs>(ASSET_TYPE_XMODELSURFS, "box_surfs")->surfaces)[0];
  EXPECT_EQ(Value(surface.tris)[2], 1);
  EXPECT_EQ(Value(Value(surface.vertLists)[0].data)->data48[0], 7);
  EXPECT_EQ(Value(surface.blendVerts)[0], 5);
  EXPECT_EQ(Value(surface.blendShapes)->vertexCount, 2);
  EXPECT_EQ(Value(surface.subdiv)->records->count80, 1u);
}

// With no vertices every creation call is still made, with size 0; the vertex data of both
// layouts is read alike.
TEST_F(RecordLoadTest, SurfacesOfNoVerticesAndBothVertexLayouts) {
  ASSERT_TRUE(Load({{"xmodelsurfs", "empty_surfs", R"({"8": [{}]})"},
                    {"xmodelsurfs", "two_layouts",
                     R"({"8": [{"0": {"u8": 8}, "24": {"hex": "0102030405060708091011121314151617181920212223242526272829303132"}},
                               {"0": {"u8": 0}, "24": {"hex": "0102030405060708091011121314151617181920212223242526272829303132"}}]})"}}));
  const std::vector<std::string> names = CreationNames();
  const std::vector<std::string> empty = {"empty_surfs vertex buffer", "vb0View", "empty_surfs index buffer", "blendVerts",
                                          "blendVertsView", "empty_surfs vertex buffer", "vblmapView", "tensionAccumTable",
                                          "tensionAccumTableView", "tensionData", "tensionDataView", "indexBufferView"};
  ASSERT_GE(names.size(), empty.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + empty.size()), empty);
  for (size_t i = 0; i < empty.size(); i++) EXPECT_EQ(CreationBytes(empty[i]), 0u) << empty[i];
  const XModelSurface* both = Value(Find<XModelSurfs>(ASSET_TYPE_XMODELSURFS, "two_layouts")->surfaces);
  EXPECT_EQ(memcmp(Value(both[0].verts), Value(both[1].verts), 32), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Value(both[1].verts)) % 16, 0u);
}

namespace {

// An animation of the given frame count with one keyed translation track of two keys, whose
// key index table has three entries.
Source KeyedAnimation(const char* name, int frames) {
  return {"xanim", name,
          R"({"14": {"u16": )" + std::to_string(frames) + R"(}, "56": ["j0"], "120": [{"0": "footstep"}],
              "128": {"0": {"0": {"u16": 2}, "tail": {"24": {"zero": 18}, "tail": )" +
              (frames < 256 ? std::string(R"({"u8": [0, 5, 9]})") : std::string(R"({"u16": [0, 5, 299]})")) + R"(}}}})"};
}

const uint8_t* TrackOf(const XAnim* anim, int which) {
  return PtrAt(Value(anim->motion), 8 * static_cast<size_t>(which));
}

}  // namespace

// Below 256 frames the key indices are bytes, otherwise u16: the keys that follow the table
// start at the next multiple of 4 after it.
TEST_F(RecordLoadTest, KeyIndexWidthFollowsTheFrameCount) {
  const struct {
    const char* name;
    int frames;
    size_t keysAt;  // from the track head: 8 head + 32 frames record + the table, rounded to 4
  } cases[] = {{"anim_255", 255, 44}, {"anim_300", 300, 48}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDatabase();
    ASSERT_TRUE(Load({KeyedAnimation(c.name, c.frames)}));
    const XAnim* anim = Find<XAnim>(ASSET_TYPE_XANIM, c.name);
    ASSERT_NE(anim, nullptr);
    const uint8_t* head = TrackOf(anim, 0);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(At<uint16_t>(head, 0), 2);
    EXPECT_EQ(PtrAt(head, 8 + 24), head + c.keysAt);
    EXPECT_EQ(head[40 + (c.frames < 256 ? 2 : 4)], c.frames < 256 ? 9 : 299 & 0xff);
    EXPECT_STREQ(SL_ConvertToString(Value(anim->notetracks)->name), "footstep");
  }
}

// A track with no keys is its head and its constant; a translation track with head byte 2 set
// has 3-byte keys with no alignment.
TEST_F(RecordLoadTest, ConstantTracksAndSmallTranslationKeys) {
  ASSERT_TRUE(Load({{"xanim", "anim_constant", R"({"128": {
                        "0": {"tail": {"hex": "010203040506070809101112"}},
                        "8": {"tail": {"hex": "01020304"}},
                        "16": {"tail": {"hex": "0102030405060708"}}}})"},
                    {"xanim", "anim_small", R"({"14": {"u16": 9}, "128": {"0": {"0": {"u16": 1}, "2": {"u8": 1},
                        "tail": {"tail": {"u8": [0, 9]}, "24": {"hex": "010203040506"}}}}})"}}));
  const XAnim* constant = Find<XAnim>(ASSET_TYPE_XANIM, "anim_constant");
  ASSERT_NE(constant, nullptr);
  const uint8_t* trans = TrackOf(constant, 0);
  EXPECT_EQ(TrackOf(constant, 1), trans + 8 + 12);
  EXPECT_EQ(TrackOf(constant, 2), trans + 8 + 12 + 8 + 4);
  EXPECT_EQ(trans[8 + 11], 0x12);
  const uint8_t* small = TrackOf(Find<XAnim>(ASSET_TYPE_XANIM, "anim_small"), 0);
  EXPECT_EQ(PtrAt(small, 8 + 24), small + 8 + 32 + 2);
  EXPECT_EQ(PtrAt(small, 8 + 24)[5], 6);
}

// The curve streams at 176 and 184 are sized by the sum of the key counts loaded at 168.
TEST_F(RecordLoadTest, CurveStreamsSizedByTheLoadedKeyCounts) {
  ASSERT_TRUE(Load({{"xanim", "anim_curves", R"({"14": {"u16": 3},
      "152": ["brow", "lip"], "160": {"zero": 6}, "168": {"u16": [2, 1]},
      "176": {"u16": [1, 2, 3]}, "184": {"u16": [1, 2, 3, 4, 5, 6, 7]}, "192": {"zero": 32},
      "136": "anim_curves_source", "208": {"zero": 8}})"}}));
  const XAnim* anim = Find<XAnim>(ASSET_TYPE_XANIM, "anim_curves");
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->numBlendShapeCurves, 2);
  EXPECT_STREQ(SL_ConvertToString(Value(anim->curveNames)[1]), "lip");
  EXPECT_EQ(Value(anim->curveKeys)[6], 7);
  EXPECT_STREQ(Value(anim->name136), "anim_curves_source");
  std::string out;
  EXPECT_TRUE(Build({{"xanim", "anim_bad", R"({"168": {"u16": [2, 1]}, "176": {"u16": [1, 2]}})"}}, &out).empty());
  EXPECT_NE(out.find("give 3 elements"), std::string::npos) << out;
}

// The walk from a model reaches its materials, surfaces, physics assets, images, attached
// models and skeleton script, and marks its script strings.
TEST_F(RecordLoadTest, WalkFromAModelReachesWhatItReferences) {
  ASSERT_TRUE(Load(ModelZone()));
  const struct {
    uint32_t type;
    const char* name;
  } reached[] = {{ASSET_TYPE_MATERIAL, "mtl_box"},       {ASSET_TYPE_XMODELSURFS, "box_surfs"},
                 {ASSET_TYPE_IMAGE, "white"},           {ASSET_TYPE_XMODEL, "box_lid"},
                 {ASSET_TYPE_SKELETONSCRIPT, "skel_box"}, {ASSET_TYPE_PHYSPRESET, "phys_box"},
                 {ASSET_TYPE_PHYSCONSTRAINT, "hinge"},   {ASSET_TYPE_PHYS_COLLMAP, "collmap_box"}};
  DB_LockRegistryWrite();
  for (uint32_t i = 1; i < XASSET_ENTRY_POOL_SIZE; i++) DB_GetXAssetEntry(i)->flags &= ~XASSET_FLAG_REFERENCED;
  const int walked = DB_MarkXAssetTree(DB_FindXAssetEntry(ASSET_TYPE_XMODEL, "box"), XASSET_FLAG_REFERENCED, false);
  DB_UnlockRegistryWrite();
  EXPECT_EQ(walked, 1);
  for (const auto& r : reached) {
    EXPECT_TRUE(DB_FindXAssetEntry(r.type, r.name)->flags & XASSET_FLAG_REFERENCED) << r.name;
  }
}
