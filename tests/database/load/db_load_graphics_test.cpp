// Graphics records from JSON sources through zonetool and the reader: materials with their
// tables and constant buffers, technique sets, techniques and passes, shaders whose byte code
// lies in the temporary block, vertex declarations, images, light definitions, colour tables.

#include <gtest/gtest.h>

#include "db_load_support.h"
#include "render/resources/r_material_types.h"

using namespace loadtest;

namespace {

const Source kWhite = {"image", "white", R"({"29": {"u8": 1}, "36": {"u32": 4}, "56": {"hex": "ffffffff"}})"};
const Source kVertexShader = {"vertexshader", "vs_basic", R"({"16": {"hex": "deadbeef"}})"};
const Source kPixelShader = {"pixelshader", "ps_basic", R"({"16": {"hex": "0102"}})"};
const Source kDecl = {"vertexdecl", "decl_basic", R"({"8": {"u8": 2}})"};
const Source kTechSet = {"techset", "ts_basic", R"({"16": [{"0": {"tail": [
    {"0": "vs_basic", "8": "decl_basic", "32": "ps_basic", "41": {"u8": 1}, "42": {"u8": 1},
     "64": [{"0": {"u8": 4}, "8": {"hex": "00112233445566778899aabbccddeeff"}},
            {"0": {"u8": 5}, "8": {"u64": 4660}}]}]}}]})"};
const Source kMaterial = {"material", "mtl_box", R"({
    "296": "ts_basic",
    "304": [{"7": {"u8": 0}, "8": "white"}],
    "312": {"zero": 64},
    "320": [{"0": {"u8": 7}}, {"0": {"u8": 8}}],
    "568": [{"0": {"u32": 16}, "32": {"zero": 16}, "12": {"u32": 4}, "56": {"hex": "01020304"},
             "16": {"u32": 1}, "64": {"u16": 9}}],
    "584": ["extra", null]})"};

bool Aligned(const void* p, uintptr_t to) { return reinterpret_cast<uintptr_t>(p) % to == 0; }

}  // namespace

TEST_F(RecordLoadTest, MaterialTablesAndConstantBuffers) {
  ASSERT_TRUE(Load({kWhite, kVertexShader, kPixelShader, kDecl, kTechSet, kMaterial}));
  const Material* material = Find<Material>(ASSET_TYPE_MATERIAL, "mtl_box");
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(Value(material->techniqueSet), Find<TechSet>(ASSET_TYPE_TECHSET, "ts_basic"));
  ASSERT_EQ(material->textureCount, 1);
  EXPECT_TRUE(Aligned(material->textureTable, 4));
  EXPECT_EQ(Value(material->textureTable[0].image), Find<GfxImage>(ASSET_TYPE_IMAGE, "white"));
  EXPECT_EQ(material->constantCount, 2);
  EXPECT_TRUE(Aligned(material->constantTable, 16));
  // Every state entry carries the index of the zone that loaded it.
  ASSERT_EQ(material->stateCount, 2);
  EXPECT_EQ(material->stateTable[0].bytes0[0], 7);
  EXPECT_EQ(material->stateTable[1].zoneIndex, 1);
  ASSERT_EQ(material->constantBufferSetCount, 1);
  const MaterialConstantBufferSet& set = material->constantBufferSets[0];
  EXPECT_TRUE(Aligned(set.data[0], 16));
  EXPECT_TRUE(Aligned(set.data[3], 16));
  EXPECT_EQ(set.data[3][2], 3);
  EXPECT_EQ(set.indices[0][0], 9);
  EXPECT_EQ(Value(set.data[1]), nullptr);
  ASSERT_EQ(material->extraStringCount, 2);
  EXPECT_STREQ(material->extraStrings[0], "extra");
  EXPECT_EQ(Value(material->extraStrings[1]), nullptr);
  // One constant buffer per stage that has data, after the sets are loaded.
  const std::vector<std::string> names = CreationNames();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "mtl_box vs constant buffer");
  EXPECT_EQ(names.back(), "mtl_box ps constant buffer");
  EXPECT_EQ(CreationBytes("mtl_box ps constant buffer"), 4u);
}

TEST_F(RecordLoadTest, TechniquePassesShadersAndDeclarations) {
  ASSERT_TRUE(Load({kWhite, kVertexShader, kPixelShader, kDecl, kTechSet}));
  const TechSet* set = Find<TechSet>(ASSET_TYPE_TECHSET, "ts_basic");
  ASSERT_NE(set, nullptr);
  const MaterialTechnique* technique = set->techniques[0];
  ASSERT_NE(technique, nullptr);
  EXPECT_EQ(Value(set->techniques[1]), nullptr);
  ASSERT_EQ(technique->passCount, 1);
  const MaterialPass& pass = technique->passes[0];
  EXPECT_EQ(Value(pass.vertexShader), Find<VertexShader>(ASSET_TYPE_VERTEXSHADER, "vs_basic"));
  EXPECT_EQ(Value(pass.vertexDecl), Find<VertexDecl>(ASSET_TYPE_VERTEXDECL, "decl_basic"));
  EXPECT_EQ(Value(pass.pixelShader), Find<PixelShader>(ASSET_TYPE_PIXELSHADER, "ps_basic"));
  EXPECT_EQ(pass.zoneIndex, 1);
  // A literal argument's 16 bytes are loaded; kind 5 keeps its value as stored.
  ASSERT_NE(Value(pass.arguments), nullptr);
  EXPECT_EQ(pass.arguments[0].literal[15], 0xff);
  EXPECT_EQ(Value(pass.arguments[1].value), 4660u);

  // The vertex shader's byte code stays in the sub-record block; the pixel shader's lay in the
  // temporary block and is gone.
  const VertexShader* vs = pass.vertexShader;
  ASSERT_NE(Value(vs->program.byteCode), nullptr);
  EXPECT_EQ(vs->program.byteCode[0], 0xde);
  EXPECT_EQ(Value(pass.pixelShader->program.byteCode), nullptr);
  const std::vector<std::string> names = CreationNames();
  // The listed shaders are created once each.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[1], "vs_basic vertex shader");
  EXPECT_EQ(names[2], "ps_basic pixel shader");
  EXPECT_EQ(CreationBytes("ps_basic pixel shader"), 2u);
}

// A set whose 240 slots are all null holds its name alone in the sub-record block; a technique
// with passes that reference nothing is followed at once by its name.
TEST_F(RecordLoadTest, EmptyTechSetAndTechniqueNameAfterItsPasses) {
  ASSERT_TRUE(Load({{"techset", "ts_empty", "{}"},
                    {"techset", "ts_bare", R"({"16": [{"0": {"0": "t_bare", "tail": [{"40": {"u8": 0}}, {}]}}]})"}}));
  const TechSet* empty = Find<TechSet>(ASSET_TYPE_TECHSET, "ts_empty");
  ASSERT_NE(empty, nullptr);
  for (int i = 0; i < TECHSET_TECHNIQUE_COUNT; i++) EXPECT_EQ(Value(empty->techniques[i]), nullptr);
  // Block 3: the two asset records, then the first set's name.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(Value(empty->name)), Block(ZONE_BLOCK_DATA).data + 32);
  const MaterialTechnique* technique = Find<TechSet>(ASSET_TYPE_TECHSET, "ts_bare")->techniques[0];
  ASSERT_EQ(technique->passCount, 2);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(Value(technique->name)), reinterpret_cast<const uint8_t*>(technique) + 16 + 2 * 72);
}

// Counts of 0 with the inline marker still give the (aligned) position.
TEST_F(RecordLoadTest, InlineTablesOfNoEntriesPointAtThePosition) {
  ASSERT_TRUE(Load({{"material", "mtl_empty", R"({"312": {"hex": ""}, "320": []})"}}));
  const Material* material = Find<Material>(ASSET_TYPE_MATERIAL, "mtl_empty");
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->constantCount, 0);
  EXPECT_EQ(material->stateCount, 0);
  ASSERT_NE(Value(material->constantTable), nullptr);
  EXPECT_TRUE(Aligned(material->constantTable, 16));
  EXPECT_NE(Value(material->stateTable), nullptr);
  EXPECT_EQ(Value(material->textureTable), nullptr);
}

// An image of kind 11 reads one byte whatever its size says; the raw file after it still loads.
TEST_F(RecordLoadTest, KindElevenImageReadsOneByte) {
  ASSERT_TRUE(Load({{"image", "one_byte", R"({"29": {"u8": 11}, "36": {"u32": 1000}, "56": {"hex": "aa"}})"},
                    {"image", "four_bytes", R"({"36": {"u32": 4}, "56": {"hex": "01020304"}})"}}));
  const GfxImage* image = Find<GfxImage>(ASSET_TYPE_IMAGE, "one_byte");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixelSize, 1000u);
  // The pixels went with the temporary block once the texture was made from them.
  EXPECT_EQ(Value(image->pixels), nullptr);
  EXPECT_NE(Find(ASSET_TYPE_IMAGE, "four_bytes"), nullptr);
  EXPECT_EQ(CreationNames(), (std::vector<std::string>{"texture", "texture"}));
}

TEST_F(RecordLoadTest, LightDefinitionsAndColourTables) {
  // The default image is loaded first: a reference to a missing one becomes a default.
  ASSERT_TRUE(Load({{"image", "$white", R"({"36": {"u32": 4}, "56": {"hex": "ffffffff"}})"}, kWhite,
                    {"lightdef", "light_a", R"({"8": {"0": "white"}, "24": {"0": "white_far"}})"},
                    {"clut", "clut_a", R"({"0": {"u32": [32, 32, 32]}, "16": {"zero": 131072}})"}}));
  const LightDef* light = Find<LightDef>(ASSET_TYPE_LIGHTDEF, "light_a");
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(Value(light->images[0].image), Find<GfxImage>(ASSET_TYPE_IMAGE, "white"));
  // An image the zone does not hold is a reference by name: here a default under that name.
  EXPECT_EQ(Value(light->images[1].image), Find<GfxImage>(ASSET_TYPE_IMAGE, "white_far"));
  EXPECT_TRUE(DB_IsXAssetDefault(ASSET_TYPE_IMAGE, "white_far"));
  const Clut* clut = Find<Clut>(ASSET_TYPE_CLUT, "clut_a");
  ASSERT_NE(clut, nullptr);
  // The table has no alignment and the name follows it.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(Value(clut->name)), Value(clut->table) + 131072);
}

// A table the renderer cannot upload as a 32 x 32 x 32 volume refuses its zone, naming it.
TEST_F(RecordLoadTest, ColourTablesOfAnotherSizeAreRefused) {
  struct Case {
    const char* dims;
    int bytes;
  };
  const Case cases[] = {{"[2, 1, 3]", 24}, {"[32, 32, 16]", 65536}, {"[64, 32, 16]", 131072}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dims);
    ResetDatabase();
    const std::vector<uint8_t> file = Build({{"clut", "clut_small",
                                              std::string(R"({"0": {"u32": )") + c.dims + R"(}, "16": {"zero": )" +
                                                  std::to_string(c.bytes) + "}}"}});
    ASSERT_FALSE(file.empty());
    Q7_EXPECT_COM_ERROR(Read(file, "bad"), ERR_DROP, "colour table clut_small is");
    EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_CLUT, "clut_small"));
  }
}

// 2 x 1 x 3 entries of 4 bytes, stated as 2 x 1 x 2: zonetool refuses the source.
TEST_F(RecordLoadTest, CountsWorkedOutFromSeveralFieldsAreChecked) {
  std::string out;
  EXPECT_TRUE(Build({{"clut", "clut_bad", R"({"0": {"u32": [2, 1, 2]}, "16": {"zero": 24}})"}}, &out).empty());
  EXPECT_NE(out.find("give 4 elements"), std::string::npos) << out;
}

// A water texture's grids are checked as they are read: a square power of two from 4 to 64 a side
// loads (and is reduced to the quality set), any other grid refuses the zone naming its material.
TEST_F(RecordLoadTest, WaterGridsTheSynthesisCannotHoldRefuseTheirMaterial) {
  const auto water = [](int m, int n) {
    const std::string bytes = std::to_string(m * n * 4);
    return Source{"material", "mtl_water",
                  std::string(R"({"304": [{"7": {"u8": 11}, "8": [{"32": {"u32": )") + std::to_string(m) +
                      R"(}, "36": {"u32": )" + std::to_string(n) + R"(}, "8": {"zero": )" + bytes +
                      R"(}, "16": {"zero": )" + bytes + R"(}, "24": {"zero": )" + bytes + "}}]}]}"};
  };
  ASSERT_TRUE(Load({water(16, 16)}));
  const Material* material = Find<Material>(ASSET_TYPE_MATERIAL, "mtl_water");
  ASSERT_NE(material, nullptr);
  ASSERT_EQ(material->textureCount, 1);
  const uint8_t* grid = reinterpret_cast<const uint8_t*>(Value(material->textureTable[0].grid));
  uint32_t side = 0;
  std::memcpy(&side, grid + offsetof(MaterialGridDef, dimensions), sizeof(side));  // a 4-aligned record
  EXPECT_EQ(side, 16u);
  for (const auto& [m, n] : {std::pair{12, 12}, {16, 8}, {128, 128}}) {
    ResetDatabase();
    const std::vector<uint8_t> file = Build({water(m, n)});
    ASSERT_FALSE(file.empty());
    Q7_EXPECT_COM_ERROR(Read(file, "bad"), ERR_DROP, "material mtl_water: water grid");
    EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_MATERIAL, "mtl_water")) << m << " x " << n;
  }
}
